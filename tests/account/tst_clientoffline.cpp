#include "account/accountmodel.h"
#include "account/backenderror.h"
#include "account/leaderboardentry.h"
#include "account/pkce.h"
#include "accounttesting.h"
#include "cannedserver.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace AccountTesting;

namespace {
const QString key = QStringLiteral("the-publishable-key");
const QString storageKey = QStringLiteral("sb-127-auth-token");

QJsonObject validRow() {
    return {{"rank", 3},
            {"user_id", "6f1c2b1e-8c1a-4c63-9d49-0d1f0b7b8a11"},
            {"username", "sam"},
            {"wpm", 88.5},
            {"raw", 90.25},
            {"accuracy", 97.5},
            {"consistency", 81.12},
            {"created_at", "2025-03-05T10:20:30.123456+00:00"}};
}

QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray json(const QJsonArray& array) {
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QJsonObject sessionAnswer(const QString& access, const QString& refresh, const QUuid& id) {
    return {{"access_token", access},
            {"token_type", "bearer"},
            {"expires_in", 3600},
            {"expires_at", inOneHour()},
            {"refresh_token", refresh},
            {"user", QJsonObject{{"id", id.toString(QUuid::WithoutBraces)},
                                 {"email", "sam@example.com"},
                                 {"user_metadata", QJsonObject{{"username", "sam"}}}}}};
}

// The bare user that a sign-up answers with when the e-mail must be confirmed first.
QJsonObject confirmationNeeded(const QUuid& id) {
    return {{"id", id.toString(QUuid::WithoutBraces)},
            {"email", "sam@example.com"},
            {"user_metadata", QJsonObject{{"username", "sam"}}},
            {"identities", QJsonArray{}}};
}

using Events = QList<std::pair<QString, bool>>;

Events eventsOf(const QSignalSpy& spy) {
    Events events;
    for (const QList<QVariant>& arguments : spy) {
        events.append({arguments.at(0).toString(),
                       arguments.at(1).value<std::optional<AuthSession>>().has_value()});
    }
    return events;
}
} // namespace

Q_DECLARE_METATYPE(std::optional<AuthSession>)
Q_DECLARE_METATYPE(CannedServer::Reply)

class ClientOfflineTest : public QObject {
    Q_OBJECT

private slots:
    void storageKeyUsesFirstHostLabel_data() {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("storageKey");
        QTest::newRow("loopback") << QUrl("http://127.0.0.1:54321") << "sb-127-auth-token";
        QTest::newRow("hosted") << QUrl("https://abcd.supabase.co") << "sb-abcd-auth-token";
        QTest::newRow("localhost") << QUrl("http://localhost:54321") << "sb-localhost-auth-token";
    }

    void storageKeyUsesFirstHostLabel() {
        QFETCH(QUrl, url);
        QFETCH(QString, storageKey);
        QTemporaryDir folder;
        QCOMPARE(makeClient(url, key, folder.path())->storageKey(), storageKey);
    }

    void leaderboardRequests() {
        CannedServer server;
        server.enqueue({200, json(QJsonArray{validRow()}), {}});
        QTemporaryDir folder;
        const auto client = makeClient(server.url(), key, folder.path());
        AccountModel model(*client);

        const auto board = wait(model.leaderboard(TestMode::words(25), 50));
        QVERIFY2(board.value, qPrintable(board.error));
        QCOMPARE(board.value->size(), 1);
        const LeaderboardEntry& entry = board.value->first();
        QCOMPARE(entry.rank, 3);
        QCOMPARE(entry.userId,
                 QUuid::fromString(QStringLiteral("6f1c2b1e-8c1a-4c63-9d49-0d1f0b7b8a11")));
        QCOMPARE(entry.createdAt.toUTC(),
                 QDateTime(QDate(2025, 3, 5), QTime(10, 20, 30, 123), Qt::UTC));

        const QUuid someone = QUuid::createUuid();
        const auto mine = wait(model.myEntry(TestMode::words(25), someone));
        QVERIFY2(mine.value, qPrintable(mine.error));
        QCOMPARE(mine.value->value().username, QStringLiteral("sam"));

        QCOMPARE(server.requests().size(), 2);
        const CannedServer::Request& top = server.requests().at(0);
        QCOMPARE(top.method, QByteArray("POST"));
        QCOMPARE(top.target, QByteArray("/rest/v1/rpc/leaderboard?limit=50"));
        QCOMPARE(QJsonDocument::fromJson(top.body).object(),
                 (QJsonObject{{"p_mode", "words"}, {"p_amount", 25}}));
        QCOMPARE(top.headers.value("apikey"), key.toUtf8());
        QCOMPARE(top.headers.value("authorization"), "Bearer " + key.toUtf8());
        QCOMPARE(top.headers.value("x-supabase-api-version"), QByteArray("2024-01-01"));
        QVERIFY(top.headers.value("x-client-info").startsWith("keyglide/"));
        QCOMPARE(top.headers.value("content-type"), QByteArray("application/json"));

        const CannedServer::Request& own = server.requests().at(1);
        QCOMPARE(own.target, "/rest/v1/rpc/leaderboard?user_id=eq." +
                                 someone.toString(QUuid::WithoutBraces).toUtf8() + "&limit=1");
        QCOMPARE(QJsonDocument::fromJson(own.body).object(),
                 (QJsonObject{{"p_mode", "words"}, {"p_amount", 25}}));
    }

