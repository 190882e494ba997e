#include "shell/CommandLine.h"

#include <gtest/gtest.h>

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
