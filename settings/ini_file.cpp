/*
 * Carries out IniFile by keeping every input line. Parse splits text into sections of key lines
 * and raw lines. The getters search them in order without regard to ASCII case, and Set and
 * OrderKeys edit them in place. Serialize writes them back, quoting values so they read back
 * unchanged. ReadSettingsText checks a file's kind and size before reading it; Load parses what it
 * returns, or nothing, and Save goes through WriteFileAtomically.
 */
#include "settings/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "settings/atomic_file.h"

namespace settings {

namespace {

// Only A to Z are folded; every other byte, including non-ASCII ones, must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Blanks and tabs go from both ends, but a carriage return only from the end.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<int32_t> ParseProfileInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        any = true;
        // Digits stop being added once value passes 2^40, already far beyond 32 bits, so a long
        // run of digits cannot overflow int64 and the clamp below still gives INT32_MAX or
        // INT32_MIN. Any text after the digits is ignored, so "12abc" gives 12.
        if (value <= INT64_C(1) << 40) value = value * 10 + (text[i] - '0');
    }
    // Text with no digits after the optional sign, such as "", " " or "-", gives nullopt, and
    // GetInt then uses its fallback.
    if (!any) return std::nullopt;
    if (negative) value = -value;
    value = std::clamp<int64_t>(value, INT32_MIN, INT32_MAX);
    return static_cast<int32_t>(value);
}

IniFile IniFile::Parse(std::string_view text) {
    IniFile ini;
    // The first section has an empty name and holds the lines before the first header. FindSection
    // never matches it, so those lines are only written back by Serialize.
    ini.sections_.push_back(Section{});
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a newline; then the rest of the text is taken. A text ending in a
        // newline yields no empty trailing line.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        std::string_view t = Trim(line);
        if (t.size() >= 2 && t.front() == '[') {
            // A header needs a ']' somewhere after the '['; anything after the ']' is dropped.
            // "[]" makes a section with an empty name, which FindSection cannot find.
            size_t close = t.find(']');
            if (close != std::string_view::npos) {
                ini.sections_.push_back(Section{std::string(Trim(t.substr(1, close - 1))), {}});
                continue;
            }
        }
        size_t eq = t.find('=');
        // A key line needs an '=' after at least one character and must not start with ';' or '#',
        // so "=x" and "; a=b" stay raw lines. Blanks around the key are trimmed, so "a = b" has
        // the key "a".
        if (eq != std::string_view::npos && eq > 0 && t.front() != ';' && t.front() != '#') {
            std::string_view value = Trim(t.substr(eq + 1));
            // One pair of surrounding double quotes is removed, so a value written as '" x "'
            // reads back as ' x ' with its blanks; Quoted adds such quotes on writing.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            ini.sections_.back().lines.push_back(
                Line{std::string(Trim(t.substr(0, eq))), std::string(value), {}});
        } else {
            // A raw line keeps its untrimmed text, minus trailing carriage returns, so Serialize
            // writes it back as it was.
            ini.sections_.back().lines.push_back(Line{{}, {}, std::string(line)});
        }
    }
    return ini;
}

IniFile IniFile::Load(const std::filesystem::path& file) {
    const media::ResultOr<std::string> text = ReadSettingsText(file);
    // Any read failure, including a missing file, gives the same empty IniFile as an empty file
    // would; the reason is dropped.
    return Parse(text.ok() ? text.value : std::string());
}

media::ResultOr<std::string> ReadSettingsText(const std::filesystem::path& file) {
    using Read = media::ResultOr<std::string>;
    auto refuse = [](int error, std::string reason) {
        return Read{media::Result::Failure(error, std::move(reason)), {}};
    };
    auto failed = [](int error) { return Read{media::Result::SystemFailure(error), {}}; };
    // O_NONBLOCK keeps open from waiting on a named pipe with no writer. The fstat below then
    // refuses such a file before any read.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return failed(errno);
    // Closes the descriptor on every return path below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return failed(errno);
    if (S_ISDIR(st.st_mode)) return refuse(EISDIR, "a folder, not a settings file");
    if (!S_ISREG(st.st_mode)) return refuse(EINVAL, "not a regular file");
    if (static_cast<uint64_t>(st.st_size) > kLargestSettingsFile)
        return refuse(EFBIG, "larger than a settings file can be (1 MiB)");
    std::string text;
    char buffer[16384];
    for (;;) {
        // Reads in 16 KiB pieces until end of file, retrying reads interrupted by a signal.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(errno);
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
        // It grew while being read.
        if (text.size() > kLargestSettingsFile) return refuse(EFBIG, "larger than a settings file can be (1 MiB)");
    }
    return Read{media::Result::Ok(), std::move(text)};
}

