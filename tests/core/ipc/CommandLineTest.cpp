#include "core/ipc/CommandLine.h"

#include <gtest/gtest.h>

#include <optional>

TEST(CommandLine, ParsesEveryForm) {
    using Mode = CommandLine::Mode;
    struct Case {
        QStringList arguments;
        Mode mode;
        QString folder;
    };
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
        EXPECT_EQ(parsed.mode, c.mode) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.shotsFolder, c.folder) << c.arguments.join(' ').toStdString();
    }
    EXPECT_TRUE(CommandLine::parse({"--frobnicate"}).error.contains("--frobnicate"));
}

TEST(CommandLine, FullShotsAndWhatTheyRefuse) {
    using Full = CommandLine::Full;
    struct Case {
        QStringList arguments;
        std::optional<Full> full;  // none: refused
        QString error;
    };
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
         Full{.area = QRect(-10, 20, 300, 40)},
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
         Full{.area = QRect(0, 0, 2, 2)},
         {}},
        {{"--full", "--clipboard", "--last"}, {}, "--last only goes with --capture"},
        {{"--window", "--clipboard"}, {}, "--window only goes with --full"},
        {{"--delay", "3"}, {}, "--delay only goes with --full or --capture"},
    };
    for (const Case& c : cases) {
        const CommandLine parsed = CommandLine::parse(c.arguments);
        const std::string trace = c.arguments.join(' ').toStdString();
        if (c.full) {
            EXPECT_EQ(parsed.mode, CommandLine::Mode::full) << trace << parsed.error.toStdString();
            EXPECT_EQ(parsed.full, *c.full) << trace;
        } else {
            EXPECT_EQ(parsed.mode, CommandLine::Mode::invalid) << trace;
            EXPECT_EQ(parsed.error, c.error) << trace;
        }
    }
}

TEST(CommandLine, CapturesAgainAndAfterADelay) {
    using Capture = CommandLine::Capture;
    const std::pair<QStringList, Capture> cases[] = {
        {{"--capture"}, Capture{}},
        {{"--capture", "--last"}, Capture{true, 0}},
        {{"--delay", "3", "--capture"}, Capture{false, 3}},
        {{"--capture", "--last", "--delay", "0.5"}, Capture{true, 0.5}},
    };
    for (const auto& [arguments, capture] : cases) {
        const CommandLine parsed = CommandLine::parse(arguments);
        EXPECT_EQ(parsed.mode, CommandLine::Mode::capture) << parsed.error.toStdString();
        EXPECT_EQ(parsed.capture, capture) << arguments.join(' ').toStdString();
    }
    const CommandLine edit = CommandLine::parse({"--edit", "a photo.jpg"});
    EXPECT_EQ(edit.mode, CommandLine::Mode::edit);
    EXPECT_EQ(edit.editFile, "a photo.jpg");
    EXPECT_EQ(CommandLine::parse({"--edit"}).error, "--edit needs a picture file");
    EXPECT_EQ(CommandLine::parse({"--edit", "a.png", "--capture"}).error,
              "--edit and --capture cannot go together");
    EXPECT_EQ(CommandLine::parse({"--capture", "--output", "a.png"}).error,
              "--output only goes with --full");
    EXPECT_EQ(CommandLine::parse({"--capture", "--delay", "-1"}).error,
              "--delay needs a number of seconds from 0 to 3600, not \"-1\"");
}
