#include "shell/CommandLine.h"

CommandLine CommandLine::parse(const QStringList& arguments) {
    CommandLine out;
    // The self-test takes precedence over everything else, and the word after it, whatever it
    // is, names its folder.
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--render-shots")); at >= 0) {
        out.mode = Mode::renderShots;
        out.shotsFolder = at + 1 < arguments.size() ? arguments[at + 1] : QStringLiteral("shots");
        return out;
    }
    for (const QString& argument : arguments) {
        if (argument == u"--capture") {
            out.mode = Mode::capture;
        } else if (argument == u"--pins-clickable") {
            out.mode = Mode::pinsClickable;
        } else if (argument == u"--zentrik-key") {
            out.mode = Mode::zentrikKey;
        } else if (argument == u"--chat-server-key") {
            out.mode = Mode::chatServerKey;
        } else if (argument == u"--help" || argument == u"-h") {
            return CommandLine{Mode::help, {}, {}};
        } else if (argument == u"--version") {
            return CommandLine{Mode::version, {}, {}};
        } else {
            return CommandLine{
                Mode::invalid, {}, QStringLiteral("unknown option %1").arg(argument)};
        }
    }
    return out;
}

QString CommandLine::usage() {
    return QStringLiteral(
        "Usage: kelvane [--capture | --pins-clickable | --zentrik-key | --chat-server-key |\n"
        "                --render-shots [FOLDER] | --help | --version]\n"
        "\n"
        "  (no option)            start Kelvane in the tray (or greet the copy that runs)\n"
        "  --capture              start a capture in the running copy (starting one if needed)\n"
        "  --pins-clickable       make the running copy's pins take clicks again\n"
        "  --zentrik-key          store the Zentrik API key read from standard input in the\n"
        "                         keyring (empty input removes it); never type it as an argument\n"
        "  --chat-server-key      the same for the key of your OpenAI-compatible chat server\n"
        "  --render-shots FOLDER  render the program's own windows into FOLDER and check them\n");
}
