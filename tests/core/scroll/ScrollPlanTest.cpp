/*
 * Checks how many scroll steps come next and what shift to expect, both after a frame was added
 * and after one was lost.
 */
#include "core/scroll/ScrollPlan.h"

#include <gtest/gtest.h>

TEST(ScrollPlan, StepsAimAtMoreThanHalfTheMovingPart) {
    struct Case {
        int shift, steps, height, header, footer;
        ScrollPlan::Next next;
    };
    // Results read as steps, shift per step, expected shift: 240 over 1 step gives 2 steps of 240,
    // so 480.
    const Case cases[] = {
        {240, 1, 900, 0, 0, {2, 240, 480}},   // 900 × 0.6 ÷ 240 = 2.25
        {1, 1, 1600, 0, 0, {12, 1, 12}},      // hundreds wanted, twelve at most
        {120, 2, 900, 30, 40, {8, 60, 480}},  // 830 × 0.6 ÷ 60 = 8.3
        {600, 1, 500, 0, 0, {1, 600, 600}},   // never less than one notch
        {0, 3, 500, 0, 0, {12, 0, 0}},        // nothing measured: no expectation
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScrollPlan::afterAdded(c.shift, c.steps, c.height, c.header, c.footer), c.next)
            << c.shift << "/" << c.steps;
}

TEST(ScrollPlan, ALostFrameHalvesTheSteps) {
    EXPECT_EQ(ScrollPlan::afterLost(8, 60), (ScrollPlan::Next{4, 60, 240}));
    // Half of 3 is cut to 1, and the expected 45.5 to 45.
    EXPECT_EQ(ScrollPlan::afterLost(3, 45.5), (ScrollPlan::Next{1, 45.5, 45}));
    EXPECT_EQ(ScrollPlan::afterLost(2, 0), (ScrollPlan::Next{1, 0, 0}));
}
