/*
 * Hands out pictures that are views into one buffer, which grows when a size does not fit and is
 * not shrunk here, so repeated drawing needs no new pixel memory.
 */
#include "shell/keptpicture.h"

#include <cstddef>
#include <cstring>

QImage& KeptPicture::cleared(QSize size, double devicePixelRatio) {
    // Dropped first, so that reserve() has no old picture to carry over if it must grow.
    m_picture = QImage();
    if (size.isEmpty()) {
        return m_picture;
    }
    reserve(size);
    m_picture = QImage(m_memory.bits(), size.width(), size.height(), m_memory.bytesPerLine(),
                       QImage::Format_ARGB32_Premultiplied);
    m_picture.setDevicePixelRatio(devicePixelRatio);
    m_picture.fill(Qt::transparent);
    return m_picture;
}

void KeptPicture::reserve(QSize size) {
    if (m_memory.width() >= size.width() && m_memory.height() >= size.height()) {
        return;
    }
    // Each side keeps its larger value: 300x100 held and 200x150 asked for gives 300x150.
    QImage memory(size.expandedTo(m_memory.size()), QImage::Format_ARGB32_Premultiplied);
    // Touched now, so that its pages fault in here and not while a picture is drawn into it.
    memory.fill(Qt::transparent);
    if (!m_picture.isNull()) {
        // The picture shown moves along.
        QImage moved(memory.bits(), m_picture.width(), m_picture.height(), memory.bytesPerLine(),
                     QImage::Format_ARGB32_Premultiplied);
        moved.setDevicePixelRatio(m_picture.devicePixelRatio());
        for (int y = 0; y < m_picture.height(); ++y) {
            std::memcpy(moved.scanLine(y), m_picture.constScanLine(y),
                        static_cast<std::size_t>(m_picture.width()) * 4);
        }
        m_picture = moved;
    }
    // Replaced last, since until the rows are copied m_picture still points into the old buffer.
    m_memory = memory;
}
