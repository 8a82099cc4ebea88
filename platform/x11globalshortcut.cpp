#include "platform/x11globalshortcut.h"

#include "platform/x11.h"
#include "ui/shortcutregistry.h"

#include <QCoreApplication>

#include <array>
#include <cstdlib>
#include <memory>

namespace {

// Each binding is grabbed also with CapsLock, NumLock (Mod2) and both on.
constexpr std::array<uint16_t, 4> lockVariants = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                                  XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr uint16_t bindingMask =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
constexpr uint8_t badAccess = 10;

uint16_t xcbModifiers(Qt::KeyboardModifiers modifiers) {
    uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier) {
        mask |= XCB_MOD_MASK_SHIFT;
    }
    if (modifiers & Qt::ControlModifier) {
        mask |= XCB_MOD_MASK_CONTROL;
    }
    if (modifiers & Qt::AltModifier) {
        mask |= XCB_MOD_MASK_1;
    }
    if (modifiers & Qt::MetaModifier) {
        mask |= XCB_MOD_MASK_4;
    }
    return mask;
}

bool sameKeys(const KeyBinding& a, const KeyBinding& b) {
    return a.keycode == b.keycode && xcbModifiers(a.modifiers) == xcbModifiers(b.modifiers);
}

bool validKeycode(xcb_connection_t* connection, std::uint32_t keycode) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    return keycode >= setup->min_keycode && keycode <= setup->max_keycode;
}

void ungrabVariants(xcb_connection_t* connection, xcb_window_t root, const KeyBinding& binding,
                    const std::array<bool, 4>& which) {
    const uint16_t modifiers = xcbModifiers(binding.modifiers);
    for (std::size_t i = 0; i < lockVariants.size(); ++i) {
        if (which.at(i)) {
            xcb_ungrab_key(connection, static_cast<xcb_keycode_t>(binding.keycode), root,
                           modifiers | lockVariants.at(i));
        }
    }
    xcb_flush(connection);
}

// Grabs every lock variant of `binding`, all or none. Returns the X error code of the first
// refusal, or 0.
uint8_t grabVariants(xcb_connection_t* connection, xcb_window_t root, const KeyBinding& binding) {
    const uint16_t modifiers = xcbModifiers(binding.modifiers);
    std::array<xcb_void_cookie_t, 4> cookies{};
    for (std::size_t i = 0; i < lockVariants.size(); ++i) {
        // Not owner_events: the press goes to the grab even while one of our windows has focus.
        cookies.at(i) = xcb_grab_key_checked(connection, 0, root, modifiers | lockVariants.at(i),
                                             static_cast<xcb_keycode_t>(binding.keycode),
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    }
    std::array<bool, 4> granted{};
    uint8_t error = 0;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        const std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> reply(
            xcb_request_check(connection, cookies.at(i)), &std::free);
        granted.at(i) = !reply;
        if (reply && error == 0) {
            error = reply->error_code;
        }
    }
    if (error != 0) {
        ungrabVariants(connection, root, binding, granted);
    }
    return error;
}

QString describe(const KeyBinding& binding) {
    return binding.keyNames().join(QStringLiteral(" + "));
}

} // namespace

X11GlobalShortcut::X11GlobalShortcut(ShortcutRegistry* registry, const ShortcutName& shortcut,
                                     QObject* parent)
    : GlobalShortcut(parent)
    , m_registry(registry)
    , m_shortcut(shortcut)
    , m_root(X11::rootWindow()) {
    if (m_root == 0) {
        setState(State::unavailable, QStringLiteral("Global shortcuts need an X11 session."), {});
        return;
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
    connect(m_registry, &ShortcutRegistry::changed, this, [this](const QString& name) {
        if (name == m_shortcut.name) {
            apply(m_registry->binding(m_shortcut));
        }
    });
    apply(m_registry->binding(m_shortcut));
}

X11GlobalShortcut::~X11GlobalShortcut() {
    if (m_root != 0 && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        ungrab();
    }
}

bool X11GlobalShortcut::canGrab(const KeyBinding& binding) const {
    xcb_connection_t* connection = X11::connection();
    if (m_root == 0 || connection == nullptr) {
        return false;
    }
    if (m_grabbed && sameKeys(*m_grabbed, binding)) {
        return true;
    }
    if (!validKeycode(connection, binding.keycode)) {
        return false;
    }
    if (grabVariants(connection, m_root, binding) != 0) {
        return false;
    }
    ungrabVariants(connection, m_root, binding, {true, true, true, true});
    return true;
}

void X11GlobalShortcut::apply(const std::optional<KeyBinding>& binding) {
    if (binding && m_grabbed && sameKeys(*binding, *m_grabbed)) {
        m_grabbed = binding;
        setGrabError({});
        return;
    }
    ungrab();
    if (!binding) {
        setGrabError({});
        return;
    }
    xcb_connection_t* connection = X11::connection();
    if (!validKeycode(connection, binding->keycode)) {
        setGrabError(QStringLiteral("%1 cannot be used as a shortcut on this keyboard.")
                         .arg(describe(*binding)));
        return;
    }
    const uint8_t error = grabVariants(connection, m_root, *binding);
    if (error == badAccess) {
        setGrabError(
            QStringLiteral("%1 is already used by another program.").arg(describe(*binding)));
    } else if (error != 0) {
        setGrabError(QStringLiteral("%1 cannot be used as a shortcut.").arg(describe(*binding)));
    } else {
        m_grabbed = binding;
        setGrabError({});
    }
}

void X11GlobalShortcut::ungrab() {
    if (m_grabbed) {
        ungrabVariants(X11::connection(), m_root, *m_grabbed, {true, true, true, true});
        m_grabbed.reset();
    }
    m_held = false;
}

void X11GlobalShortcut::setGrabError(const QString& error) {
    // The grab is the trigger: what the user recorded is what fires, while it is held.
    const QString trigger = m_grabbed ? describe(*m_grabbed) : QString();
    setState(State::ready, error, trigger);
}

bool X11GlobalShortcut::nativeEventFilter(const QByteArray& eventType, void* message,
                                          qintptr* /*result*/) {
    if (!m_grabbed || eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) {
        return false;
    }
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (key->event != m_root || key->detail != m_grabbed->keycode) {
        return false;
    }
    // The events are left to Qt as well: it ignores keys on the root window but keeps their
    // time as the user's last action, which it stamps on the windows it shows.
    if (type == XCB_KEY_RELEASE) {
        m_held = false;
        m_lastRelease = key->time;
        return false;
    }
    if ((key->state & bindingMask) != xcbModifiers(m_grabbed->modifiers)) {
        return false;
    }
    // A held key repeats: either presses without releases, or release and press pairs that
    // share one timestamp. Only the first press counts.
    const bool repeat = m_held || (m_lastRelease != 0 && key->time == m_lastRelease);
    m_held = true;
    if (!repeat) {
        emit activated(key->time);
    }
    return false;
}
