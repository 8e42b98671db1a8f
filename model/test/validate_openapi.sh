#!/bin/sh
# Validates an OpenAPI document with an independent validator from npm.
#   validate_openapi.sh DOCUMENT TOOLS_DIR
set -e
doc=$1
tools=$2
validator="$tools/node_modules/.bin/validate-api"
if [ ! -x "$validator" ]; then
    mkdir -p "$tools"
    npm install --prefix "$tools" --no-audit --no-fund --silent \
        @seriousme/openapi-schema-validator@2 >/dev/null
fi
"$validator" "$doc"
