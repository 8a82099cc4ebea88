#include "account/accountbutton.h"
#include "account/authview.h"
#include "account/keycap.h"
#include "cannedserver.h"
#include "holdingproxy.h"
#include "support/testbackend.h"
#include "ui/appfont.h"
#include "ui/icons.h"
#include "ui/monobutton.h"
#include "ui/monofield.h"
#include "ui/shortcutname.h"
#include "ui/shortcutregistry.h"
#include "ui/theme.h"
#include "viewtesting.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QSettings>
#include <QSignalSpy>
#include <QWidgetAction>

#include <cmath>
#include <functional>

using namespace AccountTesting;
using namespace ViewTesting;
using Field = AuthView::Field;
using Side = AuthView::Side;

namespace {

const QString password = QStringLiteral("secret123");

// A stored session of "sam" without an e-mail address, for the canned server.
QByteArray storedSessionWithoutEmail() {
    QJsonObject session =
        QJsonDocument::fromJson(forgedSession(QUuid::createUuid(), "sam", inOneHour())).object();
    QJsonObject user = session.value("user").toObject();
    user.remove("email");
    session.insert("user", user);
    return json(session);
}

void type(AuthView& view, Field field, const QString& text) {
    view.field(field)->setText(text);
}

QStringList menuTexts(const AccountButton& button) {
    QStringList texts;
    for (const QAction* action : button.menu()->actions()) {
        texts << action->text();
    }
    return texts;
}

// The text of the plain line that shows the e-mail address at the top of the button's menu, or
// an empty text when that line is a menu item of its own.
QString emailLine(const AccountButton& button) {
    auto* line = qobject_cast<QWidgetAction*>(button.menu()->actions().value(0));
    const auto* label = line ? qobject_cast<QLabel*>(line->defaultWidget()) : nullptr;
    return label && label->isEnabled() ? label->text() : QString();
}

// `widget`'s size on black at `scale` pixels to the point, with what `draw` paints on it.
QImage onBlack(const QWidget& widget, qreal scale, const std::function<void(QPainter&)>& draw) {
    QImage image((QSizeF(widget.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::black);
    QPainter painter(&image);
    draw(painter);
    return image;
}

// The first column of each run of columns holding ink, runs parted by at least two blank points.
QList<int> inkRuns(const QImage& image) {
    const int partingColumns = qRound(2 * image.devicePixelRatio());
    QList<int> starts;
    int blank = partingColumns;
    for (int x = 0; x < image.width(); ++x) {
        bool ink = false;
        for (int y = 0; y < image.height() && !ink; ++y) {
            ink = qGray(image.pixel(x, y)) > 24;
        }
        if (ink && blank >= partingColumns) {
            starts << x;
        }
        blank = ink ? 0 : blank + 1;
    }
    return starts;
}

// A shown auth screen, settled signed out, whose requests pass through a proxy in front of
// `server` that can hold an answer back.
struct Screen {
    HoldingProxy proxy;
    Session session;
    ShownScreens shown;
    ShortcutRegistry shortcuts;
    AuthView view{*session.model, shown.actions(), &shortcuts};

    Screen(const QUrl& server, const QString& key)
        : proxy(static_cast<quint16>(server.port())), session(proxy.url(), key) {
        view.resize(732, 300);
        view.show();
    }
};

// An account on the real server.
struct Existing {
    QString username;
    QString email;
};

} // namespace

class AuthViewTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_settings;
    std::unique_ptr<TestBackend> m_backend;

    // Signs a new account up on the real server (`confirmed` or waiting for confirmation) with
    // its own client, then leaves it signed out on this machine. A given name and address replace
    // any account an earlier run on the same database left with them.
    Existing existingAccount(bool confirmed, const Existing& wanted = {}) {
        Existing account = wanted;
        if (account.username.isEmpty()) {
            account = {m_backend->uniqueUsername(QStringLiteral("auth")),
                       m_backend->uniqueEmail(QStringLiteral("auth"))};
        } else {
            m_backend->exec(QStringLiteral("delete from auth.users where email = $1 or id in "
                                           "(select id from public.profiles where username = $2)"),
                            {account.email, account.username});
        }
        Session other(confirmed ? m_backend->url() : m_backend->confirmUrl(),
                      m_backend->publishableKey());
        if (!other.settle()) {
            return {};
        }
        const auto outcome = wait(other.model->signUp(account.username, account.email, password));
        if (!outcome.value) {
            qWarning("sign-up failed: %s", qPrintable(outcome.error));
            return {};
        }
        return account;
    }

    // A client signed in to the existing account on the real server.
    std::unique_ptr<Session> signedIn(const Existing& existing) {
        auto session = std::make_unique<Session>(m_backend->url(), m_backend->publishableKey());
        if (!session->settle() ||
            !waitVoid(session->model->signIn(existing.email, password)).isEmpty()) {
            return nullptr;
        }
        return session;
    }

private slots:
    void initTestCase() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        if (!TestBackend::configured()) {
            QSKIP("needs the backend fixture");
        }
        m_backend = std::make_unique<TestBackend>();
    }

