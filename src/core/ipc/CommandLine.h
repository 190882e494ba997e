#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

// What the program was asked to do on its command line.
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
        QString output{};  // empty: the clipboard
        std::optional<QRect> area{};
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
    QString shotsFolder;  // for renderShots
    Full full;            // for full
    Capture capture;      // for capture
    QString editFile;     // for edit, as given
    QString error;        // for invalid: one line naming what is wrong

    static constexpr double longestDelay = 3600;

    // `arguments` without the program name.
    static CommandLine parse(const QStringList& arguments);
    static QString usage();
    bool operator==(const CommandLine&) const = default;
};
