#pragma once

#include "core/ipc/CommandLine.h"
#include "core/ipc/FullShotLine.h"

#include <optional>
#include <string>

// `kelvane --full [--screen N] [--delay SECONDS] (--output FILE | --clipboard)` done by the
// launcher itself, since loading the GUI libraries would take half the command's time: handed to
// the running copy when there is one, and with none a PNG file is taken and written here. Anything
// this does not take on (other options, a name that needs cleaning up, a display that Qt might
// see otherwise, a JPEG or the clipboard with no copy running) and any failure goes to the
// program, which does the same through Qt and says what went wrong.
namespace OneShot {

struct Request {
    std::optional<int> screen;
    double delaySeconds = 0;
    std::string output;  // as given; empty for the clipboard
};

// The request when the command is one this start takes on; nothing otherwise.
std::optional<Request> takeOn(const CommandLine& command);

// Waits the request's delay.
void wait(const Request& request);

// What the running copy answers when it takes the request; nothing when none does.
std::optional<FullShotLine::Answer> askRunningCopy(const Request& request);

// Takes the picture and writes its PNG file whole (or not at all); the file's absolute path, or
// nothing when the program should do it.
std::optional<std::string> run(const Request& request);

}  // namespace OneShot
