#include "account/accounterror.h"
#include "account/accountmodel.h"
#include "account/backenderror.h"
#include "accounttesting.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace AccountTesting;

namespace {
const QString connectionMessage = QStringLiteral("can't reach the server — check your connection");
const QString usernameMessage = QStringLiteral("username: 3–20 letters, numbers or _");
const QString emailMessage = QStringLiteral("enter a valid email");
const QString passwordMessage = QStringLiteral("password must be at least 6 characters");
const QString signInMessage = QStringLiteral("enter your email and password");
} // namespace

using ErrorFactory = std::function<void()>;
Q_DECLARE_METATYPE(ErrorFactory)

class AccountMessagesTest : public QObject {
    Q_OBJECT

private slots:
    void messageForError_data() {
        QTest::addColumn<ErrorFactory>("raise");
        QTest::addColumn<QString>("message");
        const auto auth = [](const char* text) {
            return ErrorFactory([text] {
                throw BackendError(BackendError::Kind::auth, 400, QStringLiteral("x"),
                                   QString::fromUtf8(text));
            });
        };
        const auto rest = [](const char* text) {
            return ErrorFactory([text] {
                throw BackendError(BackendError::Kind::rest, 400, QStringLiteral("P0001"),
                                   QString::fromUtf8(text));
            });
        };
        QTest::newRow("auth text, first letter lowered")
            << auth("Invalid login credentials") << "invalid login credentials";
        QTest::newRow("only the first character is lowered")
            << rest("Cannot coerce the result to a single JSON object")
            << "cannot coerce the result to a single JSON object";
        QTest::newRow("all capitals keep the rest") << auth("ÉCOLE FERMÉE") << "éCOLE FERMÉE";
        QTest::newRow("already lower") << auth("email not confirmed") << "email not confirmed";
        QTest::newRow("empty stays empty") << auth("") << "";
        QTest::newRow("saving new user")
            << auth("Database error saving new user") << "username is taken";
        QTest::newRow("saving new user, capitals")
            << auth("DATABASE ERROR SAVING NEW USER") << "username is taken";
        QTest::newRow("saving new user, mixed case, inside a text")
            << rest("oops: dAtAbAsE eRrOr SaViNg NeW uSeR (500)") << "username is taken";
        QTest::newRow("other database errors are shown")
            << auth("Database error creating user") << "database error creating user";
        QTest::newRow("network") << ErrorFactory([] {
            throw BackendError::network(QStringLiteral("Connection refused"));
        }) << connectionMessage;
        QTest::newRow("unexpected answer") << ErrorFactory([] {
            throw BackendError::response(QStringLiteral("The server sent nonsense"));
        }) << "the server sent nonsense";
        QTest::newRow("account error unchanged")
            << ErrorFactory([] { throw AccountError(QStringLiteral("username is taken")); })
            << "username is taken";
        QTest::newRow("anything else")
            << ErrorFactory([] { throw std::runtime_error("Something Broke"); })
            << "something Broke";
    }

    void messageForError() {
        QFETCH(ErrorFactory, raise);
        QFETCH(QString, message);
        try {
            raise();
            QFAIL("no exception");
        } catch (const std::exception& error) {
            QCOMPARE(AccountModel::message(error), message);
        }
    }

