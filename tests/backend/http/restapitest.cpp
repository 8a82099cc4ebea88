// The REST endpoints of the local server over HTTP: reads, inserts, row-level security as the
// request's role, constraint errors and the two procedures.
#include "apiclient.h"
#include "support/testbackend.h"
#include "testtoken.h"

#include <QTest>

namespace {

const QString password = QStringLiteral("secret123");
const ApiClient::Headers singular{
    {QStringLiteral("Accept"), QStringLiteral("application/vnd.pgrst.object+json")}};

// Speeds on the time 30 board are whole characters: multiples of 0.4 wpm.
QJsonObject result(double wpm, const QString& mode = QStringLiteral("time"), int amount = 30) {
    return {{"mode", mode},   {"amount", amount}, {"wpm", wpm},
            {"raw", wpm + 4}, {"accuracy", 97.5}, {"consistency", 80}};
}

ApiClient::Headers merged(ApiClient::Headers headers, const ApiClient::Headers& more) {
    for (auto it = more.begin(); it != more.end(); ++it) {
        headers.insert(it.key(), it.value());
    }
    return headers;
}

} // namespace

class RestApiTest : public QObject {
    Q_OBJECT

private:
    TestBackend m_backend;
    std::unique_ptr<ApiClient> m_api;

    struct User {
        QString id;
        QString username;
        ApiClient::Headers auth;
    };
    User signedUp() {
        User user;
        user.username = m_backend.uniqueUsername();
        const ApiReply reply = m_api->signUp(m_backend.uniqueEmail(), password, user.username);
        const QJsonObject session = reply.object();
        user.id = session["user"].toObject()["id"].toString();
        user.auth = ApiClient::bearer(session["access_token"].toString());
        return user;
    }
    ApiClient::Headers anonymous() const { return ApiClient::bearer(m_api->publishableKey()); }
    // Empties a board, so that its ranks are the test's own players' even when the fixture's
    // database already holds results (a repeated run).
    void clearBoard(const QString& mode, int amount) {
        const SqlResult cleared = m_backend.exec(
            QStringLiteral("delete from public.results where mode = $1 and amount = $2::int"),
            {mode, QString::number(amount)});
        QVERIFY2(cleared.ok, qPrintable(cleared.describe()));
    }
    int resultCount(const QString& userId) {
        return m_backend
            .exec(QStringLiteral("select count(*) from public.results where user_id = $1"),
                  {userId})
            .value()
            .toInt();
    }

private slots:
    void initTestCase() {
        if (!TestBackend::configured()) {
            QSKIP("the backend fixture is not running");
        }
        m_api = std::make_unique<ApiClient>(m_backend.url(), m_backend.publishableKey());
    }

    void singularReadAnswersOneObject() {
        const User user = signedUp();
        const ApiReply reply = m_api->get("/rest/v1/profiles?select=username&id=eq." + user.id,
                                          merged(user.auth, singular));
        QCOMPARE(reply.status, 200);
        QVERIFY2(reply.json().isObject(), reply.body);
        QCOMPARE(reply.object(), QJsonObject({{"username", user.username}}));
        QVERIFY(reply.header("Content-Type").startsWith("application/vnd.pgrst.object+json"));
    }

    void singularReadOfNoRowsIs406() {
        const User user = signedUp();
        const ApiReply reply = m_api->get(QStringLiteral("/rest/v1/profiles?select=username&id=eq."
                                                         "00000000-0000-4000-8000-000000000000"),
                                          merged(user.auth, singular));
        QCOMPARE(reply.status, 406);
        QCOMPARE(reply.object()["code"].toString(), QStringLiteral("PGRST116"));
        QCOMPARE(reply.object()["details"].toString(),
                 QStringLiteral("The result contains 0 rows"));
    }

