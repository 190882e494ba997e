#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the program was asked to do on its command line.
struct CommandLine {
    enum class Mode {
        run,
        capture,
        pinsClickable,
        zentrikKey,     // stores the key read from standard input in the keyring
        chatServerKey,  // the same for the chat server's key
        full,           // a whole screen (or all of them) straight to a file or the clipboard
        renderShots,
        help,
        version,
        invalid
    };
    // For `full`: which screen (all of them side by side when none), how long to wait first, and
    // where the picture goes: the file (PNG, or JPEG by its name) or the clipboard.
    struct Full {
        std::optional<int> screen;
        double delaySeconds = 0;
        QString output;  // empty: the clipboard
        bool operator==(const Full&) const = default;
    };

    Mode mode = Mode::run;
    QString shotsFolder;  // for renderShots
    Full full;            // for full
    QString error;        // for invalid: one line naming what is wrong

    static constexpr double longestDelay = 3600;

    // `arguments` without the program name.
    static CommandLine parse(const QStringList& arguments);
    static QString usage();
    bool operator==(const CommandLine&) const = default;
};
