#pragma once

#include "core/ipc/FullShotLine.h"

#include <optional>
#include <string>
#include <vector>

// What Kelvane was asked to do on its command line, read once by the launcher (in plain C++,
// before any library of the program is loaded) and handed to the program as it is.
struct CommandLine {
    enum class Mode {
        run,
        capture,
        record,  // a capture that records the area chosen, or the end of the recording under way
        pinsClickable,
        zentrikKey,     // stores the key read from standard input in the keyring
        chatServerKey,  // the same for the chat server's key
        full,           // a whole screen (or all of them) straight to a file or the clipboard
        edit,           // a picture file opened in the editor
        renderShots,
        help,
        version,
        invalid
    };
    // For `full`: what is taken (one screen, an area of the desktop in its pixels, the active
    // window, or every screen side by side), how long to wait first, and where the picture goes:
    // the file (PNG, or JPEG by its name) or the clipboard.
    struct Full {
        std::optional<int> screen{};
        double delaySeconds = 0;
        std::string output{};  // as given; empty: the clipboard
        std::optional<FullShotLine::Area> area{};
        bool window = false;
        bool operator==(const Full&) const = default;
    };
    // For `capture`: the last area chosen again, and a countdown first.
    struct Capture {
        bool last = false;
        double delaySeconds = 0;
        bool operator==(const Capture&) const = default;
    };

    Mode mode = Mode::run;
    std::string shotsFolder;  // for renderShots
    Full full;                // for full
    Capture capture;          // for capture
    std::string editFile;     // for edit, as given
    std::string error;        // for invalid: one line naming what is wrong

    static constexpr double longestDelay = 3600;

    // The arguments without the program name.
    static CommandLine parse(const std::vector<std::string>& arguments);
    static CommandLine parse(int count, const char* const* arguments);
    static std::string usage();
    // The line a running copy takes as it comes and answers "ok" to on receipt: a capture, a
    // recording, pins made clickable; nothing for any other command.
    std::optional<std::string> quickRequest() const;
    bool operator==(const CommandLine&) const = default;
};
