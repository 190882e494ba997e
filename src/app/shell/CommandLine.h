#pragma once

#include <QString>
#include <QStringList>

// What the program was asked to do on its command line.
struct CommandLine {
    enum class Mode {
        run,
        capture,
        pinsClickable,
        zentrikKey,     // stores the key read from standard input in the keyring
        chatServerKey,  // the same for the chat server's key
        renderShots,
        help,
        version,
        invalid
    };
    Mode mode = Mode::run;
    QString shotsFolder;  // for renderShots
    QString error;        // for invalid

    // `arguments` without the program name.
    static CommandLine parse(const QStringList& arguments);
    static QString usage();
    bool operator==(const CommandLine&) const = default;
};
