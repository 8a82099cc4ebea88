#pragma once

#include <QtGlobal>

// The X server's current time, for requests that must carry the time of a user's action when
// none came with it (a command from another process, the tray, the desktop portal). Read from
// the SYNC extension's SERVERTIME counter: one reply, no event round trip through Qt's queue.
class X11ServerTime {
public:
    // 0 (CurrentTime) outside X11 or when the server has no such counter.
    static quint32 now();
};
