// The Auth endpoints of the local server, over HTTP against the fixture's servers and database.
#include "apiclient.h"
#include "support/testbackend.h"
#include "testtoken.h"

#include <QTest>

namespace {

// Shared by the accounts these tests sign up, so an Account needs to keep only its address to log
// in again.
const QString password = QStringLiteral("secret123");
// Selects the layout of error replies. With this header the error name is a string under "code"
// and the text is under "message"; without it "code" is the numeric status, and the name moves to
// "error_code". A test must read the field that matches the headers it sent.
const ApiClient::Headers versioned{
    {QStringLiteral("X-Supabase-Api-Version"), QStringLiteral("2024-01-01")}};

} // namespace

// Drives two servers that share one database: an account made through m_api is known to m_confirm
// as well. Tests that create accounts take fresh addresses and usernames from the fixture, so they
// don't collide with each other and can run in any order.
class AuthApiTest : public QObject {
    Q_OBJECT

private:
    TestBackend m_backend;
    std::unique_ptr<ApiClient> m_api;     // sign-ups confirmed at once
    std::unique_ptr<ApiClient> m_confirm; // confirmation required

    // The session is the whole sign-up reply: access and refresh token at the top level, with the
    // user nested under "user".
    struct Account {
        QString email;
        QString username;
        QJsonObject session;
    };
    // A fresh account signed up through the autoconfirming server.
    Account signedUp() {
        Account account{m_backend.uniqueEmail(), m_backend.uniqueUsername(), {}};
        const ApiReply reply = m_api->signUp(account.email, password, account.username);
        // Only warns, because the QtTest checks return without a value and can't be used in a
        // function that returns an Account. After a failure the session holds the error body, so
        // the caller's own comparisons fail and this line tells why.
        if (reply.status != 200) {
            qWarning() << QStringLiteral("sign-up failed:") << reply.describe();
        }
        account.session = reply.object();
        return account;
    }

private slots:
    void initTestCase() {
        // A skip in initTestCase skips every test of the class, so none of them runs with the two
        // client pointers still null.
        if (!TestBackend::configured()) {
            QSKIP("the backend fixture is not running");
        }
        m_api = std::make_unique<ApiClient>(m_backend.url(), m_backend.publishableKey());
        m_confirm = std::make_unique<ApiClient>(m_backend.confirmUrl(), m_backend.publishableKey());
    }

    void signUpReturnsSessionAndCreatesProfile() {
        const QString email = m_backend.uniqueEmail();
        const QString username = m_backend.uniqueUsername();
        // The address goes out in upper case but is compared with the original below, which shows
        // that the server normalises it.
        const ApiReply reply = m_api->signUp(email.toUpper(), password, username);
        QCOMPARE(reply.status, 200);
        const QJsonObject session = reply.object();
        QCOMPARE(session["token_type"].toString(), QStringLiteral("bearer"));
        QCOMPARE(session["expires_in"].toInt(), 3600);
        QVERIFY(session["refresh_token"].toString().size() >= 12);
        const QJsonObject user = session["user"].toObject();
        QCOMPARE(user["email"].toString(), email); // stored lower-cased
        QCOMPARE(user["user_metadata"].toObject()["username"].toString(), username);
        QVERIFY(user.contains("email_confirmed_at"));

        // The token has to agree with the reply around it: "sub" is the user's id, "exp" minus
        // "iat" equals the 3600 seconds of "expires_in", and "expires_at" repeats "exp".
        const QJsonObject claims = TestToken::claims(session["access_token"].toString());
        QCOMPARE(claims["sub"].toString(), user["id"].toString());
        QCOMPARE(claims["role"].toString(), QStringLiteral("authenticated"));
        QCOMPARE(claims["aud"].toString(), QStringLiteral("authenticated"));
        QCOMPARE(claims["email"].toString(), email);
        QCOMPARE(claims["exp"].toInteger() - claims["iat"].toInteger(), qint64(3600));
        QCOMPARE(session["expires_at"].toInteger(), claims["exp"].toInteger());
        QVERIFY(!claims["session_id"].toString().isEmpty());
        // The default of true makes a missing claim fail as well, since toBool() alone would read
        // it as false.
        QCOMPARE(claims["is_anonymous"].toBool(true), false);

        // No request asked for a profile, so a row found here was created by the sign-up itself.
        // It is read by SQL to keep the REST interface out of this test.
        const SqlResult profile =
            m_backend.exec(QStringLiteral("select username from public.profiles where id = $1"),
                           {user["id"].toString()});
        QCOMPARE(profile.value(), username);
    }

