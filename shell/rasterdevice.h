#pragma once

#include <QImage>
#include <QRect>
#include <QTransform>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class QPainter;

// The image a painter draws on, for pictures that are cheaper to lay straight onto its pixels than
// through the painter (the glow, the shadow). Only a premultiplied ARGB image drawn in source-over
// mode through a transform that scales and moves qualifies; the clip (the painter's own and the
// area being repainted) is kept. Blending is the painter's own arithmetic, to the bit.
class RasterDevice {
public:
    // The painter's device, if it qualifies; clipped to the painter's own clip too, unless
    // `painterClip` is false (the caller then cuts by it itself).
    static std::optional<RasterDevice> of(QPainter& painter, bool painterClip = true);

    // Whether both draw on the same image.
    bool sameImage(const RasterDevice& other) const { return m_image == other.m_image; }
    // The bounding rectangle of the clip.
    QRect clipBounds() const;

    // From the painter's logical coordinates to device pixels.
    const QTransform& transform() const { return m_transform; }
    QRect bounds() const { return m_image->rect(); }

    // The clip's rectangles that hold row `y`, left to right.
    std::span<const QRect> clipOnRow(int y) const;

    // Lays `count` premultiplied pixels over the row `y` from column `x` on, source over, within
    // the clip.
    void blendRow(int x, int y, const std::uint32_t* pixels, int count) const;

    // The pixels of row `y` (within bounds()), for writing straight onto: the clip is the caller's.
    std::uint32_t* row(int y) const;
    // `count` pixels of a picture laid over `destination` as the paint engine's source-over lays
    // one span of them at `alpha` (0 to 255: the span's coverage times the opacity), each scaled
    // by `alpha` first, to the bit: in groups of eight on the destination's 32-byte boundaries, a
    // group left alone when none of its pixels has any alpha. Any blend in the engine's arithmetic
    // gives the same for premultiplied pixels; a pixel with colour but no alpha (drawn text leaves
    // some) adds its colour where the engine's does, which depends on the grouping. Only where
    // paintEngineBlendsWide().
    static void blendSpan(std::uint32_t* destination, const std::uint32_t* source, int count,
                          std::uint32_t alpha);
    // Whether the paint engine running blends as blendSpan() does: Qt 6.4 on a processor with
    // the features Qt asks before its AVX2 code, none of them switched off for Qt.
    static bool paintEngineBlendsWide();

    // Puts `image` (premultiplied ARGB, pixel for pixel) with its top-left pixel at device pixel
    // `at` in place of what is there, within the clip.
    void copy(const QImage& image, QPoint at) const;

    // Lays the premultiplied `colour` over the device pixels of `area`, source over, within the
    // clip: what the painter does for a solid fill where it covers the pixels in full.
    void fill(const QRect& area, std::uint32_t colour) const;

    // The painter's opacity as the paint engine applies it to a picture: the factor (0 to 255)
    // that every channel of a picture's pixel is multiplied by.
    static int pictureAlpha(double opacity);
    // The painter's opacity as the paint engine keeps it for drawing an image (0 to 256): a span's
    // coverage is scaled by it, `(coverage * opacity) >> 8`.
    static int imageOpacity(double opacity) {
        return static_cast<int>(std::clamp(opacity, 0.0, 1.0) * 256);
    }
    // A channel `value` (0 to 255) multiplied by `factor` (0 to 255), rounded as the paint engine
    // rounds it.
    static std::uint32_t multiply(std::uint32_t value, std::uint32_t factor) {
        const std::uint32_t t = value * factor;
        return (t + (t >> 8) + 0x80U) >> 8;
    }
    // Every channel of a premultiplied `pixel` multiplied by `factor` (0 to 255), each rounded
    // as `multiply` rounds it.
    static std::uint32_t multiplyPixel(std::uint32_t pixel, std::uint32_t factor) {
        std::uint32_t rb = (pixel & 0xff00ffU) * factor;
        std::uint32_t ag = ((pixel >> 8) & 0xff00ffU) * factor;
        rb = ((rb + ((rb >> 8) & 0xff00ffU) + 0x800080U) >> 8) & 0xff00ffU;
        ag = (ag + ((ag >> 8) & 0xff00ffU) + 0x800080U) & 0xff00ff00U;
        return ag | rb;
    }

private:
    explicit RasterDevice(QImage* image) : m_image(image) {}

    QImage* m_image;
    QTransform m_transform;
    // Device pixels that may be drawn on; sorted by rows, as a region keeps them.
    std::vector<QRect> m_clip;
};
