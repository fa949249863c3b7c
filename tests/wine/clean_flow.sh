#!/usr/bin/env bash
# The Windows program from its zip, end to end under Wine: the zip unpacked
# into a Wine prefix of its own, chatsweep.exe started with the real windows
# platform in Xvfb and driven with xdotool as a user would.  A click on "设置"
# finds the sample data folder at C:\Users\<login>\Documents\WeChat Files and
# writes config.json exactly as discovery does; ticking "参与清理" and saving
# enables the first account; a clean press moves exactly its expired items to
# the trash (Wine's is the freedesktop one of the Linux side), and
# trash-restore puts them all back as they were.  The prefix says it is
# Windows 7, the oldest Windows the program runs on.
#
#   clean_flow.sh ZIP TEMPLATE_PREFIX [3|4]
#
# With 4, the sample is one of the 4.x clients, found at
# C:\Users\<login>\Documents\xwechat_files; the flow is the same.
#
# With E2E_SHOTS set, on the 3.x sample, the main and the settings window
# are saved there as windows-main.png and windows-settings.png.  Positions
# are those of the forms at 100 % with Wine's fonts, relative to each window.
zip=$1
template=$2
layout=${3:-3}
E2E_WINE=1
source "$(dirname "$0")/../e2e/lib.sh"
here=$(dirname "$0")

e2e_require wine wineserver unzip python3 import convert trash-list trash-restore
# The Windows processes outlive the wine command that started them.
trap 'wineserver -k 2>/dev/null || true; e2e_cleanup' EXIT

export TZ=UTC
# The program's Chinese face: Wine takes a Windows program's language from
# the Linux locale, which glibc must have (compiled here when it has not).
export LC_ALL=zh_CN.UTF-8
if ! locale -a 2>/dev/null | grep -qix zh_CN.utf8; then
    e2e_require localedef
    mkdir -p "$E2E_SCRATCH/locales"
    LC_ALL=C localedef -i zh_CN -f UTF-8 "$E2E_SCRATCH/locales/zh_CN.UTF-8" >/dev/null 2>&1 ||
        e2e_fail "cannot compile the zh_CN.UTF-8 locale"
    export LOCPATH=$E2E_SCRATCH/locales
fi
export WINEPREFIX=$E2E_SCRATCH/wine
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
export HOME=$E2E_SCRATCH/home XDG_DATA_HOME=$E2E_SCRATCH/home/data
mkdir -p "$XDG_DATA_HOME"
# The wineserver's folder (wine-*/server-*) goes with the scratch folder.
mkdir -p "$E2E_SCRATCH/tmp"
export TMPDIR=$E2E_SCRATCH/tmp
source "$(dirname "$0")/prefix.sh"
copy_wine_prefix "$template" "$WINEPREFIX"
unzip -q "$zip" -d "$WINEPREFIX/drive_c"
# Windows 7 said outright (a new prefix says so too), and seen: the program
# must start and clean there.
wine reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d win7 /f >/dev/null 2>&1
[[ $(wine cmd /c ver 2>/dev/null) == *6.1.7601* ]] || e2e_fail "the Wine prefix is not Windows 7"
program=$(echo "$WINEPREFIX"/drive_c/chatsweep-*-windows-x64)
[[ -f $program/chatsweep.exe ]] || e2e_fail "no chatsweep.exe in the zip's folder"
config=$program/config.json

# The prefix's own user, as Wine names the profile folder.
login=$(cd "$WINEPREFIX/drive_c/users" && ls | grep -vx Public | head -n1)
[[ -n $login ]] || e2e_fail "the Wine prefix has no user folder"
export LOGNAME=$login
"$here/../../tools/make-sample-data" "$WINEPREFIX" --layout "$layout" --accounts 2 --files 80 \
    --seed 13 >/dev/null
tree="WeChat Files"
[[ $layout == 4 ]] && tree=xwechat_files
data="$WINEPREFIX/drive_c/users/$login/Documents/$tree"
[[ -d $data ]] || e2e_fail "no sample at $data"

manifest() {
    (cd "$data" && find . -type f -printf '%p %s %T@\n' | sort &&
        find . -type f -print0 | sort -z | xargs -0 sha256sum && find . -type d | sort)
}
manifest >"$E2E_SCRATCH/before"

