#pragma once

#include <QString>

// Which of Qt's platform plugins the program runs on, decided before the application object
// exists. On a Wayland session the program goes through XWayland: there, as on X11, it can place
// the bubble at the top centre and keep it above other windows, which a Wayland client cannot.
class DisplayBackend {
public:
    // Chooses the xcb platform for this process on a Wayland session whose X display (XWayland)
    // answers, unless the user chose a platform (QT_QPA_PLATFORM, or -platform on the command
    // line). Call it first in main(), with main's arguments.
    static void choose(int argc, const char* const* argv);

    // One line saying why the bubble cannot sit at the top centre above other windows when the
    // program runs as a native Wayland client; empty otherwise.
    static QString notice();

    // Whether the chosen platform has a display to show windows on: an xcb or Wayland platform
    // with no display named (or no Wayland socket) has none; offscreen and the like need none.
    static bool hasDisplay();
};
