// The leaderboard's reads and the result inserts at scale.
//
// Starts a throwaway PostgreSQL cluster with the schema (scripts/backend start --db-only, in
// bench-backend/ beside this program, port KEYGLIDE_BENCH_PG_PORT or a free one), fills it
// server-side with 100,000 users and 1,000,000 results spread over the eight boards, and compares,
// on the board "time 60":
//   - the top 50 and one user's entry as the REST interface issues them (the "leaderboard"
//     procedure with `limit` and a `user_id` filter applied to its result), and
//   - the same two reads by a naive query that ranks all results of the board;
// then measures result inserts with the best-tracking trigger in place (and, for comparison,
// without it): single rows, each in its own transaction under the authenticated role as the REST
// interface stores them, and batches of 1,000 rows per statement for the database's own rate.
// The cluster is stopped at the end; its folder is wiped at the next run.

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <libpq-fe.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const char* const kBackendDir = KEYGLIDE_BENCH_BACKEND_DIR;

struct ConnectionDeleter {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
using Connection = std::unique_ptr<PGconn, ConnectionDeleter>;

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// The port asked for: KEYGLIDE_BENCH_PG_PORT, or 0 for a free one chosen at start.
std::string wantedPgPort() {
    const char* port = std::getenv("KEYGLIDE_BENCH_PG_PORT");
    return port && *port ? port : "0";
}

// The port the cluster took, as scripts/backend wrote it at start.
std::string pgPort() {
    std::ifstream endpoints(std::string(kBackendDir) + "/backend.env");
    const std::string prefix = "KEYGLIDE_PG_PORT=";
    for (std::string line; std::getline(endpoints, line);) {
        if (line.rfind(prefix, 0) == 0) {
            return line.substr(prefix.size());
        }
    }
    return wantedPgPort();
}

// Runs scripts/backend against the benchmark's own folder and port.
bool backend(const std::string& command) {
    const std::string line = "KEYGLIDE_BACKEND_DIR='" + std::string(kBackendDir) +
                             "' KEYGLIDE_PG_PORT=" + wantedPgPort() +
                             " '" KEYGLIDE_SOURCE_DIR "/scripts/backend' " + command;
    return std::system(line.c_str()) == 0;
}

Connection connectAsSuperuser() {
    const std::string url = "postgresql://postgres@127.0.0.1:" + pgPort() +
                            "/keyglide?passfile=" + kBackendDir + "/pgpass";
    Connection connection(PQconnectdb(url.c_str()));
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        std::fprintf(stderr, "bench: %s", PQerrorMessage(connection.get()));
        return nullptr;
    }
    return connection;
}

Result query(PGconn* connection, const std::string& sql,
             const std::vector<std::string>& params = {}) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const std::string& param : params) {
        values.push_back(param.c_str());
    }
    Result result(PQexecParams(connection, sql.c_str(), int(values.size()), nullptr, values.data(),
                               nullptr, nullptr, 0));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "bench: %s\n  in: %.200s\n", PQresultErrorMessage(result.get()),
                     sql.c_str());
        std::exit(1);
    }
    return result;
}

