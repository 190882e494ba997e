/*
 * Turns the program's arguments into a CommandLine: a mode with its settings, or the mode invalid
 * with a message. parse() looks for the self-test first, then goes through the words once,
 * choosing a mode and collecting the options that depend on one. Whether those options suit the
 * mode is settled only after the last word, so they may come before it. quickRequest() then turns
 * some modes into the line sent to the running copy.
 */
#include "core/ipc/CommandLine.h"

#include "core/base/FileSuffix.h"
#include "core/base/PlainNumber.h"
#include "core/ipc/CaptureLine.h"
#include "core/ipc/InstanceSocket.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace {

CommandLine invalid(std::string error) {
    CommandLine out;
    out.mode = CommandLine::Mode::invalid;
    out.error = std::move(error);
    return out;
}

// "NAME \"VALUE\"" messages quote what was given.
std::string quoted(std::string_view value) {
    return "\"" + std::string(value) + "\"";
}

// The name alone decides, before anything is captured, so that a wrong suffix is reported at once.
bool pictureName(std::string_view path) {
    const std::string suffix = fileSuffix(path);
    return suffix == "png" || suffix == "jpg" || suffix == "jpeg";
}

// A screen number: digits only.
std::optional<int> screenNumber(std::string_view text) {
    int value = 0;
    // Parsing stops at the first character that is no digit, so the end is compared too: "1x" is
    // refused rather than read as 1.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

// The options that go with a mode, with whether each takes a value and which modes take it.
struct ModeOption {
    std::string_view name;
    bool takesValue;
    bool full, capture;
};
// The flags are takesValue, full and capture, in that order. A name added here also needs its
// branch in read(), whose last branch takes whatever is left for --clipboard.
constexpr ModeOption modeOptions[] = {
    {"--screen", true, true, false}, {"--delay", true, true, true},
    {"--output", true, true, false}, {"--clipboard", false, true, false},
    {"--area", true, true, false},   {"--window", false, true, false},
    {"--last", false, false, true}};

std::optional<ModeOption> modeOption(std::string_view argument) {
    for (const ModeOption& option : modeOptions)
        if (argument == option.name) return option;
    return std::nullopt;
}

// What the options of --full and --capture have said so far.
struct Options {
    // Its delay is not filled in by read(), because --capture has a delay too; parse() copies
    // delaySeconds to the mode that was chosen.
    CommandLine::Full full;
    bool clipboard = false, last = false;
    double delaySeconds = 0;
    std::string target;  // the one of --screen, --area and --window given
};

// Reads one option; the error, or nothing.
std::optional<std::string> read(Options& options, std::string_view option,
                                const std::string& value) {
    CommandLine::Full& full = options.full;
    if (option == "--screen" || option == "--area" || option == "--window") {
        // Only two different targets clash. The same one given twice passes, and the later value
        // replaces the earlier.
        if (!options.target.empty() && options.target != option)
            return options.target + " and " + std::string(option) + " cannot go together";
        options.target = option;
    }
    if (option == "--screen") {
        const auto screen = screenNumber(value);
        if (!screen) return "--screen needs a screen number (0 is the first), not " + quoted(value);
        full.screen = *screen;
    } else if (option == "--area") {
        const auto area = FullShotLine::readArea(value);
        if (!area)
            return "--area needs X,Y,WIDTH,HEIGHT in pixels of the desktop, not " + quoted(value);
        full.area = *area;
    } else if (option == "--window") {
        full.window = true;
    } else if (option == "--delay") {
        const auto delay = plainNumber(value);
        if (!delay || *delay > CommandLine::longestDelay)
            return "--delay needs a number of seconds from 0 to 3600, not " + quoted(value);
        options.delaySeconds = *delay;
    } else if (option == "--output") {
        if (value.empty()) return std::string("--output needs a file name");
        if (!pictureName(value))
            return "cannot tell the picture format of " + quoted(value) +
                   ": name it .png, .jpg or .jpeg";
        full.output = value;
    } else if (option == "--last") {
        options.last = true;
    } else {
        // Reached for --clipboard alone, as parse() passes only names found in modeOptions.
        options.clipboard = true;
    }
    return std::nullopt;
}

// Whether an option given goes with the mode chosen; the error when not.
std::optional<std::string> fits(const ModeOption& option, CommandLine::Mode mode) {
    const bool full = mode == CommandLine::Mode::full, capture = mode == CommandLine::Mode::capture;
    // An option for both modes passes with either; --last passes with --capture only.
    if ((option.full && full) || (option.capture && capture)) return std::nullopt;
    const std::string name(option.name);
    if (option.full && option.capture) return name + " only goes with --full or --capture";
    return name + " only goes with " + (option.full ? "--full" : "--capture");
}

}  // namespace

