// Hostile and malformed requests to the REST interface: each gets a clear error with the right
// status, nothing reaches SQL as text, and the server keeps answering.
#include "apiclient.h"
#include "support/testbackend.h"
#include "testtoken.h"

#include <QTest>

class RestRobustnessTest : public QObject {
    Q_OBJECT

private:
    TestBackend m_backend;
    std::unique_ptr<ApiClient> m_api;
    QString m_userToken;
    QString m_username;

    enum class As { anonymous, user, forged, expired, malformed };

private slots:
    void initTestCase() {
        if (!TestBackend::configured()) {
            QSKIP("the backend fixture is not running");
        }
        m_api = std::make_unique<ApiClient>(m_backend.url(), m_backend.publishableKey());
        m_username = m_backend.uniqueUsername();
        const ApiReply reply =
            m_api->signUp(m_backend.uniqueEmail(), QStringLiteral("secret123"), m_username);
        QCOMPARE(reply.status, 200);
        m_userToken = reply.object()["access_token"].toString();
    }

    void hostileRequestsGetClearErrors_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("as");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        const auto row = [](const char* name, const char* method, const QString& path,
                            const QByteArray& body, As as, int status, const char* code) {
            QTest::newRow(name) << QString::fromLatin1(method) << path << body
                                << static_cast<int>(as) << status << QString::fromLatin1(code);
        };
        const QString results = QStringLiteral("/rest/v1/results");
        const QString rpcAvailable = QStringLiteral("/rest/v1/rpc/username_available");
        const QString rpcBoard = QStringLiteral("/rest/v1/rpc/leaderboard");
        const QByteArray board = "{\"p_mode\":\"time\",\"p_amount\":30}";

