#include "core/ipc/CommandLine.h"

#include "core/ipc/FullShotLine.h"

#include <QFileInfo>

#include <cmath>
#include <vector>

namespace {

CommandLine invalid(const QString& error) {
    CommandLine out;
    out.mode = CommandLine::Mode::invalid;
    out.error = error;
    return out;
}

bool pictureName(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"png" || suffix == u"jpg" || suffix == u"jpeg";
}

// The options that go with a mode, with whether each takes a value and which modes take it.
struct ModeOption {
    const char16_t* name;
    bool takesValue;
    bool full, capture;
};
constexpr ModeOption modeOptions[] = {
    {u"--screen", true, true, false}, {u"--delay", true, true, true},
    {u"--output", true, true, false}, {u"--clipboard", false, true, false},
    {u"--area", true, true, false},   {u"--window", false, true, false},
    {u"--last", false, false, true}};

std::optional<ModeOption> modeOption(const QString& argument) {
    for (const ModeOption& option : modeOptions)
        if (argument == option.name) return option;
    return std::nullopt;
}

// What the options of --full and --capture have said so far.
struct Options {
    CommandLine::Full full;
    bool clipboard = false, last = false;
    double delaySeconds = 0;
    QString target;  // the one of --screen, --area and --window given
};

// Reads one option; the error, or nothing.
std::optional<QString> read(Options& options, const QString& option, const QString& value) {
    CommandLine::Full& full = options.full;
    if (option == u"--screen" || option == u"--area" || option == u"--window") {
        if (!options.target.isEmpty() && options.target != option)
            return QStringLiteral("%1 and %2 cannot go together").arg(options.target, option);
        options.target = option;
    }
    if (option == u"--screen") {
        bool ok = false;
        const int screen = value.toInt(&ok);
        if (!ok || screen < 0)
            return QStringLiteral("--screen needs a screen number (0 is the first), not \"%1\"")
                .arg(value);
        full.screen = screen;
    } else if (option == u"--area") {
        const auto area = FullShotLine::readArea(value.toStdString());
        if (!area)
            return QStringLiteral(
                       "--area needs X,Y,WIDTH,HEIGHT in pixels of the desktop, not \"%1\"")
                .arg(value);
        full.area = QRect(area->x, area->y, area->width, area->height);
    } else if (option == u"--window") {
        full.window = true;
    } else if (option == u"--delay") {
        bool ok = false;
        const double delay = value.toDouble(&ok);
        if (!ok || !std::isfinite(delay) || delay < 0 || delay > CommandLine::longestDelay)
            return QStringLiteral("--delay needs a number of seconds from 0 to 3600, not \"%1\"")
                .arg(value);
        options.delaySeconds = delay;
    } else if (option == u"--output") {
        if (value.isEmpty()) return QStringLiteral("--output needs a file name");
        if (!pictureName(value))
            return QStringLiteral(
                       "cannot tell the picture format of \"%1\": name it .png, .jpg or "
                       ".jpeg")
                .arg(value);
        full.output = value;
    } else if (option == u"--last") {
        options.last = true;
    } else {
        options.clipboard = true;
    }
    return std::nullopt;
}

// Whether an option given goes with the mode chosen; the error when not.
std::optional<QString> fits(const ModeOption& option, CommandLine::Mode mode) {
    const bool full = mode == CommandLine::Mode::full, capture = mode == CommandLine::Mode::capture;
    if ((option.full && full) || (option.capture && capture)) return std::nullopt;
    const QString name = QString::fromUtf16(option.name);
    if (option.full && option.capture)
        return QStringLiteral("%1 only goes with --full or --capture").arg(name);
    return QStringLiteral("%1 only goes with %2").arg(name, option.full ? u"--full" : u"--capture");
}

}  // namespace

