#!/bin/sh
# A second server on the port the fixture's server holds must refuse to start rather than share
# the port and take part of its requests. Needs KEYGLIDE_BACKEND_BIN and KEYGLIDE_BACKEND_PORT.
timeout 10 "$KEYGLIDE_BACKEND_BIN"
status=$?
if [ "$status" -ne 1 ]; then
    echo "portinuse: a second server on port $KEYGLIDE_BACKEND_PORT exited with $status, expected 1" >&2
    exit 1
fi
