# Shared helpers of the end-to-end tests: source it from a test script.
#
#   e2e_start_x                 starts Xvfb on a free display (E2E_SCREEN, default
#                               1280x1024), exports DISPLAY
#   e2e_run_installed [args]    starts the installed program in the background
#                               from a scratch working folder, with HOME and
#                               XDG_DATA_HOME in the scratch folder and the
#                               language E2E_LANGUAGE (default zh_CN); sets E2E_PID
#   e2e_wait_window             waits for its window; sets E2E_WINDOW, E2E_X,
#                               E2E_Y, E2E_WIDTH, E2E_HEIGHT
#   e2e_wait_exit SECONDS       waits for it to end; sets E2E_STATUS, or fails
#   e2e_fail MESSAGE            prints MESSAGE and ends the test with status 1
#   e2e_widget WINDOW NAME      waits until the program lists its widget NAME
#                               in WINDOW; sets E2E_WIDGET_X, E2E_WIDGET_Y (in
#                               WINDOW), E2E_WIDGET_WIDTH, E2E_WIDGET_HEIGHT
#   e2e_click WINDOW NAME [BUTTON]  clicks the middle of that widget
#   e2e_click_clean             clicks the clean label of E2E_WINDOW
#   e2e_manifest FOLDER         what must come back unchanged below FOLDER
#
# The caller sets E2E_PREFIX (the installed program folder), or E2E_WINE=1 for
# the Windows program under Wine.  Everything the
# test makes lives in E2E_SCRATCH, removed at exit together with the X server
# and the program, if still running.  A missing tool skips the test (77).

set -euo pipefail

e2e_fail() {
    echo "FAIL: $*" >&2
    exit 1
}

for tool in Xvfb xdotool xdpyinfo; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (tools/install-deps --test)"
        exit 77
    fi
done

# The Windows program's tests under Wine (tests/wine) set E2E_WINE instead.
if [[ -z ${E2E_WINE:-} ]]; then
    [[ -x "${E2E_PREFIX:?E2E_PREFIX must name the installed program folder}/chatsweep" ]] ||
        e2e_fail "no installed program at $E2E_PREFIX"
fi

E2E_SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/chatsweep-e2e.XXXXXX")
E2E_PID=
E2E_XVFB_PID=

e2e_cleanup() {
    [[ -n "$E2E_PID" ]] && kill "$E2E_PID" 2>/dev/null || true
    [[ -n "$E2E_XVFB_PID" ]] && kill "$E2E_XVFB_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$E2E_SCRATCH"
}
trap e2e_cleanup EXIT

e2e_start_x() {
    # -displayfd lets the server pick a free display and tell us which.
    # -noreset: an X server resets when its last client leaves, and refuses
    # connections while it does; without it the program, started right after
    # the check below (or again after it closed), could find no server.
    local fd_file="$E2E_SCRATCH/display"
    Xvfb -displayfd 3 -noreset -screen 0 "${E2E_SCREEN:-1280x1024}x24" -nolisten tcp 3>"$fd_file" \
        >"$E2E_SCRATCH/xvfb.log" 2>&1 &
    E2E_XVFB_PID=$!
    for _ in $(seq 100); do
        [[ -s "$fd_file" ]] && break
        kill -0 "$E2E_XVFB_PID" 2>/dev/null || e2e_fail "Xvfb did not start: $(cat "$E2E_SCRATCH/xvfb.log")"
        sleep 0.05
    done
    [[ -s "$fd_file" ]] || e2e_fail "Xvfb gave no display number"
    export DISPLAY=":$(head -n1 "$fd_file")"
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM
    # The display number can arrive before the server takes connections (seen
    # once on a freshly booted machine): wait until a client gets through.
    for _ in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && return 0
        kill -0 "$E2E_XVFB_PID" 2>/dev/null || e2e_fail "Xvfb ended: $(cat "$E2E_SCRATCH/xvfb.log")"
        sleep 0.05
    done
    e2e_fail "Xvfb on $DISPLAY takes no connection: $(cat "$E2E_SCRATCH/xvfb.log")"
}

