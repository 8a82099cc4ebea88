#include "shell/notchcontroller.h"

#include "account/accountmodel.h"
#include "engine/monotonicclock.h"
#include "engine/typingengine.h"
#include "game/gamecontroller.h"
#include "platform/windowactivation.h"
#include "platform/x11.h"
#include "shell/bubblehitarea.h"
#include "shell/bubblemotion.h"
#include "shell/bubblestate.h"
#include "shell/bubbleview.h"
#include "shell/notchgeometry.h"
#include "shell/notchpanel.h"
#include "shell/screens.h"
#include "ui/bubbleactions.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

NotchController::NotchController(AccountModel* account, ScreenFactory factory, Clock clock,
                                 QObject* parent)
    : QObject(parent)
    , m_state(new BubbleState(this))
    , m_game(new GameController(WordGenerator::fromEnvironment(), monotonicSeconds, this))
    , m_account(account != nullptr ? account : new AccountModel(this))
    , m_metrics(26)
    , m_clock(clock ? std::move(clock) : Clock(monotonicSeconds))
    , m_hideTimer(new QTimer(this)) {
    m_account->setParent(this);
    m_hideTimer->setSingleShot(true);
    m_hideTimer->setInterval(hideMs);
    connect(m_hideTimer, &QTimer::timeout, this, [this] {
        if (!m_wantsOpen) {
            hidePanel();
        }
    });

    buildPanel(factory ? std::move(factory) : ScreenFactory(Screens::build));

    // Displays added, removed or resized: lay the panel out again, on the same screen while it
    // is there (an open bubble does not jump away); the next fresh opening asks anew.
    const auto relayout = [this] { layoutPanel(false); };
    const auto watch = [this, relayout](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, relayout);
        connect(screen, &QScreen::availableGeometryChanged, this, relayout);
    };
    for (QScreen* screen : QGuiApplication::screens()) {
        watch(screen);
    }
    connect(qApp, &QGuiApplication::screenAdded, this, [relayout, watch](QScreen* screen) {
        watch(screen);
        relayout();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, relayout, Qt::QueuedConnection);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, relayout);
}

NotchController::~NotchController() {
    delete m_panel;
}

void NotchController::buildPanel(const ScreenFactory& factory) {
    m_panel = new NotchPanel;
    const QPointer<NotchController> self(this);
    m_panel->keyHandler = [self](QKeyEvent* event) { return self && self->route(*event); };
    m_panel->onDeactivated = [self] {
        if (self) {
            self->deactivated();
        }
    };

    m_game->onClose = [self] {
        if (self) {
            self->close();
        }
    };
    m_game->onResult = [self](const TestResult& result) {
        if (self) {
            self->m_account->submit(result);
        }
    };
    m_account->onStatusChange = [self] {
        if (self) {
            self->show(self->m_state->screen());
        }
    };

    m_view = new BubbleView(m_state, [self, factory](BubbleScreen screen) -> QWidget* {
        return self ? factory(screen, *self) : nullptr;
    });
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    layoutPanel(true);
    const bool compositing = X11::isCompositing();
    m_view->setOpaqueOutside(!compositing);
    connect(m_view, &BubbleView::outlineChanged, this, &NotchController::shapeInput);
    // A move to a screen of another pixel ratio changes the shape's device pixels.
    m_panel->winId();
    connect(m_panel->windowHandle(), &QWindow::screenChanged, this, &NotchController::shapeInput);
    setInputShaped(compositing);
    // Once the launch has settled, so that the first switch to another screen has nothing to
    // build, no fonts to load and no glyphs to form.
    QTimer::singleShot(0, m_view, [view = m_view] { view->prepareScreens(); });
    // Screens prepared ahead were built from the test's mode and the account as they were then.
    connect(m_game->engine(), &TypingEngine::modeChanged, m_view,
            &BubbleView::forgetPreparedScreens);
    connect(m_account, &AccountModel::statusChanged, m_view, &BubbleView::forgetPreparedScreens);
    // Without a compositor a window cannot be made invisible: showing it would flash a black
    // block at the top of the screen. The window is only created then, and drawn off screen.
    if (!compositing) {
        m_panel->grab();
        return;
    }

    // Lay out and draw everything once, invisibly, so the first opening has nothing to build.
    m_panel->setWindowOpacity(0);
    m_panel->setAttribute(Qt::WA_ShowWithoutActivating, true);
    m_panel->show();
    m_panel->setAttribute(Qt::WA_ShowWithoutActivating, false);
    QTimer::singleShot(0, this, [this] {
        if (!m_wantsOpen) {
            hidePanel();
        }
    });
}

