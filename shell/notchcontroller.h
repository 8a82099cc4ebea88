#pragma once

#include "platform/inputshape.h"
#include "ui/bubbleactions.h"
#include "ui/bubblescreen.h"
#include "ui/typingmetrics.h"

#include <QObject>
#include <QPointer>

#include <functional>

class AccountModel;
class BubbleState;
class BubbleView;
class GameController;
class NotchPanel;
class QKeyEvent;
class QScreen;
class QTimer;
class QWidget;

// Owns the bubble's window and the long-lived models behind it. Places the panel under the top
// centre of the screen the user works on, decides which screen may show (nothing but the auth
// screen until an account is signed in), opens and closes the bubble, closes it when it loses
// focus and routes every key press that reaches it. With a compositor only the bubble itself
// takes clicks: the rest of the panel lets them through to the windows below.
class NotchController : public QObject {
    Q_OBJECT

public:
    // The panel leaves the screen this long after a close, once the outline has shut.
    static constexpr int hideMs = 240;
    // A deactivation this soon after opening is the window manager settling, not the user.
    static constexpr double activationGrace = 0.05;
    // The width of the typing text; charsPerLine is how many whole cells fit in it.
    static constexpr double textWidth = 732;
    // Margins of the panel around the open bubble (820 wide, at most 400 tall).
    static constexpr int panelWidth = 940;
    static constexpr int panelExtraHeight = 460;

    // Builds a screen's widget for the bubble; may return nullptr.
    using ScreenFactory = std::function<QWidget*(BubbleScreen, NotchController&)>;
    // Monotonic seconds.
    using Clock = std::function<double()>;

    // The models are created here; `account` is the application's unless given (it is then
    // reparented to the controller). `factory` defaults to the application's screens.
    explicit NotchController(AccountModel* account = nullptr, ScreenFactory factory = {},
                             Clock clock = {}, QObject* parent = nullptr);
    ~NotchController() override;

    BubbleState* state() const { return m_state; }
    GameController* game() const { return m_game; }
    AccountModel* account() const { return m_account; }
    const TypingMetrics& metrics() const { return m_metrics; }
    NotchPanel* panel() const { return m_panel; }
    BubbleView* view() const { return m_view; }

    // Shows the bubble. `timestamp` is the X server time of the key press that asked for it, if
    // any, so the window manager lets the panel take focus from another application.
    void open(quint32 timestamp = 0);
    void close();
    // Switches to a screen, subject to the gate.
    void show(BubbleScreen screen);
    bool wantsOpen() const { return m_wantsOpen; }
    // What screens call to steer the bubble; safe to keep after the controller is gone.
    BubbleActions actions();
    // Whether a close is waiting to take the panel off screen.
    bool isHidePending() const;

    // The screen the bubble may show when `requested` is asked for.
    BubbleScreen gate(BubbleScreen requested) const;
    // The panel's key handler: answers whether the key was consumed.
    bool route(const QKeyEvent& event);

private:
    void buildPanel(const ScreenFactory& factory);
    // `chooseScreen` asks again which screen the user works on; otherwise the panel stays on the
    // screen it was laid out on while that screen exists.
    void layoutPanel(bool chooseScreen);
    // Whether only the bubble takes clicks, decided by whether a compositor shows the see-through
    // rest of the panel.
    void setInputShaped(bool shaped);
    // Fits the input shape to the bubble's outline as it is now.
    void shapeInput();
    void hidePanel();
    void deactivated();

    BubbleState* m_state;
    GameController* m_game;
    AccountModel* m_account;
    TypingMetrics m_metrics;
    Clock m_clock;
    NotchPanel* m_panel = nullptr;
    BubbleView* m_view = nullptr;
    QTimer* m_hideTimer;
    QPointer<QScreen> m_screen;
    InputShape m_inputShape;
    bool m_inputShaped = false;
    bool m_wantsOpen = false;
    double m_openedAt = -1;
};
