#include "game/niceticks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

qsizetype tickCount(double from, double to, double step) {
    const auto first = static_cast<long long>(std::ceil(from / step - 1e-9));
    const auto last = static_cast<long long>(std::floor(to / step + 1e-9));
    return static_cast<qsizetype>(std::max(0LL, last - first + 1));
}

} // namespace

QList<double> niceTicks(double from, double to, int count, bool wholeSteps) {
    QList<double> ticks;
    if (count < 1 || !(to > from) || !std::isfinite(from) || !std::isfinite(to)) {
        return ticks;
    }
    // Candidates: 1, 2, 5 and 10 times the power of ten of an even split. Take the one whose
    // number of values is nearest the wish, fewer values (a calmer axis) on a tie, and never a
    // single value when some candidate gives two.
    const double power = std::pow(10.0, std::floor(std::log10((to - from) / count)));
    struct Candidate {
        double step;
        qsizetype count;
    };
    QList<Candidate> candidates;
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        const double step = wholeSteps ? std::max(1.0, factor * power) : factor * power;
        candidates.append({step, tickCount(from, to, step)});
    }
    const bool anyPair = std::any_of(candidates.begin(), candidates.end(),
                                     [](const Candidate& c) { return c.count >= 2; });
    Candidate best{0, -1};
    // Steps grow along the list, so "<=" prefers the later, calmer candidate on a tie.
    for (const Candidate& c : candidates) {
        if (anyPair && c.count < 2) {
            continue;
        }
        if (best.count < 0 || std::llabs(c.count - count) <= std::llabs(best.count - count)) {
            best = c;
        }
    }
    // Whole multiples of the step, computed from integers so that no error accumulates.
    const auto first = static_cast<long long>(std::ceil(from / best.step - 1e-9));
    for (qsizetype i = 0; i < best.count; ++i) {
        ticks.append(static_cast<double>(first + i) * best.step);
    }
    return ticks;
}
