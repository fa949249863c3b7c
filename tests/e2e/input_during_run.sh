#!/usr/bin/env bash
# Input that arrives while a clean runs is not left waiting for some later
# event: once the run has moved everything, with no further input from
# anyone, a window-manager close ends the program (MODE close) and a press on
# the settings label opens the settings window (MODE press).
#
#   input_during_run.sh PREFIX MODE
E2E_PREFIX=$1
mode=$2
source "$(dirname "$0")/lib.sh"

e2e_require python3 import convert
e2e_own_program

# Enough old files that the run lasts well beyond the close.
count=4000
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
for _ in $(seq 200); do
    (($(moved) > 0)) && break
    sleep 0.05
done
(($(moved) > 0)) || e2e_fail "the run did not start"
if [[ $mode == close ]]; then
    e2e_wm_close "$E2E_WINDOW"
else
    e2e_click "$E2E_WINDOW" lab_config # 设置
    xdotool mousemove 0 0
fi
at_input=$(moved)
((at_input < count)) || e2e_fail "the run was over before the input was sent"

# The run goes on to its end; then the close must take effect by itself.
for _ in $(seq 600); do
    grep -q "一个线程执行结束了" "$E2E_SCRATCH/stdout" 2>/dev/null && break
    kill -0 "$E2E_PID" 2>/dev/null || break
    sleep 0.05
done
(($(moved) == count)) || e2e_fail "$(moved) of $count items moved"
if [[ $mode == close ]]; then
    e2e_wait_exit 3
    ((E2E_STATUS == 0)) || e2e_fail "exit status $E2E_STATUS: $(cat "$E2E_SCRATCH/stderr")"
    echo "closed during the run at $at_input of $count items; ended after the run, status 0"
else
    for _ in $(seq 30); do
        (($(xdotool search --onlyvisible --pid "$E2E_PID" 2>/dev/null | wc -l) > 1)) && break
        sleep 0.1
    done
    (($(xdotool search --onlyvisible --pid "$E2E_PID" 2>/dev/null | wc -l) > 1)) ||
        e2e_fail "no settings window within 3 s of the run's end"
    echo "pressed settings during the run at $at_input of $count items; opened after the run"
fi