e2e_run_installed() {
    mkdir -p "$E2E_SCRATCH/home/data" "$E2E_SCRATCH/work" "$E2E_SCRATCH/runtime"
    chmod 700 "$E2E_SCRATCH/runtime"
    (
        cd "$E2E_SCRATCH/work"
        export HOME="$E2E_SCRATCH/home" XDG_DATA_HOME="$E2E_SCRATCH/home/data"
        # Discovery reads the native client's Documents from user-dirs.dirs.
        export XDG_CONFIG_HOME="$E2E_SCRATCH/home/.config"
        # The Chinese face unless the caller asks for another (E2E_LANGUAGE=en,
        # or empty for none).
        export LANGUAGE="${E2E_LANGUAGE-zh_CN}"
        export XDG_RUNTIME_DIR="$E2E_SCRATCH/runtime"
        # No session bus: nothing reaches the user's own services (the
        # schedule's user manager, the notification service).
        export DBUS_SESSION_BUS_ADDRESS="unix:path=$E2E_SCRATCH/no-session-bus"
        # Where its widgets are, so that a click finds them whatever the
        # style's sizes (e2e_widget).
        export CHATSWEEP_GEOMETRY_FILE="$E2E_SCRATCH/geometry"
        exec "$E2E_PREFIX/chatsweep" "$@"
    ) >"$E2E_SCRATCH/stdout" 2>"$E2E_SCRATCH/stderr" &
    E2E_PID=$!
}

e2e_wait_window() {
    local geometry
    E2E_WINDOW=
    for _ in $(seq 100); do
        E2E_WINDOW=$(xdotool search --onlyvisible --pid "$E2E_PID" 2>/dev/null | head -n1 || true)
        [[ -n "$E2E_WINDOW" ]] && break
        kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "the program ended: $(cat "$E2E_SCRATCH/stderr")"
        sleep 0.1
    done
    [[ -n "$E2E_WINDOW" ]] || e2e_fail "no window appeared within 10 s"
    geometry=$(xdotool getwindowgeometry --shell "$E2E_WINDOW")
    E2E_X=$(sed -n 's/^X=//p' <<<"$geometry")
    E2E_Y=$(sed -n 's/^Y=//p' <<<"$geometry")
    E2E_WIDTH=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
    E2E_HEIGHT=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
}

e2e_wait_exit() {
    local limit=$1 waited=0 step=0.05
    while kill -0 "$E2E_PID" 2>/dev/null; do
        if (($(awk -v w="$waited" -v l="$limit" 'BEGIN { print (w >= l) }'))); then
            e2e_fail "the program still runs after $limit s"
        fi
        sleep "$step"
        waited=$(awk -v w="$waited" -v s="$step" 'BEGIN { print w + s }')
    done
    E2E_STATUS=0
    wait "$E2E_PID" || E2E_STATUS=$?
    E2E_PID=
}

# e2e_expected_items DATA ACCOUNT DAYS CATEGORIES
# Prints, worked out here on their own, the items a clean of ACCOUNT in the
# data folder DATA selects for an age limit of DAYS and the categories named
# by letters (c cache, f files, p pictures, v videos): files at least DAYS
# whole days old in the flat folders and in the month folders with the
# threshold month's number; month folders before the threshold month, whole.
# An account holding db_storage or msg is one of the 4.x clients, whose
# month folders lie elsewhere; "*" is a folder per chat, and of a 4.x chat's
# month folder only Img goes.
e2e_expected_items() {
    python3 - "$@" <<'PY'
import datetime, os, re, sys
data, account, days, categories = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
now = datetime.datetime.now()
threshold = (now.date() - datetime.timedelta(days=days))
classic = {"c": (["Attachment"], ["FileStorage/Cache"]),
           "f": (["Files"], ["FileStorage/File", "FileStorage/MsgAttach/*/File"]),
           "p": (["Image/Image"], ["FileStorage/Image", "FileStorage/MsgAttach/*/Image",
                                   "FileStorage/MsgAttach/*/Thumb"]),
           "v": (["Video"], ["FileStorage/Video"])}
current = {"c": ([], ["cache"]), "f": ([], ["msg/file"]), "p": ([], ["msg/attach/*:Img"]),
           "v": ([], ["msg/video"])}
home = os.path.join(data, account)
names = os.listdir(home) if os.path.isdir(home) else []
places = current if any(n in ("db_storage", "msg") and os.path.isdir(os.path.join(home, n))
                        for n in names) else classic
def expand(folder, steps):
    if not steps:
        yield folder
        return
    if steps[0] == "*":
        subs = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
        for sub in subs:
            if os.path.isdir(os.path.join(folder, sub)):
                yield from expand(os.path.join(folder, sub), steps[1:])
    else:
        yield from expand(os.path.join(folder, steps[0]), steps[1:])
def files(folder):
    if os.path.isdir(folder):
        for name in os.listdir(folder):
            path = os.path.join(folder, name)
            age = now - datetime.datetime.fromtimestamp(os.path.getmtime(path))
            if os.path.isfile(path) and age.days >= days:
                print(path)
for c in categories:
    flats, roots = places[c]
    for flat in flats:
        files(os.path.join(home, flat))
    for pattern in roots:
        pattern, _, below = pattern.partition(":")
        for root in expand(home, pattern.split("/")):
            for name in os.listdir(root) if os.path.isdir(root) else []:
                month_folder = os.path.join(root, name)
                if not re.match(r"\d{4}-\d{2}", name) or not os.path.isdir(month_folder):
                    continue
                year, month = int(name[:4]), int(name.split("-", 1)[1])
                part = os.path.join(month_folder, below) if below else month_folder
                if (year, month) < (threshold.year, threshold.month):
                    if os.path.isdir(part):
                        print(part)
                elif month == threshold.month:
                    files(part)
PY
}

