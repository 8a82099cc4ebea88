#pragma once

#include <QList>

// Axis values at "nice" steps (1, 2 or 5 times a power of ten), about `count` of them, covering
// [from, to]. With `wholeSteps` the step is never below 1 (for counted things such as seconds).
// No values for an empty or reversed range or a count below 1.
QList<double> niceTicks(double from, double to, int count, bool wholeSteps = false);
