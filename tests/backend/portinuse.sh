#!/bin/sh
# A second server on the port the fixture's server holds must refuse to start rather than share
# the port and take part of its requests. Needs KEYGLIDE_BACKEND_BIN and KEYGLIDE_TEST_BACKEND_FILE
# (the fixture's addresses).
url=$(sed -n 's/^KEYGLIDE_TEST_BACKEND_URL=//p' "$KEYGLIDE_TEST_BACKEND_FILE")
port=${url##*:}
if [ -z "$port" ]; then
    echo "portinuse: no server address in $KEYGLIDE_TEST_BACKEND_FILE" >&2
    exit 1
fi
KEYGLIDE_BACKEND_PORT=$port timeout 10 "$KEYGLIDE_BACKEND_BIN"
status=$?
if [ "$status" -ne 1 ]; then
    echo "portinuse: a second server on port $port exited with $status, expected 1" >&2
    exit 1
fi