        row("table name with SQL", "GET",
            "/rest/v1/" + ApiClient::encode(QStringLiteral("profiles; drop table public.results")),
            {}, As::user, 404, "PGRST205");
        row("quoted table name", "GET",
            "/rest/v1/" + ApiClient::encode(QStringLiteral("profiles\" where true --")), {},
            As::user, 404, "PGRST205");
        row("schema-qualified table", "GET", QStringLiteral("/rest/v1/auth.users"), {}, As::user,
            404, "PGRST205");
        row("select with a sub-query", "GET",
            "/rest/v1/profiles?select=" + ApiClient::encode(QStringLiteral("(select 1)")), {},
            As::user, 400, "PGRST100");
        row("select of a quoted name", "GET",
            "/rest/v1/profiles?select=" + ApiClient::encode(QStringLiteral("\"id\"\"x\"")), {},
            As::user, 400, "PGRST100");
        row("filter column with SQL", "GET",
            "/rest/v1/profiles?" + ApiClient::encode(QStringLiteral("id or 1=1 --")) + "=eq.1", {},
            As::user, 400, "PGRST100");
        row("unknown operator", "GET", QStringLiteral("/rest/v1/profiles?id=sql.1"), {}, As::user,
            400, "PGRST100");
        row("operator without value", "GET", QStringLiteral("/rest/v1/profiles?id=eq"), {},
            As::user, 400, "PGRST100");
        row("limit not a number", "GET", QStringLiteral("/rest/v1/profiles?limit=1;select"), {},
            As::user, 400, "PGRST100");
        row("negative limit", "GET", QStringLiteral("/rest/v1/profiles?limit=-1"), {}, As::user,
            400, "PGRST100");
        row("filter value of the wrong type", "GET",
            "/rest/v1/profiles?id=eq." + ApiClient::encode(QStringLiteral("' or '1'='1")), {},
            As::user, 400, "22P02");
        row("is with SQL", "GET",
            "/rest/v1/profiles?username=is." + ApiClient::encode(QStringLiteral("null or true")),
            {}, As::user, 400, "PGRST100");
        row("invalid JSON", "POST", results, "{\"mode\":", As::user, 400, "PGRST102");
        row("empty body", "POST", results, {}, As::user, 400, "PGRST102");
        row("JSON scalar", "POST", results, "42", As::user, 400, "PGRST102");
        row("array of scalars", "POST", results, "[1,2]", As::user, 400, "PGRST102");
        row("deeply nested JSON", "POST", results,
            QByteArray(100000, '[') + QByteArray(100000, ']'), As::user, 400, "PGRST102");
        row("column name with SQL", "POST", results, "{\"wpm\\\" = 1; --\":1}", As::user, 400,
            "PGRST204");
        row("value of the wrong type", "POST", results,
            "{\"mode\":\"time\",\"amount\":30,\"wpm\":\"fast\",\"raw\":1,\"accuracy\":90,"
            "\"consistency\":1}",
            As::user, 400, "22P02");
        row("argument name with SQL", "POST", rpcAvailable,
            "{\"p_username := 'x'); drop table public.results; --\":\"a\"}", As::anonymous, 404,
            "PGRST202");
        row("argument of the wrong type", "POST", rpcBoard,
            "{\"p_mode\":\"time\",\"p_amount\":\"thirty\"}", As::anonymous, 400, "22P02");
        row("argument value with SQL", "POST", rpcAvailable,
            "{\"p_username\":\"x'); drop table public.results; --\"}", As::anonymous, 200, "");
        row("function name with SQL", "POST",
            "/rest/v1/rpc/" + ApiClient::encode(QStringLiteral("leaderboard(); --")), board,
            As::anonymous, 404, "PGRST202");
        row("result column with SQL", "POST",
            rpcBoard + "?" + ApiClient::encode(QStringLiteral("rank\" > 0 or \"rank")) + "=eq.1",
            board, As::anonymous, 400, "PGRST100");
        row("unknown result column", "POST", rpcBoard + "?password=eq.1", board, As::anonymous, 400,
            "42703");
        row("arguments not an object", "POST", rpcBoard, "[1]", As::anonymous, 400, "PGRST102");
        row("forged token", "GET", QStringLiteral("/rest/v1/profiles"), {}, As::forged, 401,
            "PGRST301");
        row("expired token", "GET", QStringLiteral("/rest/v1/profiles"), {}, As::expired, 401,
            "PGRST303");
        row("malformed token", "GET", QStringLiteral("/rest/v1/profiles"), {}, As::malformed, 401,
            "PGRST301");
    }

    void hostileRequestsGetClearErrors() {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, as);
        QFETCH(int, status);
        QFETCH(QString, code);

        const QJsonObject userClaims{{"sub", "6f1c2a7e-3d4b-4c5d-8e9f-0a1b2c3d4e5f"},
                                     {"role", "authenticated"},
                                     {"exp", TestToken::now() + 600}};
        QJsonObject expired = userClaims;
        expired["exp"] = TestToken::now() - 600;
        QString token;
        switch (static_cast<As>(as)) {
        case As::anonymous:
            token = m_api->publishableKey();
            break;
        case As::user:
            token = m_userToken;
            break;
        case As::forged:
            token = TestToken::sign(userClaims, "not-the-secret-not-the-secret-00");
            break;
        case As::expired:
            token = TestToken::sign(expired, TestToken::developmentSecret());
            break;
        case As::malformed:
            token = QStringLiteral("not.a-token");
            break;
        }
        const ApiReply reply = m_api->send(method, path, body, ApiClient::bearer(token));
        QVERIFY2(reply.status == status, reply.describe());
        if (!code.isEmpty()) {
            QCOMPARE(reply.object()["code"].toString(), code);
            QVERIFY(!reply.object()["message"].toString().isEmpty());
        }
        if (status == 401) {
            QVERIFY(reply.header("WWW-Authenticate").startsWith("Bearer"));
        }
    }

    void oversizedBodyIsRefused() {
        const ApiReply reply =
            m_api->send(QStringLiteral("POST"), QStringLiteral("/rest/v1/results"),
                        QByteArray(2 * 1024 * 1024, ' '), ApiClient::bearer(m_userToken));
        QCOMPARE(reply.status, 413);
    }

    void filterValuesAreBoundNotSpliced() {
        // A value that would widen the filter if it reached SQL as text matches nothing.
        const ApiReply reply = m_api->get("/rest/v1/profiles?username=eq." +
                                              ApiClient::encode(m_username + "' or 'a'='a"),
                                          ApiClient::bearer(m_userToken));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.array().size(), 0);
    }

    void statementTimeoutsFollowTheRole_data() {
        QTest::addColumn<int>("as");
        QTest::addColumn<QString>("timeout");
        QTest::newRow("anonymous") << static_cast<int>(As::anonymous) << QStringLiteral("3s");
        QTest::newRow("signed in") << static_cast<int>(As::user) << QStringLiteral("8s");
        // No setting of its own: the REST service's login role's.
        QTest::newRow("service role") << -1 << QStringLiteral("8s");
    }
    void statementTimeoutsFollowTheRole() {
        // No request holds the database longer than its role allows: a function of the test's
        // own reports the limit the request runs under.
        QFETCH(int, as);
        QFETCH(QString, timeout);
        const SqlResult created = m_backend.exec(QStringLiteral(
            "create or replace function public.keyglide_test_statement_timeout() returns text "
            "language sql stable as $$ select current_setting('statement_timeout') $$"));
        QVERIFY2(created.ok, qPrintable(created.describe()));
        const qint64 now = TestToken::now();
        const QString token =
            as == static_cast<int>(As::anonymous) ? m_api->publishableKey()
            : as == static_cast<int>(As::user)
                ? m_userToken
                : TestToken::sign({{"role", "service_role"}, {"iat", now}, {"exp", now + 600}},
                                  TestToken::developmentSecret());
        const ApiReply reply =
            m_api->post(QStringLiteral("/rest/v1/rpc/keyglide_test_statement_timeout"),
                        QJsonObject(), ApiClient::bearer(token));
        m_backend.exec(QStringLiteral("drop function public.keyglide_test_statement_timeout()"));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, "\"" + timeout.toUtf8() + "\"");
    }

    void lostDatabaseConnectionsAreReopened() {
        // Warm both pools, then cut every connection the servers hold.
        QCOMPARE(
            m_api->get(QStringLiteral("/rest/v1/profiles?limit=1"), ApiClient::bearer(m_userToken))
                .status,
            200);
        const SqlResult cut = m_backend.exec(
            QStringLiteral("select count(pg_terminate_backend(pid)) from pg_stat_activity "
                           "where application_name = 'keyglide-backend'"));
        QVERIFY2(cut.ok && cut.value().toInt() > 0, qPrintable(cut.describe()));

        const ApiReply read =
            m_api->get(QStringLiteral("/rest/v1/profiles?limit=1"), ApiClient::bearer(m_userToken));
        QVERIFY2(read.status == 200, read.describe());
        const ApiReply signUp = m_api->signUp(m_backend.uniqueEmail(), QStringLiteral("secret123"),
                                              m_backend.uniqueUsername());
        QVERIFY2(signUp.status == 200, signUp.describe());
    }

    void everythingIsIntactAfterwards() {
        QVERIFY(m_backend.exec(QStringLiteral("select to_regclass('public.results') is not null"))
                    .value() == QLatin1String("t"));
        const ApiReply reply =
            m_api->get("/rest/v1/profiles?select=username&username=eq." + m_username,
                       ApiClient::bearer(m_userToken));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.array().size(), 1);
    }
};

QTEST_GUILESS_MAIN(RestRobustnessTest)
#include "restrobustnesstest.moc"
