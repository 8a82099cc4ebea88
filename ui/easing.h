#pragma once

#include <QEasingCurve>

// The two animation curves of the interface, as cubic Béziers.
namespace Easing {

// (0, 0, 0.58, 1): starts fast, settles gently.
QEasingCurve easeOut();
// (0.42, 0, 1, 1): starts gently, ends fast.
QEasingCurve easeIn();

} // namespace Easing
