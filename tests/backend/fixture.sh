#!/usr/bin/env bash
# Starts (from an empty data folder) and stops the tests' local backend; the CTest fixture
# "backend" runs it with the ports and folder of the build. Usage: fixture.sh start|stop [args]
set -euo pipefail
backend="$(dirname "$0")/../../scripts/backend"
dir=${KEYGLIDE_BACKEND_DIR:?}
[[ $dir == */test-backend ]] || { echo "fixture: refusing to use $dir" >&2; exit 1; }

case "$1" in
    start)
        shift
        "$backend" reset >/dev/null 2>&1 || true
        if ! "$backend" start "$@"; then
            for log in "$dir"/*.log; do
                [ -f "$log" ] && { echo "--- $log"; tail -n 40 "$log"; }
            done
            "$backend" stop >/dev/null 2>&1 || true
            exit 1
        fi
        ;;
    stop)
        "$backend" stop
        ;;
    *)
        echo "usage: fixture.sh start|stop" >&2
        exit 2
        ;;
esac
