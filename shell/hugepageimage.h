#pragma once

#include <QImage>
#include <QSize>

// A premultiplied image, transparent when made. Large ones are mapped on their own, in the
// kernel's huge pages where it gives them, and unmapped when the image goes: from the allocator, a
// fresh image the size of the bubble faults in one small page at a time on its first drawing
// (about two thousand at ratio 2), which costs more than the drawing on a virtual machine.
// Smaller ones come from the allocator.
QImage hugePageImage(QSize pixels, double devicePixelRatio);