CommandLine CommandLine::parse(const QStringList& arguments) {
    CommandLine out;
    // The self-test takes precedence over everything else, and the word after it, whatever it
    // is, names its folder.
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--render-shots")); at >= 0) {
        out.mode = Mode::renderShots;
        out.shotsFolder = at + 1 < arguments.size() ? arguments[at + 1] : QStringLiteral("shots");
        return out;
    }
    QString firstMode;  // the option that chose the mode
    Options options;
    std::vector<ModeOption> given;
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
            return CommandLine{Mode::help, {}, {}, {}, {}, {}};
        } else if (argument == u"--version") {
            return CommandLine{Mode::version, {}, {}, {}, {}, {}};
        } else if (argument == u"--edit") {
            problem = choose(Mode::edit, argument);
            if (!problem && (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()))
                return invalid(QStringLiteral("--edit needs a picture file"));
            if (!problem) out.editFile = arguments[++i];
        } else if (argument == u"--capture") {
            problem = choose(Mode::capture, argument);
        } else if (argument == u"--record") {
            problem = choose(Mode::record, argument);
        } else if (argument == u"--pins-clickable") {
            problem = choose(Mode::pinsClickable, argument);
        } else if (argument == u"--zentrik-key") {
            problem = choose(Mode::zentrikKey, argument);
        } else if (argument == u"--chat-server-key") {
            problem = choose(Mode::chatServerKey, argument);
        } else if (argument == u"--full") {
            problem = choose(Mode::full, argument);
        } else if (const auto option = modeOption(argument)) {
            given.push_back(*option);
            if (option->takesValue && i + 1 >= arguments.size())
                return invalid(QStringLiteral("%1 needs a value").arg(argument));
            const QString value = option->takesValue ? arguments[++i] : QString();
            problem = read(options, argument, value);
        } else {
            return invalid(QStringLiteral("unknown option %1").arg(argument));
        }
        if (problem) return invalid(*problem);
    }
    for (const ModeOption& option : given)
        if (const auto problem = fits(option, out.mode)) return invalid(*problem);
    if (out.mode == Mode::full) {
        out.full = options.full;
        out.full.delaySeconds = options.delaySeconds;
        if (options.clipboard == !out.full.output.isEmpty())
            return invalid(QStringLiteral("--full needs either --output FILE or --clipboard"));
    }
    if (out.mode == Mode::capture) out.capture = {options.last, options.delaySeconds};
    return out;
}

QString CommandLine::usage() {
    return QStringLiteral(
        "Usage: kelvane [--capture [--last] [--delay SECONDS] | --record | --pins-clickable |\n"
        "                --zentrik-key | --chat-server-key |\n"
        "                --full [--screen N | --area X,Y,W,H | --window] [--delay SECONDS]\n"
        "                       (--output FILE | --clipboard) |\n"
        "                --edit FILE | --render-shots [FOLDER] | --help | --version]\n"
        "\n"
        "  (no option)            start Kelvane in the tray (or greet the copy that runs)\n"
        "  --capture              start a capture in the running copy (starting one if needed);\n"
        "                         --last opens it with the last area chosen already selected,\n"
        "                         --delay SECONDS counts down first (a second request cancels)\n"
        "  --record               choose an area (or a window, or Return for the screen) to "
        "record\n"
        "                         as a video in the running copy; during a recording, stop it\n"
        "  --full                 capture without the editor: all screens side by side, the one\n"
        "                         --screen N names (0 is the first), the area --area X,Y,W,H\n"
        "                         names in pixels of the desktop, or the active window with\n"
        "                         --window; after --delay SECONDS; --output FILE writes a PNG\n"
        "                         (JPEG for .jpg or .jpeg) and prints its path, --clipboard puts\n"
        "                         it on the clipboard\n"
        "  --edit FILE            open the picture FILE (PNG, JPEG, WebP …) in the editor to mark\n"
        "                         it up\n"
        "  --pins-clickable       make the running copy's pins take clicks again\n"
        "  --zentrik-key          store the Zentrik API key read from standard input in the\n"
        "                         keyring (empty input removes it); never type it as an argument\n"
        "  --chat-server-key      the same for the key of your OpenAI-compatible chat server\n"
        "  --render-shots FOLDER  render the program's own windows into FOLDER and check them\n"
        "  --help                 show this help\n"
        "  --version              show the version\n");
}