// `arguments` must start after the program's name, since every word is read as an option and the
// name would be refused as unknown. A negative count is taken as no arguments.
CommandLine CommandLine::parse(int count, const char* const* arguments) {
    return parse(std::vector<std::string>(arguments, arguments + std::max(count, 0)));
}

CommandLine CommandLine::parse(const std::vector<std::string>& arguments) {
    CommandLine out;
    // The self-test takes precedence over everything else, and the word after it, whatever it
    // is, names its folder.
    for (size_t at = 0; at < arguments.size(); ++at) {
        // This scan comes before any checking, so the word counts even where it would be another
        // option's value, as in "--output --render-shots", and mistakes elsewhere go unreported.
        if (arguments[at] != "--render-shots") continue;
        out.mode = Mode::renderShots;
        // Without a word after it the folder is "shots".
        out.shotsFolder = at + 1 < arguments.size() ? arguments[at + 1] : "shots";
        return out;
    }
    std::string firstMode;  // the option that chose the mode
    Options options;
    std::vector<ModeOption> given;
    // Records the mode, or gives the error when another option chose one before. Repeating the
    // same option is allowed.
    const auto choose = [&](Mode mode, const std::string& option) -> std::optional<std::string> {
        if (!firstMode.empty() && firstMode != option)
            return firstMode + " and " + option + " cannot go together";
        firstMode = option;
        out.mode = mode;
        return std::nullopt;
    };
    // Modes chosen by a single word with no value of their own. --edit is handled apart because it
    // takes a file.
    static constexpr std::pair<std::string_view, Mode> plainModes[] = {
        {"--capture", Mode::capture},
        {"--record", Mode::record},
        {"--pins-clickable", Mode::pinsClickable},
        {"--zentrik-key", Mode::zentrikKey},
        {"--chat-server-key", Mode::chatServerKey},
        {"--full", Mode::full}};
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::optional<std::string> problem;
        const auto plain = std::find_if(std::begin(plainModes), std::end(plainModes),
                                        [&](const auto& m) { return m.first == argument; });
        // Help and version answer at once with a fresh object, dropping what was read so far. A
        // mistake before them still wins: "--bogus --help" reports the unknown option.
        if (argument == "--help" || argument == "-h") {
            CommandLine help;
            help.mode = Mode::help;
            return help;
        } else if (argument == "--version") {
            CommandLine version;
            version.mode = Mode::version;
            return version;
        } else if (argument == "--edit") {
            problem = choose(Mode::edit, argument);
            // An empty file name is refused like a missing one.
            if (!problem && (i + 1 >= arguments.size() || arguments[i + 1].empty()))
                return invalid("--edit needs a picture file");
            // Moves past the file name, so that the loop does not read it as an option.
            if (!problem) out.editFile = arguments[++i];
        } else if (plain != std::end(plainModes)) {
            problem = choose(plain->second, argument);
        } else if (const auto option = modeOption(argument)) {
            // Kept for the check after the loop, because the mode may still follow, as in "--delay
            // 3 --capture".
            given.push_back(*option);
            if (option->takesValue && i + 1 >= arguments.size())
                return invalid(argument + " needs a value");
            // The next word is the value whatever it looks like: in "--output --clipboard" the
            // second word is taken as the file name and then refused for its suffix.
            const std::string value = option->takesValue ? arguments[++i] : std::string();
            problem = read(options, argument, value);
        } else {
            return invalid("unknown option " + argument);
        }
        if (problem) return invalid(*problem);
    }
    // Goes through the options in the order given, so the first one that does not fit is the one
    // reported.
    for (const ModeOption& option : given)
        if (const auto problem = fits(option, out.mode)) return invalid(*problem);
    if (out.mode == Mode::full) {
        // The delay must be set after this copy, which would overwrite it.
        out.full = options.full;
        out.full.delaySeconds = options.delaySeconds;
        // True when both are given or neither is: with a file and --clipboard both sides are true,
        // with nothing both are false. Just one of the two must be there.
        if (options.clipboard == !out.full.output.empty())
            return invalid("--full needs either --output FILE or --clipboard");
    }
    if (out.mode == Mode::capture) out.capture = {options.last, options.delaySeconds};
    return out;
}

