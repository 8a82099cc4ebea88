// The leaderboard's reads and the result inserts at scale.
//
// Starts a throwaway PostgreSQL cluster with the schema (scripts/backend start --db-only, in
// bench-backend/ beside this program, or KEYGLIDE_BENCH_DIR; port KEYGLIDE_BENCH_PG_PORT or a free
// one), fills it server-side with --players users (100,000) and --results results (1,000,000)
// spread over the eight boards, and compares, on the board "time 60":
//   - the top 50 and one user's entry as the REST interface issues them (the "leaderboard"
//     procedure with `limit` and a `user_id` filter applied to its result, as a prepared
//     statement, which PostgREST uses by default), and
//   - the same two reads by a naive query that ranks all results of the board (skipped with
//     --no-naive: it ranks every result, seconds at a large scale);
// then measures result inserts with the best-tracking trigger in place (and, for comparison,
// without it): single rows, each in its own transaction under the authenticated role as the REST
// interface stores them, and batches of 1,000 rows per statement for the database's own rate.
// Besides the wall time of each read, `plan_ms` and `exec_ms` are the planning and execution time
// the server reports for the same prepared call (EXPLAIN ANALYZE EXECUTE), and `generic` is 1 when
// the server runs it on its cached generic plan, planning nothing per call.
//
// The cluster is stopped at the end. Its folder is wiped at the next run, unless --keep is given
// and it holds data of the same scale: then the data are reused (generating ten million results
// takes a while), with any new migrations applied to them as to a live project. --check first
// confirms that the generated bests and counts are those the triggers make (see checkDerived).
// KEYGLIDE_BENCH_SOURCE_DIR names another source tree whose scripts and migrations make the
// cluster, to measure an earlier schema against the current one.

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <libpq-fe.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The cluster's folder; KEYGLIDE_BENCH_DIR keeps one of another scale apart.
const std::string kBackendDir = [] {
    const char* dir = std::getenv("KEYGLIDE_BENCH_DIR");
    return std::string(dir && *dir ? dir : KEYGLIDE_BENCH_BACKEND_DIR);
}();

// The bench's own options, taken out of argv before Google Benchmark sees it.
struct Options {
    long players = 100000;
    long results = 1000000;
    bool keep = false;
    bool naive = true;
    bool check = false;
    // PostgreSQL's shared_buffers for the cluster ("3GB"); empty: the server's default.
    std::string sharedBuffers;
};
Options options;

// Removes the bench's options from argv; false on a malformed one.
bool parseOptions(int& argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const auto number = [&](const char* name, long& value) {
            const std::size_t length = std::strlen(name);
            if (std::strncmp(arg, name, length) != 0 || arg[length] != '=') {
                return false;
            }
            char* end = nullptr;
            value = std::strtol(arg + length + 1, &end, 10);
            return end != arg + length + 1 && *end == '\0';
        };
        if (number("--players", options.players) || number("--results", options.results)) {
            if (options.players <= 0 || options.results <= 0) {
                return false;
            }
        } else if (std::strcmp(arg, "--keep") == 0) {
            options.keep = true;
        } else if (std::strcmp(arg, "--no-naive") == 0) {
            options.naive = false;
        } else if (std::strcmp(arg, "--check") == 0) {
            options.check = true;
        } else if (std::strncmp(arg, "--shared-buffers=", 17) == 0) {
            options.sharedBuffers = arg + 17;
            // A number and a unit, as the setting takes them (and nothing else reaches its SQL).
            const std::size_t digits = options.sharedBuffers.find_first_not_of("0123456789");
            const std::string unit =
                digits == std::string::npos ? "" : options.sharedBuffers.substr(digits);
            if (digits == 0 || (unit != "kB" && unit != "MB" && unit != "GB")) {
                return false;
            }
        } else if (std::strncmp(arg, "--players", 9) == 0 ||
                   std::strncmp(arg, "--results", 9) == 0) {
            return false;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return true;
}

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
    std::ifstream endpoints(kBackendDir + "/backend.env");
    const std::string prefix = "KEYGLIDE_PG_PORT=";
    for (std::string line; std::getline(endpoints, line);) {
        if (line.rfind(prefix, 0) == 0) {
            return line.substr(prefix.size());
        }
    }
    return wantedPgPort();
}

