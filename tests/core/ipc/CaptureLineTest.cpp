#include "core/ipc/CaptureLine.h"
#include "core/ipc/FullShotLine.h"

#include <gtest/gtest.h>

#include <vector>

TEST(CaptureLine, RequestsSurviveTheTripAndNothingElseIsRead) {
    using Request = CaptureLine::Request;
    EXPECT_EQ(CaptureLine::request({}), "capture");  // what older copies know
    for (const Request& request :
         {Request{}, Request{true, 0}, Request{false, 3000}, Request{true, 3'600'000}})
        EXPECT_EQ(CaptureLine::readRequest(CaptureLine::request(request)), request);
    for (const char* bad :
         {"", "capture ", "capturelast", "capture last ", "capture delay", "capture delay 0",
          "capture delay -5", "capture delay 05", "capture delay 3600001", "capture delay 5 last",
          "capture last last", "capture delay 1e3", "full all clipboard"})
        EXPECT_FALSE(CaptureLine::readRequest(bad)) << bad;
}

// The launcher hands these over without loading the program; anything else is the program's to
// read and explain.
TEST(CaptureLine, TheLauncherTakesOnlyPlainCaptureCommandLines) {
    using Request = CaptureLine::Request;
    const auto read = [](std::vector<const char*> arguments) {
        return CaptureLine::fromArguments(int(arguments.size()), arguments.data());
    };
    EXPECT_EQ(read({"--capture"}), Request{});
    EXPECT_EQ(read({"--last", "--capture"}), (Request{true, 0}));
    EXPECT_EQ(read({"--capture", "--delay", "2.5", "--last"}), (Request{true, 2500}));
    EXPECT_EQ(read({"--capture", "--delay", "0"}), Request{});
    for (const auto& other :
         std::vector<std::vector<const char*>>{{},
                                               {"--last"},
                                               {"--capture", "--capture"},
                                               {"--capture", "--delay"},
                                               {"--capture", "--delay", "-1"},
                                               {"--capture", "--delay", "3601"},
                                               {"--capture", "--delay", "1", "--delay", "2"},
                                               {"--capture", "--full"},
                                               {"--capture", "extra"}})
        EXPECT_FALSE(read(other));
}

TEST(CaptureLine, AnEditRequestCarriesAnAbsolutePathWhole) {
    const std::string path = "/home/ä/a picture\nwith a break.png";
    EXPECT_EQ(CaptureLine::readEditRequest(CaptureLine::editRequest(path)), path);
    for (const std::string& bad :
         std::vector<std::string>{"edit", "edit file:", "edit file:cmVs", "edit file:!!",
                                  "edit " + FullShotLine::base64("/a.png"), "capture"})
        EXPECT_FALSE(CaptureLine::readEditRequest(bad)) << bad;
}
