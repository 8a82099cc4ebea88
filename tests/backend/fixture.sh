#!/usr/bin/env bash
# Starts (from an empty data folder) and stops the tests' local backend; the CTest fixture
# "backend" runs it with the folder of the build. Ports are free ones chosen at start unless the
# environment names them. The addresses reach the tests through <folder>/test.env, which the
# tests' support library reads. Usage: fixture.sh start|stop [args]
set -euo pipefail
backend="$(dirname "$0")/../../scripts/backend"
dir=${KEYGLIDE_BACKEND_DIR:?}
[[ $dir == */test-backend ]] || { echo "fixture: refusing to use $dir" >&2; exit 1; }

case "$1" in
    start)
        shift
        export KEYGLIDE_PG_PORT=${KEYGLIDE_PG_PORT:-0}
        export KEYGLIDE_BACKEND_PORT=${KEYGLIDE_BACKEND_PORT:-0}
        export KEYGLIDE_BACKEND_CONFIRM_PORT=${KEYGLIDE_BACKEND_CONFIRM_PORT:-0}
        "$backend" reset >/dev/null 2>&1 || true
        if ! "$backend" start "$@"; then
            for log in "$dir"/*.log; do
                [ -f "$log" ] && { echo "--- $log"; tail -n 40 "$log"; }
            done
            "$backend" stop >/dev/null 2>&1 || true
            exit 1
        fi
        endpoint() { sed -n "s/^$1=//p" "$dir/backend.env"; }
        {
            echo "KEYGLIDE_TEST_BACKEND_URL=$(endpoint KEYGLIDE_BACKEND_URL)"
            echo "KEYGLIDE_TEST_BACKEND_CONFIRM_URL=$(endpoint KEYGLIDE_BACKEND_CONFIRM_URL)"
            echo "KEYGLIDE_TEST_DATABASE_URL=postgresql://postgres@127.0.0.1:$(endpoint KEYGLIDE_PG_PORT)/keyglide?passfile=$dir/pgpass"
        } >"$dir/test.env.partial"
        mv "$dir/test.env.partial" "$dir/test.env"
        ;;
    stop)
        "$backend" stop
        ;;
    *)
        echo "usage: fixture.sh start|stop" >&2
        exit 2
        ;;
esac
