// Sign-ups and password sign-ins are limited per client address as on a hosted project: a server
// of the test's own with the hosted limit (30 requests in a burst, 30 per 5 minutes), on the
// fixture's database and a free port.
#include "apiclient.h"
#include "support/testbackend.h"

#include <QProcess>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int burst = 30;
const ApiClient::Headers apiVersion{
    {QStringLiteral("X-Supabase-Api-Version"), QStringLiteral("2024-01-01")}};

// A port nobody listens on right now: bound to port 0, then released for the server.
int freePort() {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(socket);
    return port;
}

} // namespace

class AuthRateLimitTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!TestBackend::configured() || qEnvironmentVariableIsEmpty("KEYGLIDE_BACKEND_BIN")) {
            QSKIP("needs the backend fixture and the server binary");
        }
        const int port = freePort();
        QVERIFY(port > 0);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KEYGLIDE_BACKEND_PORT"), QString::number(port));
        env.insert(QStringLiteral("KEYGLIDE_DATABASE_URL"), m_backend.databaseUrl());
        env.insert(QStringLiteral("KEYGLIDE_AUTH_DATABASE_URL"), m_backend.databaseUrl());
        env.insert(QStringLiteral("KEYGLIDE_MAILER_AUTOCONFIRM"), QStringLiteral("true"));
        env.insert(QStringLiteral("KEYGLIDE_RATE_LIMIT_SIGN_IN_SIGN_UPS"), QString::number(burst));
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::ForwardedChannels);
        m_server.start(qEnvironmentVariable("KEYGLIDE_BACKEND_BIN"), {});
        QVERIFY(m_server.waitForStarted());
        m_api = std::make_unique<ApiClient>(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)),
                                            m_backend.publishableKey());
        QTRY_VERIFY_WITH_TIMEOUT(m_api->get(QStringLiteral("/rest/v1/")).status != 0, 10000);
    }

    void cleanupTestCase() {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            m_server.waitForFinished();
        }
    }

    void attemptsBeyondTheBurstAnswer429() {
        // Refused attempts count too: a malformed address fails before any database work.
        for (int attempt = 0; attempt < burst; ++attempt) {
            const ApiReply reply =
                m_api->signUp(QStringLiteral("not-an-address"), QStringLiteral("secret123"),
                              m_backend.uniqueUsername(), apiVersion);
            QVERIFY2(reply.status == 400, reply.describe());
        }
        const ApiReply limited = m_api->signUp(m_backend.uniqueEmail(), QStringLiteral("secret123"),
                                               m_backend.uniqueUsername(), apiVersion);
        QCOMPARE(limited.status, 429);
        QCOMPARE(limited.object(), QJsonObject({{"code", "over_request_rate_limit"},
                                                {"message", "Request rate limit reached"}}));
        QCOMPARE(limited.header("x-sb-error-code"), QStringLiteral("over_request_rate_limit"));
        QCOMPARE(limited.header("X-Supabase-Api-Version"), QStringLiteral("2024-01-01"));
    }

    void signInSharesTheLimit() {
        const ApiReply limited = m_api->logIn(m_backend.uniqueEmail(), QStringLiteral("secret123"));
        QCOMPARE(limited.status, 429);
        // Without the version header: the legacy shape.
        QCOMPARE(limited.object()["code"].toInt(), 429);
        QCOMPARE(limited.object()["error_code"].toString(),
                 QStringLiteral("over_request_rate_limit"));
        QCOMPARE(limited.object()["msg"].toString(), QStringLiteral("Request rate limit reached"));
    }

    void otherRequestsAreNotLimited() {
        const ApiReply refresh = m_api->refresh(QStringLiteral("abcdefghijkl"));
        QCOMPARE(refresh.status, 400);
        QVERIFY2(refresh.body.contains("refresh_token_not_found"), refresh.body);
        const ApiReply board = m_api->post(QStringLiteral("/rest/v1/rpc/leaderboard?limit=1"),
                                           QJsonObject{{"p_mode", "time"}, {"p_amount", 60}},
                                           ApiClient::bearer(m_api->publishableKey()));
        QCOMPARE(board.status, 200);
    }

private:
    TestBackend m_backend;
    QProcess m_server;
    std::unique_ptr<ApiClient> m_api;
};

QTEST_GUILESS_MAIN(AuthRateLimitTest)
#include "authratelimittest.moc"
