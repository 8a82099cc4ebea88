/*
 * Checks blurImage byte for byte against a slow reference blur, and the two divider types it is
 * tested alongside against plain integer division. For the blur, a seeded generator paints a
 * picture, a copy of it is taken, and the fast and the slow code then work in place on one each.
 * The two results must agree exactly, so the reference has to round at the same points as the fast
 * code: after the row pass and again after the column pass of a box.
 */
#include "shell/boxdivide.h"
#include "shell/imageblur.h"

#include <QImage>
#include <QRandomGenerator>
#include <QTest>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The blur as plainly as it can be written, the oracle for the fast one: three boxes of these
// widths, each along every row and then down every column, with zero outside the picture and
// the rounded quotient of each box's sum.
std::array<int, 3> referenceWidths(double sigma) {
    // The width at which three equal boxes would have the variance of a Gaussian with this sigma.
    // It is seldom an odd whole number, so the widths are mixed from the odd numbers on either
    // side of it.
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = static_cast<int>(std::floor(ideal));
    // An even width has no middle value, and referenceBox needs the same radius on both sides.
    if (lower % 2 == 0) {
        --lower;
    }
    // How many of the three boxes take the smaller width so that the variances add up best. For
    // sigma 2 the ideal is about 4.12, lower becomes 3, m is -24 / -16 = 1.5 and rounds to 2,
    // giving widths 3, 3 and 5.
    const double m =
        (12 * sigma * sigma - 3 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4);
    const auto smaller = std::lround(m);
    return {0 < smaller ? lower : lower + 2, 1 < smaller ? lower : lower + 2,
            2 < smaller ? lower : lower + 2};
}

// Boxes `count` values `step` apart from `at`, in place.
void referenceBox(std::uint8_t* at, int count, std::ptrdiff_t step, int width) {
    const int radius = (width - 1) / 2;
    // The results overwrite the input, yet the running sum must later subtract the values as they
    // were, hence the copy.
    std::vector<int> in(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        in[i] = at[i * step];
    }
    int sum = 0;
    // Primes the sum with what lies right of the first value's window edge, less one: the loop
    // below adds the last value itself. With width 3 and values 10, 20, 30 the sum starts at 10,
    // then runs 30, 60, 50, and the rounded results are 10, 20, 17.
    for (int i = 0; i < radius && i < count; ++i) {
        sum += in[i];
    }
    for (int i = 0; i < count; ++i) {
        if (i + radius < count) {
            sum += in[i + radius];
        }
        if (i - radius - 1 >= 0) {
            sum -= in[i - radius - 1];
        }
        at[i * step] = static_cast<std::uint8_t>((sum + width / 2) / width);
    }
}

void referenceBlur(QImage& image, double sigma) {
    const int channels = image.format() == QImage::Format_Alpha8 ? 1 : 4;
    const std::ptrdiff_t stride = image.bytesPerLine();
    for (const int width : referenceWidths(sigma)) {
        // A box of width 1 would leave the values unchanged. At sigma 0.4 all three widths are 1,
        // so the picture stays as it was.
        if (width < 3) {
            continue;
        }
        for (int y = 0; y < image.height(); ++y) {
            for (int c = 0; c < channels; ++c) {
                referenceBox(image.scanLine(y) + c, image.width(), channels, width);
            }
        }
        // Walks bytes, not pixels: stepping by the stride from any byte stays in the same channel.
        // Padding at the end of a line is left out.
        for (int x = 0; x < image.width() * channels; ++x) {
            referenceBox(image.bits() + x, image.height(), stride, width);
        }
    }
}

enum class Content { Noise, Saturated, BlobAmidClear, Bands, Sparse };

// The same seed gives the same picture. Bytes are drawn independently per channel, so a
// premultiplied colour may exceed its alpha.
QImage picture(QImage::Format format, QSize size, Content content, quint32 seed) {
    QImage image(size, format);
    image.fill(0);
    QRandomGenerator random(seed);
    const int channels = format == QImage::Format_Alpha8 ? 1 : 4;
    for (int y = 0; y < size.height(); ++y) {
        std::uint8_t* line = image.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            bool filled = true;
            switch (content) {
            case Content::Noise:
            case Content::Saturated:
                break;
            case Content::BlobAmidClear:
                // The middle third in both directions. A side of 1 gives an empty range, so such
                // pictures are wholly clear.
                filled = y >= size.height() / 3 && y < size.height() * 2 / 3 &&
                         x >= size.width() / 3 && x < size.width() * 2 / 3;
                break;
            case Content::Bands:
                // Clear bands narrower and wider than the boxes, the first and last rows clear.
                filled = y % 13 >= 4 && y % 13 < 6 + y / 13 % 3 && x % 29 > 5;
                break;
            case Content::Sparse:
                filled = random.bounded(40) == 0;
                break;
            }
            for (int c = 0; c < channels && filled; ++c) {
                line[x * channels + c] = content == Content::Saturated
                                             ? 255
                                             : static_cast<std::uint8_t>(random.bounded(256));
            }
        }
    }
    return image;
}

