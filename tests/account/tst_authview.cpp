#include "account/accountbutton.h"
#include "account/authview.h"
#include "account/keycap.h"
#include "cannedserver.h"
#include "game/common/monobutton.h"
#include "game/common/monofield.h"
#include "game/common/shortcutname.h"
#include "game/common/shortcutregistry.h"
#include "game/common/theme.h"
#include "viewtesting.h"

#include <QApplication>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>

using namespace AccountTesting;
using namespace ViewTesting;
using Field = AuthView::Field;
using Side = AuthView::Side;

namespace {

const QString key = QStringLiteral("the-publishable-key");

const CannedServer::Reply badCredentials{
    400,
    R"({"code":"invalid_credentials","message":"Invalid login credentials"})",
    {{"X-Supabase-Api-Version", "2024-01-01"}}};

// The Auth service's answer to a sign-up that waits for e-mail confirmation: a user, no session.
CannedServer::Reply unconfirmedUser() {
    return {200,
            json(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                             {"email", "sam@example.com"},
                             {"user_metadata", QJsonObject{{"username", "sam"}}},
                             {"identities", QJsonArray{}}}),
            {}};
}

CannedServer::Reply sessionReply() {
    const QJsonObject session =
        QJsonDocument::fromJson(forgedSession(QUuid::createUuid(), "sam", inOneHour())).object();
    return {200, json(session), {}};
}

// A stored session of "sam", with or without an e-mail address.
QByteArray storedSession(bool withEmail) {
    QJsonObject session =
        QJsonDocument::fromJson(forgedSession(QUuid::createUuid(), "sam", inOneHour())).object();
    QJsonObject user = session.value("user").toObject();
    if (!withEmail) {
        user.remove("email");
    }
    session.insert("user", user);
    return json(session);
}

void type(AuthView& view, Field field, const QString& text) {
    view.field(field)->setText(text);
}

} // namespace

class AuthViewTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_settings;

    // A shown auth screen on a canned server, settled signed out.
    struct Screen {
        CannedServer server;
        Session session{server.url(), key};
        ShownScreens shown;
        ShortcutRegistry shortcuts;
        AuthView view{*session.model, shown.actions(), &shortcuts};

        Screen() {
            view.resize(732, 300);
            view.show();
        }
    };

