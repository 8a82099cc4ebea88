#pragma once

#include <qwindowdefs.h>

class QScreen;

// Where the user works, as the X server knows it: the screen holding the active window and the
// screen under the pointer. Each answer is asked of the server anew (a few round-trips), and is
// null outside X11 or when the server cannot tell.
class ActiveScreen {
public:
    // The screen holding the centre of the active window (_NET_ACTIVE_WINDOW, as the window
    // manager keeps it), unless that window is `ignored` or no longer shown.
    static QScreen* ofActiveWindow(WId ignored = 0);
    static QScreen* underPointer();
};
