/*
 * Checks how command line arguments become a mode with its settings, or an error sentence. Each
 * table row goes through the parser, and the parsed fields are compared with the expected ones.
 * The last test goes one step further, turning parsed arguments into the request line for a
 * running copy, or into nothing when there is no such line.
 */
#include "core/ipc/CommandLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Arguments = std::vector<std::string>;

// Labels a failing case with its arguments. The space goes in front of an argument once the line
// has text, so "--capture" and "--last" give "--capture --last" with no stray space at either end.
std::string joined(const Arguments& arguments) {
    std::string line;
    for (const std::string& argument : arguments) line += (line.empty() ? "" : " ") + argument;
    return line;
}

}  // namespace

TEST(CommandLine, ParsesEveryForm) {
    using Mode = CommandLine::Mode;
    struct Case {
        Arguments arguments;
        Mode mode;
        std::string folder;
    };
    // "shots" is the folder when none is named, and the other modes must leave the folder empty.
    // Order and pairing matter here: "--record" with "--capture" is refused, while
    // "--render-shots" after "--capture" wins.
    const Case cases[] = {
        {{}, Mode::run, {}},
        {{"--capture"}, Mode::capture, {}},
        {{"--record"}, Mode::record, {}},
        {{"--record", "--capture"}, Mode::invalid, {}},
        {{"--record", "--last"}, Mode::invalid, {}},
        {{"--zentrik-key"}, Mode::zentrikKey, {}},
        {{"--chat-server-key"}, Mode::chatServerKey, {}},
        {{"--render-shots"}, Mode::renderShots, "shots"},
        {{"--render-shots", "/tmp/out"}, Mode::renderShots, "/tmp/out"},
        // Whatever follows is the folder, even something that looks like an option.
        {{"--render-shots", "--capture"}, Mode::renderShots, "--capture"},
        {{"--capture", "--render-shots"}, Mode::renderShots, "shots"},
        {{"--help"}, Mode::help, {}},
        {{"--version"}, Mode::version, {}},
        {{"--frobnicate"}, Mode::invalid, {}},
        {{"capture"}, Mode::invalid, {}},
    };
    for (const Case& c : cases) {
        const CommandLine parsed = CommandLine::parse(c.arguments);
        EXPECT_EQ(parsed.mode, c.mode) << joined(c.arguments);
        EXPECT_EQ(parsed.shotsFolder, c.folder) << joined(c.arguments);
    }
    // The message has to name the unknown option, so that the user can see which argument was
    // wrong.
    EXPECT_NE(CommandLine::parse(Arguments{"--frobnicate"}).error.find("--frobnicate"),
              std::string::npos);
}

TEST(CommandLine, FullShotsAndWhatTheyRefuse) {
    using Full = CommandLine::Full;
    struct Case {
        Arguments arguments;
        // Empty braces in a row mean no value, so a refusal, whereas Full{} is a value with the
        // default settings, so a success. Swapping one for the other turns a case into its
        // opposite.
        std::optional<Full> full;  // none: refused
        std::string error;
    };
    // Successful rows name only the fields that differ from the defaults, so an option that
    // disturbs another field fails the comparison. An area may start at a negative position such
    // as -10, but a width of 0 is refused. A repeated "--area" is not an error: the later one,
    // 0,0,2,2, replaces the earlier. The picture format follows the file name's ending, in
    // capitals or not.
    const Case cases[] = {
        {{"--full", "--clipboard"}, Full{}, {}},
        {{"--output", "a.PNG", "--full"}, Full{.output = "a.PNG"}, {}},
        {{"--full", "--screen", "1", "--delay", "2.5", "--output", "b.jpeg"},
         Full{.screen = 1, .delaySeconds = 2.5, .output = "b.jpeg"},
         {}},
        {{"--full"}, {}, "--full needs either --output FILE or --clipboard"},
        {{"--full", "--clipboard", "--output", "a.png"},
         {},
         "--full needs either --output FILE or --clipboard"},
        {{"--clipboard"}, {}, "--clipboard only goes with --full"},
        {{"--full", "--output"}, {}, "--output needs a value"},
        {{"--full", "--output", "a.gif"},
         {},
         "cannot tell the picture format of \"a.gif\": name it .png, .jpg or .jpeg"},
        {{"--full", "--clipboard", "--screen", "-1"},
         {},
         "--screen needs a screen number (0 is the first), not \"-1\""},
        {{"--full", "--clipboard", "--delay", "nan"},
         {},
         "--delay needs a number of seconds from 0 to 3600, not \"nan\""},
        {{"--full", "--clipboard", "--delay", "3601"},
         {},
         "--delay needs a number of seconds from 0 to 3600, not \"3601\""},
        {{"--capture", "--full", "--clipboard"}, {}, "--capture and --full cannot go together"},
        {{"--full", "--area", "-10,20,300,40", "--clipboard"},
         Full{.area = FullShotLine::Area{-10, 20, 300, 40}},
         {}},
        {{"--full", "--window", "--output", "w.png"}, Full{.output = "w.png", .window = true}, {}},
        {{"--full", "--clipboard", "--area", "1,2,0,4"},
         {},
         "--area needs X,Y,WIDTH,HEIGHT in pixels of the desktop, not \"1,2,0,4\""},
        {{"--full", "--clipboard", "--area", "1,2,3"},
         {},
         "--area needs X,Y,WIDTH,HEIGHT in pixels of the desktop, not \"1,2,3\""},
        {{"--full", "--clipboard", "--screen", "0", "--window"},
         {},
         "--screen and --window cannot go together"},
        {{"--full", "--clipboard", "--area", "0,0,1,1", "--area", "0,0,2,2"},
         Full{.area = FullShotLine::Area{0, 0, 2, 2}},
         {}},
        {{"--full", "--clipboard", "--last"}, {}, "--last only goes with --capture"},
        {{"--window", "--clipboard"}, {}, "--window only goes with --full"},
        {{"--delay", "3"}, {}, "--delay only goes with --full or --capture"},
        {{"--full", "--clipboard", "--delay", "1e3"},
         {},
         "--delay needs a number of seconds from 0 to 3600, not \"1e3\""},
        {{"--full", "--clipboard", "--screen", "+1"},
         {},
         "--screen needs a screen number (0 is the first), not \"+1\""},
    };
    for (const Case& c : cases) {
        const CommandLine parsed = CommandLine::parse(c.arguments);
        const std::string trace = joined(c.arguments);
        if (c.full) {
            // The parser's own error is added to the trace, as it tells why a command line that
            // should pass was refused.
            EXPECT_EQ(parsed.mode, CommandLine::Mode::full) << trace << parsed.error;
            EXPECT_EQ(parsed.full, *c.full) << trace;
        } else {
            EXPECT_EQ(parsed.mode, CommandLine::Mode::invalid) << trace;
            // The whole sentence is compared, so a change of wording in the parser must be made in
            // the table too.
            EXPECT_EQ(parsed.error, c.error) << trace;
        }
    }
}

