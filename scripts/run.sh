#!/bin/sh
# Installs what is missing, builds, and runs the appliance's daemons on this
# machine against the simulated board.
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
JOBS=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS"
echo "Built. No daemon exists yet: the REST data model library and its tests are what runs so far."