    void ownEntryWithoutUserSendsNothing() {
        CannedServer server;
        QTemporaryDir folder;
        const auto client = makeClient(server.url(), key, folder.path());
        AccountModel model(*client);
        const auto mine = wait(model.myEntry(TestMode::time(15)));
        QVERIFY(mine.error.isEmpty());
        QVERIFY(!mine.value.value_or(std::nullopt));
        QVERIFY(server.requests().isEmpty());
    }

    void rowWithoutCreatedAtFailsTheBoard() {
        QJsonObject broken = validRow();
        broken.remove("created_at");
        CannedServer server;
        server.enqueue({200, json(QJsonArray{validRow(), broken}), {}});
        QTemporaryDir folder;
        const auto client = makeClient(server.url(), key, folder.path());
        AccountModel model(*client);
        const auto board = wait(model.leaderboard(TestMode::words(25), 50));
        QVERIFY(!board.value);
        QVERIFY2(board.error.contains(QStringLiteral("created_at")), qPrintable(board.error));
    }

    void entryDecoding_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QJsonValue>("value"); // undefined: the member is missing
        QTest::addColumn<bool>("valid");
        for (const char* member : {"rank", "user_id", "username", "wpm", "raw", "accuracy",
                                   "consistency", "created_at"}) {
            QTest::addRow("%s missing", member)
                << member << QJsonValue(QJsonValue::Undefined) << false;
            QTest::addRow("%s null", member) << member << QJsonValue(QJsonValue::Null) << false;
        }
        QTest::newRow("rank as text") << "rank" << QJsonValue("3") << false;
        QTest::newRow("fractional rank") << "rank" << QJsonValue(3.5) << false;
        QTest::newRow("user id not a uuid") << "user_id" << QJsonValue("sam") << false;
        QTest::newRow("wpm as text") << "wpm" << QJsonValue("88.5") << false;
        QTest::newRow("username as number") << "username" << QJsonValue(7) << false;
        QTest::newRow("date not a date") << "created_at" << QJsonValue("yesterday") << false;
        QTest::newRow("date without fraction")
            << "created_at" << QJsonValue("2025-03-05T10:20:30Z") << true;
        QTest::newRow("whole-number speed") << "wpm" << QJsonValue(88) << true;
    }

    void entryDecoding() {
        QFETCH(QString, member);
        QFETCH(QJsonValue, value);
        QFETCH(bool, valid);
        QJsonObject row = validRow();
        if (value.isUndefined()) {
            row.remove(member);
        } else {
            row.insert(member, value);
        }
        bool decoded = true;
        try {
            LeaderboardEntry::fromJson(row);
        } catch (const BackendError& error) {
            decoded = false;
            QVERIFY(error.message().contains(member));
        }
        QCOMPARE(decoded, valid);
    }

