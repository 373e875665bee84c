#!/usr/bin/env bash
# Builds the Linux desktop menu and starts it from the demo disc that the build makes, with a
# registry folder of its own (build/demo-registry). With no display it starts a virtual one,
# saves a screenshot of the first frame, prints where, and closes the menu.
set -euo pipefail
cd "$(dirname "$0")"
tools/install_deps.sh linux
cmake --preset linux >/dev/null
cmake --build --preset linux --target orvane-menu demo-disc xclose
export ORVANE_REGISTRY_DIR=${ORVANE_REGISTRY_DIR:-$PWD/build/demo-registry}
mkdir -p "$ORVANE_REGISTRY_DIR"
disc=$PWD/build/disc

if [ -n "${DISPLAY:-}" ]; then
    cd "$disc"
    exec ./orvane-menu
fi

shot=$PWD/build/first-frame.png
exec 3< <(Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp -noreset 2>/dev/null)
xvfb=$!
read -r number <&3
export DISPLAY=:$number
trap 'kill $xvfb 2>/dev/null || true' EXIT
(cd "$disc" && ./orvane-menu) &
menu=$!
window=$(xdotool search --sync --onlyvisible --name '^Orvane Skelmar$' | head -n 1)
sleep 0.5  # the activation paints before the first frame reaches the screen
import -window "$window" "$shot"
build/tools/xclose "$window"
wait "$menu" && code=0 || code=$?
echo "The menu ran on a virtual display (exit code $code). Its first frame: $shot"