// The source tree whose scripts/backend and migrations make the cluster: this one, or
// KEYGLIDE_BENCH_SOURCE_DIR (a copy holding fewer migrations, to measure an earlier schema).
const std::string kSourceDir = [] {
    const char* dir = std::getenv("KEYGLIDE_BENCH_SOURCE_DIR");
    return std::string(dir && *dir ? dir : KEYGLIDE_SOURCE_DIR);
}();

// Runs scripts/backend against the benchmark's own folder and port.
bool backend(const std::string& command) {
    const std::string line = "KEYGLIDE_BACKEND_DIR='" + kBackendDir +
                             "' KEYGLIDE_PG_PORT=" + wantedPgPort() + " '" + kSourceDir +
                             "/scripts/backend' " + command;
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

// Drops the indexes of a table other than its constraints' and returns the statements that
// make them again: building an index from sorted rows is far faster than growing it row by row.
std::vector<std::string> dropIndexes(PGconn* connection, const std::string& table) {
    Result indexes = query(connection, R"(
        select pg_get_indexdef(i.indexrelid), i.indexrelid::regclass::text
        from pg_index i
        where i.indrelid = $1::regclass
          and not exists (select 1 from pg_constraint c where c.conindid = i.indexrelid))",
                           {table});
    std::vector<std::string> definitions;
    for (int row = 0; row < PQntuples(indexes.get()); ++row) {
        definitions.emplace_back(PQgetvalue(indexes.get(), row, 0));
        query(connection, "drop index " + std::string(PQgetvalue(indexes.get(), row, 1)));
    }
    return definitions;
}

void createIndexes(PGconn* connection, const std::vector<std::string>& definitions) {
    for (const std::string& definition : definitions) {
        query(connection, definition);
    }
}

// The users and results, generated in the database itself, set-wise: users, profiles and results
// with every trigger off (and the results' secondary indexes built afterwards), then each user's
// best per board in one statement from the results, in board order, as the best-tracking trigger
// keeps them. That statement runs with the triggers on the bests on, so whatever the schema
// derives from the bests (their counts) is derived by its own statement-level triggers, in bulk.
// Statistics and visibility maps are fresh afterwards. --check confirms that the result is what
// inserting the results with the triggers on gives.
// Speeds are what the typing test produces: raw never below wpm, a time test's speeds whole
// characters per its length (speed * amount / 12 characters).
void populate(PGconn* connection) {
    std::fprintf(stderr, "bench: generating %ld users and %ld results...\n", options.players,
                 options.results);
    const std::string players = std::to_string(options.players);
    query(connection, "set maintenance_work_mem = '1GB'");
    query(connection, "set work_mem = '256MB'");
    query(connection, "set session_replication_role = replica");
    query(connection, R"(
        insert into auth.users (id, aud, role, email, raw_user_meta_data, created_at, updated_at)
        select gen_random_uuid(), 'authenticated', 'authenticated', 'bench' || i || '@keyglide.test',
               jsonb_build_object('username', 'bench_' || i), now(), now()
        from generate_series(1, )" +
                          players + ") i");
    query(connection, R"(
        insert into public.profiles (id, username)
        select id, raw_user_meta_data ->> 'username' from auth.users)");
    const std::vector<std::string> resultIndexes = dropIndexes(connection, "public.results");
    // A million results per statement, so that each step's work stays in memory.
    constexpr long chunk = 1000000;
    for (long done = 0; done < options.results; done += chunk) {
        const long count = std::min(chunk, options.results - done);
        query(connection, R"(
        with users as (select array_agg(id order by id) as ids from auth.users),
             boards as (select array[['time', '15'], ['time', '30'], ['time', '60'], ['time', '120'],
                                     ['words', '10'], ['words', '25'], ['words', '50'],
                                     ['words', '100']] as b),
             draws as (select i, floor(random() * )" +
                              players + R"()::int + 1 as u,
                              floor(random() * 8)::int + 1 as k,
                              greatest(0.01, least(350, 70 + 20 * sqrt(-2 * ln(1 - random()))
                                                         * cos(2 * pi() * random()))) as speed,
                              random() * 10 as extra
                       from generate_series(1, )" +
                              std::to_string(count) + R"() i),
             speeds as (select d.*, boards.b[d.k][1] as mode, boards.b[d.k][2]::int as amount
                        from draws d, boards)
        insert into public.results (user_id, mode, amount, wpm, raw, accuracy, consistency, created_at)
        select users.ids[s.u], s.mode, s.amount,
               case when s.mode = 'time'
                    then least(floor(350 * s.amount / 12.0), greatest(1, round(s.speed * s.amount / 12)))
                         * 12 / s.amount::float8
                    else round(s.speed::numeric, 2) end,
               case when s.mode = 'time'
                    then least(400 * s.amount / 12, greatest(1, round(s.speed * s.amount / 12))
                                                    + floor(s.extra * s.amount / 12))
                         * 12 / s.amount::float8
                    else round(least(400, s.speed + s.extra)::numeric, 2) end,
               round((75 + random() * 25)::numeric, 2), round((random() * 100)::numeric, 2),
               now() - random() * interval '730 days'
        from speeds s, users)");
        std::fprintf(stderr, "bench: %ld results\n", done + count);
    }
    createIndexes(connection, resultIndexes);
    query(connection, "set session_replication_role = origin");
    // The player's name is on the best where the schema keeps it there.
    Result named = query(connection, R"(
        select count(*) from information_schema.columns
        where table_schema = 'public' and table_name = 'best_results' and column_name = 'username')");
    const bool withName = std::strcmp(PQgetvalue(named.get(), 0, 0), "1") == 0;
    const std::vector<std::string> bestIndexes = dropIndexes(connection, "public.best_results");
    query(connection, std::string(R"(
        insert into public.best_results
            (user_id, mode, amount, result_id, wpm, raw, accuracy, consistency, created_at)") +
                          (withName ? ", username" : "") + R"()
        select distinct on (r.user_id, r.mode, r.amount)
               r.user_id, r.mode, r.amount, r.id, r.wpm, r.raw, r.accuracy, r.consistency,
               r.created_at)" +
                          (withName ? ", p.username" : "") + R"(
        from public.results r)" +
                          (withName ? " join public.profiles p on p.id = r.user_id" : "") + R"(
        order by r.user_id, r.mode, r.amount, r.wpm desc, r.created_at, r.id)");
    createIndexes(connection, bestIndexes);
    std::fprintf(stderr, "bench: bests derived\n");
    query(connection, "create table bench_scale as select " + players + "::bigint as players, " +
                          std::to_string(options.results) + "::bigint as results");
    query(connection, "reset work_mem");
    query(connection, "reset maintenance_work_mem");
    query(connection, "vacuum analyze");
}

