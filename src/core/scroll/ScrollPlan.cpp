/*
 * Plans the next scroll from how far the last one moved the picture: a measured shift sets the
 * step count, and a lost match halves it, never below one.
 */
#include "core/scroll/ScrollPlan.h"

#include <algorithm>
#include <cmath>

namespace ScrollPlan {

namespace {

int expected(double perNotch, int steps) {
    return perNotch > 0 ? int(perNotch * steps) : 0;
}

}  // namespace

Next afterAdded(int shift, int steps, int frameHeight, int header, int footer) {
    Next next;
    next.perNotch = double(shift) / std::max(steps, 1);
    const double usable = frameHeight - header - footer;
    // Aims for 60% of the usable height, so successive frames overlap. A shift of 300 in 3 steps
    // is 100 per notch; with 800 usable, 480 / 100 gives 4 steps before the maxSteps cap.
    const double wanted = std::floor(usable * 0.6 / std::max(next.perNotch, 1.0));
    next.steps = int(std::clamp(wanted, 1.0, double(maxSteps)));
    next.expectedShift = expected(next.perNotch, next.steps);
    return next;
}

Next afterLost(int steps, double perNotch) {
    Next next;
    next.steps = std::max(steps / 2, 1);
    next.perNotch = perNotch;
    next.expectedShift = expected(perNotch, next.steps);
    return next;
}

}  // namespace ScrollPlan