// The users and results, generated in the database itself. Triggers are off while loading (the
// profiles and the bests are derived in bulk afterwards), and statistics are fresh afterwards.
void populate(PGconn* connection) {
    std::fprintf(stderr, "bench: generating 100,000 users and 1,000,000 results...\n");
    query(connection, "set session_replication_role = replica");
    query(connection, R"(
        insert into auth.users (id, aud, role, email, raw_user_meta_data, created_at, updated_at)
        select gen_random_uuid(), 'authenticated', 'authenticated', 'bench' || i || '@keyglide.test',
               jsonb_build_object('username', 'bench_' || i), now(), now()
        from generate_series(1, 100000) i)");
    query(connection, R"(
        insert into public.profiles (id, username)
        select id, raw_user_meta_data ->> 'username' from auth.users)");
    query(connection, R"(
        with users as (select array_agg(id order by id) as ids from auth.users),
             boards as (select array[['time', '15'], ['time', '30'], ['time', '60'], ['time', '120'],
                                     ['words', '10'], ['words', '25'], ['words', '50'],
                                     ['words', '100']] as b),
             draws as (select i, floor(random() * 100000)::int + 1 as u, floor(random() * 8)::int + 1 as k,
                              greatest(0.01, least(350, 70 + 20 * sqrt(-2 * ln(1 - random()))
                                                         * cos(2 * pi() * random()))) as speed
                       from generate_series(1, 1000000) i)
        insert into public.results (user_id, mode, amount, wpm, raw, accuracy, consistency, created_at)
        select users.ids[d.u], boards.b[d.k][1], boards.b[d.k][2]::int, round(d.speed::numeric, 2),
               round(least(400, d.speed + random() * 10)::numeric, 2),
               round((75 + random() * 25)::numeric, 2), round((random() * 100)::numeric, 2),
               now() - random() * interval '730 days'
        from draws d, users, boards)");
    query(connection, R"(
        insert into public.best_results
            (user_id, mode, amount, result_id, wpm, raw, accuracy, consistency, created_at)
        select distinct on (user_id, mode, amount)
               user_id, mode, amount, id, wpm, raw, accuracy, consistency, created_at
        from public.results
        order by user_id, mode, amount, wpm desc, created_at, id)");
    query(connection, R"(
        insert into public.best_result_counts (mode, amount, bucket, entries)
        select mode, amount, floor(wpm)::integer, count(*) from public.best_results group by 1, 2, 3)");
    query(connection, "set session_replication_role = origin");
    query(connection,
          "vacuum analyze auth.users, public.profiles, public.results, public.best_results");
}

// The REST interface's call of a table function: arguments from the JSON body, filters and the
// limit applied to the function's result, the rows aggregated into the response body.
std::string restCall(const std::string& filter, int limit) {
    return R"(
        with pgrst_source as (
            select pgrst_call.*
            from (select $1::json as json_data) pgrst_payload,
                 lateral (select p_mode, p_amount
                          from json_to_record(pgrst_payload.json_data) as _(p_mode text, p_amount integer)
                          limit 1) pgrst_body,
                 lateral public.leaderboard(p_mode := pgrst_body.p_mode,
                                            p_amount := pgrst_body.p_amount) pgrst_call)
        select null::bigint as total_result_set, pg_catalog.count(_postgrest_t) as page_total,
               coalesce(json_agg(_postgrest_t), '[]')::character varying as body
        from (select pgrst_source.* from pgrst_source )" +
           filter + " limit " + std::to_string(limit) + " offset 0) _postgrest_t";
}

// Ranks every result of the board: each user's best by distinct on, then a window over all of them.
std::string naiveCall(const std::string& filter, int limit) {
    return R"(
        select coalesce(json_agg(t), '[]')::character varying from (
            select * from (
                select row_number() over (order by b.wpm desc, b.created_at, b.id) as rank,
                       b.user_id, p.username, b.wpm, b.raw, b.accuracy, b.consistency, b.created_at
                from (select distinct on (r.user_id) r.*
                      from public.results r
                      where r.mode = $1 and r.amount = $2::int
                      order by r.user_id, r.wpm desc, r.created_at, r.id) b
                join public.profiles p on p.id = b.user_id) ranked )" +
           filter + " limit " + std::to_string(limit) + ") t";
}

const std::string kBoardJson = R"({"p_mode":"time","p_amount":60})";

struct Fixture {
    Connection connection;
    // The board's users in rank order.
    std::vector<std::string> boardUsers;
    std::vector<std::string> allUsers;
};

Fixture* fixture = nullptr;

void asAuthenticated(PGconn* connection, const std::string& userId) {
    query(connection,
          "select set_config('role', 'authenticated', false), "
          "set_config('request.jwt.claims', $1, false)",
          {R"({"sub":")" + userId + R"(","role":"authenticated"})"});
}

void asSuperuser(PGconn* connection) {
    query(connection, "reset role");
}