// A table the schema derives from the results (the bests and their counts), and the condition
// that leaves out its rows counting nothing (which removals leave behind): some column outside
// the primary key nonzero, for every table but the bests.
struct DerivedTable {
    std::string name;
    std::string counting;
};

std::vector<DerivedTable> derivedTables(PGconn* connection) {
    Result tables = query(connection, R"(
        select 'public.' || quote_ident(t.relname),
               case when t.relname = 'best_results' then 'true'
                    else (select string_agg(quote_ident(a.attname) || ' <> 0', ' or ' order by a.attnum)
                          from pg_attribute a
                          where a.attrelid = t.oid and a.attnum > 0 and not a.attisdropped
                            and not exists (select 1 from pg_index i
                                            where i.indrelid = t.oid and i.indisprimary
                                              and a.attnum = any(i.indkey))) end
        from pg_class t
        where t.relnamespace = 'public'::regnamespace and t.relkind = 'r'
          and t.relname like 'best\_%'
        order by t.relname)");
    std::vector<DerivedTable> derived;
    derived.reserve(PQntuples(tables.get()));
    for (int row = 0; row < PQntuples(tables.get()); ++row) {
        derived.push_back({PQgetvalue(tables.get(), row, 0), PQgetvalue(tables.get(), row, 1)});
    }
    return derived;
}

