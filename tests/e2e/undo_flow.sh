#!/usr/bin/env bash
# A clean and its undo from end to end, as a user does them: a hand-written
# config.json for two sample accounts, the installed program in Xvfb, a click
# on the clean label; then the program is closed and started again, and a
# click on "撤销上次清理" puts everything back.  The tree is as it was, the
# trash holds only what was there before, and the record of the clean is gone.
E2E_PREFIX=$1
source "$(dirname "$0")/lib.sh"
here=$(dirname "$0")
sample_tool=$here/../../tools/make-sample-data

e2e_require python3 import convert

export TZ=UTC
export WINEPREFIX=$E2E_SCRATCH/wine
export LOGNAME=sampleuser
e2e_own_program

"$sample_tool" "$WINEPREFIX" --accounts 2 --files 80 --seed 9 >/dev/null
data="$WINEPREFIX/drive_c/users/sampleuser/Documents/WeChat Files"
mapfile -t accounts < <(cd "$data" && ls -d wxid_* | sort)

python3 - "$E2E_PREFIX/config.json" "${accounts[@]}" <<'PY'
import json, sys
out, accounts = sys.argv[1], sys.argv[2:]
record = lambda name: {"wechat_id": name, "clean_days": 200, "is_clean": True,
                       "clean_pic_cache": True, "clean_file": True, "clean_pic": True,
                       "clean_video": True, "is_timer": True, "timer": "0h"}
config = {"data_dir": ["C:\\Users\\sampleuser\\Documents\\WeChat Files\\" + a for a in accounts],
          "users": [record(a) for a in accounts]}
open(out, "w").write(json.dumps(config))
PY

# Something of the user's own in the trash already.
trash=$E2E_SCRATCH/home/data/Trash
mkdir -p "$trash/files" "$trash/info"
echo "the user's own" >"$trash/files/keep.txt"
printf '[Trash Info]\nPath=/somewhere/keep.txt\nDeletionDate=2024-01-01T00:00:00\n' \
    >"$trash/info/keep.txt.trashinfo"
e2e_manifest "$WINEPREFIX" >"$E2E_SCRATCH/before"
e2e_manifest "$trash" >"$E2E_SCRATCH/trash-before"

e2e_start_x
e2e_run_installed
e2e_wait_window
sleep 0.5
e2e_click_clean
for _ in $(seq 100); do
    (($(grep -c "一个线程执行结束了" "$E2E_SCRATCH/stdout" 2>/dev/null) == 2)) && break
    sleep 0.1
done
(($(grep -c "一个线程执行结束了" "$E2E_SCRATCH/stdout") == 2)) ||
    e2e_fail "the workers did not both finish: $(cat "$E2E_SCRATCH/stdout")"
moved=$(($(find "$trash/files" -mindepth 1 -maxdepth 1 | wc -l) - 1))
((moved > 10)) || e2e_fail "only $moved items went to the trash"
[[ -s "$E2E_PREFIX/last-clean.record" ]] || e2e_fail "no record of the clean beside config.json"

# The record outlives the program.
e2e_wm_close "$E2E_WINDOW"
e2e_wait_exit 10
e2e_run_installed
e2e_wait_window
sleep 0.8
e2e_click "$E2E_WINDOW" lab_undo # 撤销上次清理
for _ in $(seq 100); do
    [[ -e "$E2E_PREFIX/last-clean.record" ]] || break
    sleep 0.1
done
[[ ! -e "$E2E_PREFIX/last-clean.record" ]] || e2e_fail "the record is still there after the undo"
kill -0 "$E2E_PID" || e2e_fail "the program ended during the undo"
e2e_manifest "$WINEPREFIX" >"$E2E_SCRATCH/after"
diff -u "$E2E_SCRATCH/before" "$E2E_SCRATCH/after" >&2 || e2e_fail "the tree after the undo differs"
e2e_manifest "$trash" >"$E2E_SCRATCH/trash-after"
diff -u "$E2E_SCRATCH/trash-before" "$E2E_SCRATCH/trash-after" >&2 ||
    e2e_fail "the trash after the undo is not as it was before the clean"
e2e_shot undone
echo "$moved items cleaned, put back by the undo after a restart; tree and trash as before"
