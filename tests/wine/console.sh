#!/usr/bin/env bash
# The console program from the zip under Wine, in a Wine prefix and a home of
# its own: a console program whose --json output a script can read, a clean
# of a small account that moves exactly its expired items, a scheduled clean
# (with its notification), and the schedule as a Task Scheduler task that
# Wine registers and removes again.
#
#   console.sh ZIP TEMPLATE_PREFIX
set -euo pipefail
zip=$1
template=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/chatsweep-console.XXXXXX")
export WINEPREFIX=$scratch/prefix HOME=$scratch/home XDG_DATA_HOME=$scratch/home/data
export XDG_CONFIG_HOME=$scratch/home/config
# The wineserver's folder (wine-*/server-*) goes with the scratch folder.
mkdir "$scratch/tmp"
export TMPDIR=$scratch/tmp
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
trap 'wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir -p "$XDG_DATA_HOME"
source "$(dirname "$0")/prefix.sh"
copy_wine_prefix "$template" "$WINEPREFIX"
unzip -q "$zip" -d "$scratch"
folder=$(echo "$scratch"/chatsweep-*-windows-x64)
login=$(cd "$WINEPREFIX/drive_c/users" && ls | grep -vx Public | head -n1)
account="$WINEPREFIX/drive_c/users/$login/Documents/WeChat Files/wxid_x"
mkdir -p "$account/Video" "$account/FileStorage/Image/2019-01" "$account/Files"
head -c 20000 /dev/zero >"$account/Video/old.mp4"
touch -d 2020-01-01 "$account/Video/old.mp4"
echo picture >"$account/FileStorage/Image/2019-01/a.jpg"
echo young >"$account/Files/young.txt"
printf '{"data_dir": ["C:\\\\users\\\\%s\\\\Documents\\\\WeChat Files\\\\wxid_x"], "users": [{"wechat_id": "wxid_x", "clean_days": 365, "is_clean": true, "clean_pic_cache": true, "clean_file": true, "clean_pic": true, "clean_video": true, "is_timer": true, "timer": "0h"}]}' \
    "$login" >"$folder/config.json"
cli() { (cd "$folder" && wine chatsweep-cli.exe "$@"); }

cli preview --json | tr -d '\r' >"$scratch/preview"
grep -qxF '{"account":"wxid_x","category":"videos","files":1,"folders":0,"bytes":20000}' \
    "$scratch/preview" || fail "preview: $(cat "$scratch/preview")"
grep -qxF '{"total":{"files":1,"folders":1,"bytes":20008}}' "$scratch/preview" ||
    fail "preview total: $(cat "$scratch/preview")"

status=0
cli clean --json >/dev/null 2>"$scratch/err" || status=$?
((status == 2)) || fail "clean without --yes and without a terminal: status $status"
[[ -f $account/Video/old.mp4 ]] || fail "clean without --yes moved something"

cli clean --yes --json | tr -d '\r' >"$scratch/clean"
grep -qxF '{"total":{"files":1,"folders":1,"bytes":20008},"refused":0,"left_in_place":0}' \
    "$scratch/clean" || fail "clean: $(cat "$scratch/clean")"
[[ ! -e $account/Video/old.mp4 && ! -e $account/FileStorage/Image/2019-01 ]] ||
    fail "the expired items are still there"
[[ -f $account/Files/young.txt ]] || fail "a young file went"
[[ -n $(ls "$XDG_DATA_HOME/Trash/files") ]] || fail "nothing reached the trash"
cli history --json | tr -d '\r' | grep -q '"how":"console"' || fail "no history entry"

# A scheduled clean that moved something ends with its notification shown
# or not: Wine's notification area shows a balloon only on a desktop.
head -c 5000 /dev/zero >"$account/Video/older.mp4"
touch -d 2020-01-01 "$account/Video/older.mp4"
status=0
cli clean --yes --quiet --started-by schedule >/dev/null 2>"$scratch/err" || status=$?
((status == 0)) || fail "scheduled clean: status $status: $(cat "$scratch/err")"
[[ ! -e $account/Video/older.mp4 ]] || fail "the scheduled clean moved nothing"
cli history --json | tr -d '\r' | grep -q '"how":"schedule"' || fail "no history entry of the schedule"

# Wine's Task Scheduler keeps the task as a file of its own.  Its schtasks
# answers a query with nothing, so the schedule reads back as off there; the
# file shows the registration.
task="$WINEPREFIX/drive_c/windows/system32/tasks/chatsweep/clean-$login"
cli schedule weekly >/dev/null || fail "schedule weekly"
[[ -f $task ]] || fail "no task registered at $task"
grep -a 'StartWhenAvailable>true' "$task" >/dev/null || fail "the task lost StartWhenAvailable"
cli schedule off >/dev/null || fail "schedule off"
[[ ! -f $task ]] || fail "the task is still there after schedule off"
echo "the console program previews, cleans, keeps its history and schedules under Wine"
