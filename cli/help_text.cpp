/*
 * Builds every help text for a device profile once, in TextsOf, as plain sentences and term/text
 * pairs, and lays out that same HelpTexts twice. UsageText turns it into word-wrapped columns of
 * at most kLineWidth characters, and ManualPage into roff, with each text escaped by Roff. Options
 * come from OptionsOf and keys from KeysOf, so a new entry there appears in both forms. ShortUsage
 * builds only the command name and synopsis, and its "-cli" suffix must match the one TextsOf
 * uses.
 */
#include "cli/help_text.h"

#include <vector>

#include "cli/options.h"

namespace cli {

namespace {

// One row of a two-column list: the term on the left and its text wrapped beside it.
struct Item {
    std::string term;
    std::string text;
};

// Everything both forms say, in plain text.
struct HelpTexts {
    std::string command;
    std::string summary;
    std::vector<std::string> description;
    std::vector<Item> options;  // term: "-o, --output DIR"
    std::vector<Item> keys;     // term: "Ctrl+Z"
    std::string output;
    std::vector<Item> exitStatuses;
    std::string files;
    std::vector<Item> examples;  // term: the command line
};

// Every kind other than Psp is named iPod.
std::string Device(const settings::DeviceProfile& p) {
    return p.kind == settings::DeviceKind::Psp ? "PSP" : "iPod";
}

HelpTexts TextsOf(const settings::DeviceProfile& p) {
    HelpTexts h;
    const std::string program = p.programName;
    h.command = program + "-cli";
    h.summary = "convert media files into MP4 files for the " + Device(p);
    h.description = {
        "Converts each FILE, and the files directly inside each FOLDER, into an MP4 file that the " +
            Device(p) + " plays" +
            (p.kind == settings::DeviceKind::Psp ? ", with a 160x120 .THM thumbnail beside it" : "") +
            ". Files are converted one after the other (several at once with --jobs) with the settings "
            "of the desktop program " +
            program + ".",
        "Options override those settings for this run only; nothing is saved.",
        "Each MP4 file says what it is: its title (its source's title, else its name) and, for a TV "
        "episode (a name such as Show.Name.S02E05.Title or Show Name - 2x05 - Title), its show, season and "
        "episode, " +
            std::string(p.kind == settings::DeviceKind::Psp
                            ? "in the line the PSP's video menu shows (the show, S02E05 and the title); the "
                              "thumbnail shows the picture a tenth of the way into the video, or the source's "
                              "cover."
                            : "with a picture (the source's cover, or the picture a tenth of the way into the "
                              "video) for the iPod's lists and any media library.") +
            " --title, --show, --season and --episode say it for a single input file; --no-tags writes "
            "none of it.",
    };
    for (const OptionInfo& o : OptionsOf(p)) {
        // With a short name the term reads "-o, --output DIR"; without one it is just "--output
        // DIR", and "DIR" is left off when there is no argument.
        std::string term = o.shortName.empty() ? o.name : o.shortName + ", " + o.name;
        if (!o.argument.empty()) term += " " + o.argument;
        h.options.push_back({term, o.text});
    }
    for (const KeyInfo& k : KeysOf(p)) h.keys.push_back({k.key, k.text});
    h.output =
        "One line per file on standard output when the batch has ended, in the order of the inputs: "
        "the input file, the output file and the status (Completed, Failed or Canceled), separated by tabs. "
        "A Canceled file names its output only when it left one: a file stopped in its last pass is "
        "finished as a shorter, playable MP4; one stopped in the first of two passes, or one that never "
        "started, leaves none and its output field is empty. A file stopped or failed never replaces a "
        "file that already had its output name: that file stays as it was, and the status says so "
        "(\"Canceled: the earlier output was kept\"). For each file that "
        "fails, a line on standard error says why: the input file, a colon and the reason. Progress "
        "goes to standard error, and so, unless --quiet is given, does a line for each file whose "
        "pictures were deinterlaced, freed of telecine or cropped: the input file, a colon and what was "
        "done (\"deinterlaced\", \"telecine removed\", \"cropped T:B:L:R\", the pixels cut off the top, "
        "bottom, left and right).";
    // Only the sentence for this profile's own hand-over option is appended.
    h.output += p.kind == settings::DeviceKind::Psp
                    ? " With --copy-to-psp, a line \"copied\", a tab and the file's path on the PSP "
                      "follow for each file copied."
                    : " With --copy-to-ipod, a line \"added\", a tab and the output file follow for "
                      "each file added to the iPod, and a line \"already on the iPod\", a tab and the "
                      "output file for each file the iPod held already: an episode of the same show, "
                      "season, episode and size (one of another size is replaced), or a film of the same "
                      "title, kind and length (within a second).";
    h.output += " In the file names of all these lines, the reasons and the progress, a backslash is written "
                "as \\\\, a tab as \\t, a newline as \\n and any other control character (below 0x20, and "
                "0x7F) as \\xHH, its code in two hexadecimal digits.";
    // The signal statuses are 128 plus the signal's number: SIGHUP 1, SIGINT 2 and SIGTERM 15 give
    // 129, 130 and 143.
    h.exitStatuses = {
        {"0", "every file completed"},
        {"1", p.kind == settings::DeviceKind::Psp
                  ? "a file failed, the output folder could not be made or the copy to the PSP failed"
                  : "a file failed, the output folder could not be made or a file could not be "
                    "added to the iPod"},
        {"2", std::string("bad usage, and nothing is converted: an unknown option, a refused or empty value, "
                          "an empty file name, no input files, a --settings file that is missing, unreadable, "
                          "not a regular file or larger than 1 MiB, --title, --show, --season or --episode "
                          "with several input files, a --crop that leaves nothing of an input's picture") +
                  (p.kind == settings::DeviceKind::Psp ? "" : ", or a --copy-to-ipod folder that is not an iPod")},
        {"130", "stopped by Ctrl+C (SIGINT); each running file in its last pass ends as a shorter, playable "
                "MP4"},
        {"143", "stopped by SIGTERM (a polite kill), as by Ctrl+C"},
        {"129", "stopped by SIGHUP (the terminal closed), as by Ctrl+C"},
    };
    h.files = "$XDG_CONFIG_HOME/" + program + "/settings.ini (default ~/.config/" + program +
              "/settings.ini): the settings, shared with the desktop program. A portable copy "
              "(the programs in a folder of their own) keeps settings.ini beside them.";
    if (p.kind == settings::DeviceKind::Psp) {
        h.examples = {
            {h.command + " -o ~/Videos/psp --format MPEG4 holiday.mkv",
             "Converts holiday.mkv with MPEG-4 video into ~/Videos/psp."},
            {h.command + " --copy-to-psp /media/me/PSP clips/",
             "Converts every file in clips/ and copies the results onto the PSP mounted at "
             "/media/me/PSP."},
            {h.command + " --jobs auto season/",
             "Converts the files in season/ several at once, one for every two processors."},
        };
    } else {
        h.examples = {
            {h.command + " -o ~/Videos/ipod --format H264 holiday.mkv",
             "Converts holiday.mkv with H.264 video into ~/Videos/ipod."},
            {h.command + " --passes 2 --size 640x480 clips/",
             "Converts every file in clips/ at 640x480 with two passes."},
            {h.command + " --jobs auto season/",
             "Converts the files in season/ several at once, one for every two processors."},
            {h.command + " --copy-to-ipod /media/me/IPOD clips/",
             "Converts every file in clips/ and adds the results to the iPod mounted at "
             "/media/me/IPOD, whose Videos menu then lists them as movies."},
        };
    }
    return h;
}

std::string Synopsis(const std::string& command) { return command + " [options] FILE|FOLDER..."; }

constexpr size_t kLineWidth = 79;

// Words of `text` in lines of at most kLineWidth, each line after the first
// indented by `indent`; `column` is where the first line starts.
std::string Wrapped(const std::string& text, size_t indent, size_t column) {
    std::string out;
    // at counts the characters already on the current output line, starting from the caller's
    // column.
    size_t at = column;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // No space goes before the first word, while out is still empty and at is still column. A
        // leading space gives an empty first word, which leaves both unchanged.
        if (at > column || !out.empty()) {
            // Example with column and indent 32 and at 75: a five-letter word needs 75+1+5 = 81 >
            // 79, so it starts a new line of 32 spaces and at ends at 37. A word longer than the
            // room is never split and overflows.
            if (at + 1 + word.size() > kLineWidth) {
                out += "\n" + std::string(indent, ' ');
                at = indent;
            } else {
                out += ' ';
                ++at;
            }
        }
        out += word;
        at += word.size();
        start = end + 1;
    }
    // Every result ends in a newline, and an empty text gives just "\n".
    return out + "\n";
}

// Example at width 32: "  -o, --output DIR" is 18 characters and is padded with 14 spaces. A term
// that reaches width or more, equal included, puts its text on the next line, indented to width.
void AppendColumns(std::string& out, const std::vector<Item>& items, size_t width) {
    for (const Item& item : items) {
        std::string line = "  " + item.term;
        line += line.size() < width ? std::string(width - line.size(), ' ') : "\n" + std::string(width, ' ');
        out += line + Wrapped(item.text, width, width);
    }
}

// Text made safe for roff: backslashes and hyphens escaped, no line
// starting with a control character.
std::string Roff(const std::string& text) {
    // roff reads a backslash as an escape, so a backslash becomes \e, its printable form; a hyphen
    // becomes \- so that options such as --jobs come out as minus signs.
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    // A line starting with . or ' would be read as a request, and the zero-width \& in front keeps
    // it as text. Only the first character of the whole text is checked.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// Only ASCII letters change; every other byte, such as those of a UTF-8 name, passes through
// unchanged.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

std::string UsageText(const settings::DeviceProfile& p) {
    const HelpTexts h = TextsOf(p);
    std::string out = "usage: " + Synopsis(h.command) + "\n";
    for (const std::string& para : h.description) out += Wrapped(para, 0, 0);
    out += "\nOptions:\n";
    // The options, keys and exit statuses use widths of 32, 12 and 8 for the column where their
    // texts start.
    AppendColumns(out, h.options, 32);
    out += "\nKeys:\n";
    AppendColumns(out, h.keys, 12);
    // Wrapped's column is 2 here because "  " has already been written on that line.
    out += "\nOutput:\n  " + Wrapped(h.output, 2, 2);
    out += "\nExit status:\n";
    AppendColumns(out, h.exitStatuses, 8);
    out += "\nFiles:\n  " + Wrapped(h.files, 2, 2);
    out += "\nExamples:\n";
    // The command stands alone and unwrapped on its line, and its explanation is wrapped below it
    // at six spaces.
    for (const Item& e : h.examples) out += "  " + e.term + "\n      " + Wrapped(e.text, 6, 6);
    return out;
}

std::string ShortUsage(const settings::DeviceProfile& p) {
    const std::string command = std::string(p.programName) + "-cli";
    return "usage: " + Synopsis(command) + "\nTry '" + command + " --help' for more.\n";
}

std::string ManualPage(const settings::DeviceProfile& p, const std::string& version) {
    const HelpTexts h = TextsOf(p);
    std::string out;
    // .TH takes the title in capitals, section 1, an empty date, the program and version as the
    // source, and the manual's name; the quotes keep each field one argument.
    out += ".TH " + Roff(Upper(h.command)) + " 1 \"\" \"" + Roff(std::string(p.programName) + " " + version) +
           "\" \"User Commands\"\n";
    // The NAME line takes the form command, escaped dash, summary, which is what man page indexes
    // read.
    out += ".SH NAME\n" + Roff(h.command) + " \\- " + Roff(h.summary) + "\n";
    out += ".SH SYNOPSIS\n.B " + Roff(h.command) + "\n[\\fIoptions\\fR] \\fIFILE\\fR|\\fIFOLDER\\fR...\n";
    out += ".SH DESCRIPTION\n";
    for (size_t i = 0; i < h.description.size(); ++i)
        out += (i ? ".PP\n" : "") + Roff(h.description[i]) + "\n";
    out += ".SH OPTIONS\n";
    // Options are read from OptionsOf rather than h.options so that names can be set bold and the
    // argument italic separately: \fB is bold, \fI italic and \fR back to roman.
    for (const OptionInfo& o : OptionsOf(p)) {
        // .TP starts a tagged paragraph: its next line is the tag and the line after that is the
        // indented body.
        out += ".TP\n";
        if (!o.shortName.empty()) out += "\\fB" + Roff(o.shortName) + "\\fR, ";
        out += "\\fB" + Roff(o.name) + "\\fR";
        if (!o.argument.empty()) out += " \\fI" + Roff(o.argument) + "\\fR";
        out += "\n" + Roff(o.text) + "\n";
    }
    out += ".SH KEYS\n";
    for (const Item& k : h.keys) out += ".TP\n.B " + Roff(k.term) + "\n" + Roff(k.text) + "\n";
    out += ".SH OUTPUT\n" + Roff(h.output) + "\n";
    out += ".SH EXIT STATUS\n";
    // The status numbers are plain digits and go in unescaped.
    for (const Item& e : h.exitStatuses) out += ".TP\n.B " + e.term + "\n" + Roff(e.text) + "\n";
    out += ".SH FILES\n" + Roff(h.files) + "\n";
    out += ".SH EXAMPLES\n";
    // .nf and .fi keep the command line from being refilled, and .RS and .RE indent its
    // explanation beneath it.
    for (size_t i = 0; i < h.examples.size(); ++i)
        out += std::string(i ? ".PP\n" : "") + ".nf\n" + Roff(h.examples[i].term) + "\n.fi\n.RS\n" +
               Roff(h.examples[i].text) + "\n.RE\n";
    return out;
}

}  // namespace cli
