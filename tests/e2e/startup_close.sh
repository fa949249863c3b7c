#!/usr/bin/env bash
# The installed program, started from another working folder without a
# configuration, shows its window; a click on the close label ends it with
# status 0 within about a second (a 250 ms fade, then the exit).  The window
# carries our icon, and Qt's GLX integration stays unloaded (nothing here
# draws with OpenGL) unless the user asks for it.
E2E_PREFIX=$1
source "$(dirname "$0")/lib.sh"

e2e_start_x
e2e_run_installed
e2e_wait_window

# The task bar shows our icon.
icon=$(xprop -id "$E2E_WINDOW" _NET_WM_ICON)
[[ $icon == *"Icon ("* ]] || e2e_fail "the window has no icon: ${icon:0:200}"

glx_loaded() { grep -q 'libqxcb-glx-integration' "/proc/$E2E_PID/maps"; }
! glx_loaded || e2e_fail "Qt's GLX integration was loaded"

# Past the fade-in.
sleep 0.5
e2e_click "$E2E_WINDOW" lab_close
e2e_wait_exit 1.5
((E2E_STATUS == 0)) || e2e_fail "exit status $E2E_STATUS: $(cat "$E2E_SCRATCH/stderr")"
echo "window ${E2E_WIDTH}x${E2E_HEIGHT} closed through its close label, status 0"

# The user's own choice of integration stands.  Qt 5 loads it for every
# widget window; Qt 6 only for a window that draws with OpenGL, which none
# of ours does, so there the choice shows in nothing to look at.
export QT_XCB_GL_INTEGRATION=xcb_glx
e2e_run_installed
e2e_wait_window
if grep -q 'libQt5Gui' "/proc/$E2E_PID/maps"; then
    glx_loaded || e2e_fail "QT_XCB_GL_INTEGRATION=xcb_glx did not load Qt's GLX integration"
else
    echo "Qt 6: no window of ours draws with OpenGL, so no integration loads to look for"
fi
unset QT_XCB_GL_INTEGRATION
sleep 0.5
e2e_click "$E2E_WINDOW" lab_close
e2e_wait_exit 1.5
((E2E_STATUS == 0)) || e2e_fail "exit status $E2E_STATUS with the GLX integration"
echo "GLX integration only when asked for"