    void signUpWithConfirmationReturnsBareUser() {
        const QString email = m_backend.uniqueEmail();
        const ApiReply reply = m_confirm->signUp(email, password, m_backend.uniqueUsername());
        QCOMPARE(reply.status, 200);
        // With confirmation pending the reply is the user itself, not a session with a nested
        // "user", so the fields are read from the top level.
        const QJsonObject user = reply.object();
        QVERIFY(!user.contains("access_token"));
        QVERIFY(!user["id"].toString().isEmpty());
        QVERIFY(!user.contains("email_confirmed_at"));
        QVERIFY(user.contains("confirmation_sent_at"));
        // One identity marks a sign-up that really created a user. For an address already taken
        // the list is empty, as duplicateConfirmedEmailWithConfirmationAnswersAnonymousUser
        // checks.
        QCOMPARE(user["identities"].toArray().size(), 1);

        // The password is right, so only the missing confirmation can be the reason for the
        // refusal.
        const ApiReply early = m_confirm->logIn(email, password);
        QCOMPARE(early.status, 400);
        QCOMPARE(early.object()["error_code"].toString(), QStringLiteral("email_not_confirmed"));

        // Confirms through the fixture instead of a mailed link, then repeats the same log-in.
        // Comparing the ids shows that confirming keeps the user made at sign-up.
        QVERIFY(m_backend.confirmEmail(email));
        const ApiReply confirmed = m_confirm->logIn(email, password);
        QCOMPARE(confirmed.status, 200);
        QCOMPARE(confirmed.object()["user"].toObject()["id"], user["id"]);
    }

    void takenUsernameInOtherCaseFailsSignUp_data() {
        QTest::addColumn<bool>("versionHeader");
        QTest::newRow("2024-01-01 format") << true;
        QTest::newRow("legacy format") << false;
    }
    void takenUsernameInOtherCaseFailsSignUp() {
        QFETCH(bool, versionHeader);
        // The second sign-up has a fresh address, so the username in other case is the only thing
        // that can clash.
        const Account first = signedUp();
        const ApiReply reply =
            m_api->signUp(m_backend.uniqueEmail(), password, first.username.toUpper(),
                          versionHeader ? versioned : ApiClient::Headers{});
        // The clash surfaces as a general database error: neither the code nor the message
        // mentions the username, so a client can't read the cause from this reply.
        QCOMPARE(reply.status, 500);
        QCOMPARE(reply.header("x-sb-error-code"), QStringLiteral("unexpected_failure"));
        const QJsonObject body = reply.object();
        // The same error in both layouts. The branches can't pass for each other, because
        // toString() on the numeric "code" gives an empty string and toInt() on the textual one
        // gives 0.
        if (versionHeader) {
            QCOMPARE(reply.header("X-Supabase-Api-Version"), QStringLiteral("2024-01-01"));
            QCOMPARE(body["code"].toString(), QStringLiteral("unexpected_failure"));
            QCOMPARE(body["message"].toString(), QStringLiteral("Database error saving new user"));
        } else {
            QCOMPARE(body["code"].toInt(), 500);
            QCOMPARE(body["error_code"].toString(), QStringLiteral("unexpected_failure"));
            QCOMPARE(body["msg"].toString(), QStringLiteral("Database error saving new user"));
            QVERIFY(body.contains("error_id"));
        }
    }

    void duplicateEmailWithAutoconfirmIsRefused() {
        const Account first = signedUp();
        // The upper-case address shows that the match ignores case. The username is new, so the
        // e-mail alone causes the refusal.
        const ApiReply reply =
            m_api->signUp(first.email.toUpper(), password, m_backend.uniqueUsername(), versioned);
        QCOMPARE(reply.status, 422);
        QCOMPARE(reply.object()["code"].toString(), QStringLiteral("user_already_exists"));
        QCOMPARE(reply.object()["message"].toString(), QStringLiteral("User already registered"));
    }

    void duplicateConfirmedEmailWithConfirmationAnswersAnonymousUser() {
        const Account first = signedUp();
        // Unlike the autoconfirming server, this one doesn't admit that the address is taken. It
        // answers 200 with a user that looks newly made; the empty "identities" list and an id
        // other than the real one give it away.
        const ApiReply reply = m_confirm->signUp(first.email, password, m_backend.uniqueUsername());
        QCOMPARE(reply.status, 200);
        const QJsonObject user = reply.object();
        QVERIFY(!user.contains("access_token"));
        QVERIFY(user["identities"].toArray().isEmpty());
        QVERIFY(user["id"].toString() != first.session["user"].toObject()["id"].toString());
        // Nothing was created or changed for the made-up user.
        const SqlResult count = m_backend.exec(
            QStringLiteral("select count(*) from auth.users where email = $1"), {first.email});
        QCOMPARE(count.value(), QStringLiteral("1"));
    }

