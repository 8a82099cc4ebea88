#include "shell/hugepageimage.h"

#include <QFile>

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>

namespace {

// Below this an image is left to the allocator, whose heap reuses memory without faults (the
// program maps anything larger on its own anyway).
constexpr std::size_t mappedFrom = std::size_t{256} << 10;

// The kernel's huge page size, or 0 where it has none that suits pictures.
std::size_t hugePageSize() {
    static const std::size_t size = [] {
        QFile file(QStringLiteral("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size"));
        if (!file.open(QIODevice::ReadOnly)) {
            return std::size_t{0};
        }
        bool ok = false;
        const qulonglong read = file.readAll().trimmed().toULongLong(&ok);
        // Some architectures' huge pages are far larger than any picture.
        return ok && read <= (std::size_t{32} << 20) ? static_cast<std::size_t>(read)
                                                     : std::size_t{0};
    }();
    return size;
}

struct Mapping {
    void* start;
    std::size_t length;
};

void unmap(void* info) {
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->start, mapping->length);
    delete mapping;
}

// `bytes` of zeroed memory, beginning on a huge page and lasting whole huge pages, so that every
// part of it can be one; null where the system will not map it.
Mapping* mapInHugePages(std::size_t bytes) {
    const std::size_t huge = hugePageSize();
    const std::size_t length = huge != 0 ? (bytes + huge - 1) / huge * huge : bytes;
    const std::size_t slack = huge != 0 ? huge : 0;
    void* mapped =
        mmap(nullptr, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    auto* begin = static_cast<std::uint8_t*>(mapped);
    std::uint8_t* start = begin;
    if (huge != 0) {
        const auto address = reinterpret_cast<std::uintptr_t>(begin);
        start = begin + ((huge - address % huge) % huge);
        if (start != begin) {
            munmap(begin, static_cast<std::size_t>(start - begin));
        }
        const std::size_t after = slack - static_cast<std::size_t>(start - begin);
        if (after != 0) {
            munmap(start + length, after);
        }
        // Advice only: without it the pages are small ones.
        madvise(start, length, MADV_HUGEPAGE);
    }
    return new Mapping{start, length};
}

} // namespace

QImage hugePageImage(QSize pixels, double devicePixelRatio) {
    constexpr auto format = QImage::Format_ARGB32_Premultiplied;
    QImage image;
    const std::size_t bytesPerLine = static_cast<std::size_t>(qMax(pixels.width(), 0)) * 4;
    const std::size_t bytes = bytesPerLine * static_cast<std::size_t>(qMax(pixels.height(), 0));
    Mapping* mapping = bytes >= mappedFrom ? mapInHugePages(bytes) : nullptr;
    if (mapping != nullptr) {
        image = QImage(static_cast<uchar*>(mapping->start), pixels.width(), pixels.height(),
                       static_cast<qsizetype>(bytesPerLine), format, unmap, mapping);
    } else if (!pixels.isEmpty()) {
        image = QImage(pixels, format);
        image.fill(Qt::transparent);
    }
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}
