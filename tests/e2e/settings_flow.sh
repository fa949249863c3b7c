#!/usr/bin/env bash
# The settings window from end to end: a Wine-style prefix with two sample
# accounts and no config.json.  A click on "设置" creates config.json exactly
# as discovery writes it; choosing the second account, typing 30, ticking its
# clean box and closing saves "30" and is_clean for that account only; a
# clean press then moves that account's expired items and no other's.
#
# Positions are those of the forms at 100 %, relative to each window.
E2E_PREFIX=$1
source "$(dirname "$0")/lib.sh"
here=$(dirname "$0")

e2e_require trash-list python3

export TZ=UTC
export WINEPREFIX=$E2E_SCRATCH/wine
export LOGNAME=sampleuser
e2e_own_program
config=$E2E_PREFIX/config.json

"$here/../../tools/make-sample-data" "$WINEPREFIX" --accounts 2 --files 80 --seed 11 >/dev/null
data="$WINEPREFIX/drive_c/users/sampleuser/Documents/WeChat Files"

# What discovery must write: the accounts in listing order, the defaults.
python3 - "$data" >"$E2E_SCRATCH/discovered" <<'PY'
import json, os, sys
data = sys.argv[1]
names = [n for n in os.listdir(data)
         if n not in ("All Users", "Applet") and os.path.isdir(os.path.join(data, n))]
def record(name):
    return {"wechat_id": name, "clean_days": 365, "is_clean": False, "clean_pic_cache": True,
            "clean_file": False, "clean_pic": True, "clean_video": True, "is_timer": True,
            "timer": "0h"}
sys.stdout.write(json.dumps({
    "data_dir": ["C:\\Users\\sampleuser\\Documents\\WeChat Files\\" + n for n in names],
    "users": [record(n) for n in names]}))
PY
mapfile -t accounts < <(python3 -c 'import json,sys; [print(u["wechat_id"]) for u in json.load(open(sys.argv[1]))["users"]]' "$E2E_SCRATCH/discovered")
((${#accounts[@]} == 2)) || e2e_fail "the sample has ${#accounts[@]} accounts"

e2e_start_x
e2e_run_installed
e2e_wait_window
main=$E2E_WINDOW
# The settings window opens where the main one is; keep them apart.
xdotool windowmove "$main" 460 40
sleep 0.5
e2e_shot main-before

e2e_click "$main" lab_config # 设置
settings=$(e2e_window_other_than "$main")
for _ in $(seq 50); do
    [[ -f "$config" ]] && break
    sleep 0.1
done
[[ -f "$config" ]] || e2e_fail "no config.json after the settings press"
sleep 0.4 # past the fade-in
cmp -s "$config" "$E2E_SCRATCH/discovered" ||
    e2e_fail "config.json is not what discovery writes: $(cat "$config")"
e2e_shot settings-opened

# The wheel over the account chooser takes the next account, no popup needed.
e2e_click "$settings" combo_user 5
sleep 0.3
e2e_click "$settings" line_gobackdays # the age field
xdotool key ctrl+a
xdotool type --delay 20 30
# 参与清理: its box, at the left end of a check box as wide as the panel.
e2e_widget "$settings" check_is_clean
xdotool mousemove --window "$settings" $((E2E_WIDGET_X + E2E_WIDGET_HEIGHT / 2)) \
    $((E2E_WIDGET_Y + E2E_WIDGET_HEIGHT / 2)) click 1
sleep 0.2
e2e_shot settings-edited
# The window grows to what its estimate needs: the button is clicked once
# the height has held for a moment.
height=
for _ in $(seq 30); do
    eval "$(xdotool getwindowgeometry --shell "$settings" | grep HEIGHT)"
    [[ $HEIGHT == "$height" ]] && break
    height=$HEIGHT
    sleep 0.2
done
e2e_click "$settings" btn_close # 保存并关闭
for _ in $(seq 50); do
    xdotool search --onlyvisible --pid "$E2E_PID" 2>/dev/null | grep -qx "$settings" || break
    sleep 0.1
done
xdotool search --onlyvisible --pid "$E2E_PID" 2>/dev/null | grep -qx "$settings" &&
    e2e_fail "the settings window is still open"
e2e_shot main-ready

python3 - "$config" "$E2E_SCRATCH/discovered" <<'PY' || e2e_fail "config.json after the save: $(cat "$config")"
import json, sys
saved, discovered = (json.load(open(p)) for p in sys.argv[1:])
expected = discovered
expected["users"][1].update(clean_days="30", is_clean=True)
expected["users"][0]["clean_days"] = 365  # not shown, so written back as it was
assert saved == expected, saved
PY

e2e_expected_items "$data" "${accounts[1]}" 30 cpv | sort >"$E2E_SCRATCH/expected"
count=$(wc -l <"$E2E_SCRATCH/expected")
((count > 0)) || e2e_fail "nothing of the second account has expired in the sample"

e2e_click "$main" lab_clean # 开始清理
export HOME="$E2E_SCRATCH/home" XDG_DATA_HOME="$E2E_SCRATCH/home/data"
for _ in $(seq 100); do
    grep -q "一个线程执行结束了" "$E2E_SCRATCH/stdout" 2>/dev/null && break
    sleep 0.1
done
sleep 0.3
(($(grep -c "一个线程执行结束了" "$E2E_SCRATCH/stdout") == 1)) ||
    e2e_fail "expected one finished worker: $(cat "$E2E_SCRATCH/stdout")"
e2e_shot main-cleaned

trash-list | sed -E 's/^[0-9-]+ [0-9:]+ //' | sort >"$E2E_SCRATCH/listed"
diff -u "$E2E_SCRATCH/expected" "$E2E_SCRATCH/listed" >&2 ||
    e2e_fail "the trash does not hold exactly the second account's expired items"
echo "discovery wrote the expected config.json; the save stored 30 and is_clean for ${accounts[1]}; $count of its items and none of ${accounts[0]}'s went to the trash"
