#!/usr/bin/env bash
# A clean with the keyboard alone: the installed program in Xvfb on a sample
# account, no mouse at all.  Tab goes once round the main window's labels
# (clean, settings, history, close, back to clean), Space presses the clean
# label;
# then exactly the expected items are in the trash and the status line has
# changed to the summary (seen as the window's pixels changing).
E2E_PREFIX=$1
source "$(dirname "$0")/lib.sh"
here=$(dirname "$0")

e2e_require trash-list python3 import

export TZ=UTC
export WINEPREFIX=$E2E_SCRATCH/wine
export LOGNAME=sampleuser
e2e_own_program

"$here/../../tools/make-sample-data" "$WINEPREFIX" --accounts 1 --files 60 --seed 7 >/dev/null
data="$WINEPREFIX/drive_c/users/sampleuser/Documents/WeChat Files"
account=$(cd "$data" && ls -d wxid_* | head -n1)
python3 - "$E2E_PREFIX/config.json" "$account" <<'PY'
import json, sys
out, account = sys.argv[1:]
json.dump({"data_dir": ["C:\\Users\\sampleuser\\Documents\\WeChat Files\\" + account],
           "users": [{"wechat_id": account, "clean_days": 365, "is_clean": True,
                      "clean_pic_cache": True, "clean_file": True, "clean_pic": True,
                      "clean_video": True, "is_timer": True, "timer": "0h"}]}, open(out, "w"))
PY
e2e_expected_items "$data" "$account" 365 cfpv | sort >"$E2E_SCRATCH/expected"
expected_count=$(wc -l <"$E2E_SCRATCH/expected")
((expected_count > 5)) || e2e_fail "the sample gives only $expected_count items to clean"

e2e_start_x
e2e_run_installed
e2e_wait_window
# No window manager: give the window the keyboard as one would.
xdotool windowfocus --sync "$E2E_WINDOW"
sleep 0.4 # past the fade-in
import -window root "$E2E_SCRATCH/before.png"

xdotool key --delay 80 Tab Tab Tab Tab
kill -0 "$E2E_PID" || e2e_fail "the program ended while tabbing (close pressed?)"
[[ ! -s "$E2E_SCRATCH/stdout" ]] || e2e_fail "something ran while tabbing: $(cat "$E2E_SCRATCH/stdout")"
(($(xdotool search --onlyvisible --pid "$E2E_PID" | wc -l) == 1)) ||
    e2e_fail "tabbing opened a window"
xdotool key space

export HOME="$E2E_SCRATCH/home" XDG_DATA_HOME="$E2E_SCRATCH/home/data"
for _ in $(seq 100); do
    grep -q "一个线程执行结束了" "$E2E_SCRATCH/stdout" 2>/dev/null && break
    sleep 0.1
done
grep -q "一个线程执行结束了" "$E2E_SCRATCH/stdout" ||
    e2e_fail "Space on the clean label ran no clean: $(cat "$E2E_SCRATCH/stdout")"
trash-list | sed -E 's/^[0-9-]+ [0-9:]+ //' | sort >"$E2E_SCRATCH/listed"
diff -u "$E2E_SCRATCH/expected" "$E2E_SCRATCH/listed" >&2 ||
    e2e_fail "the trash does not hold exactly the expected items"
kill -0 "$E2E_PID" || e2e_fail "the program ended during the run"
# The window repaints once the run has ended; under load that can lag.
for _ in $(seq 50); do
    import -window root "$E2E_SCRATCH/after.png"
    cmp -s "$E2E_SCRATCH/before.png" "$E2E_SCRATCH/after.png" || break
    sleep 0.1
done
e2e_shot keyboard-after
cmp -s "$E2E_SCRATCH/before.png" "$E2E_SCRATCH/after.png" && e2e_fail "the window did not change"
echo "Tab x4 and Space: $expected_count items moved to the trash, the program still runs"
