#pragma once

#include "shell/notchshape.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QRegion>

#include <cstdint>
#include <vector>

// The bubble's outline as a clip made once for one area and device, for content drawn over and
// over at rest: the whole points that lie wholly inside it, where drawing needs no clip at all,
// and its antialiased coverage for the points along its edge. Clipping to the path afresh costs a
// rasterisation of the whole outline on every paint. Movable, and prepared on any thread.
class OutlineClip {
public:
    // The outline `shape.path(frame)`; it, `frame` and `area` in one coordinate system, drawn at
    // `devicePixelRatio`. Plain values rather than a path: copies of a path share its data, which
    // the path's readers fill in lazily, so a path may not be read on two threads at once.
    struct Key {
        NotchShape shape;
        QRectF frame;
        QRect area;
        double devicePixelRatio = 0;
        bool operator==(const Key&) const = default;
    };

    const Key& key() const { return m_key; }
    void prepare(const Key& key);

    // The whole points of the area wholly inside the outline.
    const QRegion& inside() const { return m_inside; }
    // The outline's coverage (0 to 255) of the pixels [left, right) of pixel row `y`, counted
    // from the area's corner, written to `coverage`.
    void coverageOfRow(int y, int left, int right, std::uint8_t* coverage) const;

private:
    // Pixels [left, right) of a row covered in full (`partial` < 0) or in part, their coverage
    // then kept from `partial` on in m_partial. Pixels outside every run are not covered.
    struct Run {
        int left;
        int right;
        int partial;
    };

    // The runs of the prepared coverage image, row by row.
    void encodeRuns(const QImage& coverage);

    Key m_key;
    QRegion m_inside;
    // Only the runs are kept, not an image of the area: in full or not at all is the rule, a
    // partial coverage lies along the edge only.
    std::vector<Run> m_runs;
    // Where each pixel row's runs begin in m_runs, and one past the last row's.
    std::vector<int> m_rowStart;
    std::vector<std::uint8_t> m_partial;
};