    void init() { QSettings(QStringLiteral("Keyglide"), QStringLiteral("Keyglide")).clear(); }

    void focusStartsInTheLogInEmail() {
        Screen screen(m_backend->url(), m_backend->publishableKey());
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
        Screen screen(m_backend->url(), m_backend->publishableKey());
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
        Screen screen(m_backend->url(), m_backend->publishableKey());
        QVERIFY(screen.session.settle());
        type(screen.view, from, QStringLiteral("typed"));
        screen.view.setFocusField(from);
        QTest::keyClick(screen.view.field(from), Qt::Key_Return);
        QCOMPARE(screen.view.focus(), to);
        QVERIFY(screen.view.field(to)->isFocused());
        QVERIFY(!screen.view.field(from)->isFocused());
        QCOMPARE(screen.view.busy(), std::nullopt);
        QCoreApplication::processEvents();
        QVERIFY(screen.proxy.requests().isEmpty());
    }

    // Each failure lands under the form that caused it, with the server's own errors; the other
    // form's line stays blank and every field keeps what was typed. In the texts typed, "<name>"
    // and "<email>" stand for the existing account's.
    void errorsUnderTheirForm_data() {
        QTest::addColumn<Side>("side");
        QTest::addColumn<bool>("confirmingServer");
        QTest::addColumn<QString>("account"); // none, confirmed, unconfirmed
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("typedPassword");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("requests");
        QTest::newRow("log-in without email")
            << Side::login << false << "none" << QString() << QString() << password
            << "enter your email and password" << 0;
        QTest::newRow("log-in wrong password")
            << Side::login << false << "confirmed" << QString() << "<email>"
            << "wrong-secret"
            << "invalid login credentials" << 1;
        QTest::newRow("log-in unknown email")
            << Side::login << false << "none" << QString() << "nobody@keyglide.test" << password
            << "invalid login credentials" << 1;
        QTest::newRow("log-in unconfirmed") << Side::login << true << "unconfirmed" << QString()
                                            << "<email>" << password << "email not confirmed" << 1;
        QTest::newRow("sign-up bad name")
            << Side::signup << false << "none"
            << "x"
            << "sam@example.com" << password << "username: 3–20 letters, numbers or _" << 0;
        QTest::newRow("sign-up short password") << Side::signup << false << "none"
                                                << "sam_1"
                                                << "sam@example.com"
                                                << "abc"
                                                << "password must be at least 6 characters" << 0;
        QTest::newRow("sign-up name taken")
            << Side::signup << false << "confirmed"
            << "<name>"
            << "fresh@keyglide.test" << password << "username is taken" << 1;
        QTest::newRow("sign-up email registered")
            << Side::signup << false << "confirmed"
            << "fresh_name"
            << "<email>" << password << "user already registered" << 2;
    }

