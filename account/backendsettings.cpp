#include "account/backendsettings.h"

#include "account/backendconfig.h"

#include <QRegularExpression>

namespace {

const char* const urlVariable = "KEYGLIDE_BACKEND_URL";
const char* const keyVariable = "KEYGLIDE_PUBLISHABLE_KEY";

bool isLoopback(const QString& host) {
    static const QRegularExpression ipv4Loopback(QStringLiteral(R"(^127\.\d+\.\d+\.\d+$)"));
    return host == QLatin1String("localhost") || host == QLatin1String("::1") ||
           ipv4Loopback.match(host).hasMatch();
}

QString withoutTrailingSlashes(QString url) {
    while (url.endsWith(QLatin1Char('/'))) {
        url.chop(1);
    }
    return url;
}

} // namespace

QString BackendSettings::urlProblem(const QString& url) {
    // The same grammar as the configure-time check of the build's URL.
    static const QRegularExpression grammar(QStringLiteral(
        R"(^(?<scheme>https?)://)"
        R"((?<host>[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*)"
        R"(|\[[0-9A-Fa-f:.]+\]))"
        R"((:(?<port>[0-9]+))?(/[A-Za-z0-9._~/-]*)?$)"));
    const QRegularExpressionMatch match = grammar.match(url);
    if (!match.hasMatch()) {
        return QStringLiteral(
                   "\"%1\" is not a valid http(s) URL (expected https://<ref>.supabase.co)")
            .arg(url);
    }
    const QString port = match.captured(u"port");
    if (!port.isEmpty()) {
        bool ok = false;
        const int number = port.toInt(&ok);
        if (!ok || number < 1 || number > 65535) {
            return QStringLiteral("\"%1\" has an invalid port").arg(url);
        }
    }
    QString host = match.captured(u"host").toLower();
    if (host.startsWith(QLatin1Char('['))) {
        host = host.mid(1, host.size() - 2);
    }
    if (match.captured(u"scheme") == QLatin1String("http") && !isLoopback(host)) {
        return QStringLiteral(
                   "\"%1\" uses plain http to a host that is not the loopback; use https")
            .arg(url);
    }
    return {};
}

QString BackendSettings::keyProblem(const QString& key) {
    static const QRegularExpression grammar(QStringLiteral("^[A-Za-z0-9._-]+$"));
    if (!grammar.match(key).hasMatch()) {
        return QStringLiteral(
            "is empty or not a valid key (letters, digits, '.', '_' and '-' only)");
    }
    return {};
}

BackendSettings BackendSettings::fromEnvironment() {
    BackendSettings settings{QUrl(QString::fromUtf8(BackendConfig::url), QUrl::StrictMode),
                             QString::fromUtf8(BackendConfig::publishableKey),
                             {}};
    if (qEnvironmentVariableIsSet(urlVariable)) {
        const QString url = qEnvironmentVariable(urlVariable);
        const QString problem = urlProblem(url);
        if (!problem.isEmpty()) {
            settings.error = QString::fromLatin1(urlVariable) + QLatin1Char(' ') + problem;
            return settings;
        }
        settings.url = QUrl(withoutTrailingSlashes(url), QUrl::StrictMode);
    }
    if (qEnvironmentVariableIsSet(keyVariable)) {
        const QString key = qEnvironmentVariable(keyVariable);
        const QString problem = keyProblem(key);
        if (!problem.isEmpty()) {
            // The key is a credential: name the variable, never echo its value.
            settings.error = QString::fromLatin1(keyVariable) + QLatin1Char(' ') + problem;
            return settings;
        }
        settings.publishableKey = key;
    }
    return settings;
}
