/*
 * Runs the command line parser over tables of argument lists and compares what comes back: a mode,
 * the folder for shots, the settings of a full shot, and an error text. The first table covers the
 * single modes, the second the full shot with its options and refusals. Nothing is started or
 * captured, since parse() works on a plain list without the program's own name.
 */
#include "shell/CommandLine.h"

#include <gtest/gtest.h>

#include <optional>

TEST(CommandLine, ParsesEveryForm) {
    using Mode = CommandLine::Mode;
    struct Case {
        QStringList arguments;
        Mode mode;
        QString folder;
    };
    // An option that takes no folder leaves the folder empty, while --render-shots without one
    // gets "shots". With --capture before it, --render-shots decides the mode.
    const Case cases[] = {
        {{}, Mode::run, {}},
        {{"--capture"}, Mode::capture, {}},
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
        EXPECT_EQ(parsed.mode, c.mode) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.shotsFolder, c.folder) << c.arguments.join(' ').toStdString();
    }
    // The error has to name the argument that was refused.
    EXPECT_TRUE(CommandLine::parse({"--frobnicate"}).error.contains("--frobnicate"));
}

TEST(CommandLine, FullShotsAndWhatTheyRefuse) {
    using Full = CommandLine::Full;
    struct Case {
        QStringList arguments;
        std::optional<Full> full;  // none: refused
        QString error;
    };
    // Full holds screen, delay and output in that order, so Full{1, 2.5, "b.jpeg"} is screen 1
    // after 2.5 seconds. Options may come in any order, and "a.PNG" passes with its capitals kept.
    // The delay "nan" is refused with the same message as the out-of-range 3601.
    const Case cases[] = {
        {{"--full", "--clipboard"}, Full{}, {}},
        {{"--output", "a.PNG", "--full"}, Full{{}, 0, "a.PNG"}, {}},
        {{"--full", "--screen", "1", "--delay", "2.5", "--output", "b.jpeg"},
         Full{1, 2.5, "b.jpeg"},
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
    };
    for (const Case& c : cases) {
        const CommandLine parsed = CommandLine::parse(c.arguments);
        const std::string trace = c.arguments.join(' ').toStdString();
        if (c.full) {
            // The parser's error is added to the trace, so a form refused by mistake shows its
            // reason.
            EXPECT_EQ(parsed.mode, CommandLine::Mode::full) << trace << parsed.error.toStdString();
            EXPECT_EQ(parsed.full, *c.full) << trace;
        } else {
            EXPECT_EQ(parsed.mode, CommandLine::Mode::invalid) << trace;
            EXPECT_EQ(parsed.error, c.error) << trace;
        }
    }
}