    void errorsUnderTheirForm() {
        QFETCH(Side, side);
        QFETCH(bool, confirmingServer);
        QFETCH(QString, account);
        QFETCH(QString, username);
        QFETCH(QString, email);
        QFETCH(QString, typedPassword);
        QFETCH(QString, message);
        QFETCH(int, requests);
        if (account != "none") {
            const Existing existing = existingAccount(account == "confirmed");
            QVERIFY(!existing.email.isEmpty());
            username.replace("<name>", existing.username.toLower());
            email.replace("<email>", existing.email.toUpper());
        }
        if (username == "fresh_name") {
            username = m_backend->uniqueUsername(QStringLiteral("fresh"));
        }
        Screen screen(confirmingServer ? m_backend->confirmUrl() : m_backend->url(),
                      m_backend->publishableKey());
        QVERIFY(screen.session.settle());
        const Field emailField = side == Side::login ? Field::loginEmail : Field::signupEmail;
        const Field passwordField =
            side == Side::login ? Field::loginPassword : Field::signupPassword;
        type(screen.view, Field::username, username);
        type(screen.view, emailField, email);
        type(screen.view, passwordField, typedPassword);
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
        QCOMPARE(screen.view.field(passwordField)->text(), typedPassword);
        QCOMPARE(screen.view.field(emailField)->text(), email);
        QCOMPARE(screen.proxy.requests().size(), requests);
        QVERIFY(screen.shown.screens.isEmpty());
        QCOMPARE(screen.session.model->status(), AccountStatus::signedOut());
    }

    // While one form's request runs (its answer held back by the server's proxy) the other
    // button, and the same one, do nothing.
    void otherButtonIgnoredWhileBusy_data() {
        QTest::addColumn<Side>("running");
        QTest::newRow("log-in running") << Side::login;
        QTest::newRow("sign-up running") << Side::signup;
    }

    void otherButtonIgnoredWhileBusy() {
        QFETCH(Side, running);
        // Sign-up ends with the confirmation notice on this server, so the screen stays.
        Screen screen(m_backend->confirmUrl(), m_backend->publishableKey());
        QVERIFY(screen.session.settle());
        type(screen.view, Field::username, m_backend->uniqueUsername(QStringLiteral("busy")));
        type(screen.view, Field::signupEmail, m_backend->uniqueEmail(QStringLiteral("busy")));
        type(screen.view, Field::signupPassword, password);
        type(screen.view, Field::loginEmail, QStringLiteral("nobody@keyglide.test"));
        type(screen.view, Field::loginPassword, password);

        const Side other = running == Side::login ? Side::signup : Side::login;
        screen.proxy.holdNextAnswer();
        QTest::mouseClick(screen.view.button(running), Qt::LeftButton);
        QTRY_VERIFY(screen.proxy.isHolding());
        QCOMPARE(screen.view.busy(), running);
        QVERIFY(screen.view.button(running)->isBusy());
        QVERIFY(!screen.view.button(other)->isBusy());
        screen.view.button(other)->click();
        screen.view.button(running)->click();
        QCOMPARE(screen.view.busy(), running);
        QVERIFY(!screen.view.button(other)->isBusy());
        QCOMPARE(screen.proxy.requests().size(), 1);

        screen.proxy.release();
        QTRY_COMPARE_WITH_TIMEOUT(screen.view.busy(), std::nullopt, 20000);
        QVERIFY(!screen.view.button(running)->isBusy());
        // Only the running form's requests reached the server, and only its line changed.
        QCOMPARE(screen.proxy.requests().size(), running == Side::login ? 1 : 2);
        QCOMPARE(screen.view.messageLabel(other)->text(), QStringLiteral(" "));
        QCOMPARE(screen.view.messageLabel(running)->text(),
                 running == Side::login ? QStringLiteral("invalid login credentials")
                                        : AuthView::confirmationNotice);
    }

