// The profile created on sign-up, and "username_available", at the SQL level.

#include "support/testbackend.h"

#include <QJsonDocument>
#include <QTest>
#include <QUuid>

class ProfileTriggerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void signUpCreatesProfile();
    void badUsernameFailsSignUp_data();
    void badUsernameFailsSignUp();
    void takenUsernameFailsSignUp_data();
    void takenUsernameFailsSignUp();
    void usernameAvailable();
    void profilesAreReadOnlyThroughTheApi_data();
    void profilesAreReadOnlyThroughTheApi();

private:
    // Inserts a user the way the Auth service does, with this raw metadata.
    SqlResult signUp(const QString& metadataJson, const QString& email = {});

    TestBackend m_backend;
};

void ProfileTriggerTest::initTestCase() {
    if (!TestBackend::configured()) {
        QSKIP("needs the backend fixture");
    }
}

SqlResult ProfileTriggerTest::signUp(const QString& metadataJson, const QString& email) {
    return m_backend.execAs(
        QStringLiteral("supabase_auth_admin"), {},
        QStringLiteral("insert into auth.users (aud, email, raw_user_meta_data, created_at) "
                       "values ('authenticated', $1, $2::jsonb, now()) returning id"),
        {email.isEmpty() ? m_backend.uniqueEmail() : email, metadataJson});
}

void ProfileTriggerTest::signUpCreatesProfile() {
    for (const QString& username :
         {m_backend.uniqueUsername(QStringLiteral("Ab")).left(3), m_backend.uniqueUsername()}) {
        const QString metadata = QStringLiteral("{\"username\":\"%1\"}").arg(username);
        const SqlResult user = signUp(metadata);
        QVERIFY2(user.ok, qPrintable(user.describe()));
        const SqlResult profile = m_backend.exec(
            QStringLiteral("select username from public.profiles where id = $1"), {user.value()});
        QCOMPARE(profile.value(), username);
    }
    // Exactly 20 characters.
    const QString longest =
        (m_backend.uniqueUsername(QStringLiteral("Z_")) + "xxxxxxxxxxxxxxxxxxxx").left(20);
    QVERIFY2(signUp(QStringLiteral("{\"username\":\"%1\"}").arg(longest)).ok, qPrintable(longest));
}

void ProfileTriggerTest::badUsernameFailsSignUp_data() {
    QTest::addColumn<QString>("metadata");
    QTest::newRow("no metadata") << QString();
    QTest::newRow("no username") << QStringLiteral("{\"name\":\"alice\"}");
    QTest::newRow("null") << QStringLiteral("{\"username\":null}");
    QTest::newRow("number") << QStringLiteral("{\"username\":12345}");
    QTest::newRow("empty") << QStringLiteral("{\"username\":\"\"}");
    QTest::newRow("two characters") << QStringLiteral("{\"username\":\"ab\"}");
    QTest::newRow("21 characters") << QStringLiteral("{\"username\":\"abcdefghij0123456789_\"}");
    QTest::newRow("blank inside") << QStringLiteral("{\"username\":\"al ice\"}");
    QTest::newRow("leading blank") << QStringLiteral("{\"username\":\" alice\"}");
    QTest::newRow("hyphen") << QStringLiteral("{\"username\":\"al-ice\"}");
    QTest::newRow("non-ASCII letter") << QStringLiteral("{\"username\":\"alïce\"}");
    QTest::newRow("quote") << QStringLiteral("{\"username\":\"al'ice\"}");
}

void ProfileTriggerTest::badUsernameFailsSignUp() {
    QFETCH(QString, metadata);
    const QString email = m_backend.uniqueEmail();
    const SqlResult user = signUp(metadata, email);
    QVERIFY2(!user.ok, qPrintable(user.describe()));
    // The whole sign-up is undone: no user without a profile remains.
    const SqlResult orphans =
        m_backend.exec(QStringLiteral("select count(*) from auth.users u where not exists "
                                      "(select 1 from public.profiles p where p.id = u.id)"));
    QCOMPARE(orphans.value(), QStringLiteral("0"));
    // Counted by the address, since other tests sign users up meanwhile.
    QCOMPARE(
        m_backend.exec(QStringLiteral("select count(*) from auth.users where email = $1"), {email})
            .value(),
        QStringLiteral("0"));
}

