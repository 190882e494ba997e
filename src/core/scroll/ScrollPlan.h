#pragma once

// How far a scrolling capture turns the wheel next. Each step aims at about 60 % of the area's
// moving part, in whole notches, at most 12.
namespace ScrollPlan {

struct Next {
    int steps = 1;          // notches to turn
    double perNotch = 0;    // rows the content moves for one notch, as last measured
    int expectedShift = 0;  // what the stitcher should expect from that many notches
    bool operator==(const Next&) const = default;
};

inline constexpr int maxSteps = 12;

// After a step of `steps` notches that moved the content `shift` rows, on frames `frameHeight`
// rows tall of which `header` and `footer` never move.
Next afterAdded(int shift, int steps, int frameHeight, int header, int footer);
// After a frame that could not be matched: half the notches (back up first, by the caller).
Next afterLost(int steps, double perNotch);

}  // namespace ScrollPlan
