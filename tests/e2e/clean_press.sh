#!/usr/bin/env bash
# A clean press from end to end: a hand-written config.json for two of three
# sample accounts in a Wine-style prefix (the middle one disabled), the
# installed program in Xvfb, a click on the clean label.  Then exactly the
# expected items are in the trash, trash-list shows each with its original
# path, trash-restore puts them all back and the tree is as it was.
#
#   clean_press.sh PREFIX [3|4]   the sample of the 3.x clients (WeChat Files,
#                                 the default) or of the 4.x ones (xwechat_files)
E2E_PREFIX=$1
layout=${2:-3}
source "$(dirname "$0")/lib.sh"
here=$(dirname "$0")
sample_tool=$here/../../tools/make-sample-data

e2e_require trash-list trash-restore python3 import convert

export TZ=UTC
export WINEPREFIX=$E2E_SCRATCH/wine
export LOGNAME=sampleuser
e2e_own_program

"$sample_tool" "$WINEPREFIX" --layout "$layout" --accounts 3 --files 120 --seed 5 >/dev/null
if [[ $layout == 4 ]]; then
    tree=xwechat_files
    # Accounts are the folders that hold the message databases, whatever their names.
    mapfile -t accounts < <(cd "$WINEPREFIX/drive_c/users/sampleuser/Documents/$tree" &&
        for a in *; do [[ -d $a/db_storage ]] && echo "$a"; done | sort)
else
    tree="WeChat Files"
    mapfile -t accounts < <(cd "$WINEPREFIX/drive_c/users/sampleuser/Documents/$tree" &&
        ls -d wxid_* | sort)
fi
data="$WINEPREFIX/drive_c/users/sampleuser/Documents/$tree"
((${#accounts[@]} == 3)) || e2e_fail "the sample has ${#accounts[@]} accounts"

python3 - "$E2E_PREFIX/config.json" "$tree" "${accounts[@]}" <<'PY'
import json, sys
out, tree, accounts = sys.argv[1], sys.argv[2], sys.argv[3:]
def record(name, on, days, cache=True, files=True):
    return {"wechat_id": name, "clean_days": days, "is_clean": on, "clean_pic_cache": cache,
            "clean_file": files, "clean_pic": True, "clean_video": True, "is_timer": True,
            "timer": "0h"}
config = {"data_dir": ["C:\\Users\\sampleuser\\Documents\\%s\\%s" % (tree, a) for a in accounts],
          "users": [record(accounts[0], True, 365), record(accounts[1], False, 30),
                    record(accounts[2], True, "200", files=False)]}
open(out, "w").write(json.dumps(config))
PY

{ e2e_expected_items "$data" "${accounts[0]}" 365 cfpv; e2e_expected_items "$data" "${accounts[2]}" 200 cpv; } | sort >"$E2E_SCRATCH/expected"
e2e_manifest "$WINEPREFIX" >"$E2E_SCRATCH/before"
expected_count=$(wc -l <"$E2E_SCRATCH/expected")
((expected_count > 20)) || e2e_fail "the sample gives only $expected_count items to clean"

e2e_start_x
e2e_run_installed
e2e_wait_window
sleep 0.5
e2e_click_clean

export HOME="$E2E_SCRATCH/home" XDG_DATA_HOME="$E2E_SCRATCH/home/data"
for _ in $(seq 100); do
    grep -q "一个线程执行结束了" "$E2E_SCRATCH/stdout" 2>/dev/null &&
        (($(grep -c "一个线程执行结束了" "$E2E_SCRATCH/stdout") == 2)) && break
    sleep 0.1
done
(($(grep -c "一个线程执行结束了" "$E2E_SCRATCH/stdout") == 2)) ||
    e2e_fail "the workers did not both finish: $(cat "$E2E_SCRATCH/stdout")"
kill -0 "$E2E_PID" || e2e_fail "the program ended during the run"

trash-list | sed -E 's/^[0-9-]+ [0-9:]+ //' | sort >"$E2E_SCRATCH/listed"
diff -u "$E2E_SCRATCH/expected" "$E2E_SCRATCH/listed" >&2 ||
    e2e_fail "the trash does not hold exactly the expected items"
in_trash=$(find "$XDG_DATA_HOME/Trash/files" -mindepth 1 -maxdepth 1 | wc -l)
((in_trash == expected_count)) || e2e_fail "$in_trash items in trash/files, $expected_count expected"
while read -r item; do
    [[ ! -e "$item" ]] || e2e_fail "still in place: $item"
done <"$E2E_SCRATCH/expected"

# trash-restore offers the items under a path and restores the one chosen.
for _ in $(seq "$expected_count"); do
    echo 0 | trash-restore "$WINEPREFIX" >/dev/null
done
left=$(trash-list | wc -l)
((left == 0)) || e2e_fail "$left items left in the trash after restoring"
e2e_manifest "$WINEPREFIX" >"$E2E_SCRATCH/after"
diff -u "$E2E_SCRATCH/before" "$E2E_SCRATCH/after" >&2 || e2e_fail "the restored tree differs"
echo "$expected_count items of $tree moved to the trash, listed with their paths, all restored; tree unchanged"
