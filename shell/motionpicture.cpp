#include "shell/motionpicture.h"

#include "shell/hugepageimage.h"

#include <unistd.h>
#include <utility>

void MotionPicture::Memory::prepare(const QSize& size) {
    image = hugePageImage(size, 1);
    if (image.isNull()) {
        return;
    }
    // One write a page faults each in; the memory is zeroed already, and stays transparent.
    static const auto page = static_cast<qsizetype>(sysconf(_SC_PAGESIZE));
    uchar* bits = image.bits();
    for (qsizetype at = 0; at < image.sizeInBytes(); at += page) {
        bits[at] = 0;
    }
}

QImage& MotionPicture::cleared(QSize size, double devicePixelRatio) {
    m_picture = QImage();
    if (size.isEmpty()) {
        return m_picture;
    }
    if (m_memory.width() < size.width() || m_memory.height() < size.height()) {
        const QSize grown = size.expandedTo(m_memory.size());
        // The old memory goes first: both at once are not needed.
        m_memory = QImage();
        // Taken if it is ready; a frame does not wait for it (the worker may be kept from
        // running), and faults in pages of its own instead.
        m_preparation.collect(m_prepared, false);
        if (m_prepared.image.width() >= grown.width() &&
            m_prepared.image.height() >= grown.height()) {
            m_memory = std::exchange(m_prepared.image, QImage());
        } else {
            m_memory = hugePageImage(grown, 1);
        }
        m_fresh = true;
    }
    m_picture = QImage(m_memory.bits(), size.width(), size.height(), m_memory.bytesPerLine(),
                       QImage::Format_ARGB32_Premultiplied);
    m_picture.setDevicePixelRatio(devicePixelRatio);
    // Fresh memory is transparent already: filling it would only fault its pages in sooner.
    if (!m_fresh) {
        m_picture.fill(Qt::transparent);
    }
    m_fresh = false;
    return m_picture;
}

void MotionPicture::release() {
    m_picture = QImage();
    m_memory = QImage();
}

void MotionPicture::prepare(QSize size) {
    if (size.isEmpty() ||
        (m_memory.width() >= size.width() && m_memory.height() >= size.height())) {
        return;
    }
    m_preparation.request(size);
}

void MotionPicture::forgetPrepared() {
    m_preparation.collect(m_prepared, true);
    m_prepared.image = QImage();
}
