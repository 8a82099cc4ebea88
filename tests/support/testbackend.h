#pragma once

#include "support/sqlresult.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

struct pg_conn;

// The tests' view of the local backend started by the CTest fixture "backend": its addresses and
// key (each KEYGLIDE_TEST_* setting from the environment, else from the file that the fixture
// wrote with the ports it took, named by KEYGLIDE_TEST_BACKEND_FILE), SQL on its database as the
// superuser, and unique names so that tests sharing one database never collide.
class TestBackend {
public:
    TestBackend();
    ~TestBackend();
    TestBackend(const TestBackend&) = delete;
    TestBackend& operator=(const TestBackend&) = delete;

    // Whether the fixture's addresses are known; tests skip without them.
    static bool configured();

    QUrl url() const;
    QUrl confirmUrl() const;
    QString publishableKey() const;
    QString databaseUrl() const;

    // Runs one statement with text parameters (a null QString binds SQL NULL), in its own
    // transaction, as the superuser.
    SqlResult exec(const QString& sql, const QStringList& params = {});

    // Runs one statement the way the REST interface does: in a transaction, under `role`, with
    // `claims` as request.jwt.claims. Commits when the statement succeeds, else rolls back.
    SqlResult execAs(const QString& role, const QJsonObject& claims, const QString& sql,
                     const QStringList& params = {});

    // The claims of a signed-in user's access token.
    static QJsonObject userClaims(const QString& userId);
    // The claims of the publishable (anon) key.
    static QJsonObject anonClaims();

    // Creates an account directly in auth.users, as the Auth service's role does on sign-up, with
    // `username` in its metadata; returns its id, or a null QString if the insert failed.
    QString createUser(const QString& username);

    // Marks the account with this e-mail address confirmed; false if there is none.
    bool confirmEmail(const QString& email);

    // A user name valid for sign-up (3 to 20 of [A-Za-z0-9_]) not used before in this test run.
    QString uniqueUsername(const QString& prefix = QStringLiteral("u"));
    // An e-mail address not used before in this test run (lower case).
    QString uniqueEmail(const QString& prefix = QStringLiteral("user"));

private:
    bool connect(QString* error);
    SqlResult run(const QString& sql, const QStringList& params);

    struct ConnectionDeleter {
        void operator()(pg_conn* connection) const;
    };
    std::unique_ptr<pg_conn, ConnectionDeleter> m_connection;
    QString m_runTag;
    int m_counter = 0;
};