# The windows of the program, by the class Wine gives them.
windows() { xdotool search --onlyvisible --class chatsweep.exe 2>/dev/null | sort || true; }
# The first pixel of COLOUR in the rectangle X0 Y0 X1 Y1 of screenshot FILE.
pixel_of() {
    convert "$1" txt:- | awk -F'[,: ]+' -v c="$2" -v x0="$3" -v y0="$4" -v x1="$5" -v y1="$6" \
        '$0 ~ c && $1 >= x0 && $1 < x1 && $2 >= y0 && $2 < y1 { print $1, $2; found = 1; exit }
         END { exit !found }'
}
# Sets wx, wy, ww, wh to the place and size of window $1.
geometry() {
    local WINDOW X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$1")"
    wx=$X wy=$Y ww=$WIDTH wh=$HEIGHT
}
shot() {
    [[ -n ${E2E_SHOTS:-} && $layout == 3 ]] || return 0
    mkdir -p "$E2E_SHOTS"
    geometry "$2"
    local m=24
    import -window root -crop "$((ww + 2 * m))x$((wh + 2 * m))+$((wx - m))+$((wy - m))" +repage \
        "$E2E_SHOTS/$1.png"
}

e2e_start_x
if [[ -n ${E2E_SHOTS:-} ]]; then
    xsetroot -solid '#8c8c8c'
    xcompmgr >/dev/null 2>&1 &
fi
(cd "$program" && exec wine chatsweep.exe) >"$E2E_SCRATCH/stdout" 2>"$E2E_SCRATCH/stderr" &
E2E_PID=$!
main=
for _ in $(seq 150); do
    main=$(windows | head -n1)
    [[ -n $main ]] && break
    kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "chatsweep.exe ended: $(cat "$E2E_SCRATCH/stderr")"
    sleep 0.1
done
[[ -n $main ]] || e2e_fail "no window of chatsweep.exe within 15 s"
# Far enough right that the settings window's screenshot, margin and all,
# holds nothing of it.
xdotool windowmove "$main" 560 60
sleep 1 # past the fade-in, and Wine's first frames

# The window must be seen, fade-in and all: its clean label is the blue one
# in the lower left quarter (the settings label, focused at opening, has a
# blue frame on the right).
geometry "$main"
import -window root "$E2E_SCRATCH/main.png"
read -r bx by < <(pixel_of "$E2E_SCRATCH/main.png" '#1890FF' "$wx" $((wy + wh / 2)) \
    $((wx + ww / 2)) $((wy + wh))) || e2e_fail "the main window shows nothing (no clean label seen)"
shot windows-main "$main"
# The settings label mirrors the clean label about the window's middle.
clean_x=$((bx + 40))
clean_y=$((by + 15))
settings_x=$((2 * wx + ww - clean_x))

xdotool mousemove "$settings_x" "$clean_y" click 1
settings=
for _ in $(seq 100); do
    settings=$(windows | grep -vx "$main" | head -n1 || true)
    [[ -n $settings ]] && break
    sleep 0.1
done
[[ -n $settings ]] || e2e_fail "no settings window after the click on 设置"
for _ in $(seq 100); do
    [[ -f $config ]] && break
    sleep 0.1
done
[[ -f $config ]] || e2e_fail "no config.json after the settings press"
xdotool windowmove "$settings" 40 60
sleep 1

python3 - "$config" "$data" "$login" "$tree" <<'PY' || e2e_fail "config.json is not what discovery writes: $(cat "$config")"
import json, os, sys
config, data, login, tree = sys.argv[1:]
def account(n):
    if tree == "xwechat_files":
        return any(os.path.isdir(os.path.join(data, n, m)) for m in ("db_storage", "msg"))
    return n not in ("All Users", "Applet") and os.path.isdir(os.path.join(data, n))
names = [n for n in os.listdir(data) if account(n)]
def record(name):
    return {"wechat_id": name, "clean_days": 365, "is_clean": False, "clean_pic_cache": True,
            "clean_file": False, "clean_pic": True, "clean_video": True, "is_timer": True,
            "timer": "0h"}
expected = {"data_dir": ["C:\\Users\\%s\\Documents\\%s\\%s" % (login, tree, n) for n in names],
            "users": [record(n) for n in names]}