// Where two pictures of the same size and format first differ, or an empty string.
QString firstDifference(const QImage& actual, const QImage& expected) {
    const int channels = actual.format() == QImage::Format_Alpha8 ? 1 : 4;
    for (int y = 0; y < actual.height(); ++y) {
        // Stops at the last pixel byte, since padding is not part of the picture.
        for (int k = 0; k < actual.width() * channels; ++k) {
            const int got = actual.constScanLine(y)[k];
            const int wanted = expected.constScanLine(y)[k];
            if (got != wanted) {
                return QStringLiteral("byte %1 of row %2: %3 instead of %4")
                    .arg(k)
                    .arg(y)
                    .arg(got)
                    .arg(wanted);
            }
        }
    }
    return {};
}

} // namespace

class TestImageBlur : public QObject {
    Q_OBJECT

private slots:
    // Each divider gives the rounded quotient for every sum a box of its widths can hold.
    void dividersGiveRoundedQuotients() {
        const auto check = [](int width, auto divide) {
            // Runs up to a box full of 255s. For width 5, sum 7 must give 1 and sum 8 must give 2.
            for (std::uint32_t sum = 0; sum <= 255U * static_cast<std::uint32_t>(width); ++sum) {
                const auto wanted = (sum + static_cast<std::uint32_t>(width) / 2) /
                                    static_cast<std::uint32_t>(width);
                const int got = divide(static_cast<typename decltype(divide)::Sum>(sum));
                if (got != static_cast<int>(wanted)) {
                    return QStringLiteral("width %1, sum %2: %3 instead of %4")
                        .arg(width)
                        .arg(sum)
                        .arg(got)
                        .arg(wanted);
                }
            }
            return QString();
        };
        for (int width = 3; width <= NarrowDivider::widest; width += 2) {
            const QString narrow = check(width, NarrowDivider(width));
            QVERIFY2(narrow.isEmpty(), qPrintable(narrow));
            const QString wide = check(width, Divider(width));
            QVERIFY2(wide.isEmpty(), qPrintable(wide));
        }
        // Widths beyond the narrow divider's limit, for the wide one alone.
        for (const int width : {NarrowDivider::widest + 2, 401, 1001, 4095}) {
            const QString wide = check(width, Divider(width));
            QVERIFY2(wide.isEmpty(), qPrintable(wide));
        }
    }

    // The blur gives the plain three boxes' result to the bit, on pictures of every kind and
    // shape (single pixels and rows, odd widths, padded lines), at sigmas from below one box to
    // boxes wider than the picture and wider than the 16-bit sums allow.
    void blurIsThePlainBoxesToTheBit_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("content");
        const std::array<std::pair<const char*, QImage::Format>, 2> formats{
            {{"alpha", QImage::Format_Alpha8},
             {"premultiplied", QImage::Format_ARGB32_Premultiplied}}};
        // Lines are aligned to four bytes, so an alpha picture 37 wide has lines of 40 bytes.
        const std::array<QSize, 7> sizes{QSize(1, 1),   QSize(1, 17),   QSize(23, 1),  QSize(2, 3),
                                         QSize(37, 29), QSize(130, 61), QSize(403, 40)};
        const std::array<std::pair<const char*, Content>, 5> contents{
            {{"noise", Content::Noise},
             {"saturated", Content::Saturated},
             {"blob", Content::BlobAmidClear},
             {"bands", Content::Bands},
             {"sparse", Content::Sparse}}};
        for (const auto& [formatName, format] : formats) {
            for (const QSize size : sizes) {
                for (const auto& [contentName, content] : contents) {
                    QTest::addRow("%s %dx%d %s", formatName, size.width(), size.height(),
                                  contentName)
                        << static_cast<int>(format) << size << static_cast<int>(content);
                }
            }
        }
    }

    void blurIsThePlainBoxesToTheBit() {
        QFETCH(int, format);
        QFETCH(QSize, size);
        QFETCH(int, content);
        for (const double sigma : {0.4, 0.8, 1.0, 1.5, 2.0, 2.7, 6.5, 24.0, 115.0}) {
            // Fixed by the case, so a failure repeats with the same picture: 37x29 noise at sigma
            // 2 has seed 293922.
            const auto seed = static_cast<quint32>(size.width() * 7919 + size.height() * 31 +
                                                   content + static_cast<int>(sigma * 10));
            QImage actual =
                picture(static_cast<QImage::Format>(format), size, Content(content), seed);
            // A deep copy, taken before the blur changes the picture in place.
            QImage expected = actual.copy();
            blurImage(actual, sigma);
            referenceBlur(expected, sigma);
            const QString difference = firstDifference(actual, expected);
            QVERIFY2(difference.isEmpty(),
                     qPrintable(QStringLiteral("sigma %1: %2").arg(sigma).arg(difference)));
        }
    }
};

QTEST_GUILESS_MAIN(TestImageBlur)
#include "test_imageblur.moc"
