#pragma once

#include <QImage>
#include <QSize>

// A picture drawn again and again, at sizes that may vary, into memory kept from one drawing to
// the next: a fresh image the size of a screen faults in every one of its pages, which costs more
// than drawing the screen into it.
class KeptPicture {
public:
    // A transparent picture of `size` device pixels at `devicePixelRatio`; it stays valid until the
    // next call. The memory grows to the largest size asked for and is kept.
    QImage& cleared(QSize size, double devicePixelRatio);
    // Makes the memory hold a picture of `size` device pixels, ahead of drawing it.
    void reserve(QSize size);
    // Forgets the picture; the memory stays.
    void drop() { m_picture = QImage(); }

    const QImage& picture() const { return m_picture; }

private:
    QImage m_memory;
    QImage m_picture;
};
