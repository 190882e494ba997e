// How a start without Qt reads the scale settings Qt reads: where it cannot be sure, it says
// nothing, and the program decides.
#include "platform/x11/X11ScreenLayout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

TEST(X11ScreenLayout, ReadsTheScaleFromTheXResourcesAsQtDoes) {
    struct Case {
        const char* resources;
        std::optional<double> scale;
    };
    for (const Case& c : {
             Case{"", 1.0},
             Case{"Xft.dpi:\t96\n", 1.0},
             Case{"Xft.dpi:\t192\n", 2.0},
             Case{"Xft.dpi:\t144", 1.5},   // no line break at the end
             Case{"Xft.dpi:\t72\n", 1.0},  // never below 1
             Case{"Xft.antialias:\t1\nXft.dpi:\t120\nXft.hinting:\t1\n", 1.25},
             Case{"Xft.dpi:\t96\nXft.dpi:\t192\n", 2.0},  // the last one counts
             Case{"Xft.dpi: 192\n", 1.0},                 // not Qt's "Xft.dpi:<tab>": not read
             Case{"*.dpi:\t192\n", 1.0},
             Case{"Xft.dpi:\t192.5\n", std::nullopt},
             Case{"Xft.dpi:\t\n", std::nullopt},
             Case{"Xft.dpi:\t 192\n", std::nullopt},
             Case{"Xft.dpi:\t99999999\n", std::nullopt},
         }) {
        EXPECT_EQ(X11ScreenLayout::resourceScale(c.resources, std::strlen(c.resources)), c.scale)
            << c.resources;
    }
}

TEST(X11ScreenLayout, ReadsOnlyPlainScaleFactors) {
    struct Case {
        const char* value;
        std::optional<double> factor;
    };
    for (const Case& c :
         {Case{nullptr, 1.0}, Case{"2", 2.0}, Case{"1.5", 1.5}, Case{".5", 0.5},
          Case{"0", std::nullopt}, Case{"", std::nullopt}, Case{"2x", std::nullopt},
          Case{" 2", std::nullopt}, Case{"1e1", std::nullopt}, Case{"inf", std::nullopt},
          Case{"1.2.3", std::nullopt}, Case{"1000", std::nullopt}})
        EXPECT_EQ(X11ScreenLayout::scaleFactor(c.value), c.factor) << (c.value ? c.value : "unset");
}