    void signUpSendsMetadataAndChallenge() {
        const QUuid id = QUuid::createUuid();
        CannedServer server;
        server.enqueue({200, json(confirmationNeeded(id)), {}});
        QTemporaryDir folder;
        FileSessionStorage storage{QDir(folder.path())};
        const auto client = makeClient(server.url(), key, folder.path());
        // The verifier as stored while the request is on its way.
        std::optional<QByteArray> verifier;
        connect(&server, &CannedServer::requestReceived, this,
                [&] { verifier = storage.retrieve(storageKey + "-code-verifier"); });
        const auto result =
            wait(client->signUp(QStringLiteral("sam@example.com"), QStringLiteral("secret1"),
                                QJsonObject{{"username", "sam"}}));
        QVERIFY2(result.value, qPrintable(result.error));
        QVERIFY(!result.value->session);
        QCOMPARE(result.value->user.id, id);
        QVERIFY(!client->session());

        const CannedServer::Request& request = server.requests().at(0);
        QCOMPARE(request.target, QByteArray("/auth/v1/signup"));
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        QCOMPARE(body.value("email").toString(), QStringLiteral("sam@example.com"));
        QCOMPARE(body.value("data").toObject(), (QJsonObject{{"username", "sam"}}));
        QCOMPARE(body.value("code_challenge_method").toString(), QStringLiteral("s256"));
        QVERIFY(verifier);
        QVERIFY(verifier->size() >= 43 && verifier->size() <= 128);
        const QByteArray challenge =
            QCryptographicHash::hash(*verifier, QCryptographicHash::Sha256)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        QCOMPARE(body.value("code_challenge").toString().toLatin1(), challenge);
    }

    // Nothing ever exchanges a confirmation link's code here: the verifier is gone once the
    // sign-up has ended, however it ended, and only a session is left behind.
    void signUpLeavesNoVerifier_data() {
        QTest::addColumn<CannedServer::Reply>("reply");
        QTest::addColumn<QStringList>("files");
        const QUuid id = QUuid::createUuid();
        QTest::newRow("confirmation needed")
            << CannedServer::Reply{200, json(confirmationNeeded(id)), {}} << QStringList();
        QTest::newRow("signed in at once")
            << CannedServer::Reply{200, json(sessionAnswer("access-1", "refresh-1", id)), {}}
            << QStringList{storageKey + ".json"};
        QTest::newRow("refused")
            << CannedServer::Reply{422, R"({"code":"weak_password","message":"Too weak"})", {}}
            << QStringList();
    }

