#pragma once

#include <optional>
#include <string>

// `kelvane --full [--screen N] [--delay SECONDS] --output FILE.png` with no Kelvane running,
// done by the launcher itself: the grab, the PNG and the file need none of the GUI libraries,
// whose loading would take half the command's time. Anything this does not take on (other
// options, a JPEG, a name that needs cleaning up, a display that Qt might see otherwise) and any
// failure goes to the program, which does the same through Qt and says what went wrong.
namespace OneShot {

struct Request {
    std::optional<int> screen;
    double delaySeconds = 0;
    std::string output;  // as given
};

// The request when the command line is one this start takes on; nothing otherwise.
std::optional<Request> parse(int argc, char** argv);

// Waits the delay, takes the picture and writes its file whole (or not at all); the file's
// absolute path, or nothing when the program should do it.
std::optional<std::string> run(const Request& request);

}  // namespace OneShot
