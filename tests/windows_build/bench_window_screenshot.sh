#!/bin/sh
# bench_window_screenshot.sh <wine> <driver.exe> <library> <picture.png>, with
# WINEPREFIX set: the bench window under Xvfb through Wine, a library run
# clicked, its log read and the screen taken as a picture while the window
# shows it. Prints the log; fails when the run's report is not in it.
# Qt's GDI font engine draws no text into line edits under Wine (on Windows
# it does), so the window draws its text with FreeType here. The window
# gets a Wine desktop of its own on this Xvfb: the prefix's default desktop
# belongs to whichever test started first, often one without a display.
set -u
wine=$1
driver=$2
library=$3
picture=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/session.sh" <<'SESSION'
wine=$1 driver=$2 library=$3 picture=$4 work=$5
"$wine" explorer /desktop=itembench-bench-window,1000x720 "$driver" -platform windows:fontengine=freetype "$library" "Z:$work/log.txt" "Z:$work/ready" "Z:$work/done" &
pid=$!
waited=0
while [ ! -f "$work/ready" ] && kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 1200 ]; do
    sleep 0.1
    waited=$((waited + 1))
done
[ -f "$work/ready" ] && import -window root "$picture"
touch "$work/done"
wait "$pid"
SESSION
xvfb-run -a -s "-screen 0 1024x768x24" sh "$work/session.sh" "$wine" "$driver" "$library" "$picture" "$work"
status=$?
[ -f "$work/log.txt" ] && cat "$work/log.txt"
[ "$status" -eq 0 ] || { echo "bench_window_screenshot: the bench window's run ended with status $status"; exit 1; }
[ -s "$picture" ] || { echo "bench_window_screenshot: no picture was taken"; exit 1; }
grep -q '^OK' "$work/log.txt" || { echo "bench_window_screenshot: the log has no OK for the run"; exit 1; }
echo "picture: $picture"
