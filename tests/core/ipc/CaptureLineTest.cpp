/*
 * Checks the text lines that carry capture and edit requests: what is written must read back
 * equal, and near misses must be refused. Reading is strict, so a request has one accepted
 * spelling.
 */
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
    // Just past the longest delay accepted above, 3600000, comes 3600001. A zero delay must be
    // left out, and "last" must come before "delay".
    for (const char* bad :
         {"", "capture ", "capturelast", "capture last ", "capture delay", "capture delay 0",
          "capture delay -5", "capture delay 05", "capture delay 3600001", "capture delay 5 last",
          "capture last last", "capture delay 1e3", "full all clipboard"})
        EXPECT_FALSE(CaptureLine::readRequest(bad)) << bad;
}

TEST(CaptureLine, AnEditRequestCarriesAnAbsolutePathWhole) {
    // The space, line break and non-ASCII letter would show up a path that was split or altered on
    // the way.
    const std::string path = "/home/ä/a picture\nwith a break.png";
    EXPECT_EQ(CaptureLine::readEditRequest(CaptureLine::editRequest(path)), path);
    for (const std::string& bad :
         std::vector<std::string>{"edit", "edit file:", "edit file:cmVs", "edit file:!!",
                                  "edit " + FullShotLine::base64("/a.png"), "capture"})
        EXPECT_FALSE(CaptureLine::readEditRequest(bad)) << bad;
}