// This text is kept by hand; nothing ties it to modeOptions or plainModes, so a change to either
// needs one here as well.
std::string CommandLine::usage() {
    return "Usage: kelvane [--capture [--last] [--delay SECONDS] | --record | --pins-clickable |\n"
           "                --zentrik-key | --chat-server-key |\n"
           "                --full [--screen N | --area X,Y,W,H | --window] [--delay SECONDS]\n"
           "                       (--output FILE | --clipboard) |\n"
           "                --edit FILE | --render-shots [FOLDER] | --help | --version]\n"
           "\n"
           "  (no option)            start Kelvane in the tray (or greet the copy that runs)\n"
           "  --capture              start a capture in the running copy (starting one if "
           "needed);\n"
           "                         --last opens it with the last area chosen already selected,\n"
           "                         --delay SECONDS counts down first (a second request cancels)\n"
           "  --record               choose an area (or a window, or Return for the screen) to "
           "record\n"
           "                         as a video in the running copy; during a recording, stop it\n"
           "  --full                 capture without the editor: all screens side by side, the "
           "one\n"
           "                         --screen N names (0 is the first), the area --area X,Y,W,H\n"
           "                         names in pixels of the desktop, or the active window with\n"
           "                         --window; after --delay SECONDS; --output FILE writes a PNG\n"
           "                         (JPEG for .jpg or .jpeg) and prints its path, --clipboard "
           "puts\n"
           "                         it on the clipboard\n"
           "  --edit FILE            open the picture FILE (PNG, JPEG, WebP …) in the editor to "
           "mark\n"
           "                         it up\n"
           "  --pins-clickable       make the running copy's pins take clicks again\n"
           "  --zentrik-key          store the Zentrik API key read from standard input in the\n"
           "                         keyring (empty input removes it); never type it as an "
           "argument\n"
           "  --chat-server-key      the same for the key of your OpenAI-compatible chat server\n"
           "  --render-shots FOLDER  render the program's own windows into FOLDER and check them\n"
           "  --help                 show this help\n"
           "  --version              show the version\n";
}

// The line for modes that can be asked of a running copy in fixed words or with a capture's few
// settings; nothing for the others, --full and --edit among them, so the caller must handle those
// itself.
std::optional<std::string> CommandLine::quickRequest() const {
    switch (mode) {
        case Mode::pinsClickable:
            return InstanceSocket::pinsClickableRequest;
        case Mode::record:
            return std::string(CaptureLine::recordRequest);
        case Mode::capture:
            // Seconds become whole milliseconds, rounded to the nearest: 1.5 gives 1500. A delay
            // such as 0.0004 rounds to 0 and is then left out of the line, making it a capture
            // without a countdown. The 3600 seconds named in the error message give 3600000, just
            // the longest delay readRequest() accepts.
            return CaptureLine::request(
                {capture.last, int(std::lround(capture.delaySeconds * 1000))});
        default:
            return std::nullopt;
    }
}
