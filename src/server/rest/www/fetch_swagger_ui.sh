#!/bin/sh
# Installs the interactive API browser (swagger-ui-dist from npm) into a cache folder, once;
# concurrent builds wait for each other.
#   fetch_swagger_ui.sh CACHE_DIR STAMP
set -e
cache=$1
stamp=$2
mkdir -p "$cache"
(
    flock 9
    if [ ! -f "$cache/node_modules/swagger-ui-dist/swagger-ui-bundle.js" ]; then
        npm install --prefix "$cache" --no-audit --no-fund --silent swagger-ui-dist@5.36.0 >/dev/null
    fi
) 9>"$cache/.lock"
touch "$stamp"
