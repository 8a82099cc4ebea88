#include "account/accountmodel.h"
#include "account/backendclient.h"
#include "account/filesessionstorage.h"
#include "accounttesting.h"
#include "support/testbackend.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <libpq-fe.h>

using namespace AccountTesting;

namespace {

const QString password = QStringLiteral("secret123");

// File storage with a hook that runs before each store, to act between two steps of the client.
class HookedStorage : public FileSessionStorage {
public:
    using FileSessionStorage::FileSessionStorage;
    std::function<void(const QString& key)> beforeStore;

    void store(const QString& key, const QByteArray& value) override {
        if (beforeStore) {
            beforeStore(key);
        }
        FileSessionStorage::store(key, value);
    }
};

TestResult wordsResult(double wpm) {
    TestResult result;
    result.wpm = wpm;
    result.raw = wpm + 5;
    result.accuracy = 96.5;
    result.consistency = 80;
    result.mode = TestMode::words(25);
    return result;
}

// One launch of the program: a client over a session folder and the model following it.
struct Launch {
    std::unique_ptr<BackendClient> client;
    std::unique_ptr<AccountModel> model;

    Launch(const QUrl& url, const QString& key, const QString& folder)
        : client(makeClient(url, key, folder)), model(std::make_unique<AccountModel>(*client)) {}

    // Waits for the first status after loading.
    bool settle() const {
        return QTest::qWaitFor(
            [this] { return model->status().kind() != AccountStatus::Kind::loading; }, 20000);
    }
};

} // namespace

class AccountOnlineTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestBackend> m_backend;

    QString sessionFile(const QTemporaryDir& folder) const {
        return folder.filePath(FileSessionStorage::fileName(QStringLiteral("sb-127-auth-token")));
    }

    // Signs a new user up on the server that confirms at once; returns the username.
    QString signUpNew(Launch& launch, QString* email = nullptr) {
        const QString username = m_backend->uniqueUsername(QStringLiteral("acc"));
        const QString address = m_backend->uniqueEmail(QStringLiteral("acc"));
        const auto outcome = wait(launch.model->signUp(username, address, password));
        if (!outcome.value) {
            qWarning("sign-up failed: %s", qPrintable(outcome.error));
            return {};
        }
        if (email) {
            *email = address;
        }
        return username;
    }

