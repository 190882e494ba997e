// Which whole-screen shots the launcher takes on without the program: only plain ones; everything
// else is the program's to take and answer.
#include "launcher/OneShot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Sends the arguments through the real CommandLine parser first, so the tests cover parser and
// choice together. An empty result means the launcher leaves the shot to the program.
std::optional<OneShot::Request> parse(const std::vector<std::string>& arguments) {
    return OneShot::takeOn(CommandLine::parse(arguments));
}

}  // namespace

TEST(OneShot, TakesOnlyPlainWholeScreenShots) {
    const auto plain = parse({"--full", "--output", "shot.png"});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->output, "shot.png");
    // Without --screen the optional stays empty, which is not the same as screen 0; without
    // --delay the wait is 0 seconds.
    EXPECT_FALSE(plain->screen);
    EXPECT_EQ(plain->delaySeconds, 0);

    // The options may come in any order, the delay may have a fraction, and the path may hold a
    // space and an upper-case extension.
    const auto everything =
        parse({"--delay", "1.5", "--output", "/tmp/Shots/a b.PNG", "--screen", "12", "--full"});
    ASSERT_TRUE(everything);
    EXPECT_EQ(everything->screen, 12);
    EXPECT_EQ(everything->delaySeconds, 1.5);
    EXPECT_EQ(everything->output, "/tmp/Shots/a b.PNG");

    // The clipboard takes the place of a file, so the output stays empty. Screen 0 must come back
    // as a value, since an empty optional would not equal 0.
    const auto clipboard = parse({"--full", "--clipboard", "--screen", "0"});
    ASSERT_TRUE(clipboard);
    EXPECT_EQ(clipboard->output, "");
    EXPECT_EQ(clipboard->screen, 0);
    EXPECT_TRUE(parse({"--full", "--output", "shot.JPEG"}));
    // Read as the program reads them: an option given twice counts once, the last value wins.
    EXPECT_TRUE(parse({"--full", "--full", "--output", "shot.png"}));
    EXPECT_EQ(parse({"--full", "--output", "a.png", "--output", "b.png"})->output, "b.png");

    // Lines that must be left alone: no --full, no destination or two of them, another kind of
    // shot beside --full, an extension not taken on, a path that is not in its simplest form, or a
    // number with a sign, an exponent, no digits or too large a value.
    const std::vector<std::vector<std::string>> forTheProgram = {
        {},
        {"--capture"},
        {"--full"},
        {"--full", "--output", "shot.gif"},
        {"--full", "--output", "shot"},
        {"--full", "--output", "shot.png", "--clipboard"},
        {"--output", "shot.png"},
        {"--full", "--area", "0,0,10,10", "--output", "shot.png"},
        {"--full", "--window", "--output", "shot.png"},
        {"--full", "--output"},
        {"--full", "--output", ".png"},
        {"--full", "--output", "folder/"},
        {"--full", "--output", "./shot.png"},
        {"--full", "--output", "a/../shot.png"},
        {"--full", "--output", "a//shot.png"},
        {"--full", "--output", "line\nbreak.png"},
        {"--full", "--screen", "-1", "--output", "shot.png"},
        {"--full", "--screen", "+1", "--output", "shot.png"},
        {"--full", "--screen", "99999", "--output", "shot.png"},
        {"--full", "--delay", "3601", "--output", "shot.png"},
        {"--full", "--delay", "1e3", "--output", "shot.png"},
        {"--full", "--delay", ".", "--output", "shot.png"},
        {"--full", "--output", "shot.png", "--help"},
    };
    for (const auto& arguments : forTheProgram) {
        // The joined arguments name the failing case, since all of them share one expectation.
        std::string line;
        for (const auto& argument : arguments) line += argument + ' ';
        EXPECT_FALSE(parse(arguments)) << line;
    }
}
