#include "core/ipc/FullShotLine.h"

#include <gtest/gtest.h>

#include <string>

// The launcher's side of the exchange: any bytes survive base64url, and an answer's sentence is
// made safe for a terminal.
TEST(FullShotLine, PathsSurviveAndSentencesArePrintable) {
    std::string every;
    for (int c = 1; c < 256; ++c) every += char(c);
    for (size_t length = 0; length < 8; ++length) {
        const std::string bytes = every.substr(200, length) + every;
        EXPECT_EQ(FullShotLine::fromBase64(FullShotLine::base64(bytes)), bytes) << length;
    }
    EXPECT_EQ(FullShotLine::base64("/tmp/a b.png"), "L3RtcC9hIGIucG5n");
    for (const char* bad : {"A", "L3RtcC9hIGIucG5n=", "L3Rt+C9h", "L3Rt/C9h", "L3Rt cC9h", "L3S"})
        EXPECT_FALSE(FullShotLine::fromBase64(bad)) << bad;

    using Answer = FullShotLine::Answer;
    EXPECT_EQ(FullShotLine::readAnswer("ok file:L3RtcC9hIGIucG5n"), (Answer{true, "/tmp/a b.png"}));
    EXPECT_EQ(FullShotLine::readAnswer("ok clipboard"), (Answer{true, ""}));
    EXPECT_EQ(FullShotLine::readAnswer("error no screen\x1b[2J 3\xc2\x9b \xff!"),
              (Answer{false, "no screen [2J 3  \xef\xbf\xbd!"}));
    EXPECT_EQ(FullShotLine::readAnswer("error \xc3\xa4 \xe2\x82\xac \xf0\x9f\x93\xb7"),
              (Answer{false, "\xc3\xa4 \xe2\x82\xac \xf0\x9f\x93\xb7"}));
    // Not an answer: a bare "ok", no path, a path that is not text (a NUL, a lone surrogate).
    for (const std::string line :
         {"ok", "ok file:", "ok file:AA", "ok file:7aCA", "okay", "", "ok clipboard "})
        EXPECT_FALSE(FullShotLine::readAnswer(line)) << line;
    EXPECT_EQ(FullShotLine::request({}), "full all clipboard");
    EXPECT_EQ(FullShotLine::request({2, {}, false, "/tmp/a b.png"}),
              "full 2 file:L3RtcC9hIGIucG5n");
    EXPECT_EQ(FullShotLine::request({{}, FullShotLine::Area{-5, 0, 30, 40}, false, ""}),
              "full area:-5,0,30,40 clipboard");
    EXPECT_EQ(FullShotLine::request({{}, {}, true, ""}), "full window clipboard");
}