private slots:
    void initTestCase() {
        if (!TestBackend::configured()) {
            QSKIP("needs the backend fixture");
        }
        m_backend = std::make_unique<TestBackend>();
    }

    void signUpWithSession() {
        QTemporaryDir folder;
        Launch launch(m_backend->url(), m_backend->publishableKey(), folder.path());
        QVERIFY(launch.settle());
        QCOMPARE(launch.model->status(), AccountStatus::signedOut());

        const QString username = m_backend->uniqueUsername(QStringLiteral("Mixed"));
        const QString email = m_backend->uniqueEmail();
        const auto outcome =
            wait(launch.model->signUp(QStringLiteral("  ") + username + QStringLiteral("\n"),
                                      QStringLiteral(" ") + email, password));
        QVERIFY2(outcome.value, qPrintable(outcome.error));
        QCOMPARE(*outcome.value, AccountModel::SignUpOutcome::signedIn);
        QVERIFY(launch.model->status().isSignedIn());
        const Account account = *launch.model->status().account();
        QCOMPARE(account.username, username);
        QCOMPARE(account.email, email.toLower());
        QVERIFY(QFileInfo::exists(sessionFile(folder)));
    }

    void signUpNeedingConfirmation() {
        QTemporaryDir folder;
        Launch launch(m_backend->confirmUrl(), m_backend->publishableKey(), folder.path());
        QVERIFY(launch.settle());
        const QString username = m_backend->uniqueUsername(QStringLiteral("conf"));
        const QString email = m_backend->uniqueEmail(QStringLiteral("conf"));
        int changes = 0;
        launch.model->onStatusChange = [&changes] { ++changes; };

        const auto outcome = wait(launch.model->signUp(username, email, password));
        QVERIFY2(outcome.value, qPrintable(outcome.error));
        QCOMPARE(*outcome.value, AccountModel::SignUpOutcome::needsConfirmation);
        QCOMPARE(launch.model->status(), AccountStatus::signedOut());
        QCOMPARE(changes, 0);
        QVERIFY(!QFileInfo::exists(sessionFile(folder)));

        QCOMPARE(waitVoid(launch.model->signIn(email, password)),
                 QStringLiteral("email not confirmed"));
        QVERIFY(m_backend->confirmEmail(email));
        QCOMPARE(waitVoid(launch.model->signIn(email, password)), QString());
        QTRY_COMPARE(launch.model->status().account()->username, username);
    }

    void usernameTakenPerAvailabilityCheck() {
        QTemporaryDir folder;
        Launch launch(m_backend->url(), m_backend->publishableKey(), folder.path());
        QVERIFY(launch.settle());
        const QString username = m_backend->uniqueUsername(QStringLiteral("Taken"));
        QVERIFY(!m_backend->createUser(username).isNull());
        // The check ignores case, as the backend's uniqueness does.
        const auto outcome =
            wait(launch.model->signUp(username.toLower(), m_backend->uniqueEmail(), password));
        QCOMPARE(outcome.error, QStringLiteral("username is taken"));
        QCOMPARE(launch.model->status(), AccountStatus::signedOut());
    }

    // Someone takes the name after the availability check said yes: the backend fails to store
    // the new user, which is shown as a taken name.
    void usernameTakenBetweenCheckAndSignUp() {
        QTemporaryDir folder;
        auto storage = std::make_unique<HookedStorage>(QDir(folder.path()));
        HookedStorage* hooked = storage.get();
        BackendClient client(m_backend->url(), m_backend->publishableKey(), std::move(storage));
        AccountModel model(client);
        const QString username = m_backend->uniqueUsername(QStringLiteral("race"));
        bool taken = false;
        // The client stores its PKCE verifier after the check and before the sign-up request.
        hooked->beforeStore = [&](const QString& key) {
            if (key.endsWith(QLatin1StringView("-code-verifier")) && !taken) {
                taken = !m_backend->createUser(username).isNull();
            }
        };
        const auto outcome = wait(model.signUp(username, m_backend->uniqueEmail(), password));
        QVERIFY(taken);
        QCOMPARE(outcome.error, QStringLiteral("username is taken"));
        QVERIFY(!model.status().isSignedIn());
    }

    void wrongPasswordShowsTheBackendText() {
        QTemporaryDir folder;
        Launch launch(m_backend->url(), m_backend->publishableKey(), folder.path());
        QVERIFY(launch.settle());
        QString email;
        QVERIFY(!signUpNew(launch, &email).isEmpty());
        QCOMPARE(waitVoid(launch.model->signOut()), QString());
        QCOMPARE(launch.model->status(), AccountStatus::signedOut());

        QCOMPARE(waitVoid(launch.model->signIn(email, QStringLiteral("not the password"))),
                 QStringLiteral("invalid login credentials"));
        QCOMPARE(launch.model->status(), AccountStatus::signedOut());
        // The e-mail is trimmed; the password is not.
        QCOMPARE(waitVoid(launch.model->signIn(email, password + QStringLiteral(" "))),
                 QStringLiteral("invalid login credentials"));
        QCOMPARE(waitVoid(launch.model->signIn(QStringLiteral(" \t") + email, password)),
                 QString());
        QVERIFY(launch.model->status().isSignedIn());
    }

    void relaunchRestoresTheSession() {
        QTemporaryDir folder;
        QString username;
        Account account;
        {
            Launch first(m_backend->url(), m_backend->publishableKey(), folder.path());
            QVERIFY(first.settle());
            username = signUpNew(first);
            QVERIFY(!username.isEmpty());
            account = *first.model->status().account();
        }
        Launch second(m_backend->url(), m_backend->publishableKey(), folder.path());
        QList<AccountStatus> statuses;
        connect(second.model.get(), &AccountModel::statusChanged, this,
                [&] { statuses.append(second.model->status()); });
        QVERIFY(second.settle());
        // Straight from loading to signed in, with no sign-in.
        QCOMPARE(statuses.first(), AccountStatus::signedIn(account));
        QTRY_COMPARE(second.model->status(), AccountStatus::signedIn(account));

        QCOMPARE(waitVoid(second.model->signOut()), QString());
        QVERIFY(!QFileInfo::exists(sessionFile(folder)));
        Launch third(m_backend->url(), m_backend->publishableKey(), folder.path());
        QVERIFY(third.settle());
        QCOMPARE(third.model->status(), AccountStatus::signedOut());
    }

    // An access token that expired while the program was closed is refreshed at launch.
    void expiredTokenIsRefreshed() {
        QTemporaryDir folder;
        QJsonObject stored;
        {
            Launch first(m_backend->url(), m_backend->publishableKey(), folder.path());
            QVERIFY(first.settle());
            QVERIFY(!signUpNew(first).isEmpty());
        }
        QFile file(sessionFile(folder));
        QVERIFY(file.open(QIODevice::ReadOnly));
        stored = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        stored.insert(QStringLiteral("expires_at"), QDateTime::currentSecsSinceEpoch() - 60);
        FileSessionStorage(QDir(folder.path()))
            .store(QStringLiteral("sb-127-auth-token"), QJsonDocument(stored).toJson());

        Launch second(m_backend->url(), m_backend->publishableKey(), folder.path());
        QSignalSpy events(second.client.get(), &BackendClient::authStateChanged);
        QVERIFY(QTest::qWaitFor([&] { return events.size() >= 2; }, 20000));
        QCOMPARE(events.at(0).at(0).toString(), QStringLiteral("INITIAL_SESSION"));
        QCOMPARE(events.at(1).at(0).toString(), QStringLiteral("TOKEN_REFRESHED"));
        const AuthSession fresh = *second.client->session();
        QVERIFY(fresh.refreshToken != stored.value(QStringLiteral("refresh_token")).toString());
        QVERIFY(fresh.expiresAt > QDateTime::currentSecsSinceEpoch());
        QVERIFY(second.model->status().isSignedIn());
        // The stored session is the new one, and it works.
        QFile refreshed(sessionFile(folder));
        QVERIFY(refreshed.open(QIODevice::ReadOnly));
        QCOMPARE(
            QJsonDocument::fromJson(refreshed.readAll()).object().value("refresh_token").toString(),
            fresh.refreshToken);
        const auto mine = wait(second.model->myEntry(TestMode::words(25)));
        QVERIFY2(mine.error.isEmpty(), qPrintable(mine.error));

        // The old refresh token has been used: a launch that holds it is signed out for good.
        FileSessionStorage(QDir(folder.path()))
            .store(QStringLiteral("sb-127-auth-token"), QJsonDocument(stored).toJson());
        Launch third(m_backend->url(), m_backend->publishableKey(), folder.path());
        QSignalSpy thirdEvents(third.client.get(), &BackendClient::authStateChanged);
        QVERIFY(QTest::qWaitFor([&] { return thirdEvents.size() >= 2; }, 20000));
        QCOMPARE(thirdEvents.at(1).at(0).toString(), QStringLiteral("SIGNED_OUT"));
        QTRY_COMPARE(third.model->status(), AccountStatus::signedOut());
        QVERIFY(!QFileInfo::exists(sessionFile(folder)));
    }

    void submitSavesWithRankAndPersonalBest() {
        QTemporaryDir folder;
        Launch launch(m_backend->url(), m_backend->publishableKey(), folder.path());
        QVERIFY(launch.settle());
        QVERIFY(!signUpNew(launch).isEmpty());
        AccountModel& model = *launch.model;

        model.submit(wordsResult(61.005));
        QCOMPARE(model.saveState(), SaveState::saving());
        QTRY_VERIFY_WITH_TIMEOUT(model.saveState().kind() != SaveState::Kind::saving, 20000);
        QCOMPARE(model.saveState().kind(), SaveState::Kind::saved);
        QVERIFY(model.saveState().personalBest());
        QVERIFY(model.saveState().rank().has_value());
        const qint64 rank = *model.saveState().rank();
        QVERIFY(rank >= 1);

        const auto entry = wait(model.myEntry(TestMode::words(25)));
        QVERIFY2(entry.value && *entry.value, qPrintable(entry.error));
        QCOMPARE((*entry.value)->rank, rank);
        QCOMPARE((*entry.value)->wpm, 61.01);
        QCOMPARE((*entry.value)->userId, model.status().account()->id);

        // Slower: saved, not a best; the rank stays that of the best result.
        model.submit(wordsResult(40));
        QTRY_VERIFY_WITH_TIMEOUT(model.saveState().kind() != SaveState::Kind::saving, 20000);
        QCOMPARE(model.saveState(), SaveState::saved(rank, false));

        model.submit(wordsResult(61.01)); // equal to the best after rounding
        QTRY_VERIFY_WITH_TIMEOUT(model.saveState().kind() != SaveState::Kind::saving, 20000);
        QCOMPARE(model.saveState().kind(), SaveState::Kind::saved);
        QVERIFY(!model.saveState().personalBest());

        TestResult sloppy = wordsResult(50);
        sloppy.accuracy = 60;
        model.submit(sloppy);
        QCOMPARE(model.saveState(), SaveState::invalid(QStringLiteral("accuracy too low")));

        QCOMPARE(waitVoid(model.signOut()), QString());
        model.submit(wordsResult(70));
        QCOMPARE(model.saveState(), SaveState::failed(QStringLiteral("not signed in")));
    }

    void lateProfileAnswerAfterSignOutIsDropped() {
        QTemporaryDir folder;
        Launch launch(m_backend->url(), m_backend->publishableKey(), folder.path());
        QVERIFY(launch.settle());
        QString email;
        const QString username = signUpNew(launch, &email);
        QVERIFY(!username.isEmpty());
        QCOMPARE(waitVoid(launch.model->signOut()), QString());

        // Hold the profiles table so that profile queries wait until the sign-out is done.
        PGconn* lock = PQconnectdb(m_backend->databaseUrl().toUtf8().constData());
        QCOMPARE(PQstatus(lock), CONNECTION_OK);
        const auto run = [lock](const char* sql) {
            PGresult* result = PQexec(lock, sql);
            const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
            PQclear(result);
            return ok;
        };
        QVERIFY(run("begin"));
        QVERIFY(run("lock table public.profiles in access exclusive mode"));

        QCoro::Task<QString> signIn = captureVoid(launch.model->signIn(email, password));
        QVERIFY(QTest::qWaitFor([&] { return launch.model->status().isSignedIn(); }, 20000));
        QCOMPARE(waitVoid(launch.model->signOut()), QString());
        QCOMPARE(launch.model->status(), AccountStatus::signedOut());

        QVERIFY(run("commit"));
        PQfinish(lock);
        // The sign-in ends only when its profile answer has arrived.
        QCOMPARE(QCoro::waitFor(std::move(signIn)), QString());
        const auto board = wait(launch.model->leaderboard(TestMode::words(25), 1));
        QVERIFY2(board.value, qPrintable(board.error));
        QCOMPARE(launch.model->status(), AccountStatus::signedOut());
    }

    void leaderboardAndOwnEntry() {
        QTemporaryDir folder;
        Launch launch(m_backend->url(), m_backend->publishableKey(), folder.path());
        QVERIFY(launch.settle());
        const QString username = signUpNew(launch);
        QVERIFY(!username.isEmpty());
        AccountModel& model = *launch.model;
        const auto before = wait(model.myEntry(TestMode::words(25)));
        QVERIFY2(before.value && !*before.value, qPrintable(before.error));

        model.submit(wordsResult(349.5));
        QTRY_VERIFY_WITH_TIMEOUT(model.saveState().kind() == SaveState::Kind::saved, 20000);

        const auto board = wait(model.leaderboard(TestMode::words(25), 50));
        QVERIFY2(board.value, qPrintable(board.error));
        QVERIFY(!board.value->isEmpty());
        QVERIFY(board.value->size() <= 50);
        for (qsizetype i = 1; i < board.value->size(); ++i) {
            QVERIFY(board.value->at(i - 1).rank <= board.value->at(i).rank);
        }
        const auto own =
            std::find_if(board.value->cbegin(), board.value->cend(),
                         [&](const auto& e) { return e.userId == model.status().account()->id; });
        QVERIFY(own != board.value->cend());
        QCOMPARE(own->username, username);
        QCOMPARE(own->wpm, 349.5);
        QCOMPARE(own->accuracy, 96.5);
        QVERIFY(own->createdAt.isValid());

        const auto mine = wait(model.myEntry(TestMode::words(25)));
        QVERIFY2(mine.value && *mine.value, qPrintable(mine.error));
        QCOMPARE(**mine.value, *own);
        // Another mode has no entry for this user.
        const auto other = wait(model.myEntry(TestMode::time(120)));
        QVERIFY2(other.value && !*other.value, qPrintable(other.error));
    }
};

QTEST_GUILESS_MAIN(AccountOnlineTest)
#include "tst_accountonline.moc"
