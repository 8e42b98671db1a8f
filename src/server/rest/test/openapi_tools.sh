#!/bin/sh
# Installs the OpenAPI linter and the response validator from npm into a cache folder, once;
# concurrent test runs wait for each other.
#   openapi_tools.sh TOOLS_DIR
set -e
tools=$1
mkdir -p "$tools"
(
    flock 9
    if [ ! -x "$tools/node_modules/.bin/redocly" ] || [ ! -d "$tools/node_modules/openapi-response-validator" ]; then
        npm install --prefix "$tools" --no-audit --no-fund --silent \
            @redocly/cli@2.77.0 openapi-response-validator@12.1.3 js-yaml@4 >/dev/null
    fi
) 9>"$tools/.lock"