private slots:
    void initTestCase() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    }

    void init() { QSettings(QStringLiteral("Keyglide"), QStringLiteral("Keyglide")).clear(); }

    void focusStartsInTheLogInEmail() {
        Screen screen;
        QTRY_COMPARE(screen.view.focus(), Field::loginEmail);
        QVERIFY(screen.view.field(Field::loginEmail)->isFocused());
    }

    void passwordsNeverEcho_data() {
        QTest::addColumn<Field>("field");
        QTest::addColumn<bool>("secure");
        QTest::newRow("username") << Field::username << false;
        QTest::newRow("sign-up email") << Field::signupEmail << false;
        QTest::newRow("sign-up password") << Field::signupPassword << true;
        QTest::newRow("log-in email") << Field::loginEmail << false;
        QTest::newRow("log-in password") << Field::loginPassword << true;
    }

    void passwordsNeverEcho() {
        QFETCH(Field, field);
        QFETCH(bool, secure);
        Screen screen;
        MonoField* input = screen.view.field(field);
        QCOMPARE(input->echoMode() == QLineEdit::Password, secure);
        QCOMPARE(input->isSecure(), secure);
    }

    void returnMovesFocus_data() {
        QTest::addColumn<Field>("from");
        QTest::addColumn<Field>("to");
        QTest::newRow("username") << Field::username << Field::signupEmail;
        QTest::newRow("sign-up email") << Field::signupEmail << Field::signupPassword;
        QTest::newRow("log-in email") << Field::loginEmail << Field::loginPassword;
    }

    void returnMovesFocus() {
        QFETCH(Field, from);
        QFETCH(Field, to);
        Screen screen;
        QVERIFY(screen.session.settle());
        screen.view.setFocusField(from);
        QTest::keyClick(screen.view.field(from), Qt::Key_Return);
        QCOMPARE(screen.view.focus(), to);
        QVERIFY(screen.view.field(to)->isFocused());
        QVERIFY(!screen.view.field(from)->isFocused());
        QCOMPARE(screen.view.busy(), std::nullopt);
        QVERIFY(screen.server.requests().isEmpty());
    }

    // Each failure lands under the form that caused it; the other form's line stays blank and
    // every field keeps what was typed.
    void errorsUnderTheirForm_data() {
        QTest::addColumn<Side>("side");
        QTest::addColumn<QList<CannedServer::Reply>>("replies");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("requests");
        QTest::newRow("log-in without email")
            << Side::login << QList<CannedServer::Reply>{} << QString() << QString()
            << "enter your email and password" << 0;
        QTest::newRow("log-in refused") << Side::login << QList<CannedServer::Reply>{badCredentials}
                                        << QString() << "sam@example.com"
                                        << "invalid login credentials" << 1;
        QTest::newRow("sign-up bad name") << Side::signup << QList<CannedServer::Reply>{} << "x"
                                          << "sam@example.com"
                                          << "username: 3–20 letters, numbers or _" << 0;
        QTest::newRow("sign-up name taken")
            << Side::signup << QList<CannedServer::Reply>{{200, "false", {}}} << "sam_1"
            << "sam@example.com"
            << "username is taken" << 1;
    }

    void errorsUnderTheirForm() {
        QFETCH(Side, side);
        QFETCH(QList<CannedServer::Reply>, replies);
        QFETCH(QString, username);
        QFETCH(QString, email);
        QFETCH(QString, message);
        QFETCH(int, requests);
        Screen screen;
        for (const auto& reply : replies) {
            screen.server.enqueue(reply);
        }
        QVERIFY(screen.session.settle());
        const Field emailField = side == Side::login ? Field::loginEmail : Field::signupEmail;
        const Field passwordField =
            side == Side::login ? Field::loginPassword : Field::signupPassword;
        type(screen.view, Field::username, username);
        type(screen.view, emailField, email);
        type(screen.view, passwordField, QStringLiteral("secret123"));
        screen.view.setFocusField(passwordField);
        QTest::keyClick(screen.view.field(passwordField), Qt::Key_Return);
        QTRY_COMPARE(screen.view.busy(), std::nullopt);

        const Side other = side == Side::login ? Side::signup : Side::login;
        QCOMPARE(screen.view.messageLabel(side)->text(), message);
        QCOMPARE(textColour(screen.view.messageLabel(side)), Theme::error);
        QCOMPARE(screen.view.messageLabel(other)->text(), QStringLiteral(" "));
        QCOMPARE(side == Side::login ? screen.view.loginError() : screen.view.signupError(),
                 message);
        QCOMPARE(side == Side::login ? screen.view.signupError() : screen.view.loginError(),
                 std::nullopt);
        QCOMPARE(screen.view.field(passwordField)->text(), QStringLiteral("secret123"));
        QCOMPARE(screen.view.field(emailField)->text(), email);
        QCOMPARE(screen.server.requests().size(), requests);
        QVERIFY(screen.shown.screens.isEmpty());
    }

    // While one form's request runs the other button (and the same one) does nothing.
    void otherButtonIgnoredWhileBusy_data() {
        QTest::addColumn<Side>("running");
        QTest::newRow("log-in running") << Side::login;
        QTest::newRow("sign-up running") << Side::signup;
    }

    void otherButtonIgnoredWhileBusy() {
        QFETCH(Side, running);
        Screen screen;
        QVERIFY(screen.session.settle());
        if (running == Side::login) {
            screen.server.enqueue(badCredentials);
        } else {
            screen.server.enqueue({200, "true", {}});
            screen.server.enqueue(unconfirmedUser());
        }
        type(screen.view, Field::username, QStringLiteral("sam_1"));
        type(screen.view, Field::signupEmail, QStringLiteral("sam@example.com"));
        type(screen.view, Field::signupPassword, QStringLiteral("secret123"));
        type(screen.view, Field::loginEmail, QStringLiteral("sam@example.com"));
        type(screen.view, Field::loginPassword, QStringLiteral("secret123"));

        const Side other = running == Side::login ? Side::signup : Side::login;
        QTest::mouseClick(screen.view.button(running), Qt::LeftButton);
        QCOMPARE(screen.view.busy(), running);
        QVERIFY(screen.view.button(running)->isBusy());
        QVERIFY(!screen.view.button(other)->isBusy());
        screen.view.button(other)->click();
        screen.view.button(running)->click();
        QCOMPARE(screen.view.busy(), running);

        QTRY_COMPARE(screen.view.busy(), std::nullopt);
        QVERIFY(!screen.view.button(running)->isBusy());
        // Only the running form's requests reached the server, and only its line changed.
        QCOMPARE(screen.server.requests().size(), running == Side::login ? 1 : 2);
        QCOMPARE(screen.view.messageLabel(other)->text(), QStringLiteral(" "));
        QVERIFY(screen.view.messageLabel(running)->text() != QStringLiteral(" "));
    }

    void signUpNeedingConfirmation() {
        Screen screen;
        QVERIFY(screen.session.settle());
        screen.server.enqueue({200, "true", {}});
        screen.server.enqueue(unconfirmedUser());
        type(screen.view, Field::username, QStringLiteral("sam_1"));
        type(screen.view, Field::signupEmail, QStringLiteral("sam@example.com"));
        type(screen.view, Field::signupPassword, QStringLiteral("secret123"));
        type(screen.view, Field::loginEmail, QStringLiteral("old@example.com"));
        screen.view.setFocusField(Field::signupPassword);
        QTest::keyClick(screen.view.field(Field::signupPassword), Qt::Key_Return);
        QTRY_COMPARE(screen.view.busy(), std::nullopt);

        QCOMPARE(screen.view.signupNotice(), AuthView::confirmationNotice);
        QCOMPARE(screen.view.messageLabel(Side::signup)->text(), AuthView::confirmationNotice);
        QCOMPARE(textColour(screen.view.messageLabel(Side::signup)), Theme::main);
        QCOMPARE(screen.view.field(Field::loginEmail)->text(), QStringLiteral("sam@example.com"));
        QCOMPARE(screen.view.field(Field::signupPassword)->text(), QString());
        QCOMPARE(screen.view.field(Field::username)->text(), QStringLiteral("sam_1"));
        QCOMPARE(screen.view.focus(), Field::loginPassword);
        QVERIFY(screen.view.field(Field::loginPassword)->isFocused());
        QVERIFY(screen.shown.screens.isEmpty());
        QCOMPARE(screen.session.model->status(), AccountStatus::signedOut());

        // The next attempt starts without the notice.
        type(screen.view, Field::username, QStringLiteral("x"));
        screen.view.signUp();
        QTRY_COMPARE(screen.view.busy(), std::nullopt);
        QCOMPARE(screen.view.signupNotice(), std::nullopt);
        QCOMPARE(screen.view.signupError(), QStringLiteral("username: 3–20 letters, numbers or _"));
        QCOMPARE(textColour(screen.view.messageLabel(Side::signup)), Theme::error);
    }

    void logInShowsTheGame() {
        Screen screen;
        QVERIFY(screen.session.settle());
        screen.server.enqueue(sessionReply());
        type(screen.view, Field::loginEmail, QStringLiteral(" sam@example.com "));
        type(screen.view, Field::loginPassword, QStringLiteral("secret123"));
        // A failed attempt's message goes when the next one starts.
        screen.view.field(Field::loginEmail)->clear();
        screen.view.logIn();
        QTRY_COMPARE(screen.view.busy(), std::nullopt);
        QVERIFY(screen.view.loginError());
        type(screen.view, Field::loginEmail, QStringLiteral(" sam@example.com "));
        screen.view.logIn();
        QCOMPARE(screen.view.loginError(), std::nullopt);
        QTRY_COMPARE(screen.shown.screens, QList<BubbleScreen>{BubbleScreen::game});
        QVERIFY(screen.session.model->status().isSignedIn());
        QCOMPARE(screen.view.field(Field::loginPassword)->text(), QString());
        QCOMPARE(screen.view.busy(), std::nullopt);
    }

    // With KEYGLIDE_SCREENSHOTS set: the screen with an error under each form.
    void screenshot() {
        if (qEnvironmentVariableIsEmpty("KEYGLIDE_SCREENSHOTS")) {
            QSKIP("KEYGLIDE_SCREENSHOTS names no folder");
        }
        Screen screen;
        QVERIFY(screen.session.settle());
        type(screen.view, Field::username, QStringLiteral("x"));
        type(screen.view, Field::signupEmail, QStringLiteral("sam@example.com"));
        type(screen.view, Field::signupPassword, QStringLiteral("secret123"));
        screen.view.signUp();
        screen.view.logIn();
        QTRY_COMPARE(screen.view.busy(), std::nullopt);
        screen.view.logIn();
        QTRY_VERIFY(screen.view.loginError());
        QVERIFY(screen.view.signupError());
        screen.view.resize(732, 330);
        QVERIFY(saveScreenshot(screen.view, QStringLiteral("auth-errors")));
    }

    void shortcutHint_data() {
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("none set") << true << Qt::KeyboardModifiers() << QString()
                                  << QStringList{"shift", "4"};
        QTest::newRow("default") << false << Qt::KeyboardModifiers() << QString()
                                 << QStringList{"shift", "4"};
        QTest::newRow("super shift k") << false << (Qt::MetaModifier | Qt::ShiftModifier) << "K"
                                       << QStringList{"shift", "super", "k"};
        QTest::newRow("all modifiers")
            << false
            << (Qt::MetaModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier) << "F"
            << QStringList{"ctrl", "alt", "shift", "super", "f"};
        QTest::newRow("no key label") << false << Qt::KeyboardModifiers(Qt::ControlModifier)
                                      << QString() << QStringList{"ctrl", "4"};
    }

    void shortcutHint() {
        QFETCH(bool, cleared);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, label);
        QFETCH(QStringList, keys);
        Screen screen;
        if (cleared) {
            screen.shortcuts.setBinding(ShortcutName::toggleBubble(), std::nullopt);
        } else if (!label.isEmpty() || modifiers != Qt::KeyboardModifiers()) {
            screen.shortcuts.setBinding(ShortcutName::toggleBubble(),
                                        KeyBinding{45, modifiers, label});
        }
        QCOMPARE(screen.view.shortcutKeys(), keys);
        // The footer follows the registry: its keycaps are the keys, then "esc".
        QStringList caps;
        for (const Keycap* cap : screen.view.findChildren<Keycap*>()) {
            caps << cap->text();
        }
        caps.removeOne(QStringLiteral("esc"));
        QCOMPARE(caps, keys);
    }

    void accountButtonMenu_data() {
        QTest::addColumn<bool>("withEmail");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("with email") << true << QStringList{"forged@example.com", "sign out"};
        QTest::newRow("without email") << false << QStringList{"sign out"};
    }

    void accountButtonMenu() {
        QFETCH(bool, withEmail);
        QFETCH(QStringList, items);
        CannedServer server;
        Session session(server.url(), key, storedSession(withEmail));
        QVERIFY(session.settle());
        QVERIFY(session.model->status().isSignedIn());
        QWidget header;
        ShownScreens shown;
        auto* button = new AccountButton(*session.model, shown.actions(), &header);
        header.show();
        QVERIFY(button->isVisible());
        QCOMPARE(button->text(), QStringLiteral("sam"));
        QStringList texts;
        for (const QAction* action : button->menu()->actions()) {
            texts << action->text();
        }
        QCOMPARE(texts, items);
        if (withEmail) {
            QVERIFY(!button->menu()->actions().first()->isEnabled());
        }
    }

    // Sign-out leaves the game for the auth screen, and the button disappears.
    void signOutShowsAuth() {
        CannedServer server;
        server.enqueue({204, {}, {}});
        Session session(server.url(), key, storedSession(true));
        QVERIFY(session.settle());
        QWidget header;
        ShownScreens shown;
        auto* button = new AccountButton(*session.model, shown.actions(), &header);
        header.show();
        button->menu()->actions().last()->trigger();
        QTRY_COMPARE(shown.screens, QList<BubbleScreen>{BubbleScreen::auth});
        QCOMPARE(session.model->status(), AccountStatus::signedOut());
        QVERIFY(button->isHidden());
    }

    void accountButtonHiddenWhenSignedOut() {
        Session session(unusedLocalUrl(), key);
        QVERIFY(session.settle());
        QWidget header;
        auto* button = new AccountButton(*session.model, {}, &header);
        header.show();
        QVERIFY(button->isHidden());
        QCOMPARE(button->sizeHint().isValid() && button->isVisible(), false);
    }
};

QTEST_MAIN(AuthViewTest)
#include "tst_authview.moc"