    void plainReadAnswersArray() {
        const User user = signedUp();
        const ApiReply reply = m_api->get(
            "/rest/v1/profiles?select=id,username&username=eq." + user.username, anonymous());
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.array().size(), 1);
        QCOMPARE(reply.array().first().toObject()["id"].toString(), user.id);
        QCOMPARE(reply.array().first().toObject().size(), 2);
    }

    void insertAnswers201WithoutBody() {
        const User user = signedUp();
        const ApiReply reply =
            m_api->post(QStringLiteral("/rest/v1/results"), result(88.4), user.auth);
        QCOMPARE(reply.status, 201);
        QVERIFY(reply.body.isEmpty());
        const SqlResult stored = m_backend.exec(
            QStringLiteral("select wpm, mode, amount from public.results where user_id = $1"),
            {user.id});
        QCOMPARE(stored.rows.size(), 1);
        QCOMPARE(stored.value(0, 0).toDouble(), 88.4);
    }

    void insertWithRepresentationAnswersRows() {
        const User user = signedUp();
        const ApiReply reply = m_api->post(
            QStringLiteral("/rest/v1/results?select=user_id,wpm"), result(70),
            merged(user.auth,
                   {{QStringLiteral("Prefer"), QStringLiteral("return=representation")}}));
        QCOMPARE(reply.status, 201);
        QCOMPARE(reply.array().size(), 1);
        QCOMPARE(reply.array().first().toObject()["user_id"].toString(), user.id);
        QCOMPARE(reply.header("Preference-Applied"), QStringLiteral("return=representation"));
    }

    void anonymousInsertIsRefusedWith401() {
        const int before =
            m_backend.exec(QStringLiteral("select count(*) from public.results")).value().toInt();
        const ApiReply reply =
            m_api->post(QStringLiteral("/rest/v1/results"), result(60), anonymous());
        QCOMPARE(reply.status, 401);
        QCOMPARE(reply.object()["code"].toString(), QStringLiteral("42501"));
        QCOMPARE(
            m_backend.exec(QStringLiteral("select count(*) from public.results")).value().toInt(),
            before);
    }

    void userCannotInsertForAnother() {
        const User owner = signedUp();
        const User other = signedUp();
        QJsonObject row = result(60);
        row["user_id"] = owner.id;
        const ApiReply reply = m_api->post(QStringLiteral("/rest/v1/results"), row, other.auth);
        QCOMPARE(reply.status, 403);
        QCOMPARE(reply.object()["code"].toString(), QStringLiteral("42501"));
        QCOMPARE(resultCount(owner.id), 0);
    }

    void resultsAreNeitherUpdatedNorDeleted_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("asOwner");
        QTest::newRow("owner updates") << QStringLiteral("PATCH") << true;
        QTest::newRow("owner deletes") << QStringLiteral("DELETE") << true;
        QTest::newRow("another updates") << QStringLiteral("PATCH") << false;
        QTest::newRow("another deletes") << QStringLiteral("DELETE") << false;
    }
    void resultsAreNeitherUpdatedNorDeleted() {
        QFETCH(QString, method);
        QFETCH(bool, asOwner);
        const User owner = signedUp();
        QCOMPARE(m_api->post(QStringLiteral("/rest/v1/results"), result(50), owner.auth).status,
                 201);
        const User actor = asOwner ? owner : signedUp();
        const ApiReply reply = m_api->send(method, "/rest/v1/results?user_id=eq." + owner.id,
                                           "{\"wpm\":300}", actor.auth);
        QVERIFY2(reply.status >= 400 || reply.status == 204, reply.describe());
        const SqlResult stored = m_backend.exec(
            QStringLiteral("select wpm from public.results where user_id = $1"), {owner.id});
        QCOMPARE(stored.rows.size(), 1);
        QCOMPARE(stored.value().toDouble(), 50.0);
    }

    void checkViolationsAnswer400_data() {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<int>("status");
        QTest::newRow("wpm 350 is allowed") << result(350) << 201;
        QTest::newRow("wpm above 350") << result(350.01) << 400;
        QTest::newRow("unknown amount") << result(80, QStringLiteral("time"), 45) << 400;
        QJsonObject accuracy = result(80);
        accuracy["accuracy"] = 74.99;
        QTest::newRow("accuracy below 75") << accuracy << 400;
        QJsonObject forged = result(350);
        forged["raw"] = 0;
        QTest::newRow("raw below wpm") << forged << 400;
        QTest::newRow("time 30 between whole characters") << result(80.2) << 400;
    }
    void checkViolationsAnswer400() {
        QFETCH(QJsonObject, row);
        QFETCH(int, status);
        const User user = signedUp();
        const ApiReply reply = m_api->post(QStringLiteral("/rest/v1/results"), row, user.auth);
        QCOMPARE(reply.status, status);
        if (status == 400) {
            QCOMPARE(reply.object()["code"].toString(), QStringLiteral("23514"));
            QVERIFY(reply.object()["message"].toString().contains("check constraint"));
        }
    }

    void resultsFasterThanPlayedAnswer400() {
        // Results far faster than tests can be played: after a short burst, refused the way a
        // check constraint refuses a row, which the client reports as a failed save.
        const User user = signedUp();
        ApiReply refused;
        int stored = 0;
        for (int attempt = 0; attempt < 60 && refused.status == 0; ++attempt) {
            const ApiReply reply = m_api->post(QStringLiteral("/rest/v1/results"),
                                               result(60, QStringLiteral("words"), 25), user.auth);
            if (reply.status == 201) {
                ++stored;
            } else {
                refused = reply;
            }
        }
        QVERIFY2(stored >= 20, qPrintable(QString::number(stored)));
        QCOMPARE(refused.status, 400);
        QCOMPARE(refused.object()["code"].toString(), QStringLiteral("23514"));
        QVERIFY2(refused.object()["message"].toString().contains("check constraint"), refused.body);
        QVERIFY(!refused.object()["details"].toString().isEmpty());
        QCOMPARE(resultCount(user.id), stored);
    }

    void ownerRemovesACheatersResults() {
        // Two honest players and a cheater with forged but plausible results on one board.
        const QJsonObject params{{"p_mode", "time"}, {"p_amount", 30}};
        clearBoard(QStringLiteral("time"), 30);
        const User cheater = signedUp();
        const User first = signedUp();
        const User second = signedUp();
        for (double wpm : {349.6, 348.8}) {
            QCOMPARE(
                m_api->post(QStringLiteral("/rest/v1/results"), result(wpm), cheater.auth).status,
                201);
        }
        QCOMPARE(m_api->post(QStringLiteral("/rest/v1/results"), result(102), first.auth).status,
                 201);
        QCOMPARE(m_api->post(QStringLiteral("/rest/v1/results"), result(101.6), second.auth).status,
                 201);
        const auto entry = [&](const User& player) {
            const ApiReply reply =
                m_api->post("/rest/v1/rpc/leaderboard?user_id=eq." + player.id + "&limit=1", params,
                            anonymous());
            return reply.array().isEmpty() ? QJsonObject() : reply.array().first().toObject();
        };
        const qint64 firstRank = entry(first)["rank"].toInteger();
        const qint64 secondRank = entry(second)["rank"].toInteger();
        QVERIFY(entry(cheater)["rank"].toInteger() < firstRank);
        QCOMPARE(secondRank, firstRank + 1);

        // The owner's way: delete the user's results through the REST interface with the service
        // role's key (here a service-role token signed with the development secret).
        const qint64 now = TestToken::now();
        const QString serviceKey = TestToken::sign(
            {{"role", "service_role"}, {"iss", "keyglide-local"}, {"iat", now}, {"exp", now + 600}},
            TestToken::developmentSecret());
        const ApiReply removed =
            m_api->send(QStringLiteral("DELETE"), "/rest/v1/results?user_id=eq." + cheater.id, {},
                        ApiClient::bearer(serviceKey));
        QVERIFY2(removed.status == 204, removed.describe());
        QCOMPARE(resultCount(cheater.id), 0);

        QVERIFY(entry(cheater).isEmpty());
        QCOMPARE(entry(first)["rank"].toInteger(), firstRank - 1);
        QCOMPARE(entry(second)["rank"].toInteger(), secondRank - 1);
        QCOMPARE(entry(first)["wpm"].toDouble(), 102.0);
        // The counts per whole wpm behind the ranks follow the removal.
        const SqlResult drift = m_backend.exec(QStringLiteral(
            "select count(*) from "
            "(select c.wpm, b.mode, b.amount, b.entries from public.best_wpm_counts c "
            " cross join lateral (values ('time', 15, c.time_15), ('time', 30, c.time_30), "
            "     ('time', 60, c.time_60), ('time', 120, c.time_120), ('words', 10, c.words_10), "
            "     ('words', 25, c.words_25), ('words', 50, c.words_50), "
            "     ('words', 100, c.words_100)) as b(mode, amount, entries) "
            " where b.entries <> 0) c "
            "full join (select floor(wpm)::integer as wpm, mode, amount, count(*) as entries "
            "           from public.best_results group by 1, 2, 3) b "
            "on (c.wpm, c.mode, c.amount) = (b.wpm, b.mode, b.amount) "
            "where c.entries is distinct from b.entries"));
        QCOMPARE(drift.value(), QStringLiteral("0"));
    }

    void leaderboardRanksWithFilterAndLimit() {
        // Three players on a board of their own mode and amount, at distinct speeds.
        const QString mode = QStringLiteral("words");
        const int amount = 10;
        clearBoard(mode, amount);
        QList<User> players;
        for (double wpm : {301.0, 303.0, 302.0}) {
            players.append(signedUp());
            QCOMPARE(m_api
                         ->post(QStringLiteral("/rest/v1/results"), result(wpm, mode, amount),
                                players.last().auth)
                         .status,
                     201);
        }
        const QJsonObject params{{"p_mode", mode}, {"p_amount", amount}};
        const ApiReply top =
            m_api->post(QStringLiteral("/rest/v1/rpc/leaderboard?limit=2"), params, anonymous());
        QCOMPARE(top.status, 200);
        QCOMPARE(top.array().size(), 2);
        QCOMPARE(top.array()[0].toObject()["rank"].toInt(), 1);
        QCOMPARE(top.array()[1].toObject()["rank"].toInt(), 2);
        QVERIFY(top.array()[0].toObject()["wpm"].toDouble() >=
                top.array()[1].toObject()["wpm"].toDouble());

        const ApiReply mine =
            m_api->post("/rest/v1/rpc/leaderboard?user_id=eq." + players[2].id + "&limit=1", params,
                        players[2].auth);
        QCOMPARE(mine.status, 200);
        QCOMPARE(mine.array().size(), 1);
        const QJsonObject entry = mine.array().first().toObject();
        QCOMPARE(entry["user_id"].toString(), players[2].id);
        QCOMPARE(entry["username"].toString(), players[2].username);
        QCOMPARE(entry["wpm"].toDouble(), 302.0);
        for (const char* key : {"rank", "raw", "accuracy", "consistency", "created_at"}) {
            QVERIFY2(entry.contains(key), key);
        }
        const ApiReply faster = m_api->post("/rest/v1/rpc/leaderboard?user_id=eq." + players[1].id,
                                            params, anonymous());
        QCOMPARE(faster.array().first().toObject()["rank"].toInt(), entry["rank"].toInt() - 1);
    }

    void usernameAvailableForAnonymous() {
        const User user = signedUp();
        const auto available = [this](const QString& name) {
            return m_api->post(QStringLiteral("/rest/v1/rpc/username_available"),
                               QJsonObject{{"p_username", name}}, anonymous());
        };
        const ApiReply taken = available(user.username.toUpper());
        QCOMPARE(taken.status, 200);
        QCOMPARE(taken.body, QByteArray("false"));
        QCOMPARE(available(m_backend.uniqueUsername()).body, QByteArray("true"));
    }

    void unknownNamesAnswerNotFound_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("table") << QStringLiteral("/rest/v1/nothing") << QByteArray() << 404
                               << QStringLiteral("PGRST205");
        QTest::newRow("function") << QStringLiteral("/rest/v1/rpc/nothing") << QByteArray("{}")
                                  << 404 << QStringLiteral("PGRST202");
        QTest::newRow("argument") << QStringLiteral("/rest/v1/rpc/username_available")
                                  << QByteArray("{\"p_name\":\"x\"}") << 404
                                  << QStringLiteral("PGRST202");
        QTest::newRow("column") << QStringLiteral("/rest/v1/profiles?select=password")
                                << QByteArray() << 400 << QStringLiteral("42703");
        QTest::newRow("insert column")
            << QStringLiteral("/rest/v1/results") << QByteArray("{\"nope\":1}") << 400
            << QStringLiteral("PGRST204");
    }
    void unknownNamesAnswerNotFound() {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        const User user = signedUp();
        const ApiReply reply = m_api->send(
            body.isEmpty() ? QStringLiteral("GET") : QStringLiteral("POST"), path, body, user.auth);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.object()["code"].toString(), code);
        for (const char* key : {"details", "hint", "message"}) {
            QVERIFY2(reply.object().contains(key), key);
        }
    }
};

QTEST_GUILESS_MAIN(RestApiTest)
#include "restapitest.moc"