TEST(CommandLine, CapturesAgainAndAfterADelay) {
    using Capture = CommandLine::Capture;
    // The delay is in seconds here and may be a fraction. The order of the options does not
    // matter: "--delay 3" before "--capture" gives the same kind of result as after it.
    const std::pair<Arguments, Capture> cases[] = {
        {{"--capture"}, Capture{}},
        {{"--capture", "--last"}, Capture{true, 0}},
        {{"--delay", "3", "--capture"}, Capture{false, 3}},
        {{"--capture", "--last", "--delay", "0.5"}, Capture{true, 0.5}},
    };
    for (const auto& [arguments, capture] : cases) {
        const CommandLine parsed = CommandLine::parse(arguments);
        EXPECT_EQ(parsed.mode, CommandLine::Mode::capture) << parsed.error;
        EXPECT_EQ(parsed.capture, capture) << joined(arguments);
    }
    // The file name is one argument, so its space is kept as it is.
    const CommandLine edit = CommandLine::parse(Arguments{"--edit", "a photo.jpg"});
    EXPECT_EQ(edit.mode, CommandLine::Mode::edit);
    EXPECT_EQ(edit.editFile, "a photo.jpg");
    EXPECT_EQ(CommandLine::parse(Arguments{"--edit"}).error, "--edit needs a picture file");
    EXPECT_EQ(CommandLine::parse(Arguments{"--edit", "a.png", "--capture"}).error,
              "--edit and --capture cannot go together");
    // "--delay" is shared by captures and full shots, but "--output" belongs to full shots alone.
    EXPECT_EQ(CommandLine::parse(Arguments{"--capture", "--output", "a.png"}).error,
              "--output only goes with --full");
    EXPECT_EQ(CommandLine::parse(Arguments{"--capture", "--delay", "-1"}).error,
              "--delay needs a number of seconds from 0 to 3600, not \"-1\"");
}

// What the launcher hands a running copy as it comes, without loading the program.
TEST(CommandLine, QuickRequestsForTheRunningCopy) {
    // The request line counts in milliseconds, so 2.5 seconds become 2500, and a delay of 0 is
    // left out altogether. "last" is written before the delay whatever order the arguments came
    // in, which is the only order the reader of capture lines takes. No value stands both for
    // arguments that are refused, such as a delay of -1, and for valid ones without a quick
    // request, such as "--edit a.png" or no arguments at all.
    const std::pair<Arguments, std::optional<std::string>> cases[] = {
        {{"--capture"}, "capture"},
        {{"--last", "--capture"}, "capture last"},
        {{"--capture", "--delay", "2.5", "--last"}, "capture last delay 2500"},
        {{"--capture", "--delay", "0"}, "capture"},
        {{"--record"}, "record"},
        {{"--pins-clickable"}, "pins-clickable"},
        {{}, std::nullopt},
        {{"--capture", "--delay", "-1"}, std::nullopt},
        {{"--capture", "--full"}, std::nullopt},
        {{"--capture", "extra"}, std::nullopt},
        {{"--full", "--clipboard"}, std::nullopt},
        {{"--edit", "a.png"}, std::nullopt},
    };
    // Parsing never fails outright: a refused command line still gives an object, and its quick
    // request must then be empty.
    for (const auto& [arguments, request] : cases)
        EXPECT_EQ(CommandLine::parse(arguments).quickRequest(), request) << joined(arguments);
}
