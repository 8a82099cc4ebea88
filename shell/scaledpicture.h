#pragma once

#include <QImage>
#include <QRectF>
#include <QTransform>

#include <cstdint>
#include <vector>

class OutlineCoverage;
class RasterDevice;

// A picture drawn into a rectangle through a transform that scales it, smoothly and antialiased,
// with the painter clipped to the outline: as Qt 6.4's raster engine draws it (its bilinear fetch
// for a scale without rotation, a span of a row at a time, then each span's blend), but on this
// thread, and sampling only where the picture holds anything. The engine hands the spans of such
// a drawing to its pool of threads, and samples every pixel of the rectangle, clear or not.
class ScaledPicture {
public:
    // Draws `picture` into `target`, in the painter's coordinates that `toDevice` takes to device
    // pixels, at `opacity`, as painter.drawImage(target, picture) does with the painter clipped
    // to the coverage's path while it drew on `device` (the device with the painter's clip as it
    // was when the path was set). Returns false, drawing nothing, where the engine would take
    // another way (no scale, rotation, a scale down by more than half).
    bool draw(const RasterDevice& device, const OutlineCoverage& coverage,
              const QTransform& toDevice, const QRectF& target, const QImage& picture,
              double opacity);

    // Lets go of the memory kept from drawing to drawing.
    void release() { *this = ScaledPicture(); }

private:
    // Where each row of the picture holds anything, eight pixels to a bit.
    void markFilled(const QImage& picture);
    bool filled(int row, int from, int to) const;
    // `count` pixels of a row of the device into m_fetched, from `fx` on, `fdx` apart, between
    // the picture's rows `upper` and `lower` (m_upperRow and m_lowerRow) at `weight`: the
    // engine's bilinear fetch for a simple scale.
    void fetch(const std::uint32_t* upper, const std::uint32_t* lower, std::uint32_t weight,
               int width, int fx, int fdx, int count);

    std::vector<std::uint32_t> m_fetched;
    std::vector<std::uint64_t> m_filled;
    int m_wordsPerRow = 0;
    int m_upperRow = 0;
    int m_lowerRow = 0;
    // The columns of a block interpolated between the rows.
    std::vector<std::uint32_t> m_rb;
    std::vector<std::uint32_t> m_ag;
};
