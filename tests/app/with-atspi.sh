#!/usr/bin/env bash
# Runs a command on the xcb platform in its own X server, with a session bus
# and an accessibility bus, so that Qt's accessibility bridge is active and
# hands on its events as it would to a screen reader.  A missing tool skips
# the test (77).
set -euo pipefail
launcher=/usr/libexec/at-spi-bus-launcher
for tool in Xvfb dbus-run-session "$launcher"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/chatsweep-atspi.XXXXXX")
xvfb=
cleanup() {
    [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# -noreset: a server resets when its last client leaves and refuses connections
# meanwhile, which a client started just then would take for no server.
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
    [[ -s "$scratch/display" ]] && break
    sleep 0.05
done
[[ -s "$scratch/display" ]] || { echo "Xvfb gave no display number" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$scratch/display")" QT_QPA_PLATFORM=xcb
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 XDG_RUNTIME_DIR=$scratch
chmod 700 "$scratch"
# The bus launcher registers org.a11y.Bus, which Qt waits for.
dbus-run-session -- bash -c '"$0" & launcher=$!; "${@}"; status=$?; kill $launcher; exit $status' \
    "$launcher" "$@"