// Confirms the data are those the triggers give: the results inserted again, in one statement
// with every trigger on, make the same bests and counts (rows whose count is zero aside, which
// removals leave behind); and the ranks of the board "time 60" are those of a naive ranking.
// False, with the differences on stderr, otherwise.
bool checkDerived(PGconn* connection) {
    std::fprintf(stderr, "bench: inserting the results again through the triggers...\n");
    const std::vector<DerivedTable> tables = derivedTables(connection);
    query(connection, "begin");
    query(connection, "set local work_mem = '256MB'");
    std::string truncate = "truncate ";
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const std::string copy = "bench_before_" + std::to_string(i);
        query(connection, "create temp table " + copy + " on commit drop as select * from " +
                              tables[i].name + " where " + tables[i].counting);
        truncate += (i ? ", " : "") + tables[i].name;
    }
    query(connection,
          "create temp table bench_results on commit drop as select * from public.results");
    query(connection, truncate + ", public.results");
    query(connection, "insert into public.results overriding system value "
                      "select * from bench_results order by id");
    bool same = true;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const std::string copy = "bench_before_" + std::to_string(i);
        const std::string current =
            "select * from " + tables[i].name + " where " + tables[i].counting;
        std::string compared = "select count(*) from ((select * from " + copy;
        for (const std::string& part : {" except all " + current, ") union all (" + current,
                                        " except all select * from " + copy, std::string(")) d")}) {
            compared += part;
        }
        Result differences = query(connection, compared);
        const long count = std::atol(PQgetvalue(differences.get(), 0, 0));
        std::fprintf(stderr, "bench: %s: %ld rows differ\n", tables[i].name.c_str(), count);
        same = same && count == 0;
    }
    query(connection, "commit");
    Result ranks = query(connection, R"(
        select count(*) from public.leaderboard('time', 60) l
        full join (select row_number() over (order by b.wpm desc, b.created_at, b.id) as rank,
                          b.user_id
                   from (select distinct on (r.user_id) r.* from public.results r
                         where r.mode = 'time' and r.amount = 60
                         order by r.user_id, r.wpm desc, r.created_at, r.id) b) n
        on n.user_id = l.user_id
        where l.rank is distinct from n.rank)");
    const long wrong = std::atol(PQgetvalue(ranks.get(), 0, 0));
    std::fprintf(stderr, "bench: %ld ranks on time 60 differ from a naive ranking\n", wrong);
    query(connection, "vacuum analyze");
    return same && wrong == 0;
}

// True when the cluster already holds data generated at the requested scale.
bool populated(PGconn* connection) {
    Result scale(PQexec(connection, "select players, results from bench_scale"));
    return PQresultStatus(scale.get()) == PGRES_TUPLES_OK && PQntuples(scale.get()) == 1 &&
           std::atol(PQgetvalue(scale.get(), 0, 0)) == options.players &&
           std::atol(PQgetvalue(scale.get(), 0, 1)) == options.results;
}

