#!/bin/sh
# Installs the Debian packages that the build, the tests and the simulated run need.
# Idempotent: does nothing (and prints nothing) when everything is already installed.
set -e

PACKAGES="
build-essential cmake pkg-config ninja-build
qtbase5-dev qtbase5-dev-tools libqt5websockets5-dev libqt5svg5-dev
libqhttpengine-dev
libopencolorio-dev opencolorio-tools python3-pyopencolorio python3-numpy
libcurl4-openssl-dev libtiff-dev libtiff-tools libexpat1-dev zlib1g-dev
libgtest-dev libgmock-dev libbenchmark-dev
curl imagemagick graphicsmagick chromium
wrk nginx
gkermit ckermit socat iproute2
clang libclang-rt-14-dev
ffmpeg python3-av libavutil-dev libavcodec-dev libltc-dev xxd srecord python3-intelhex
stress-ng python3-websockets python3-yaml
fonts-dejavu-core
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

# Node.js and npm (browser and OpenAPI checks) may come from outside Debian;
# only install Debian's when no npm is on the machine.
command -v npm >/dev/null 2>&1 || missing="$missing nodejs npm"

[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
RUNLEVEL=1 $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
