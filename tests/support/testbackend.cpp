#include "support/testbackend.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <libpq-fe.h>
#include <vector>

namespace {

// The fixture's addresses: KEY=VALUE lines of the file it wrote when it started, read once.
const QHash<QString, QString>& fixtureSettings() {
    static const QHash<QString, QString> settings = [] {
        QHash<QString, QString> read;
        QFile file(qEnvironmentVariable("KEYGLIDE_TEST_BACKEND_FILE"));
        if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            return read;
        }
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            if (equals > 0) {
                read.insert(line.left(equals), line.mid(equals + 1));
            }
        }
        return read;
    }();
    return settings;
}

// A setting of the environment, else of the fixture's file.
QString setting(const char* name) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fixtureSettings().value(QString::fromLatin1(name)) : value;
}

QString base36(quint64 value) {
    return QString::number(value, 36);
}

} // namespace

void TestBackend::ConnectionDeleter::operator()(pg_conn* connection) const {
    PQfinish(connection);
}

TestBackend::TestBackend()
    // Six base-36 digits tell this process's names from every other test process's.
    : m_runTag(base36(QRandomGenerator::global()->bounded(quint64(60466176)))
                   .rightJustified(6, QLatin1Char('0'))) {}

TestBackend::~TestBackend() = default;

bool TestBackend::configured() {
    return !setting("KEYGLIDE_TEST_DATABASE_URL").isEmpty() &&
           !setting("KEYGLIDE_TEST_BACKEND_URL").isEmpty();
}

QUrl TestBackend::url() const {
    return QUrl(setting("KEYGLIDE_TEST_BACKEND_URL"));
}

QUrl TestBackend::confirmUrl() const {
    return QUrl(setting("KEYGLIDE_TEST_BACKEND_CONFIRM_URL"));
}

QString TestBackend::publishableKey() const {
    return setting("KEYGLIDE_TEST_PUBLISHABLE_KEY");
}

QString TestBackend::databaseUrl() const {
    return setting("KEYGLIDE_TEST_DATABASE_URL");
}

bool TestBackend::connect(QString* error) {
    if (m_connection && PQstatus(m_connection.get()) == CONNECTION_OK) {
        return true;
    }
    const QByteArray conninfo = databaseUrl().toUtf8();
    if (conninfo.isEmpty()) {
        *error = QStringLiteral("KEYGLIDE_TEST_DATABASE_URL is not set");
        return false;
    }
    m_connection.reset(PQconnectdb(conninfo.constData()));
    if (PQstatus(m_connection.get()) != CONNECTION_OK) {
        *error = QString::fromUtf8(PQerrorMessage(m_connection.get())).trimmed();
        m_connection.reset();
        return false;
    }
    // Notices (for example of skipped objects) would only clutter the test output.
    PQsetNoticeProcessor(
        m_connection.get(), [](void*, const char*) {}, nullptr);
    return true;
}

SqlResult TestBackend::run(const QString& sql, const QStringList& params) {
    SqlResult result;
    if (!connect(&result.error)) {
        return result;
    }
    std::vector<QByteArray> values;
    values.reserve(params.size());
    std::vector<const char*> pointers;
    pointers.reserve(params.size());
    for (const QString& param : params) {
        values.push_back(param.toUtf8());
        pointers.push_back(param.isNull() ? nullptr : values.back().constData());
    }
    const QByteArray text = sql.toUtf8();
    PGresult* answer = PQexecParams(m_connection.get(), text.constData(), int(pointers.size()),
                                    nullptr, pointers.data(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(answer);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        result.ok = true;
        const QByteArray affected = PQcmdTuples(answer);
        result.affected = affected.isEmpty() ? 0 : affected.toInt();
        for (int row = 0; row < PQntuples(answer); ++row) {
            QStringList cells;
            for (int column = 0; column < PQnfields(answer); ++column) {
                cells << (PQgetisnull(answer, row, column)
                              ? QString()
                              : QString::fromUtf8(PQgetvalue(answer, row, column)));
            }
            result.rows << cells;
        }
    } else {
        const char* state = PQresultErrorField(answer, PG_DIAG_SQLSTATE);
        const char* message = PQresultErrorField(answer, PG_DIAG_MESSAGE_PRIMARY);
        result.sqlState = QString::fromUtf8(state ? state : "");
        result.error = QString::fromUtf8(message ? message : PQerrorMessage(m_connection.get()));
    }
    PQclear(answer);
    return result;
}

SqlResult TestBackend::exec(const QString& sql, const QStringList& params) {
    return run(sql, params);
}

SqlResult TestBackend::execAs(const QString& role, const QJsonObject& claims, const QString& sql,
                              const QStringList& params) {
    SqlResult begun = run(QStringLiteral("begin"), {});
    if (!begun.ok) {
        return begun;
    }
    const QString claimsText =
        QString::fromUtf8(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    SqlResult setup =
        run(QStringLiteral("select set_config('search_path', 'public, extensions', true), "
                           "set_config('role', $1, true), "
                           "set_config('request.jwt.claims', $2, true), "
                           "set_config('request.method', 'POST', true)"),
            {role, claimsText});
    if (!setup.ok) {
        run(QStringLiteral("rollback"), {});
        return setup;
    }
    SqlResult result = run(sql, params);
    if (!result.ok) {
        run(QStringLiteral("rollback"), {});
        return result;
    }
    const SqlResult committed = run(QStringLiteral("commit"), {});
    return committed.ok ? result : committed;
}

QJsonObject TestBackend::userClaims(const QString& userId) {
    return {{QStringLiteral("sub"), userId},
            {QStringLiteral("role"), QStringLiteral("authenticated")},
            {QStringLiteral("aud"), QStringLiteral("authenticated")},
            {QStringLiteral("aal"), QStringLiteral("aal1")},
            {QStringLiteral("is_anonymous"), false}};
}

QJsonObject TestBackend::anonClaims() {
    return {{QStringLiteral("iss"), QStringLiteral("keyglide-local")},
            {QStringLiteral("role"), QStringLiteral("anon")}};
}

QString TestBackend::createUser(const QString& username) {
    const QString metadata =
        QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("username"), username}})
                              .toJson(QJsonDocument::Compact));
    const SqlResult created = execAs(
        QStringLiteral("supabase_auth_admin"), {},
        QStringLiteral("insert into auth.users (aud, role, email, raw_app_meta_data, "
                       "raw_user_meta_data, created_at, updated_at) "
                       "values ('authenticated', 'authenticated', $1, "
                       "'{\"provider\":\"email\",\"providers\":[\"email\"]}', $2, now(), now()) "
                       "returning id"),
        {uniqueEmail(username), metadata});
    return created.ok ? created.value() : QString();
}

bool TestBackend::confirmEmail(const QString& email) {
    const SqlResult confirmed =
        run(QStringLiteral("update auth.users set email_confirmed_at = now(), updated_at = now() "
                           "where email = lower($1)"),
            {email});
    return confirmed.ok && confirmed.affected > 0;
}

QString TestBackend::uniqueUsername(const QString& prefix) {
    // prefix (at most 8) + "_" + run tag (6) + counter: within the 20 characters allowed.
    QString name = prefix.left(8) + QLatin1Char('_') + m_runTag + base36(quint64(++m_counter));
    return name.left(20);
}

QString TestBackend::uniqueEmail(const QString& prefix) {
    return uniqueUsername(prefix).toLower() + QStringLiteral("@keyglide.test");
}
