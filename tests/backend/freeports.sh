#!/usr/bin/env bash
# The local backend on ports of its choice: with port 0 it takes free ones and names them in
# backend.env (where the server answers); a port that another program holds stops the start with
# a message naming the setting that moves it. Needs KEYGLIDE_BACKEND_BIN and a scratch folder
# KEYGLIDE_BACKEND_DIR ending in -backend.
set -uo pipefail
backend="$(dirname "$0")/../../scripts/backend"
dir=${KEYGLIDE_BACKEND_DIR:?}
[[ $dir == *-backend ]] || { echo "freeports: refusing to use $dir" >&2; exit 1; }
unset KEYGLIDE_BACKEND_CONFIRM_PORT
failures=0
fail() { echo "freeports: $*" >&2; failures=$((failures + 1)); }

# A listener of another program's, for as long as this script runs.
exec 3< <(exec perl -MIO::Socket::INET -e '
    my $s = IO::Socket::INET->new(Listen => 1, LocalAddr => "127.0.0.1", LocalPort => 0) or die;
    $| = 1; print $s->sockport, "\n"; sleep 600')
read -r -u 3 held
holder=$!
cleanup() { kill "$holder" 2>/dev/null; "$backend" reset >/dev/null 2>&1; }
trap cleanup EXIT
"$backend" reset >/dev/null 2>&1

expect_refusal() {
    local variable=$1 output
    shift
    if output=$("$@" 2>&1); then
        fail "started on the taken port $held ($variable)"
    elif ! grep -q "port $held .*taken.*$variable=" <<<"$output"; then
        fail "no clear message for the taken port $held ($variable): $output"
    fi
}
expect_refusal KEYGLIDE_PG_PORT env KEYGLIDE_PG_PORT="$held" "$backend" start --db-only
expect_refusal KEYGLIDE_BACKEND_PORT env KEYGLIDE_PG_PORT=0 KEYGLIDE_BACKEND_PORT="$held" \
    "$backend" start

if ! KEYGLIDE_PG_PORT=0 KEYGLIDE_BACKEND_PORT=0 "$backend" start >/dev/null; then
    fail "did not start on free ports"
else
    pg_port=$(sed -n 's/^KEYGLIDE_PG_PORT=//p' "$dir/backend.env")
    url=$(sed -n 's/^KEYGLIDE_BACKEND_URL=//p' "$dir/backend.env")
    [[ $pg_port =~ ^[0-9]+$ && $pg_port != 0 && $pg_port != "$held" ]] || fail "PostgreSQL's port: '$pg_port'"
    [[ $url =~ ^http://127\.0\.0\.1:[0-9]+$ ]] || fail "the server's address: '$url'"
    [ "$("$backend" url)" = "$url" ] || fail "scripts/backend url disagrees with backend.env"
    curl -s -o /dev/null --max-time 5 "$url/" || fail "nothing answers at $url"
    perl -MIO::Socket::INET -e 'exit(IO::Socket::INET->new("127.0.0.1:$ARGV[0]") ? 0 : 1)' \
        "$pg_port" || fail "PostgreSQL does not listen on $pg_port"
fi
exit $((failures > 0))
