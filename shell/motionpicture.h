#pragma once

#include "shell/backgroundpreparation.h"

#include <QImage>
#include <QSize>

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

    QImage m_memory;
    // Nothing has been drawn into the memory since it was made.
    bool m_fresh = false;
    QImage m_picture;
    Memory m_prepared;
    BackgroundPreparation<Memory> m_preparation;
};