    void authErrorShapes_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("versioned");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("versioned")
            << 400
            << QByteArray(R"({"code":"invalid_credentials","message":"Invalid login credentials"})")
            << true << "invalid_credentials"
            << "Invalid login credentials";
        QTest::newRow("legacy")
            << 500
            << QByteArray(
                   R"({"code":500,"error_code":"unexpected_failure","msg":"Database error saving new user","error_id":"x"})")
            << false << "unexpected_failure"
            << "Database error saving new user";
        QTest::newRow("oauth")
            << 400
            << QByteArray(
                   R"({"error":"invalid_grant","error_description":"Invalid login credentials"})")
            << false << "invalid_grant"
            << "Invalid login credentials";
        QTest::newRow("gateway")
            << 401
            << QByteArray(R"({"message":"No API key found in request","hint":"No `apikey`"})")
            << false << ""
            << "No API key found in request";
        QTest::newRow("plain text") << 502 << QByteArray("Bad Gateway") << false << ""
                                    << "Bad Gateway";
        QTest::newRow("html page")
            << 503 << QByteArray("<html><body>down</body></html>") << false << ""
            << "Unexpected answer from the server (HTTP 503)";
    }

    void authErrorShapes() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, versioned);
        QFETCH(QString, code);
        QFETCH(QString, message);
        const BackendError error = BackendError::fromAuthAnswer(status, body, versioned);
        QCOMPARE(error.kind(), BackendError::Kind::auth);
        QCOMPARE(error.status(), status);
        QCOMPARE(error.code(), code);
        QCOMPARE(error.message(), message);
    }

    void restErrorShapes_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("postgrest")
            << QByteArray(
                   R"({"code":"PGRST116","details":"The result contains 0 rows","hint":null,"message":"Cannot coerce the result to a single JSON object"})")
            << "PGRST116"
            << "Cannot coerce the result to a single JSON object";
        QTest::newRow("gateway") << QByteArray(R"({"message":"Invalid API key"})") << ""
                                 << "Invalid API key";
        QTest::newRow("empty") << QByteArray() << ""
                               << "Unexpected answer from the server (HTTP 406)";
    }

    void restErrorShapes() {
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        QFETCH(QString, message);
        const BackendError error = BackendError::fromRestAnswer(406, body);
        QCOMPARE(error.kind(), BackendError::Kind::rest);
        QCOMPARE(error.code(), code);
        QCOMPARE(error.message(), message);
    }

    // Every check that fails stops before the network; one that passes reaches the (absent)
    // server, which shows as the connection message.
    void signUpChecksInOrder_data() {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("all bad: username first") << "ab"
                                                 << "nope"
                                                 << "123" << usernameMessage;
        QTest::newRow("bad email and password: email first") << "alice"
                                                             << "nope"
                                                             << "123" << emailMessage;
        QTest::newRow("short password") << "alice"
                                        << "a@b"
                                        << "12345" << passwordMessage;
        QTest::newRow("all fine") << "alice"
                                  << "a@b"
                                  << "123456" << connectionMessage;
        QTest::newRow("trimmed username") << " \t alice_01 \n"
                                          << " a@b "
                                          << "123456" << connectionMessage;
        QTest::newRow("3 characters") << "abc"
                                      << "a@b"
                                      << "123456" << connectionMessage;
        QTest::newRow("20 characters") << QString(20, QLatin1Char('a')) << "a@b"
                                       << "123456" << connectionMessage;
        QTest::newRow("21 characters") << QString(21, QLatin1Char('a')) << "a@b"
                                       << "123456" << usernameMessage;
        QTest::newRow("2 characters") << "ab"
                                      << "a@b"
                                      << "123456" << usernameMessage;
        QTest::newRow("hyphen") << "al-ice"
                                << "a@b"
                                << "123456" << usernameMessage;
        QTest::newRow("dot") << "al.ice"
                             << "a@b"
                             << "123456" << usernameMessage;
        QTest::newRow("inner space") << "al ice"
                                     << "a@b"
                                     << "123456" << usernameMessage;
        QTest::newRow("non-ASCII letter") << "alicé"
                                          << "a@b"
                                          << "123456" << usernameMessage;
        QTest::newRow("trailing newline is trimmed, not matched") << "alice\n"
                                                                  << "a@b"
                                                                  << "123456" << connectionMessage;
        QTest::newRow("email of blanks") << "alice"
                                         << "   "
                                         << "123456" << emailMessage;
        QTest::newRow("six blanks are a password") << "alice"
                                                   << "a@b"
                                                   << "      " << connectionMessage;
        QTest::newRow("five clusters of two scalars")
            << "alice"
            << "a@b" << QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301") << passwordMessage;
        QTest::newRow("six clusters")
            << "alice"
            << "a@b" << QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301")
            << connectionMessage;
    }

    void signUpChecksInOrder() {
        QFETCH(QString, username);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QTemporaryDir folder;
        const auto client = makeClient(unusedLocalUrl(), QStringLiteral("key"), folder.path());
        AccountModel model(*client);
        const auto outcome = wait(model.signUp(username, email, password));
        QCOMPARE(outcome.error, message);
        QVERIFY(!model.status().isSignedIn());
    }

    void signInChecks_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty e-mail") << ""
                                      << "secret" << signInMessage;
        QTest::newRow("e-mail of blanks and newlines") << " \n\t "
                                                       << "secret" << signInMessage;
        QTest::newRow("empty password") << "a@b"
                                        << "" << signInMessage;
        QTest::newRow("password of blanks is sent") << "a@b"
                                                    << "   " << connectionMessage;
        QTest::newRow("no @ is the backend's business") << "ab"
                                                        << "secret" << connectionMessage;
    }

    void signInChecks() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QTemporaryDir folder;
        const auto client = makeClient(unusedLocalUrl(), QStringLiteral("key"), folder.path());
        AccountModel model(*client);
        QCOMPARE(waitVoid(model.signIn(email, password)), message);
    }
};

QTEST_GUILESS_MAIN(AccountMessagesTest)
#include "tst_accountmessages.moc"
