#!/bin/sh
# Builds a simulated front panel under a platform root: the status LED's brightness files, the
# fan DAC file, the GPIO files (board revision pins 386-388, shutdown pin 350) and the key
# device as a FIFO. Existing files are kept, so it can run before every start.
# Usage: make-panel.sh ROOT [PIN386 PIN387 PIN388]   (pin values 0 or 1, default 1 0 1)
set -e
[ -n "$1" ] || { echo "usage: $0 ROOT [PIN386 PIN387 PIN388]" >&2; exit 2; }
root=$1
r0=${2:-1} r1=${3:-0} r2=${4:-1}

file() { # path [content]
    mkdir -p "$(dirname "$root/$1")"
    [ -e "$root/$1" ] || printf '%s' "$2" > "$root/$1"
}

for colour in red green blue; do
    file "sys/class/leds/statusled-$colour/brightness"
done
file "sys/bus/iio/devices/iio:device1/out_voltage0_raw"
file "sys/class/gpio/export"
file "sys/class/gpio/gpio350/direction"
for pv in "386 $r0" "387 $r1" "388 $r2"; do
    set -- $pv
    file "sys/class/gpio/gpio$1/direction"
    file "sys/class/gpio/gpio$1/value" "$2
"
done
mkdir -p "$root/dev/input"
[ -p "$root/dev/input/event0" ] || mkfifo "$root/dev/input/event0"
