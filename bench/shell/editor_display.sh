# Sourced by the benches that drive the running editor: a private Xvfb
# display of 1600 x 1000 (the main frame's default layout there puts the
# controls where their clicks expect them) and a fresh settings home in
# $WORK/home. Needs WORK set; the caller's EXIT trap kills $XVFB_PID.
DISPLAY_NO=$((200 + $$ % 500))
Xvfb ":$DISPLAY_NO" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=":$DISPLAY_NO"
export SONAVELLE_HOME="$WORK/home" GSETTINGS_BACKEND=memory
mkdir -p "$SONAVELLE_HOME"
sleep 1