IniFile::Section* IniFile::FindSection(std::string_view name) {
    // Unnamed sections are skipped. When two sections share a name the first wins, so the later
    // one is never read or changed.
    for (Section& s : sections_)
        if (!s.name.empty() && EqualNoCase(s.name, name)) return &s;
    return nullptr;
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
    // The const overload reuses the non-const search, which only reads.
    return const_cast<IniFile*>(this)->FindSection(name);
}

std::optional<std::string> IniFile::GetString(std::string_view section,
                                              std::string_view key) const {
    const Section* s = FindSection(section);
    if (!s) return std::nullopt;
    for (const Line& l : s->lines)
        if (!l.key.empty() && EqualNoCase(l.key, key)) return l.value;
    return std::nullopt;
}

int32_t IniFile::GetInt(std::string_view section, std::string_view key, int32_t fallback) const {
    std::optional<std::string> text = GetString(section, key);
    if (!text) return fallback;
    return ParseProfileInt(*text).value_or(fallback);
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    Section* s = FindSection(section);
    if (!s) {
        // A missing section is added at the end of the file, with the name spelled as given.
        sections_.push_back(Section{std::string(section), {}});
        s = &sections_.back();
    }
    for (Line& l : s->lines) {
        if (!l.key.empty() && EqualNoCase(l.key, key)) {
            l.value = std::string(value);
            return;
        }
    }
    // Insert after the last entry, so trailing blank lines stay at the end.
    auto pos = s->lines.end();
    // Example: after a=1 followed by two blank lines, pos steps back over both blanks and the new
    // key lands right after a=1. A comment line stops the walk, since its raw text is not blank.
    while (pos != s->lines.begin() && std::prev(pos)->key.empty() &&
           Trim(std::prev(pos)->raw).empty())
        --pos;
    s->lines.insert(pos, Line{std::string(key), std::string(value), {}});
}

void IniFile::OrderKeys(std::string_view section, const std::vector<std::string_view>& keys) {
    Section* s = FindSection(section);
    if (!s) return;
    // A line's rank is the position of its key in keys. Raw lines and keys not listed get
    // keys.size(), so they all sort after the listed ones.
    auto rank = [&keys](const Line& l) {
        if (!l.key.empty())
            for (size_t i = 0; i < keys.size(); ++i)
                if (EqualNoCase(l.key, keys[i])) return i;
        return keys.size();
    };
    // stable_sort keeps the file's order among equal ranks; a comment above a listed key is not
    // moved along with that key.
    std::stable_sort(s->lines.begin(), s->lines.end(),
                     [&rank](const Line& a, const Line& b) { return rank(a) < rank(b); });
}

namespace {

// A value the reader would change (surrounding blanks, or quotes it would
// strip) is written inside quotes, so it reads back as it was.
std::string Quoted(const std::string& value) {
    // Example: ' x' is written as '" x"', and '"a"' as '""a""'; Parse strips one pair of quotes
    // and reads back ' x' and '"a"'. An empty value is written as nothing.
    if (value.empty()) return value;
    bool blank = value.front() == ' ' || value.front() == '\t' || value.back() == ' ' ||
                 value.back() == '\t' || value.back() == '\r';
    bool quotes = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    return blank || quotes ? '"' + value + '"' : value;
}

}  // namespace

std::string IniFile::Serialize() const {
    std::string out;
    for (const Section& s : sections_) {
        // Unnamed sections write no header, so the leading lines come out first as read. Every
        // line ends with a newline, so a file without a final one gains it. Carriage returns
        // removed by Parse are not written back.
        if (!s.name.empty()) out += "[" + s.name + "]\n";
        for (const Line& l : s.lines) {
            if (l.key.empty())
                out += l.raw;
            else
                out += l.key + "=" + Quoted(l.value);
            out += "\n";
        }
    }
    return out;
}

bool IniFile::Save(const std::filesystem::path& file) const {
    return WriteFileAtomically(file, Serialize());
}

}  // namespace settings