    // On a server that requires confirmation: the notice, the log-in e-mail filled in, the
    // sign-up password emptied, focus in the log-in password; once confirmed, Return logs in.
    void signUpNeedingConfirmation() {
        Screen screen(m_backend->confirmUrl(), m_backend->publishableKey());
        QVERIFY(screen.session.settle());
        const QString username = m_backend->uniqueUsername(QStringLiteral("conf"));
        const QString email = m_backend->uniqueEmail(QStringLiteral("conf"));
        type(screen.view, Field::username, username);
        type(screen.view, Field::signupEmail, email);
        type(screen.view, Field::signupPassword, password);
        type(screen.view, Field::loginEmail, QStringLiteral("old@example.com"));
        screen.view.setFocusField(Field::signupPassword);
        QTest::keyClick(screen.view.field(Field::signupPassword), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(screen.view.busy(), std::nullopt, 20000);

        QCOMPARE(screen.view.signupError(), std::nullopt);
        QCOMPARE(screen.view.signupNotice(), AuthView::confirmationNotice);
        QCOMPARE(screen.view.messageLabel(Side::signup)->text(), AuthView::confirmationNotice);
        QCOMPARE(textColour(screen.view.messageLabel(Side::signup)), Theme::main);
        QCOMPARE(screen.view.messageLabel(Side::login)->text(), QStringLiteral(" "));
        QCOMPARE(screen.view.field(Field::loginEmail)->text(), email);
        QCOMPARE(screen.view.field(Field::signupPassword)->text(), QString());
        QCOMPARE(screen.view.field(Field::username)->text(), username);
        QCOMPARE(screen.view.focus(), Field::loginPassword);
        QVERIFY(screen.view.field(Field::loginPassword)->isFocused());
        QVERIFY(screen.shown.screens.isEmpty());
        QCOMPARE(screen.session.model->status(), AccountStatus::signedOut());

        // The account exists on the server, unconfirmed.
        const SqlResult stored = m_backend->exec(
            QStringLiteral("select p.username, u.email_confirmed_at is null from auth.users u "
                           "join public.profiles p on p.id = u.id where u.email = $1"),
            {email});
        QCOMPARE(stored.rows, (QList<QStringList>{{username, QStringLiteral("t")}}));

        // Once the e-mail is confirmed, the password and Return are all it takes.
        QVERIFY(m_backend->confirmEmail(email));
        QTest::keyClicks(screen.view.field(Field::loginPassword), password);
        QTest::keyClick(screen.view.field(Field::loginPassword), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(screen.shown.screens, QList<BubbleScreen>{BubbleScreen::game},
                                  20000);
        QCOMPARE(screen.session.model->status().account()->username, username);

        // The next attempt starts without the notice.
        type(screen.view, Field::username, QStringLiteral("x"));
        screen.view.signUp();
        QTRY_COMPARE(screen.view.busy(), std::nullopt);
        QCOMPARE(screen.view.signupNotice(), std::nullopt);
        QCOMPARE(screen.view.signupError(), QStringLiteral("username: 3–20 letters, numbers or _"));
        QCOMPARE(textColour(screen.view.messageLabel(Side::signup)), Theme::error);
    }

    // Sign-up on the server that confirms at once goes straight to the game.
    void signUpShowsTheGame() {
        Screen screen(m_backend->url(), m_backend->publishableKey());
        QVERIFY(screen.session.settle());
        const QString username = m_backend->uniqueUsername(QStringLiteral("new"));
        type(screen.view, Field::username, username);
        type(screen.view, Field::signupEmail, m_backend->uniqueEmail(QStringLiteral("new")));
        type(screen.view, Field::signupPassword, password);
        screen.view.signUp();
        QTRY_COMPARE_WITH_TIMEOUT(screen.shown.screens, QList<BubbleScreen>{BubbleScreen::game},
                                  20000);
        QCOMPARE(screen.session.model->status().account()->username, username);
        QCOMPARE(screen.view.field(Field::signupPassword)->text(), QString());
        QCOMPARE(screen.view.signupNotice(), std::nullopt);
        QCOMPARE(screen.view.busy(), std::nullopt);
    }

    void logInShowsTheGame() {
        const Existing existing = existingAccount(true);
        QVERIFY(!existing.email.isEmpty());
        Screen screen(m_backend->url(), m_backend->publishableKey());
        QVERIFY(screen.session.settle());
        type(screen.view, Field::loginPassword, password);
        // A failed attempt's message goes when the next one starts.
        screen.view.logIn();
        QTRY_COMPARE(screen.view.busy(), std::nullopt);
        QVERIFY(screen.view.loginError());
        type(screen.view, Field::loginEmail, QStringLiteral(" ") + existing.email.toUpper() + " ");
        screen.view.logIn();
        QCOMPARE(screen.view.loginError(), std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(screen.shown.screens, QList<BubbleScreen>{BubbleScreen::game},
                                  20000);
        QVERIFY(screen.session.model->status().isSignedIn());
        QCOMPARE(screen.session.model->status().account()->username, existing.username);
        QCOMPARE(screen.view.field(Field::loginPassword)->text(), QString());
        QCOMPARE(screen.view.busy(), std::nullopt);
    }

    // With KEYGLIDE_SCREENSHOTS set: the screen with a server's error under each form.
    void screenshot() {
        if (qEnvironmentVariableIsEmpty("KEYGLIDE_SCREENSHOTS")) {
            QSKIP("KEYGLIDE_SCREENSHOTS names no folder");
        }
        const Existing existing =
            existingAccount(true, {QStringLiteral("sam"), QStringLiteral("sam@keyglide.test")});
        QVERIFY(!existing.email.isEmpty());
        Screen screen(m_backend->url(), m_backend->publishableKey());
        QVERIFY(screen.session.settle());
        type(screen.view, Field::username, existing.username);
        type(screen.view, Field::signupEmail, QStringLiteral("sam.again@keyglide.test"));
        type(screen.view, Field::signupPassword, password);
        type(screen.view, Field::loginEmail, existing.email);
        type(screen.view, Field::loginPassword, QStringLiteral("not-my-password"));
        screen.view.signUp();
        QTRY_COMPARE_WITH_TIMEOUT(screen.view.busy(), std::nullopt, 20000);
        screen.view.logIn();
        QTRY_COMPARE_WITH_TIMEOUT(screen.view.busy(), std::nullopt, 20000);
        QCOMPARE(screen.view.signupError(), QStringLiteral("username is taken"));
        QCOMPARE(screen.view.loginError(), QStringLiteral("invalid login credentials"));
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
        Screen screen(m_backend->url(), m_backend->publishableKey());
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

    // A signed-in account's button shows the name, and the menu the e-mail address (inert) and
    // "sign out".
    void accountButtonMenu() {
        const Existing existing = existingAccount(true);
        QVERIFY(!existing.email.isEmpty());
        const std::unique_ptr<Session> session = signedIn(existing);
        QVERIFY(session);
        QWidget header;
        ShownScreens shown;
        auto* button = new AccountButton(*session->model, shown.actions(), &header);
        header.show();
        QTRY_VERIFY(button->isVisible());
        QCOMPARE(button->text(), existing.username);
        QCOMPARE(menuTexts(*button), (QStringList{existing.email, "sign out"}));
        QCOMPARE(emailLine(*button), existing.email);
    }

    // The symbol and the name stand 5 apart, whatever the style's own gap; the e-mail address is a
    // plain line in the menu, neither an item to choose nor a greyed-out one.
    void accountButtonLooks() {
        CannedServer server;
        Session session(server.url(), QStringLiteral("the-publishable-key"),
                        forgedSession(QUuid::createUuid(), QStringLiteral("sam"), inOneHour()));
        QVERIFY(session.settle());
        QWidget header;
        auto* button = new AccountButton(*session.model, {}, &header);
        header.show();
        QCOMPARE(button->text(), QStringLiteral("sam"));
        QCOMPARE(emailLine(*button), QStringLiteral("forged@example.com"));

        const double advance =
            QFontMetricsF(AppFont::font(AccountButton::titleSize)).horizontalAdvance("sam");
        QCOMPARE(button->sizeHint().width(),
                 static_cast<int>(std::ceil(AccountButton::iconSize + 5 + advance)));
        button->resize(button->sizeHint());

        // Where the symbol and the name begin, from their first inked columns against each drawn
        // alone, at four pixels to the point.
        constexpr qreal scale = 4;
        const QImage drawn = onBlack(*button, scale, [&](QPainter& painter) {
            button->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        });
        const QImage symbol = onBlack(*button, scale, [](QPainter& painter) {
            painter.drawPixmap(QPointF(0, 0),
                               Icons::pixmap(QStringLiteral("person.fill"), AccountButton::iconSize,
                                             Theme::sub, scale));
        });
        const QImage name = onBlack(*button, scale, [](QPainter& painter) {
            painter.setFont(AppFont::font(AccountButton::titleSize));
            painter.setPen(Theme::sub);
            painter.drawText(QPointF(0, 12), QStringLiteral("sam"));
        });
        const QList<int> runs = inkRuns(drawn);
        QCOMPARE(runs.size(), 2); // the symbol, then the name
        const int symbolStart = runs.at(0) - inkRuns(symbol).value(0);
        const int nameStart = runs.at(1) - inkRuns(name).value(0);
        QVERIFY2(std::abs(nameStart - symbolStart - (AccountButton::iconSize + 5) * scale) <= 1,
                 qPrintable(QStringLiteral("the name starts %1 points after the symbol")
                                .arg((nameStart - symbolStart) / scale)));
    }

    // The real server's accounts always have an e-mail address; a stored session without one
    // comes from the canned server.
    void accountButtonMenuWithoutEmail() {
        CannedServer server;
        Session session(server.url(), QStringLiteral("the-publishable-key"),
                        storedSessionWithoutEmail());
        QVERIFY(session.settle());
        QVERIFY(session.model->status().isSignedIn());
        QWidget header;
        ShownScreens shown;
        auto* button = new AccountButton(*session.model, shown.actions(), &header);
        header.show();
        QCOMPARE(button->text(), QStringLiteral("sam"));
        QCOMPARE(menuTexts(*button), QStringList{"sign out"});
    }

    // Sign-out leaves the game for the auth screen, the button disappears and the server ends
    // the account's sessions.
    void signOutShowsAuth() {
        const Existing existing = existingAccount(true);
        QVERIFY(!existing.email.isEmpty());
        const std::unique_ptr<Session> session = signedIn(existing);
        QVERIFY(session);
        const QString id = session->model->status().account()->id.toString(QUuid::WithoutBraces);
        const QString liveSessions =
            QStringLiteral("select count(*) from auth.sessions where user_id = $1");
        QVERIFY(m_backend->exec(liveSessions, {id}).value().toInt() > 0);
        QWidget header;
        ShownScreens shown;
        auto* button = new AccountButton(*session->model, shown.actions(), &header);
        header.show();
        button->menu()->actions().last()->trigger();
        // At once, before the server has heard of it.
        QCOMPARE(shown.screens, QList<BubbleScreen>{BubbleScreen::auth});
        QCOMPARE(session->model->status(), AccountStatus::signedOut());
        QVERIFY(button->isHidden());
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->exec(liveSessions, {id}).value(), QStringLiteral("0"),
                                  20000);
    }

    // A sign-out the server never hears of still ends on the auth screen, with no message.
    void signOutWithoutTheServer() {
        const QByteArray stored =
            forgedSession(QUuid::createUuid(), QStringLiteral("sam"), inOneHour());
        Session session(unusedLocalUrl(), QStringLiteral("the-publishable-key"), stored);
        QVERIFY(session.settle());
        QVERIFY(session.model->status().isSignedIn());
        QWidget header;
        ShownScreens shown;
        auto* button = new AccountButton(*session.model, shown.actions(), &header);
        header.show();
        button->menu()->actions().last()->trigger();
        QCOMPARE(shown.screens, QList<BubbleScreen>{BubbleScreen::auth});
        QCOMPARE(session.model->status(), AccountStatus::signedOut());
        QVERIFY(button->isHidden());
    }

    void accountButtonHiddenWhenSignedOut() {
        Session session(unusedLocalUrl(), QStringLiteral("the-publishable-key"));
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