void NotchController::layoutPanel(bool chooseScreen) {
    if (chooseScreen || m_screen.isNull()) {
        m_screen = NotchGeometry::workScreen(m_panel->internalWinId());
    }
    const NotchGeometry geometry = NotchGeometry::of(m_screen);
    m_state->setNotchSize(geometry.size);
    m_game->engine()->setCharsPerLine(static_cast<qsizetype>(textWidth / m_metrics.charWidth));

    const int height = static_cast<int>(std::lround(geometry.size.height())) + panelExtraHeight;
    const int x = static_cast<int>(std::lround(geometry.centerX - panelWidth / 2.0));
    const int top = geometry.screen != nullptr ? geometry.screen->geometry().top() : 0;
    m_panel->setGeometry(x, top, panelWidth, height);
    shapeInput();
}

void NotchController::setInputShaped(bool shaped) {
    m_inputShaped = shaped && InputShape::isSupported();
    if (m_inputShaped) {
        shapeInput();
    } else {
        m_inputShape.clear(m_panel->internalWinId());
    }
}

void NotchController::shapeInput() {
    // Without a compositor the panel's surroundings are painted and take clicks like the rest.
    if (!m_inputShaped) {
        return;
    }
    const QRectF frame = m_view->bubbleRect().translated(m_view->pos());
    const NotchShape shape{m_view->topRadius(), m_view->bottomRadius(), true, 0};
    m_inputShape.set(m_panel->internalWinId(),
                     BubbleHitArea::of(frame, shape, m_panel->devicePixelRatioF()));
}

void NotchController::hidePanel() {
    m_panel->hide();
    m_panel->setWindowOpacity(1);
}

BubbleActions NotchController::actions() {
    const QPointer<NotchController> self(this);
    return {
        [self](BubbleScreen screen) {
            if (self) {
                self->show(screen);
            }
        },
        [self] {
            if (self) {
                self->close();
            }
        },
    };
}

bool NotchController::isHidePending() const {
    return m_hideTimer->isActive();
}

void NotchController::open(quint32 timestamp) {
    m_wantsOpen = true;
    m_hideTimer->stop();

    if (!m_panel->isVisible() || m_panel->windowOpacity() < 1) {
        layoutPanel(true);
        m_state->setIsOpen(false);
        m_state->setScreen(gate(BubbleScreen::game));
    }

    // Without a compositor the window's see-through parts show garbage: paint them black, and
    // let them take clicks like the bubble. A compositor may have started or stopped since the
    // last opening, so ask each time.
    const bool compositing = X11::isCompositing();
    m_view->setOpaqueOutside(!compositing);
    setInputShaped(compositing);
    m_panel->setWindowOpacity(1);
    m_openedAt = m_clock();
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    WindowActivation::activate(m_panel, timestamp);

    QTimer::singleShot(0, this, [this] {
        if (m_wantsOpen) {
            m_state->animate(BubbleMotion::open, [this] { m_state->setIsOpen(true); });
        }
    });
}

void NotchController::close() {
    if (!m_wantsOpen) {
        return;
    }
    m_wantsOpen = false;
    m_state->animate(BubbleMotion::close, [this] { m_state->setIsOpen(false); });
    m_game->resetIfRunning();
    m_hideTimer->start();
}

void NotchController::deactivated() {
    // Some window managers hand focus back and forth once while a window appears.
    if (m_openedAt >= 0 && m_clock() - m_openedAt < activationGrace) {
        return;
    }
    // Qt can report the panel deactivated while it keeps the keyboard: a focus change out and
    // back in whose second half it missed while its event loop was busy. The X server knows;
    // Qt is told again, or key presses would no longer reach the panel's key handler.
    if (m_panel->isVisible() && X11::holdsInputFocus(static_cast<xcb_window_t>(m_panel->winId()))) {
        // Not from within Qt's own deactivation, which this call would re-enter.
        QTimer::singleShot(0, m_panel, [panel = m_panel] {
            if (panel->isVisible() && !panel->isActiveWindow()) {
                QApplication::setActiveWindow(panel);
            }
        });
        return;
    }
    close();
}

BubbleScreen NotchController::gate(BubbleScreen requested) const {
    if (!m_account->status().isSignedIn()) {
        return BubbleScreen::auth;
    }
    return requested == BubbleScreen::auth ? BubbleScreen::game : requested;
}

void NotchController::show(BubbleScreen screen) {
    const BubbleScreen target = gate(screen);
    if (target == m_state->screen()) {
        return;
    }
    if (target != BubbleScreen::game) {
        m_game->resetIfRunning();
    }
    m_state->animate(BubbleMotion::resize, [this, target] { m_state->setScreen(target); });
}

bool NotchController::route(const QKeyEvent& event) {
    switch (m_state->screen()) {
    case BubbleScreen::auth:
        if (event.key() == Qt::Key_Escape) {
            close();
            return true;
        }
        return false;
    case BubbleScreen::game:
        return m_game->handle(event);
    case BubbleScreen::leaderboard:
        if (event.key() == Qt::Key_Escape) {
            show(BubbleScreen::game);
            return true;
        }
        return false;
    }
    return false;
}