// Gives the cluster the shared buffers asked for (--shared-buffers), or the server's default again,
// restarting it when that changes them; with a size given, loads the bests, the counts and their
// indexes into them, so that reads at a large scale are measured with their working set in memory.
// The connection is replaced on a restart; null when the cluster did not come back.
void sizeSharedBuffers(Connection& connection) {
    Result configured = query(connection.get(), R"(
        select count(*) from pg_file_settings
        where name = 'shared_buffers' and sourcefile like '%postgresql.auto.conf')");
    const bool wasSet = std::strcmp(PQgetvalue(configured.get(), 0, 0), "0") != 0;
    if (options.sharedBuffers.empty()) {
        if (!wasSet) {
            return;
        }
        query(connection.get(), "alter system reset shared_buffers");
    } else {
        query(connection.get(),
              "alter system set shared_buffers = '" + options.sharedBuffers + "'");
    }
    connection.reset();
    if (!backend("stop >/dev/null") || !backend("start --db-only >/dev/null")) {
        return;
    }
    connection = connectAsSuperuser();
    if (connection && !options.sharedBuffers.empty()) {
        query(connection.get(), "create extension if not exists pg_prewarm");
        Result loaded = query(connection.get(), R"(
            select coalesce(sum(pg_prewarm(c.oid)), 0)
            from pg_class c
            where c.relnamespace = 'public'::regnamespace and c.relname like 'best\_%'
              and c.relkind in ('r', 'i'))");
        std::fprintf(stderr, "bench: shared_buffers %s, %s pages of the bests and counts loaded\n",
                     options.sharedBuffers.c_str(), PQgetvalue(loaded.get(), 0, 0));
    }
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
    std::size_t nextUser = 0;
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

double jsonNumber(const std::string& json, const std::string& key) {
    const std::size_t at = json.find("\"" + key + "\": ");
    return at == std::string::npos ? -1 : std::atof(json.c_str() + at + key.size() + 4);
}

// Planning and execution time as the server reports them for the prepared call (without timing
// each plan node, which would add the clock's cost to every row's sub-selects), averaged over
// several calls with the given parameter sets, and whether the server has settled on its cached
// generic plan for the statement.
void reportServerTimes(benchmark::State& state, PGconn* connection, const std::string& name,
                       const std::vector<std::vector<std::string>>& calls) {
    double planning = 0;
    double execution = 0;
    for (const std::vector<std::string>& params : calls) {
        std::string sql = "explain (analyze, timing off, format json) execute " + name + "(";
        for (std::size_t i = 0; i < params.size(); ++i) {
            char* literal = PQescapeLiteral(connection, params[i].c_str(), params[i].size());
            sql += (i ? ", " : "") + std::string(literal);
            PQfreemem(literal);
        }
        Result plan = query(connection, sql + ")");
        const std::string json = PQgetvalue(plan.get(), 0, 0);
        planning += jsonNumber(json, "Planning Time");
        execution += jsonNumber(json, "Execution Time");
    }
    const auto count = static_cast<double>(calls.size());
    state.counters["plan_ms"] = planning / count;
    state.counters["exec_ms"] = execution / count;
    Result kind = query(connection,
                        "select generic_plans > 0 and custom_plans <= 5 "
                        "from pg_prepared_statements where name = $1",
                        {name});
    state.counters["generic"] = std::strcmp(PQgetvalue(kind.get(), 0, 0), "t") == 0 ? 1 : 0;
}

constexpr int kServerTimeSamples = 50;

void BM_LeaderboardTop50(benchmark::State& state) {
    PGconn* connection = fixture->connection.get();
    asAuthenticated(connection, fixture->boardUsers.front());
    prepare(connection, "top50", restCall("", 50));
    while (state.KeepRunning()) {
        Result result = executePrepared(connection, "top50", {kBoardJson});
        checkRows(state, result);
    }
    reportServerTimes(state, connection, "top50",
                      std::vector<std::vector<std::string>>(kServerTimeSamples, {kBoardJson}));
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
    const auto user = [&]() -> const std::string& {
        return state.range(0) == 1 ? fixture->boardUsers.back() : fixture->boardUsers[pick(random)];
    };
    while (state.KeepRunning()) {
        Result result = executePrepared(connection, name, {kBoardJson, user()});
        checkRows(state, result);
    }
    std::vector<std::vector<std::string>> calls;
    calls.reserve(kServerTimeSamples);
    for (int i = 0; i < kServerTimeSamples; ++i) {
        calls.push_back({kBoardJson, user()});
    }
    reportServerTimes(state, connection, name, calls);
    asSuperuser(connection);
}

void BM_NaiveTop50(benchmark::State& state) {
    if (!options.naive) {
        state.SkipWithError("skipped (--no-naive)");
        return;
    }
    PGconn* connection = fixture->connection.get();
    prepare(connection, "naive_top50", naiveCall("", 50));
    while (state.KeepRunning()) {
        Result result = executePrepared(connection, "naive_top50", {"time", "60"});
        checkRows(state, result);
    }
}

void BM_NaiveUserEntry(benchmark::State& state) {
    if (!options.naive) {
        state.SkipWithError("skipped (--no-naive)");
        return;
    }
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
// work per insert without the disk's flush latency); the pacing trigger on (1) or off (0, for
// comparison in the same run).
void BM_InsertResult(benchmark::State& state) {
    PGconn* connection = fixture->connection.get();
    const bool tracked = state.range(0) == 1;
    const bool durable = state.range(1) == 1;
    const bool paced = state.range(2) == 1;
    if (!tracked) {
        query(connection, "alter table public.results disable trigger results_track_best");
    }
    if (!paced) {
        query(connection, "alter table public.results disable trigger results_pace");
    }
    if (!durable) {
        query(connection, "set synchronous_commit = off");
    }
    // Every player's last result long ago, also those of an earlier run on kept data.
    query(connection, "do $$ begin if to_regclass('public.result_pacing') is not null then "
                      "delete from public.result_pacing; end if; end $$");
    static const char* const kBoards[][2] = {{"time", "15"},  {"time", "30"},  {"time", "60"},
                                             {"time", "120"}, {"words", "10"}, {"words", "25"},
                                             {"words", "50"}, {"words", "100"}};
    std::mt19937 random(11);
    std::uniform_int_distribution<int> pickBoard(0, 7);
    std::normal_distribution<double> speed(70, 20);
    const std::string setup = "select set_config('role', 'authenticated', true), "
                              "set_config('request.jwt.claims', $1, true)";
    // raw = wpm + 4.8: whole characters on every time board.
    const std::string insert =
        "insert into public.results (mode, amount, wpm, raw, accuracy, consistency) "
        "values ($1, $2::int, $3::float8, $3::float8 + 4.8, 95, 80)";
    while (state.KeepRunning()) {
        // Users in turn, each far apart from its previous result, as players are.
        const std::string& user = fixture->allUsers[fixture->nextUser++ % fixture->allUsers.size()];
        const int board = pickBoard(random);
        double value = std::min(350.0, std::max(1.0, speed(random)));
        if (board < 4) {
            const double perCharacter = 12.0 / std::atof(kBoards[board][1]);
            value = std::max(1.0, std::floor(value / perCharacter)) * perCharacter;
        }
        char wpm[32];
        std::snprintf(wpm, sizeof wpm, "%.2f", value);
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
    if (!paced) {
        query(connection, "alter table public.results enable trigger results_pace");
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
    // The first 100,000 users at most: aggregating them is part of each statement.
    const std::string players = std::to_string(std::min(options.players, 100000L));
    // Speeds whole characters per the test's length on time boards (12 / amount wpm each).
    const std::string insert = R"(
        with users as (select array_agg(id) as ids from (select id from auth.users limit )" +
                               players + R"() u),
             draws as (select floor(random() * )" +
                               players + R"()::int + 1 as u,
                              floor(random() * 8)::int as k,
                              greatest(1, least(350, 70 + 20 * sqrt(-2 * ln(1 - random()))
                                                     * cos(2 * pi() * random()))) as speed
                       from generate_series(1, 1000)),
             boards as (select d.*, (array[15, 30, 60, 120, 10, 25, 50, 100])[d.k + 1] as amount
                        from draws d)
        insert into public.results (user_id, mode, amount, wpm, raw, accuracy, consistency)
        select users.ids[b.u], case when b.k < 4 then 'time' else 'words' end, b.amount, s.speed,
               s.speed, 95, 80
        from boards b, users,
             lateral (select case when b.k < 4
                                  then greatest(1, floor(b.speed * b.amount / 12)) * 12
                                       / b.amount::float8
                                  else round(b.speed::numeric, 2)::float8 end as speed) s)";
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
    ->Args({1, 1, 1})
    ->Args({1, 0, 1})
    ->Args({1, 0, 0})
    ->Args({0, 0, 0})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_InsertBatch)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(5.0);

} // namespace

int main(int argc, char** argv) {
    if (!parseOptions(argc, argv)) {
        std::fprintf(stderr,
                     "usage: %s [--players=N] [--results=N] [--keep] [--no-naive] [--check] "
                     "[--shared-buffers=SIZE] [benchmark options]\n",
                     argv[0]);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    backend("stop >/dev/null 2>&1");
    // Also when a query fails and the program exits early.
    std::atexit([] { backend("stop"); });
    const std::string wipe = "rm -rf '" + kBackendDir + "'";
    if ((!options.keep && std::system(wipe.c_str()) != 0) || !backend("start --db-only")) {
        std::fprintf(stderr, "bench: could not start the benchmark's cluster\n");
        return 1;
    }
    Fixture data;
    data.connection = connectAsSuperuser();
    if (data.connection && options.keep && !populated(data.connection.get())) {
        // Data of another scale, or none: start afresh.
        data.connection.reset();
        backend("stop >/dev/null");
        if (std::system(wipe.c_str()) != 0 || !backend("start --db-only")) {
            std::fprintf(stderr, "bench: could not start the benchmark's cluster\n");
            return 1;
        }
        data.connection = connectAsSuperuser();
    }
    int status = 1;
    if (data.connection) {
        if (!populated(data.connection.get())) {
            populate(data.connection.get());
        } else {
            std::fprintf(stderr, "bench: reusing the generated data\n");
            query(data.connection.get(), "vacuum analyze");
        }
        sizeSharedBuffers(data.connection);
        if (!data.connection) {
            std::fprintf(stderr, "bench: could not restart the benchmark's cluster\n");
            return 1;
        }
        if (options.check && !checkDerived(data.connection.get())) {
            std::fprintf(stderr, "bench: the generated data are not those the triggers give\n");
            return 1;
        }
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