void ProfileTriggerTest::takenUsernameFailsSignUp_data() {
    QTest::addColumn<QString>("taken");
    QTest::addColumn<QString>("requested");
    const QString name = m_backend.uniqueUsername(QStringLiteral("Taken"));
    QTest::newRow("same case") << name + "a" << name + "a";
    QTest::newRow("upper case") << name + "b" << (name + "b").toUpper();
    QTest::newRow("lower case") << name + "c" << (name + "c").toLower();
}

void ProfileTriggerTest::takenUsernameFailsSignUp() {
    QFETCH(QString, taken);
    QFETCH(QString, requested);
    QVERIFY(!m_backend.createUser(taken).isNull());
    const SqlResult second = signUp(QStringLiteral("{\"username\":\"%1\"}").arg(requested));
    QVERIFY2(!second.ok, qPrintable(second.describe()));
    QCOMPARE(second.sqlState, QStringLiteral("23505"));
}

void ProfileTriggerTest::usernameAvailable() {
    const QString name = m_backend.uniqueUsername(QStringLiteral("Avail"));
    QVERIFY(!m_backend.createUser(name).isNull());
    const QString call = QStringLiteral("select public.username_available($1)");
    // Callable without signing in, and by a signed-in user.
    for (const QJsonObject& claims :
         {TestBackend::anonClaims(),
          TestBackend::userClaims(QUuid::createUuid().toString(QUuid::WithoutBraces))}) {
        const QString role = claims.value(QStringLiteral("role")).toString();
        QCOMPARE(m_backend.execAs(role, claims, call, {name}).value(), QStringLiteral("f"));
        QCOMPARE(m_backend.execAs(role, claims, call, {name.toLower()}).value(),
                 QStringLiteral("f"));
        QCOMPARE(m_backend.execAs(role, claims, call, {name.toUpper()}).value(),
                 QStringLiteral("f"));
        QCOMPARE(m_backend.execAs(role, claims, call, {name + "x"}).value(), QStringLiteral("t"));
    }
}

void ProfileTriggerTest::profilesAreReadOnlyThroughTheApi_data() {
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("statement");
    const QString update =
        QStringLiteral("update public.profiles set username = 'renamed_x' where id = $1");
    const QString remove = QStringLiteral("delete from public.profiles where id = $1");
    const QString insert =
        QStringLiteral("insert into public.profiles (id, username) values ($1, 'intruder_x')");
    for (const QString& role : {QStringLiteral("anon"), QStringLiteral("authenticated")}) {
        QTest::addRow("%s update", qPrintable(role)) << role << update;
        QTest::addRow("%s delete", qPrintable(role)) << role << remove;
        QTest::addRow("%s insert", qPrintable(role)) << role << insert;
    }
}

void ProfileTriggerTest::profilesAreReadOnlyThroughTheApi() {
    QFETCH(QString, role);
    QFETCH(QString, statement);
    const QString name = m_backend.uniqueUsername(QStringLiteral("Own"));
    const QString id = m_backend.createUser(name);
    QVERIFY(!id.isNull());
    // Even the profile's own user may not write it.
    const QJsonObject claims =
        role == QLatin1String("anon") ? TestBackend::anonClaims() : TestBackend::userClaims(id);
    const SqlResult written = m_backend.execAs(role, claims, statement, {id});
    QVERIFY2(!written.ok, qPrintable(written.describe()));
    QCOMPARE(written.sqlState, QStringLiteral("42501"));
    // And everyone may read it.
    const SqlResult read = m_backend.execAs(
        role, claims, QStringLiteral("select username from public.profiles where id = $1"), {id});
    QCOMPARE(read.value(), name);
}

QTEST_GUILESS_MAIN(ProfileTriggerTest)
#include "profiletriggertest.moc"