written = json.load(open(config))
# Documents as Windows names it (Wine's known folder says "C:\users\..."):
# the same folder, whatever the case of the part up to it.
def folded(folder):
    at = folder.index("\\Documents\\") + len("\\Documents\\")
    return folder[:at].lower() + folder[at:]
# In the order Windows lists the folder (Wine's is by name), each folder
# with its own record.
def pairs(document):
    return sorted((folded(d), json.dumps(r, sort_keys=True))
                  for d, r in zip(document["data_dir"], document["users"]))
assert set(written) == set(expected) and len(written["data_dir"]) == len(written["users"]), written
assert pairs(written) == pairs(expected), open(config).read()
PY
first=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["users"][0]["wechat_id"])' "$config")
shot windows-settings "$settings"
# As tall as on Linux at 100 % (some 460 pixels): a face whose lines stand
# far taller than its size (Wine's stand-in for "MS Shell Dlg 2" without
# fonts of its own) made every field about twice as tall, near 700.
geometry "$settings"
((wh <= 560)) || e2e_fail "the settings window stands $wh pixels tall (about 460 on Linux)"

# The account chooser has the focus at opening; the next control is
# "参与清理" (the layout moves with what the chooser shows, the order not).
geometry "$settings"
xdotool mousemove --window "$settings" $((ww / 2 + 60)) 36 click 1 # the title row: the keyboard
sleep 0.3
xdotool key --delay 100 Tab space
sleep 0.3
geometry "$settings"
import -window root "$E2E_SCRATCH/settings.png"
read -r sx sy < <(pixel_of "$E2E_SCRATCH/settings.png" '#1890FF' $((wx + ww / 2)) $((wy + wh * 3 / 4)) \
    $((wx + ww)) $((wy + wh))) || e2e_fail "no 保存并关闭 button seen in the settings window"
xdotool mousemove $((sx + 20)) $((sy + 12)) click 1 # 保存并关闭
for _ in $(seq 100); do
    windows | grep -qx "$settings" || break
    sleep 0.1
done
if windows | grep -qx "$settings"; then
    e2e_fail "the settings window is still open after saving"
fi
python3 - "$config" <<'PY' || e2e_fail "the save did not enable the first account: $(cat "$config")"
import json, sys
users = json.load(open(sys.argv[1]))["users"]
assert users[0]["is_clean"] is True and users[1]["is_clean"] is False, users
PY

e2e_expected_items "$data" "$first" 365 cpv | sort >"$E2E_SCRATCH/expected"
count=$(wc -l <"$E2E_SCRATCH/expected")
((count > 5)) || e2e_fail "the sample gives only $count items to clean"

xdotool mousemove "$clean_x" "$clean_y" click 1 # 开始清理
for _ in $(seq 200); do
    grep -q "一个线程执行结束了" "$E2E_SCRATCH/stdout" 2>/dev/null && break
    sleep 0.1
done
(($(grep -c "一个线程执行结束了" "$E2E_SCRATCH/stdout") == 1)) ||
    e2e_fail "expected one finished worker: $(cat "$E2E_SCRATCH/stdout")"
kill -0 "$E2E_PID" || e2e_fail "chatsweep.exe ended during the run"

# Wine records each item by the Linux path of its drive, dosdevices/c:.
trash-list | sed -E 's/^[0-9-]+ [0-9:]+ //' | sed "s|^$WINEPREFIX/dosdevices/c:/|$WINEPREFIX/drive_c/|" |
    sort >"$E2E_SCRATCH/listed"
diff -u "$E2E_SCRATCH/expected" "$E2E_SCRATCH/listed" >&2 ||
    e2e_fail "the trash does not hold exactly the first account's expired items"
while read -r item; do
    [[ ! -e $item ]] || e2e_fail "still in place: $item"
done <"$E2E_SCRATCH/expected"

for _ in $(seq "$count"); do
    echo 0 | trash-restore "$WINEPREFIX/dosdevices/c:/users/$login" >/dev/null
done
left=$(trash-list | wc -l)
((left == 0)) || e2e_fail "$left items left in the trash after restoring"
manifest >"$E2E_SCRATCH/after"
diff -u "$E2E_SCRATCH/before" "$E2E_SCRATCH/after" >&2 || e2e_fail "the restored tree differs"
echo "discovery wrote config.json; $count items of $first in $tree went to the trash and all came back"
