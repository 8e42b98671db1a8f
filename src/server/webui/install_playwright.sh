#!/bin/sh
# Installs playwright-core from npm into a cache folder, once; concurrent runs wait for each other.
#   install_playwright.sh CACHE_DIR PACKAGE_JSON
set -e
cache=$1
mkdir -p "$cache"
(
    flock 9
    if ! cmp -s "$2" "$cache/package.json" || [ ! -f "$cache/node_modules/playwright-core/package.json" ]; then
        cp "$2" "$cache/package.json"
        npm install --prefix "$cache" --no-audit --no-fund --silent >/dev/null
    fi
) 9>"$cache/.lock"