// The REST interface prepares its statements; so does the benchmark, for both kinds of query.
// Prepares once: a benchmark function runs several times.
void prepare(PGconn* connection, const std::string& name, const std::string& sql) {
    Result existing(PQdescribePrepared(connection, name.c_str()));
    if (PQresultStatus(existing.get()) == PGRES_COMMAND_OK) {
        return;
    }
    Result result(PQprepare(connection, name.c_str(), sql.c_str(), 0, nullptr));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
        std::fprintf(stderr, "bench: %s", PQresultErrorMessage(result.get()));
        std::exit(1);
    }
}

Result executePrepared(PGconn* connection, const std::string& name,
                       const std::vector<std::string>& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const std::string& param : params) {
        values.push_back(param.c_str());
    }
    Result result(PQexecPrepared(connection, name.c_str(), int(values.size()), values.data(),
                                 nullptr, nullptr, 0));
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "bench: %s", PQresultErrorMessage(result.get()));
        std::exit(1);
    }
    return result;
}

void checkRows(benchmark::State& state, const Result& result) {
    if (PQntuples(result.get()) != 1) {
        state.SkipWithError("unexpected answer");
    }
}

void BM_LeaderboardTop50(benchmark::State& state) {
    PGconn* connection = fixture->connection.get();
    asAuthenticated(connection, fixture->boardUsers.front());
    prepare(connection, "top50", restCall("", 50));
    while (state.KeepRunning()) {
        Result result = executePrepared(connection, "top50", {kBoardJson});
        checkRows(state, result);
    }
    asSuperuser(connection);
}

// Argument 0: a random user of the board each time; 1: the user ranked last (the most rows ahead).
void BM_LeaderboardUserEntry(benchmark::State& state) {
    PGconn* connection = fixture->connection.get();
    asAuthenticated(connection, fixture->boardUsers.front());
    const std::string name = "entry" + std::to_string(state.range(0));
    prepare(connection, name, restCall("where pgrst_source.user_id = $2::uuid", 1));
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, fixture->boardUsers.size() - 1);
    while (state.KeepRunning()) {
        const std::string& user =
            state.range(0) == 1 ? fixture->boardUsers.back() : fixture->boardUsers[pick(random)];
        Result result = executePrepared(connection, name, {kBoardJson, user});
        checkRows(state, result);
    }
    asSuperuser(connection);
}

void BM_NaiveTop50(benchmark::State& state) {
    PGconn* connection = fixture->connection.get();
    prepare(connection, "naive_top50", naiveCall("", 50));
    while (state.KeepRunning()) {
        Result result = executePrepared(connection, "naive_top50", {"time", "60"});
        checkRows(state, result);
    }
}

void BM_NaiveUserEntry(benchmark::State& state) {
    PGconn* connection = fixture->connection.get();
    prepare(connection, "naive_entry", naiveCall("where ranked.user_id = $3::uuid", 1));
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, fixture->boardUsers.size() - 1);
    while (state.KeepRunning()) {
        Result result = executePrepared(connection, "naive_entry",
                                        {"time", "60", fixture->boardUsers[pick(random)]});
        checkRows(state, result);
    }
}

// One result per transaction, as the REST interface stores it: role and claims set locally, then
// the insert. Arguments: the best-tracking trigger on (1) or off (0, for comparison); commits
// waiting for the WAL to reach the disk (1) or not (0: synchronous_commit off, the database's own
// work per insert without the disk's flush latency).
void BM_InsertResult(benchmark::State& state) {
    PGconn* connection = fixture->connection.get();
    const bool tracked = state.range(0) == 1;
    const bool durable = state.range(1) == 1;
    if (!tracked) {
        query(connection, "alter table public.results disable trigger results_track_best");
    }
    if (!durable) {
        query(connection, "set synchronous_commit = off");
    }
    static const char* const kBoards[][2] = {{"time", "15"},  {"time", "30"},  {"time", "60"},
                                             {"time", "120"}, {"words", "10"}, {"words", "25"},
                                             {"words", "50"}, {"words", "100"}};
    std::mt19937 random(11);
    std::uniform_int_distribution<std::size_t> pickUser(0, fixture->allUsers.size() - 1);
    std::uniform_int_distribution<int> pickBoard(0, 7);
    std::normal_distribution<double> speed(70, 20);
    const std::string setup = "select set_config('role', 'authenticated', true), "
                              "set_config('request.jwt.claims', $1, true)";
    const std::string insert =
        "insert into public.results (mode, amount, wpm, raw, accuracy, consistency) "
        "values ($1, $2::int, $3::float8, $3::float8 + 5, 95, 80)";
    while (state.KeepRunning()) {
        const std::string& user = fixture->allUsers[pickUser(random)];
        const int board = pickBoard(random);
        char wpm[32];
        std::snprintf(wpm, sizeof wpm, "%.2f", std::min(350.0, std::max(1.0, speed(random))));
        query(connection, "begin");
        query(connection, setup, {R"({"sub":")" + user + R"(","role":"authenticated"})"});
        query(connection, insert, {kBoards[board][0], kBoards[board][1], wpm});
        query(connection, "commit");
    }
    state.SetItemsProcessed(state.iterations());
    if (!durable) {
        query(connection, "reset synchronous_commit");
    }
    if (!tracked) {
        query(connection, "alter table public.results enable trigger results_track_best");
    }
}