    void signUpInputIsValidated_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // Too long is refused with 400 and "validation_failed", while too short gets 422 and
        // "weak_password", so a client can't treat both alike.
        const QByteArray longPassword(73, 'x');
        // The codes split by stage: "bad_json" for a body that doesn't parse or has a field of the
        // wrong type, "validation_failed" for one that parses but has a missing or unacceptable
        // value. The fixed address can be reused because no row gets as far as creating an
        // account.
        QTest::newRow("no password") << QByteArray("{\"email\":\"a@example.com\"}") << 400
                                     << QStringLiteral("validation_failed");
        QTest::newRow("short password")
            << QByteArray("{\"email\":\"a@example.com\",\"password\":\"12345\"}") << 422
            << QStringLiteral("weak_password");
        QTest::newRow("73 characters")
            << QByteArray("{\"email\":\"a@example.com\",\"password\":\"" + longPassword + "\"}")
            << 400 << QStringLiteral("validation_failed");
        QTest::newRow("no e-mail") << QByteArray("{\"password\":\"secret123\"}") << 400
                                   << QStringLiteral("validation_failed");
        QTest::newRow("malformed e-mail")
            << QByteArray("{\"email\":\"not an address\",\"password\":\"secret123\"}") << 400
            << QStringLiteral("validation_failed");
        QTest::newRow("not JSON") << QByteArray("{\"email\":") << 400 << QStringLiteral("bad_json");
        QTest::newRow("e-mail not a string")
            << QByteArray("{\"email\":42,\"password\":\"secret123\"}") << 400
            << QStringLiteral("bad_json");
        QTest::newRow("metadata not an object")
            << QByteArray("{\"email\":\"a@example.com\",\"password\":\"secret123\",\"data\":[1]}")
            << 400 << QStringLiteral("bad_json");
        // The challenge has 43 characters, the same length pkceFieldsAreAccepted sends with
        // success, so the missing method is the only thing wrong.
        QTest::newRow("challenge without method")
            << QByteArray("{\"email\":\"a@example.com\",\"password\":\"secret123\","
                          "\"code_challenge\":\"abcdefghijabcdefghijabcdefghijabcdefghij123\"}")
            << 400 << QStringLiteral("validation_failed");
    }
    void signUpInputIsValidated() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        // Goes through send with raw bytes, because post builds its body from a JSON value and
        // couldn't produce the malformed row.
        const ApiReply reply =
            m_api->send(QStringLiteral("POST"), QStringLiteral("/auth/v1/signup"), body, versioned);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.object()["code"].toString(), code);
        // A weak password carries an extra object with the reasons; five characters must be
        // reported as a matter of length.
        if (code == QLatin1String("weak_password")) {
            QCOMPARE(reply.object()["weak_password"].toObject()["reasons"].toArray().first(),
                     QJsonValue(QStringLiteral("length")));
        }
    }

    void pkceFieldsAreAccepted() {
        const QString email = m_backend.uniqueEmail();
        // 43 characters is the length of a SHA-256 hash in base64url without padding. The server
        // confirms at once, so the reply holds a session directly and no code has to be exchanged.
        const QJsonObject body{{"email", email},
                               {"password", password},
                               {"data", QJsonObject{{"username", m_backend.uniqueUsername()}}},
                               {"code_challenge", QString(QStringLiteral("a")).repeated(43)},
                               {"code_challenge_method", "s256"}};
        const ApiReply reply = m_api->post(QStringLiteral("/auth/v1/signup"), body);
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.object().contains("access_token"));
    }

    void logInRefusesWrongCredentials_data() {
        QTest::addColumn<bool>("knownEmail");
        QTest::newRow("wrong password") << true;
        QTest::newRow("unknown e-mail") << false;
    }
    void logInRefusesWrongCredentials() {
        QFETCH(bool, knownEmail);
        const Account account = signedUp();
        // Both rows expect the same status, code and message, so the answer doesn't reveal whether
        // the address has an account. The account is created in either case; the second row just
        // asks for another address.
        const ApiReply reply =
            m_api->post(QStringLiteral("/auth/v1/token?grant_type=password"),
                        QJsonObject{{"email", knownEmail ? account.email : m_backend.uniqueEmail()},
                                    {"password", "wrong-password"}},
                        versioned);
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.object()["code"].toString(), QStringLiteral("invalid_credentials"));
        QCOMPARE(reply.object()["message"].toString(), QStringLiteral("Invalid login credentials"));
    }

    void logInReturnsSession() {
        const Account account = signedUp();
        const ApiReply reply = m_api->logIn(account.email.toUpper(), password);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.object()["user"].toObject()["id"], account.session["user"].toObject()["id"]);
        // A log-in opens a session of its own beside the one from sign-up, so the refresh tokens
        // must differ.
        QVERIFY(reply.object()["refresh_token"] != account.session["refresh_token"]);
    }

    void refreshTokensRotateAndReuseIsRefused() {
        const Account account = signedUp();
        const QString first = account.session["refresh_token"].toString();
        const ApiReply rotated = m_api->refresh(first);
        QCOMPARE(rotated.status, 200);
        const QString second = rotated.object()["refresh_token"].toString();
        QVERIFY(second != first);
        // Refreshing replaces the token but continues the session: the new access token must carry
        // the old "session_id". That link is what lets the reuse below end the whole chain.
        QCOMPARE(TestToken::claims(rotated.object()["access_token"].toString())["session_id"],
                 TestToken::claims(account.session["access_token"].toString())["session_id"]);

        const ApiReply reused = m_api->refresh(first);
        QCOMPARE(reused.status, 400);
        QCOMPARE(reused.object()["error_code"].toString(),
                 QStringLiteral("refresh_token_already_used"));
        // Reuse ends the session: the token issued by the rotation no longer works either.
        QCOMPARE(m_api->refresh(second).status, 400);
    }

    void refreshTokenErrors_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        // The first token is well formed but unknown, so it fails at the lookup. "abc" is refused
        // on its form before that, and a number already when the body is read.
        QTest::newRow("unknown") << QByteArray("{\"refresh_token\":\"abcdefghijklmnop\"}")
                                 << QStringLiteral("refresh_token_not_found");
        QTest::newRow("too short")
            << QByteArray("{\"refresh_token\":\"abc\"}") << QStringLiteral("validation_failed");
        QTest::newRow("wrong type")
            << QByteArray("{\"refresh_token\":12345678901234}") << QStringLiteral("bad_json");
    }
    void refreshTokenErrors() {
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        const ApiReply reply =
            m_api->send(QStringLiteral("POST"),
                        QStringLiteral("/auth/v1/token?grant_type=refresh_token"), body, versioned);
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.object()["code"].toString(), code);
    }

    void missingRefreshTokenUsesOAuthError() {
        const ApiReply reply =
            m_api->post(QStringLiteral("/auth/v1/token?grant_type=refresh_token"), QJsonObject{});
        QCOMPARE(reply.status, 400);
        // A missing token is reported the OAuth way, with the name under "error" instead of "code"
        // or "error_code", so a client that looks only at those two would find nothing.
        QCOMPARE(reply.object()["error"].toString(), QStringLiteral("invalid_request"));
    }

    void globalSignOutRevokesEverySession() {
        const Account account = signedUp();
        // A second session for the same user, which the sign-out below never names. Only the scope
        // can end it.
        const ApiReply second = m_api->logIn(account.email, password);
        QCOMPARE(second.status, 200);
        const QString access = account.session["access_token"].toString();

        const ApiReply out =
            m_api->send(QStringLiteral("POST"), QStringLiteral("/auth/v1/logout?scope=global"), {},
                        ApiClient::bearer(access));
        QCOMPARE(out.status, 204);
        QVERIFY(out.body.isEmpty());
        // The code is "refresh_token_not_found", not "refresh_token_already_used": after a
        // sign-out the tokens count as unknown, while a rotated one is still recognised.
        for (const QString& token : {account.session["refresh_token"].toString(),
                                     second.object()["refresh_token"].toString()}) {
            const ApiReply refreshed = m_api->refresh(token);
            QCOMPARE(refreshed.status, 400);
            QCOMPARE(refreshed.object()["error_code"].toString(),
                     QStringLiteral("refresh_token_not_found"));
        }
        // The access token is still unexpired and correctly signed, but the server also looks up
        // its session, so a global sign-out takes effect on it at once.
        const ApiReply user =
            m_api->get(QStringLiteral("/auth/v1/user"), ApiClient::bearer(access));
        QCOMPARE(user.status, 403);
        QCOMPARE(user.object()["error_code"].toString(), QStringLiteral("session_not_found"));
    }

    void localSignOutKeepsOtherSessions() {
        const Account account = signedUp();
        const ApiReply second = m_api->logIn(account.email, password);
        const ApiReply out =
            m_api->send(QStringLiteral("POST"), QStringLiteral("/auth/v1/logout?scope=local"), {},
                        ApiClient::bearer(account.session["access_token"].toString()));
        QCOMPARE(out.status, 204);
        // The session whose token made the request is gone, while the one from the later log-in
        // still refreshes.
        QCOMPARE(m_api->refresh(account.session["refresh_token"].toString()).status, 400);
        QCOMPARE(m_api->refresh(second.object()["refresh_token"].toString()).status, 200);
    }

    void unsupportedLogoutScopeIsRefused() {
        const Account account = signedUp();
        // The token is valid, so the 400 is about the scope and not about who is asking.
        const ApiReply reply =
            m_api->send(QStringLiteral("POST"), QStringLiteral("/auth/v1/logout?scope=all"), {},
                        ApiClient::bearer(account.session["access_token"].toString()));
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.object()["error_code"].toString(), QStringLiteral("validation_failed"));
    }

    void userAnswersTheTokensUser() {
        const Account account = signedUp();
        const ApiReply reply =
            m_api->get(QStringLiteral("/auth/v1/user"),
                       ApiClient::bearer(account.session["access_token"].toString()));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.object()["id"], account.session["user"].toObject()["id"]);
        QCOMPARE(reply.object()["email"].toString(), account.email);
    }

    void userRefusesBadTokens_data() {
        QTest::addColumn<QString>("authorization");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // A well-formed set of claims for an id that no account was given. Each row below changes
        // one thing about it: "forged" only the signing secret, "expired" only the time, and
        // "deleted user" nothing, so that one passes the token checks and fails at the user
        // lookup.
        const QJsonObject claims{{"sub", "6f1c2a7e-3d4b-4c5d-8e9f-0a1b2c3d4e5f"},
                                 {"role", "authenticated"},
                                 {"exp", TestToken::now() + 600}};
        QJsonObject expired = claims;
        expired["exp"] = TestToken::now() - 600;
        QTest::newRow("missing") << QString() << 401 << QStringLiteral("no_authorization");
        QTest::newRow("not a JWT")
            << QStringLiteral("Bearer abc.def") << 403 << QStringLiteral("bad_jwt");
        QTest::newRow("forged") << QStringLiteral("Bearer ") +
                                       TestToken::sign(claims, "another-secret-another-secret-00")
                                << 403 << QStringLiteral("bad_jwt");
        QTest::newRow("expired") << QStringLiteral("Bearer ") +
                                        TestToken::sign(expired, TestToken::developmentSecret())
                                 << 403 << QStringLiteral("bad_jwt");
        QTest::newRow("publishable key") << QString() << 403 << QStringLiteral("bad_jwt");
        QTest::newRow("deleted user")
            << QStringLiteral("Bearer ") + TestToken::sign(claims, TestToken::developmentSecret())
            << 403 << QStringLiteral("user_not_found");
    }
    void userRefusesBadTokens() {
        QFETCH(QString, authorization);
        QFETCH(int, status);
        QFETCH(QString, code);
        ApiClient::Headers headers = versioned;
        // This row takes its token from the client, found by the row's tag. It has to be set
        // before the check for an empty value, or the header would be left out and the row would
        // get the 401 of "missing" instead of 403.
        if (QByteArray(QTest::currentDataTag()) == "publishable key") {
            authorization = QStringLiteral("Bearer ") + m_api->publishableKey();
        }
        // No header at all is a case of its own: 401 for no token, against 403 for one that is
        // refused.
        if (!authorization.isEmpty()) {
            headers.insert(QStringLiteral("Authorization"), authorization);
        }
        const ApiReply reply = m_api->get(QStringLiteral("/auth/v1/user"), headers);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.object()["code"].toString(), code);
    }

    void apiKeyIsRequired_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("message");
        // The null string matters: send leaves out a header whose value is null, so this request
        // carries no key and not an empty one.
        QTest::newRow("missing") << QString() << QStringLiteral("No API key found in request");
        QTest::newRow("wrong") << QStringLiteral("not-the-key")
                               << QStringLiteral("Invalid API key");
    }
    void apiKeyIsRequired() {
        QFETCH(QString, key);
        QFETCH(QString, message);
        // The body would be a valid sign-up, so only the key can be at fault. The key is checked
        // first and no account is created, which lets both rows use the same address.
        const ApiReply reply =
            m_api->send(QStringLiteral("POST"), QStringLiteral("/auth/v1/signup"),
                        "{\"email\":\"a@example.com\",\"password\":\"secret123\"}",
                        {{QStringLiteral("apikey"), key}});
        QCOMPARE(reply.status, 401);
        QCOMPARE(reply.object()["message"].toString(), message);
    }
};

QTEST_GUILESS_MAIN(AuthApiTest)
#include "authapitest.moc"