    void signUpLeavesNoVerifier() {
        QFETCH(CannedServer::Reply, reply);
        QFETCH(QStringList, files);
        CannedServer server;
        server.enqueue(reply);
        QTemporaryDir folder;
        const auto client = makeClient(server.url(), key, folder.path());
        wait(client->signUp(QStringLiteral("sam@example.com"), QStringLiteral("secret1"),
                            QJsonObject{{"username", "sam"}}));
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), files);
    }

    void signInStoresAndSignOutRevokes() {
        const QUuid id = QUuid::createUuid();
        CannedServer server;
        server.enqueue({200, json(sessionAnswer("access-1", "refresh-1", id)), {}});
        // The server no longer knows the session: still signed out here, without an error.
        server.enqueue({403, R"({"code":"session_not_found","message":"Session not found"})", {}});
        QTemporaryDir folder;
        const auto client = makeClient(server.url(), key, folder.path());
        QSignalSpy events(client.get(), &BackendClient::authStateChanged);

        const auto session = wait(client->signInWithPassword("sam@example.com", "secret1"));
        QVERIFY2(session.value, qPrintable(session.error));
        QCOMPARE(session.value->user.id, id);
        QCOMPARE(server.requests().at(0).target, QByteArray("/auth/v1/token?grant_type=password"));
        FileSessionStorage storage{QDir(folder.path())};
        QVERIFY(storage.retrieve(storageKey));
        QCOMPARE(AuthSession::fromJson(
                     QJsonDocument::fromJson(*storage.retrieve(storageKey)).object(), 0),
                 session.value);

        QCOMPARE(waitVoid(client->signOut()), QString());
        const CannedServer::Request& logout = server.requests().at(1);
        QCOMPARE(logout.target, QByteArray("/auth/v1/logout?scope=global"));
        QCOMPARE(logout.headers.value("authorization"), QByteArray("Bearer access-1"));
        QVERIFY(!client->session());
        QCOMPARE(storage.retrieve(storageKey), std::nullopt);
        QCOMPARE(eventsOf(events),
                 (Events{{"INITIAL_SESSION", false}, {"SIGNED_IN", true}, {"SIGNED_OUT", false}}));
    }

    // Whatever the network does, signing out ends the session here before anything is sent;
    // a token close to its expiry is no reason to wait for a refresh.
    void signOutEndsTheSessionAtOnce_data() {
        QTest::addColumn<qint64>("secondsLeft");
        QTest::newRow("fresh token") << qint64(3000);
        QTest::newRow("token within 30 s of expiry") << qint64(20);
        QTest::newRow("expired token") << qint64(-5);
    }

    void signOutEndsTheSessionAtOnce() {
        QFETCH(qint64, secondsLeft);
        QTcpServer silent; // accepts connections and never answers
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QTemporaryDir folder;
        FileSessionStorage storage{QDir(folder.path())};
        const qint64 expiresAt = inOneHour();
        storage.store(storageKey, forgedSession(QUuid::createUuid(), "sam", expiresAt));
        const auto client =
            makeClient(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())), key,
                       folder.path());
        qint64 now = QDateTime::currentSecsSinceEpoch();
        client->setClock([&now] { return now; });
        AccountModel model(*client);
        QTRY_VERIFY(model.status().isSignedIn());
        QSignalSpy events(client.get(), &BackendClient::authStateChanged);

        now = expiresAt - secondsLeft;
        QCoro::Task<QString> signingOut = captureVoid(model.signOut());
        // Checked before the event loop runs again: nothing has been answered.
        QCOMPARE(model.status(), AccountModel::Status::signedOut());
        QVERIFY(!client->session());
        QCOMPARE(storage.retrieve(storageKey), std::nullopt);
        QCOMPARE(eventsOf(events), (Events{{"SIGNED_OUT", false}}));

        // The server hangs up: the revocation fails, and the sign-out still ends without an error.
        while (QTcpSocket* connection = silent.nextPendingConnection()) {
            connection->abort();
        }
        silent.close();
        QCOMPARE(QCoro::waitFor(std::move(signingOut)), QString());
        QCOMPARE(model.status(), AccountModel::Status::signedOut());
        QCOMPARE(eventsOf(events), (Events{{"SIGNED_OUT", false}}));
    }

    // A token close to its expiry could not revoke the sessions: a fresh one does, and it is not
    // kept.
    void signOutNearExpiryRevokesWithAFreshToken() {
        CannedServer server;
        server.enqueue(
            {200, json(sessionAnswer("access-2", "refresh-2", QUuid::createUuid())), {}});
        server.enqueue({204, {}, {}});
        QTemporaryDir folder;
        FileSessionStorage storage{QDir(folder.path())};
        const qint64 expiresAt = inOneHour();
        storage.store(storageKey, forgedSession(QUuid::createUuid(), "sam", expiresAt));
        const auto client = makeClient(server.url(), key, folder.path());
        qint64 now = QDateTime::currentSecsSinceEpoch();
        client->setClock([&now] { return now; });
        QSignalSpy events(client.get(), &BackendClient::authStateChanged);
        QVERIFY(events.wait());

        now = expiresAt - 10;
        QCOMPARE(waitVoid(client->signOut()), QString());
        QCOMPARE(server.requests().size(), 2);
        const CannedServer::Request& refresh = server.requests().at(0);
        QCOMPARE(refresh.target, QByteArray("/auth/v1/token?grant_type=refresh_token"));
        QCOMPARE(QJsonDocument::fromJson(refresh.body).object(),
                 (QJsonObject{{"refresh_token", "forgedrefresh"}}));
        const CannedServer::Request& logout = server.requests().at(1);
        QCOMPARE(logout.target, QByteArray("/auth/v1/logout?scope=global"));
        QCOMPARE(logout.headers.value("authorization"), QByteArray("Bearer access-2"));
        QVERIFY(!client->session());
        QCOMPARE(storage.retrieve(storageKey), std::nullopt);
        QCOMPARE(eventsOf(events), (Events{{"INITIAL_SESSION", true}, {"SIGNED_OUT", false}}));
    }

    void expiredSessionIsReportedThenRefreshed_data() {
        QTest::addColumn<CannedServer::Reply>("reply");
        QTest::addColumn<Events>("events");
        QTest::addColumn<bool>("stored");
        const auto refused = [](const char* code) {
            const QJsonObject body{{"code", code}, {"message", "Invalid Refresh Token"}};
            return CannedServer::Reply{400, json(body), {{"X-Supabase-Api-Version", "2024-01-01"}}};
        };
        const Events signedOut{{"INITIAL_SESSION", true}, {"SIGNED_OUT", false}};
        QTest::newRow("refreshed")
            << CannedServer::Reply{200,
                                   json(
                                       sessionAnswer("access-2", "refresh-2", QUuid::createUuid())),
                                   {}}
            << Events{{"INITIAL_SESSION", true}, {"TOKEN_REFRESHED", true}} << true;
        QTest::newRow("token not found")
            << refused("refresh_token_not_found") << signedOut << false;
        QTest::newRow("token already used")
            << refused("refresh_token_already_used") << signedOut << false;
        QTest::newRow("session gone") << refused("session_not_found") << signedOut << false;
        QTest::newRow("session expired") << refused("session_expired") << signedOut << false;
        QTest::newRow("legacy shape")
            << CannedServer::
                   Reply{400,
                         R"({"code":400,"error_code":"refresh_token_not_found","msg":"Invalid Refresh Token: Refresh Token Not Found"})",
                         {}}
            << signedOut << false;
        QTest::newRow("server trouble keeps the session")
            << CannedServer::Reply{500, R"({"code":"unexpected_failure","message":"boom"})", {}}
            << Events{{"INITIAL_SESSION", true}} << true;
        QTest::newRow("rate limit keeps the session")
            << CannedServer::Reply{429,
                                   R"({"code":"over_request_rate_limit","message":"slow down"})",
                                   {}}
            << Events{{"INITIAL_SESSION", true}} << true;
    }

    void expiredSessionIsReportedThenRefreshed() {
        QFETCH(CannedServer::Reply, reply);
        QFETCH(Events, events);
        QFETCH(bool, stored);
        CannedServer server;
        server.enqueue(reply);
        QTemporaryDir folder;
        FileSessionStorage storage{QDir(folder.path())};
        const qint64 anHourAgo = QDateTime::currentSecsSinceEpoch() - 3600;
        storage.store(storageKey, forgedSession(QUuid::createUuid(), "sam", anHourAgo));

        const auto client = makeClient(server.url(), key, folder.path());
        QSignalSpy spy(client.get(), &BackendClient::authStateChanged);
        QSignalSpy refreshed(client.get(), &BackendClient::refreshFinished);
        QVERIFY(refreshed.wait());

        QCOMPARE(eventsOf(spy), events);
        const CannedServer::Request& request = server.requests().at(0);
        QCOMPARE(request.target, QByteArray("/auth/v1/token?grant_type=refresh_token"));
        QCOMPARE(QJsonDocument::fromJson(request.body).object(),
                 (QJsonObject{{"refresh_token", "forgedrefresh"}}));
        QCOMPARE(storage.retrieve(storageKey).has_value(), stored);
        QCOMPARE(client->session().has_value(), stored);
    }

    void offlineRefreshKeepsTheSession() {
        QTemporaryDir folder;
        FileSessionStorage storage{QDir(folder.path())};
        const QByteArray expired =
            forgedSession(QUuid::createUuid(), "sam", QDateTime::currentSecsSinceEpoch() - 10);
        storage.store(storageKey, expired);
        const auto client = makeClient(unusedLocalUrl(), key, folder.path());
        AccountModel model(*client);
        QSignalSpy refreshed(client.get(), &BackendClient::refreshFinished);
        QVERIFY(refreshed.wait());
        QVERIFY(model.status().isSignedIn());
        QCOMPARE(model.status().account()->username, QStringLiteral("sam"));
        QCOMPARE(storage.retrieve(storageKey), expired);
    }

    void corruptStoredSessionIsDropped() {
        QTemporaryDir folder;
        FileSessionStorage storage{QDir(folder.path())};
        storage.store(storageKey, "{not json");
        const auto client = makeClient(unusedLocalUrl(), key, folder.path());
        AccountModel model(*client);
        QTRY_COMPARE(model.status(), AccountModel::Status::signedOut());
        QCOMPARE(storage.retrieve(storageKey), std::nullopt);
    }

    void modelMadeAfterTheInitialSessionStillGetsIt() {
        QTemporaryDir folder;
        FileSessionStorage(QDir(folder.path()))
            .store(storageKey, forgedSession(QUuid::createUuid(), "sam", inOneHour()));
        const auto client = makeClient(unusedLocalUrl(), key, folder.path());
        QSignalSpy events(client.get(), &BackendClient::authStateChanged);
        QVERIFY(events.wait());
        QVERIFY(client->initialSessionReported());
        AccountModel model(*client);
        QTRY_VERIFY(model.status().isSignedIn());
        QCOMPARE(model.status().account()->username, QStringLiteral("sam"));
    }

    void silentServerTimesOut() {
        QTcpServer silent; // accepts connections and never answers
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QTemporaryDir folder;
        const auto client =
            makeClient(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())), key,
                       folder.path());
        client->setTimeout(std::chrono::milliseconds(200));
        AccountModel model(*client);
        QCOMPARE(waitVoid(model.signIn("sam@example.com", "secret1")),
                 QStringLiteral("can't reach the server — check your connection"));
    }
};

QTEST_GUILESS_MAIN(ClientOfflineTest)
#include "tst_clientoffline.moc"
