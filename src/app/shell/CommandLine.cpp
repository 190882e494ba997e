/*
 * Turns the argument list into one CommandLine value, or into an invalid one carrying a single
 * line of error text. A first search settles --render-shots; otherwise one pass from left to right
 * picks the mode and collects the --full options, stopping at the first problem. Rules that depend
 * on the whole line, such as which options need --full, are checked after that pass, so options
 * may come in any order. Nothing is carried out here: the caller acts on the returned mode.
 */
#include "shell/CommandLine.h"

#include <QFileInfo>

#include <cmath>

namespace {

CommandLine invalid(const QString& error) {
    CommandLine out;
    out.mode = CommandLine::Mode::invalid;
    out.error = error;
    return out;
}

// Goes by the last suffix only, in any letter case: "a.b.PNG" passes, while "shot" and
// "shot.png.bak" do not.
bool pictureName(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"png" || suffix == u"jpg" || suffix == u"jpeg";
}

// The options that only `--full` takes, with whether each takes a value.
struct FullOption {
    const char16_t* name;
    bool takesValue;
};
// parse() looks here to see whether the next argument belongs to the option. An entry added here
// also needs a branch in readFull(), whose final else takes whatever is left to be --clipboard.
constexpr FullOption fullOptions[] = {
    {u"--screen", true}, {u"--delay", true}, {u"--output", true}, {u"--clipboard", false}};

std::optional<FullOption> fullOption(const QString& argument) {
    for (const FullOption& option : fullOptions)
        if (argument == option.name) return option;
    return std::nullopt;
}

// Reads one option of --full; the error, or nothing.
std::optional<QString> readFull(CommandLine::Full& full, bool& clipboard, const QString& option,
                                const QString& value) {
    if (option == u"--screen") {
        bool ok = false;
        const int screen = value.toInt(&ok);
        if (!ok || screen < 0)
            return QStringLiteral("--screen needs a screen number (0 is the first), not \"%1\"")
                .arg(value);
        full.screen = screen;
    } else if (option == u"--delay") {
        bool ok = false;
        const double delay = value.toDouble(&ok);
        if (!ok || !std::isfinite(delay) || delay < 0 || delay > CommandLine::longestDelay)
            return QStringLiteral("--delay needs a number of seconds from 0 to 3600, not \"%1\"")
                .arg(value);
        full.delaySeconds = delay;
    } else if (option == u"--output") {
        if (value.isEmpty()) return QStringLiteral("--output needs a file name");
        if (!pictureName(value))
            return QStringLiteral(
                       "cannot tell the picture format of \"%1\": name it .png, .jpg or "
                       ".jpeg")
                .arg(value);
        full.output = value;
    } else {
        clipboard = true;
    }
    return std::nullopt;
}

}  // namespace

CommandLine CommandLine::parse(const QStringList& arguments) {
    CommandLine out;
    // The self-test takes precedence over everything else, and the word after it, whatever it
    // is, names its folder.
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--render-shots")); at >= 0) {
        out.mode = Mode::renderShots;
        // With nothing after the option, the folder is "shots". The word is taken even when it
        // looks like an option: "--render-shots --help" names a folder "--help".
        out.shotsFolder = at + 1 < arguments.size() ? arguments[at + 1] : QStringLiteral("shots");
        return out;
    }
    QString firstMode;  // the option that chose the mode
    bool clipboard = false, fullOptionSeen = false;
    QString aFullOption;
    // Records the mode, or returns an error if a different option already chose one. Repeating the
    // same option is harmless: "--capture --capture" passes, "--capture --full" does not.
    const auto choose = [&](Mode mode, const QString& option) -> std::optional<QString> {
        if (!firstMode.isEmpty() && firstMode != option)
            return QStringLiteral("%1 and %2 cannot go together").arg(firstMode, option);
        firstMode = option;
        out.mode = mode;
        return std::nullopt;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        std::optional<QString> problem;
        if (argument == u"--help" || argument == u"-h") {
            // Returns at once, so whatever follows is not checked, but an earlier error still
            // wins: "--help --bogus" shows the help, "--bogus --help" is invalid.
            return CommandLine{Mode::help, {}, {}, {}};
        } else if (argument == u"--version") {
            return CommandLine{Mode::version, {}, {}, {}};
        } else if (argument == u"--capture") {
            problem = choose(Mode::capture, argument);
        } else if (argument == u"--pins-clickable") {
            problem = choose(Mode::pinsClickable, argument);
        } else if (argument == u"--zentrik-key") {
            problem = choose(Mode::zentrikKey, argument);
        } else if (argument == u"--chat-server-key") {
            problem = choose(Mode::chatServerKey, argument);
        } else if (argument == u"--full") {
            problem = choose(Mode::full, argument);
        } else if (const auto option = fullOption(argument)) {
            fullOptionSeen = true;
            aFullOption = argument;
            // Checked before the ++i below, which would otherwise index past the end of the list.
            if (option->takesValue && i + 1 >= arguments.size())
                return invalid(QStringLiteral("%1 needs a value").arg(argument));
            // Stepping i here keeps the value from being read as an option on the next round. The
            // value is taken as it stands, so "--screen --help" complains about the screen number
            // and does not show the help.
            const QString value = option->takesValue ? arguments[++i] : QString();
            problem = readFull(out.full, clipboard, argument, value);
        } else {
            return invalid(QStringLiteral("unknown option %1").arg(argument));
        }
        if (problem) return invalid(*problem);
    }
    // Waits until the loop is over so that "--screen 1 --full" is as good as "--full --screen 1".
    // The message names the last such option seen.
    if (fullOptionSeen && out.mode != Mode::full)
        return invalid(QStringLiteral("%1 only goes with --full").arg(aFullOption));
    // True when both targets or neither were given. Plain --full compares false with false and is
    // refused; --clipboard together with a file compares true with true and is refused too;
    // exactly one target passes.
    if (out.mode == Mode::full && clipboard == !out.full.output.isEmpty())
        return invalid(QStringLiteral("--full needs either --output FILE or --clipboard"));
    return out;
}

QString CommandLine::usage() {
    return QStringLiteral(
        "Usage: kelvane [--capture | --pins-clickable | --zentrik-key | --chat-server-key |\n"
        "                --full [--screen N] [--delay SECONDS] (--output FILE | --clipboard) |\n"
        "                --render-shots [FOLDER] | --help | --version]\n"
        "\n"
        "  (no option)            start Kelvane in the tray (or greet the copy that runs)\n"
        "  --capture              start a capture in the running copy (starting one if needed)\n"
        "  --full                 capture the whole screen without the editor: all screens side\n"
        "                         by side, or the one --screen N names (0 is the first), after\n"
        "                         --delay SECONDS; --output FILE writes a PNG (JPEG for .jpg or\n"
        "                         .jpeg) and prints its path, --clipboard puts it on the\n"
        "                         clipboard\n"
        "  --pins-clickable       make the running copy's pins take clicks again\n"
        "  --zentrik-key          store the Zentrik API key read from standard input in the\n"
        "                         keyring (empty input removes it); never type it as an argument\n"
        "  --chat-server-key      the same for the key of your OpenAI-compatible chat server\n"
        "  --render-shots FOLDER  render the program's own windows into FOLDER and check them\n"
        "  --help                 show this help\n"
        "  --version              show the version\n");
}