// The database's own insert rate: 1,000 results of random users and boards per statement, each row
// still passing the constraints and the per-row trigger. Argument: trigger on (1) or off (0).
void BM_InsertBatch(benchmark::State& state) {
    PGconn* connection = fixture->connection.get();
    const bool tracked = state.range(0) == 1;
    if (!tracked) {
        query(connection, "alter table public.results disable trigger results_track_best");
    }
    const std::string insert = R"(
        with users as (select array_agg(id) as ids from (select id from auth.users limit 100000) u),
             draws as (select floor(random() * 100000)::int + 1 as u, floor(random() * 8)::int as k,
                              greatest(1, least(350, 70 + 20 * sqrt(-2 * ln(1 - random()))
                                                     * cos(2 * pi() * random()))) as speed
                       from generate_series(1, 1000))
        insert into public.results (user_id, mode, amount, wpm, raw, accuracy, consistency)
        select users.ids[d.u], case when d.k < 4 then 'time' else 'words' end,
               (array[15, 30, 60, 120, 10, 25, 50, 100])[d.k + 1], round(d.speed::numeric, 2),
               round(d.speed::numeric, 2), 95, 80
        from draws d, users)";
    while (state.KeepRunning()) {
        query(connection, insert);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    if (!tracked) {
        query(connection, "alter table public.results enable trigger results_track_best");
    }
}

// Wall-clock time throughout: the work happens in the database server, not in this process.
BENCHMARK(BM_LeaderboardTop50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LeaderboardUserEntry)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NaiveTop50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NaiveUserEntry)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InsertResult)
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_InsertBatch)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    backend("stop >/dev/null 2>&1");
    // Also when a query fails and the program exits early.
    std::atexit([] { backend("stop"); });
    const std::string wipe = "rm -rf '" + std::string(kBackendDir) + "'";
    if (std::system(wipe.c_str()) != 0 || !backend("start --db-only")) {
        std::fprintf(stderr, "bench: could not start the benchmark's cluster\n");
        return 1;
    }
    Fixture data;
    data.connection = connectAsSuperuser();
    int status = 1;
    if (data.connection) {
        populate(data.connection.get());
        // In board order (asking the procedure for a whole board would rank every row).
        Result board = query(data.connection.get(),
                             "select user_id from public.best_results where mode = 'time' and "
                             "amount = 60 order by wpm desc, created_at, result_id");
        for (int row = 0; row < PQntuples(board.get()); ++row) {
            data.boardUsers.emplace_back(PQgetvalue(board.get(), row, 0));
        }
        Result users = query(data.connection.get(), "select id from auth.users");
        for (int row = 0; row < PQntuples(users.get()); ++row) {
            data.allUsers.emplace_back(PQgetvalue(users.get(), row, 0));
        }
        std::fprintf(stderr, "bench: board time 60 has %zu users\n", data.boardUsers.size());
        fixture = &data;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        fixture = nullptr;
        status = 0;
    }
    data.connection.reset();
    return status;
}
