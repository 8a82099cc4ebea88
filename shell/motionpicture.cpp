#include "shell/motionpicture.h"

#include "shell/hugepageimage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

qsizetype pageSize() {
    static const auto page = static_cast<qsizetype>(sysconf(_SC_PAGESIZE));
    return page;
}

// The kernel's record of the process's pages, or -1 where it is not to be read.
int pageMap() {
    static const int map = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    return map;
}

// Zeroes the pieces of [start, start + bytes) that are not zero already. A page only read so far
// (a drawing laid the picture on where nothing was drawn into it) may be the kernel's shared zero
// page: written to, even with zeros, it would fault a fresh page in.
void clearNonZero(uchar* start, std::size_t bytes) {
    constexpr std::size_t piece = 4096;
    static const std::array<uchar, piece> zeros{};
    while (bytes > 0) {
        const std::size_t length = std::min(piece, bytes);
        if (std::memcmp(start, zeros.data(), length) != 0) {
            std::memset(start, 0, length);
        }
        start += length;
        bytes -= length;
    }
}

} // namespace

void MotionPicture::Memory::prepare(const QSize& size) {
    image = hugePageImage(size, 1);
    if (image.isNull()) {
        return;
    }
    // One write a page faults each in; the memory is zeroed already, and stays transparent.
    const qsizetype page = pageSize();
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
            m_everyPageHeld = true;
        } else {
            m_memory = hugePageImage(grown, 1);
            m_everyPageHeld = false;
        }
        m_fresh = true;
    }
    m_picture = QImage(m_memory.bits(), size.width(), size.height(), m_memory.bytesPerLine(),
                       QImage::Format_ARGB32_Premultiplied);
    m_picture.setDevicePixelRatio(devicePixelRatio);
    // Fresh memory is transparent already: filling it would only fault its pages in sooner.
    if (!m_fresh) {
        if (m_everyPageHeld) {
            m_picture.fill(Qt::transparent);
        } else {
            m_everyPageHeld = clearHeldPages();
        }
    }
    m_fresh = false;
    return m_picture;
}

bool MotionPicture::clearHeldPages() {
    const qsizetype page = pageSize();
    const auto memoryStart = reinterpret_cast<std::uintptr_t>(m_memory.constBits());
    const auto firstPage = memoryStart / static_cast<std::uintptr_t>(page);
    const auto lastPage = (memoryStart + static_cast<std::uintptr_t>(m_memory.sizeInBytes()) - 1) /
                          static_cast<std::uintptr_t>(page);
    m_pageEntries.resize(lastPage - firstPage + 1);
    const auto entryBytes = static_cast<ssize_t>(m_pageEntries.size() * sizeof(std::uint64_t));
    const int map = pageMap();
    if (map < 0 || pread(map, m_pageEntries.data(), static_cast<std::size_t>(entryBytes),
                         static_cast<off_t>(firstPage * sizeof(std::uint64_t))) != entryBytes) {
        m_picture.fill(Qt::transparent);
        return true;
    }
    // In memory or swapped out: either may hold what an earlier drawing left. A page mapped
    // exclusively is the process's own, not the zero page, and is written to without a fault.
    constexpr std::uint64_t held = (std::uint64_t{1} << 63) | (std::uint64_t{1} << 62);
    constexpr std::uint64_t own = std::uint64_t{1} << 56;
    uchar* const bits = m_picture.bits();
    const auto pictureStart = reinterpret_cast<std::uintptr_t>(bits);
    const auto pictureEnd = pictureStart + static_cast<std::uintptr_t>(
                                               (m_picture.height() - 1) * m_picture.bytesPerLine() +
                                               qsizetype{m_picture.width()} * 4);
    // Once every page is the process's own, a plain fill faults none in.
    const bool everyPageOwn = std::all_of(m_pageEntries.begin(), m_pageEntries.end(),
                                          [](std::uint64_t entry) { return (entry & own) != 0; });
    if (everyPageOwn) {
        m_picture.fill(Qt::transparent);
        return true;
    }
    std::size_t at = 0;
    while (at < m_pageEntries.size()) {
        if ((m_pageEntries[at] & held) == 0) {
            ++at;
            continue;
        }
        const bool owned = (m_pageEntries[at] & own) != 0;
        std::size_t end = at + 1;
        while (end < m_pageEntries.size() && (m_pageEntries[end] & held) != 0 &&
               ((m_pageEntries[end] & own) != 0) == owned) {
            ++end;
        }
        // Between the picture's rows lies memory of no picture now: cleared with them.
        const std::uintptr_t from =
            std::max(pictureStart, (firstPage + at) * static_cast<std::uintptr_t>(page));
        const std::uintptr_t to =
            std::min(pictureEnd, (firstPage + end) * static_cast<std::uintptr_t>(page));
        if (from < to && owned) {
            std::memset(bits + (from - pictureStart), 0, to - from);
        } else if (from < to) {
            clearNonZero(bits + (from - pictureStart), to - from);
        }
        at = end;
    }
    return false;
}

void MotionPicture::release() {
    m_picture = QImage();
    m_memory = QImage();
    m_pageEntries = {};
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
