#!/usr/bin/env bash
# Input that arrives while a clean runs is taken at once, as the run goes on
# a thread of its own: a window-manager close (MODE close) stops the run
# after the item in hand and then ends the program; a press on the settings
# label is ignored and a press on the clean label, now "停止", stops the run
# (MODE press).  Either way what moved is in the trash and in the record, the
# rest is in place, and (MODE press) the undo puts everything back.
#
#   input_during_run.sh PREFIX MODE
E2E_PREFIX=$1
mode=$2
source "$(dirname "$0")/lib.sh"

e2e_require python3 import convert
e2e_own_program

# Enough old files that the run lasts well beyond the input.
count=20000
account=$E2E_SCRATCH/data/acct
python3 - "$account/Files" "$count" <<'PY'
import os, sys, time
folder, count = sys.argv[1], int(sys.argv[2])
os.makedirs(folder)
old = time.time() - 400 * 86400
for i in range(count):
    path = os.path.join(folder, "f%05d.dat" % i)
    open(path, "w").close()
    os.utime(path, (old, old))
PY
python3 - "$E2E_PREFIX/config.json" "$account" <<'PY'
import json, sys
record = {"wechat_id": "acct", "clean_days": 30, "is_clean": True, "clean_pic_cache": False,
          "clean_file": True, "clean_pic": False, "clean_video": False, "is_timer": True,
          "timer": "0h"}
open(sys.argv[1], "w").write(json.dumps({"data_dir": [sys.argv[2]], "users": [record]}))
PY

e2e_start_x
e2e_run_installed
e2e_wait_window
sleep 0.5
e2e_click_clean
# Away from the window, so that no later pointer event reaches it.
xdotool mousemove 0 0

trash=$E2E_SCRATCH/home/data/Trash/files
moved() { find "$trash" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }
in_place() { find "$account/Files" -type f | wc -l; }
for _ in $(seq 200); do
    (($(moved) > 0)) && break
    sleep 0.05
done
(($(moved) > 0)) || e2e_fail "the run did not start"
if [[ $mode == close ]]; then
    e2e_wm_close "$E2E_WINDOW"
else
    e2e_click "$E2E_WINDOW" lab_config # 设置: no settings window while it runs
    xdotool mousemove 0 0
    sleep 0.3
    (($(xdotool search --onlyvisible --pid "$E2E_PID" 2>/dev/null | wc -l) == 1)) ||
        e2e_fail "a settings window opened during the run"
    e2e_shot running
    e2e_click "$E2E_WINDOW" lab_clean # 停止
    xdotool mousemove 0 0
fi
at_input=$(moved)
((at_input < count)) || e2e_fail "the run was over before the input was sent"

# The item in hand finishes, then the run stops well short of its end.
if [[ $mode == close ]]; then
    e2e_wait_exit 5
    ((E2E_STATUS == 0)) || e2e_fail "exit status $E2E_STATUS: $(cat "$E2E_SCRATCH/stderr")"
else
    sleep 1
    kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "the program ended at the stop"
fi
stopped_at=$(moved)
sleep 0.5
(($(moved) == stopped_at)) || e2e_fail "items still moved after the stop"
((stopped_at < count)) || e2e_fail "all $count items moved: the stop did nothing"
(($(in_place) + stopped_at == count)) ||
    e2e_fail "$(in_place) in place and $stopped_at in the trash of $count"
grep -q "一个线程执行结束了" "$E2E_SCRATCH/stdout" 2>/dev/null &&
    e2e_fail "the worker ran to its end"
record=$E2E_PREFIX/last-clean.record
[[ -s $record ]] || e2e_fail "no record of the clean"
(($(wc -l <"$record") - 1 == stopped_at)) ||
    e2e_fail "the record holds $(($(wc -l <"$record") - 1)) items, the trash $stopped_at"

if [[ $mode == close ]]; then
    echo "closed during the run at $at_input of $count items; stopped at $stopped_at, status 0"
    exit 0
fi
e2e_shot stopped
e2e_click "$E2E_WINDOW" lab_undo # 撤销上次清理
for _ in $(seq 600); do
    [[ -e $record ]] || break
    sleep 0.05
done
[[ ! -e $record ]] || e2e_fail "the record is still there after the undo"
(($(moved) == 0 && $(in_place) == count)) ||
    e2e_fail "after the undo $(in_place) in place, $(moved) in the trash"
echo "stopped at $stopped_at of $count items (pressed at $at_input); the undo put all back"