# e2e_window_other_than WINDOW: the program's visible window that is not WINDOW.
e2e_window_other_than() {
    local w
    for _ in $(seq 100); do
        for w in $(xdotool search --onlyvisible --pid "$E2E_PID" 2>/dev/null); do
            [[ "$w" != "$1" ]] && { echo "$w"; return 0; }
        done
        sleep 0.1
    done
    e2e_fail "no second window appeared"
}

# e2e_widget WINDOW NAME: the widget NAME of WINDOW as the program lists it
# (app/geometrydump.h), once it does: it is listed while it is visible.
e2e_widget() {
    local box=
    for _ in $(seq 100); do
        box=$(awk -v window="$1" -v name="$2" '$1 == window && $2 == name { print $3, $4, $5, $6 }' \
            "$E2E_SCRATCH/geometry" 2>/dev/null || true)
        [[ -n "$box" ]] && break
        sleep 0.1
    done
    [[ -n "$box" ]] || e2e_fail "the program lists no visible $2 in window $1"
    read -r E2E_WIDGET_X E2E_WIDGET_Y E2E_WIDGET_WIDTH E2E_WIDGET_HEIGHT <<<"$box"
}

# e2e_click WINDOW NAME [BUTTON]: a click (button 1 unless told) in the middle
# of the widget NAME of WINDOW.
e2e_click() {
    e2e_widget "$1" "$2"
    xdotool mousemove --window "$1" $((E2E_WIDGET_X + E2E_WIDGET_WIDTH / 2)) \
        $((E2E_WIDGET_Y + E2E_WIDGET_HEIGHT / 2)) click "${3:-1}"
}

# e2e_click_clean: clicks the clean label of E2E_WINDOW, and leaves its top
# left corner on the screen in E2E_CLEAN_X and E2E_CLEAN_Y.
e2e_click_clean() {
    e2e_click "$E2E_WINDOW" lab_clean
    E2E_CLEAN_X=$((E2E_X + E2E_WIDGET_X))
    E2E_CLEAN_Y=$((E2E_Y + E2E_WIDGET_Y))
}

# e2e_manifest FOLDER: files below FOLDER with size, time and checksum, and
# folders by path only (moving items out and back changes the times of the
# folders that held them).
e2e_manifest() {
    (cd "$1" && find . -type f -printf '%p %s %T@\n' | sort &&
        find . -type f -print0 | sort -z | xargs -0 sha256sum && find . -type d | sort)
}

# e2e_shot NAME: with E2E_SHOTS set to a folder, saves the screen there as NAME.png.
e2e_shot() {
    [[ -n "${E2E_SHOTS:-}" ]] || return 0
    mkdir -p "$E2E_SHOTS"
    import -window root "$E2E_SHOTS/$1.png"
}

# e2e_require TOOL...: skips the test (77) when a tool is missing.
e2e_require() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
    done
}

# e2e_own_program: runs a copy of the installed program folder from now on,
# so that the config.json it writes beside itself is this run's own.
e2e_own_program() {
    cp -r "$E2E_PREFIX" "$E2E_SCRATCH/program"
    rm -f "$E2E_SCRATCH/program/config.json"
    E2E_PREFIX=$E2E_SCRATCH/program
}

# e2e_wm_close WINDOW: asks WINDOW to close as a window manager does, with a
# WM_DELETE_WINDOW client message (this xdotool has no such command).
e2e_wm_close() {
    python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                         ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 24)]

display = x.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
window = int(sys.argv[1])
event = ClientMessage(type=33, window=window, format=32,  # 33: ClientMessage
                      message_type=x.XInternAtom(display, b"WM_PROTOCOLS", 0))
event.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
event.data[1] = 0  # CurrentTime
if not x.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
    sys.exit("XSendEvent failed")
x.XFlush(display)
x.XCloseDisplay(display)
PY
}
