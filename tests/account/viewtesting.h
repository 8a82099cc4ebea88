#pragma once

#include "account/accountmodel.h"
#include "account/backendclient.h"
#include "accounttesting.h"
#include "ui/bubbleactions.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QList>
#include <QPalette>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

// Helpers shared by the tests of the account screens.
namespace ViewTesting {

inline QByteArray json(const QJsonValue& value) {
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

inline QColor textColour(const QWidget* widget) {
    return widget->palette().color(QPalette::WindowText);
}

// Records the screens a view asks the bubble for.
struct ShownScreens {
    QList<BubbleScreen> screens;
    BubbleActions actions() {
        return {[this](BubbleScreen screen) { screens << screen; }, [] {}};
    }
};

// A client with its own session folder and the model following it, settled past loading.
struct Session {
    QTemporaryDir folder;
    std::unique_ptr<BackendClient> client;
    std::unique_ptr<AccountModel> model;

    // `storedSession`, when not empty, is the session found in storage at start.
    explicit Session(const QUrl& url, const QString& key, const QByteArray& storedSession = {}) {
        if (!storedSession.isEmpty()) {
            FileSessionStorage(QDir(folder.path()))
                .store(QStringLiteral("sb-127-auth-token"), storedSession);
        }
        client = AccountTesting::makeClient(url, key, folder.path());
        model = std::make_unique<AccountModel>(*client);
    }

    bool settle() const {
        return QTest::qWaitFor(
            [this] { return model->status().kind() != AccountStatus::Kind::loading; }, 20000);
    }
};

// Saves the widget on the bubble's dark fill as <folder>/<name>.png, the folder given by
// KEYGLIDE_SCREENSHOTS; false when none is given.
inline bool saveScreenshot(QWidget& widget, const QString& name) {
    const QString folder = qEnvironmentVariable("KEYGLIDE_SCREENSHOTS");
    if (folder.isEmpty()) {
        return false;
    }
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 0));
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
    return widget.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace ViewTesting
