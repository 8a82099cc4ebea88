#pragma once

#include "shell/backgroundpreparation.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <vector>

// A picture drawn again and again during a motion, at sizes that may vary, into memory kept from
// one drawing to the next until the motion lets it go.
class MotionPicture {
public:
    // A transparent picture of `size` device pixels at `devicePixelRatio`; it stays valid until
    // the next call. The memory grows to the largest size asked for.
    QImage& cleared(QSize size, double devicePixelRatio);
    // Forgets the picture; the memory stays.
    void drop() { m_picture = QImage(); }
    // Forgets the picture and lets the memory go; what prepare() asked for stays.
    void release();

    // Maps memory for a picture of up to `size` device pixels and faults its pages in on a
    // worker, for a motion about to begin: fresh memory faults in page by page on its first
    // drawing, on whichever frame that falls. cleared() takes it when it needs more memory and
    // the memory is ready.
    void prepare(QSize size);
    // Lets go of what prepare() asked for and cleared() has not taken.
    void forgetPrepared();

    const QImage& picture() const { return m_picture; }

private:
    // Memory made ready on a worker: mapped and written to once a page.
    struct Memory {
        using Key = QSize;
        void prepare(const QSize& size);
        QImage image;
    };

    // Clears the picture where a drawing may have left anything, the pages of the memory the
    // process holds: a page never touched is not held, and reads as zero. Memory mapped fresh for
    // a frame is held only where that frame drew or read, and filling the whole picture in the
    // next frame faults in the rest, page by page, on the painting thread. Returns whether a plain
    // fill serves from now on (every page is the process's own, or the kernel's record cannot be
    // read).
    bool clearHeldPages();

    QImage m_memory;
    // Nothing has been drawn into the memory since it was made.
    bool m_fresh = false;
    // Every page of the memory has been written to (it came prepared), so that a plain fill
    // faults none in.
    bool m_everyPageHeld = false;
    // The kernel's entries for the memory's pages, read by clearHeldPages().
    std::vector<std::uint64_t> m_pageEntries;
    QImage m_picture;
    Memory m_prepared;
    BackgroundPreparation<Memory> m_preparation;
};
