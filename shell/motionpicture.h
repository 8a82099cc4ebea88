#pragma once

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
    // Forgets the picture and lets the memory go.
    void release();

    const QImage& picture() const { return m_picture; }

private:
    QImage m_memory;
    // Nothing has been drawn into the memory since it was made.
    bool m_fresh = false;
    QImage m_picture;
};
