#include "shell/motionpicture.h"

#include "shell/hugepageimage.h"

QImage& MotionPicture::cleared(QSize size, double devicePixelRatio) {
    m_picture = QImage();
    if (size.isEmpty()) {
        return m_picture;
    }
    if (m_memory.width() < size.width() || m_memory.height() < size.height()) {
        const QSize grown = size.expandedTo(m_memory.size());
        // The old memory goes first: both at once are not needed.
        m_memory = QImage();
        m_memory = hugePageImage(grown, 1);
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
