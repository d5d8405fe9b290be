// The option words that take a value: each value is checked against the field it fills (the
// observation header is made of fixed-width fields and is written twice at the same place, so a
// value that does not fit would shift every byte after it) and kept for the run.
#include "run_options.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "rinex_format.h"
#include "rinex_version.h"

namespace {

// Turns the values of the command line's option words into checked settings that the rest of the
// program reads back through the Opt_get functions. Accepted values are kept in the one Options
// object; the exception is -rinex, which passes its version straight to RINEX_set_version. The
// take functions check a value completely before storing it, so a refused one leaves an earlier
// accepted value in place. Refusals go through refuse, whose 0 travels up as the result.
// Opt_check_combination compares values with each other and so belongs after the last take. The
// text getters return pointers into Options, which a later take or Opt_reset can invalidate.
constexpr const char* PROGRAM_NAME = "convert_veltrox_raw";

// These words only name the option in messages here; the functions below receive the value alone
// and do no matching of the word.
constexpr const char* WORD_OUT_DIR = "-out_dir";
constexpr const char* WORD_OUT_NAME = "-out_name";
constexpr const char* WORD_START = "-start";
constexpr const char* WORD_END = "-end";
constexpr const char* WORD_INTERVAL = "-interval";
constexpr const char* WORD_ANTENNA_DELTA = "-antenna_delta";
constexpr const char* WORD_POSITION = "-position";
constexpr const char* WORD_RECEIVER = "-receiver";
constexpr const char* WORD_ANTENNA = "-antenna";
constexpr const char* WORD_COMMENT = "-comment";
constexpr const char* WORD_RINEX = "-rinex";

// The versions -rinex takes, as written.
struct RinexVersionWord {
    const char* text;
    RINEX_VERSION_T version;
};
// Opt_take_rinex compares the whole text, so "3.2" does not match "3.02". Its refusal message
// spells the versions out separately and has to change together with this table.
constexpr std::array<RinexVersionWord, 4> RINEX_VERSIONS = {{
    {"2.11", RINEX_VERSION_211},
    {"3.02", RINEX_VERSION_302},
    {"3.05", RINEX_VERSION_305},
    {"4.00", RINEX_VERSION_400},
}};

// Widths of the header fields, in characters.
constexpr std::size_t MARKER_NAME_WIDTH = 60;
constexpr std::size_t AGENCY_WIDTH = 40;
constexpr std::size_t NARROW_TEXT_WIDTH = 20;
constexpr std::size_t COMMENT_WIDTH = 60;
// Width and decimals come from the RINEX formatting header, so the check in take_triple follows
// that header if its layout changes.
constexpr int XYZ_WIDTH = RINEX_XYZ_WIDTH;
constexpr int XYZ_DECIMALS = RINEX_XYZ_DECIMALS;
constexpr int INTERVAL_WIDTH = 10;  // "%10.3f" of INTERVAL
constexpr int INTERVAL_DECIMALS = 3;

// The observation header is assembled in a buffer of its writer; this many comment lines of 81
// characters leave it room for everything else.
constexpr std::size_t MAX_COMMENTS = 100;

// The interval field shows milliseconds, and the receiver's times are whole milliseconds: an
// interval is a whole number of them, from 0.001 to 999999.999 s (the widest its field holds).
constexpr std::int64_t MIN_INTERVAL_MS = 1;
constexpr std::int64_t MAX_INTERVAL_MS = 999999999;
constexpr D64 MS_PER_SECOND = 1000.0;

// A value longer than this is not repeated in a message.
constexpr std::size_t MAX_QUOTED = 60;

// Ties a header field to its option word and its width. take_text searches by field, so the order
// of the rows is free.
struct TextOption {
    const char* word;
    int field;
    std::size_t width;
};
constexpr std::array<TextOption, 5> TEXT_OPTIONS = {{
    {"-marker", OPT_MARKER_NAME, MARKER_NAME_WIDTH},
    {"-marker_number", OPT_MARKER_NUMBER, NARROW_TEXT_WIDTH},
    {"-marker_type", OPT_MARKER_TYPE, NARROW_TEXT_WIDTH},
    {"-observer", OPT_OBSERVER, NARROW_TEXT_WIDTH},
    {"-agency", OPT_AGENCY, AGENCY_WIDTH},
}};

// Fields of the values made of parts separated by '/'.
struct PartField {
    const char* name;
    int field;
};
// The row order is the order of the parts in the value: take_parts stores part i in the field of
// row i and builds the expected form for its message from the names.
constexpr std::array<PartField, 3> RECEIVER_PARTS = {
    {{"NUMBER", OPT_REC_NUMBER}, {"TYPE", OPT_REC_TYPE}, {"VERSION", OPT_REC_VERSION}}};
constexpr std::array<PartField, 2> ANTENNA_PARTS = {
    {{"NUMBER", OPT_ANT_NUMBER}, {"TYPE", OPT_ANT_TYPE}}};
constexpr std::array<const char*, 3> HEN_NAMES = {"H", "E", "N"};
constexpr std::array<const char*, 3> XYZ_NAMES = {"X", "Y", "Z"};

// The time and text mean something only while given is true.
struct TimeValue {
    bool given;
    UTC_TIME_T time;
    std::string text;  // as given, for the messages
};

// Separate flags record what was given, because an empty text is an accepted value and must stay
// distinct from an option that was never used.
struct OptionValues {
    std::array<std::string, OPT_TEXT_FIELDS> text;
    std::array<bool, OPT_TEXT_FIELDS> has_text;
    bool has_position;
    POS_T position;
    bool has_antenna_delta;
    std::array<D64, 3> antenna_delta;
    bool has_interval;
    // Kept as an integer count, so the decimal value given is held exactly, without binary
    // rounding.
    std::int64_t interval_ms;
    TimeValue start;
    TimeValue end;
    std::vector<std::string> comments;
    bool has_out_dir;
    std::string out_dir;
    bool has_out_name;
    std::string out_name;
};

// The empty braces clear every flag, so all options start as not given.
OptionValues Options{};

// Prints the program name, the word and then fmt with nothing in between, so fmt has to bring its
// own separator, such as ": " or a leading space. The result is always 0, which lets callers write
// "return refuse(...)". The attribute makes the compiler check the arguments against the format.
[[gnu::format(printf, 2, 3)]] S16 refuse(const char* word, const char* fmt, ...) {
    std::fprintf(stderr, "%s: %s", PROGRAM_NAME, word);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fputc('\n', stderr);
    return 0;
}

bool is_printable(std::string_view s) {
    for (const char c : s) {
        // Bytes from 0x80 up are refused whether char is signed or not: they are negative and
        // below the space in one case, above '~' in the other.
        if (c < ' ' || c > '~') {
            return false;
        }
    }
    return true;
}

// The value in quotes for a message, or a neutral word when it cannot stand on the line.
std::string quoted(std::string_view s) {
    if (!is_printable(s) || s.size() > MAX_QUOTED) {
        return "the value";
    }
    return "\"" + std::string(s) + "\"";
}

S16 refuse_missing(const char* word) {
    return refuse(word, " needs a value");
}

// A text for a field of `width` characters: printable ASCII (the file format's character set;
// a line break or a tab would break the header's columns) and no longer than the field. part
// names the part of a value made of several, null for a value of one part.
S16 check_text(const char* word, const char* part, std::string_view s, std::size_t width) {
    const char* what = part != nullptr ? part : "the value";
    if (!is_printable(s)) {
        return refuse(word, ": %s holds a character that is not printable ASCII", what);
    }
    // The byte count equals the character count here, because the check above has let only ASCII
    // through.
    if (s.size() > width) {
        return refuse(word, ": %s has %zu characters, more than the %zu of its field", what,
                      s.size(), width);
    }
    return 1;
}

// A decimal number: optional sign, digits with an optional fraction ("1.5", "-0.25", ".5").
bool parse_number(std::string_view s, D64* out) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        ++i;
    }
    std::size_t digits = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') {
            ++digits;
        } else if (s[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // Without this a lone sign, a lone point or an empty part of a triple would pass as a number.
    if (digits == 0) {
        return false;
    }
    // The view may be a part in the middle of a longer string and has no terminator of its own;
    // the copy gives strtod one.
    const std::string text(s);
    *out = std::strtod(text.c_str(), nullptr);
    return true;
}

// Empty parts are kept: "A//C" gives three parts with an empty middle one, "A/" gives two, and an
// empty string gives one. Callers can therefore rely on the count being the number of slashes plus
// one. The parts are views into the caller's string and must not outlive it.
std::vector<std::string_view> split_parts(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t slash = s.find('/', from);
        parts.push_back(s.substr(from, slash == std::string_view::npos ? slash : slash - from));
        if (slash == std::string_view::npos) {
            return parts;
        }
        from = slash + 1;
    }
}

// The milliseconds of a decimal number of seconds that parse_number accepted, when it has no
// more than three decimals beyond trailing zeros and is not negative; counted on the digits, so
// that no binary fraction rounds 1.0005 onto a millisecond. A value too large for the count
// saturates (far beyond any accepted interval).
bool whole_milliseconds(std::string_view s, std::int64_t* ms) {
    if (!s.empty() && s[0] == '-') {
        return false;
    }
    if (!s.empty() && s[0] == '+') {
        s.remove_prefix(1);
    }
    const std::size_t point = s.find('.');
    std::string_view whole = s.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? "" : s.substr(point + 1);
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.remove_suffix(1);
    }
    if (fraction.size() > 3) {
        return false;
    }
    // The limit of 2^50 is low enough that neither v * 10 + 9 nor v * 1000 + 999 can overflow 64
    // bits, however many digits are given.
    constexpr std::int64_t SATURATED = std::int64_t{1} << 50;
    std::int64_t v = 0;
    for (const char c : whole) {
        v = std::min(v * 10 + (c - '0'), SATURATED);
    }
    std::int64_t scale = 100;
    std::int64_t milli = 0;
    for (const char c : fraction) {
        milli += (c - '0') * scale;
        scale /= 10;
    }
    *ms = std::min(v * 1000 + milli, SATURATED);
    return true;
}

// Three numbers "A/B/C" in metres for the 14-character fields of a position line.
S16 take_triple(const char* word, const char* value, const std::array<const char*, 3>& names,
                std::array<D64, 3>* out) {
    if (value == nullptr) {
        return refuse_missing(word);
    }
    const std::vector<std::string_view> parts = split_parts(value);
    std::array<D64, 3> v{};
    // A wrong number of parts clears the flag before the loop, which then never indexes parts.
    bool numbers = parts.size() == v.size();
    for (std::size_t i = 0; numbers && i < v.size(); ++i) {
        numbers = parse_number(parts[i], &v[i]);
    }
    if (!numbers) {
        return refuse(word, ": %s is not %s/%s/%s (three numbers in metres)", quoted(value).c_str(),
                      names[0], names[1], names[2]);
    }
    // The fit is tested after all three parts are known to be numbers, so a malformed value gets
    // the message about its form, not one about width. *out is written only when every part has
    // passed.
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!RINEX_fits_fixed_field(v[i], XYZ_WIDTH, XYZ_DECIMALS)) {
            return refuse(word, ": %s does not fit its field of %d characters", names[i],
                          XYZ_WIDTH);
        }
    }
    *out = v;
    return 1;
}

// Text parts "A/B[/C]", each for a field of 20 characters.
template <std::size_t N>
S16 take_parts(const char* word, const char* value, const std::array<PartField, N>& fields) {
    if (value == nullptr) {
        return refuse_missing(word);
    }
    const std::vector<std::string_view> parts = split_parts(value);
    if (parts.size() != N) {
        std::string form = fields[0].name;
        for (std::size_t i = 1; i < N; ++i) {
            form += std::string("/") + fields[i].name;
        }
        return refuse(word, ": %s is not %s", quoted(value).c_str(), form.c_str());
    }
    // All parts are checked before the next loop stores any, so a bad last part cannot leave the
    // fields half replaced.
    for (std::size_t i = 0; i < N; ++i) {
        if (check_text(word, fields[i].name, parts[i], NARROW_TEXT_WIDTH) == 0) {
            return 0;
        }
    }
    for (std::size_t i = 0; i < N; ++i) {
        const auto f = static_cast<std::size_t>(fields[i].field);
        Options.text[f] = std::string(parts[i]);
        Options.has_text[f] = true;
    }
    return 1;
}

S16 take_text(int field, const char* value) {
    const TextOption* o = &TEXT_OPTIONS[0];
    // The search has no end test: field must be one of those in TEXT_OPTIONS. The receiver and
    // antenna fields are not and go through take_parts.
    while (o->field != field) {
        ++o;
    }
    if (value == nullptr) {
        return refuse_missing(o->word);
    }
    if (check_text(o->word, nullptr, value, o->width) == 0) {
        return 0;
    }
    const auto f = static_cast<std::size_t>(field);
    Options.text[f] = value;
    Options.has_text[f] = true;
    return 1;
}

// 2024 and 2000 are leap years, 1900 is not.
bool is_leap_year(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1 to 12, as it indexes the table.
int days_in_month(int y, int m) {
    constexpr std::array<int, 12> DAYS = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap_year(y) ? 29 : DAYS[static_cast<std::size_t>(m - 1)];
}

// "YYYY-MM-DDTHH:MM:SS" with up to three decimals of the second; GPS time has no leap second.
bool parse_gps_time(std::string_view s, UTC_TIME_T* out) {
    constexpr std::string_view LAYOUT = "dddd-dd-ddTdd:dd:dd";
    constexpr std::size_t MAX_DECIMALS = 3;
    if (s.size() < LAYOUT.size()) {
        return false;
    }
    for (std::size_t i = 0; i < LAYOUT.size(); ++i) {
        const bool digit = s[i] >= '0' && s[i] <= '9';
        // A 'd' in the layout stands for any digit; every other character must match exactly. This
        // is what lets num below read fixed offsets without checking again.
        if (LAYOUT[i] == 'd' ? !digit : s[i] != LAYOUT[i]) {
            return false;
        }
    }
    const auto num = [s](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    // Whole milliseconds, as the receiver's times are.
    int millis = 0;
    if (s.size() > LAYOUT.size()) {
        const std::string_view dec = s.substr(LAYOUT.size() + 1);
        // The character after the seconds must be a point followed by one to three digits, so a
        // trailing point is refused.
        if (s[LAYOUT.size()] != '.' || dec.empty() || dec.size() > MAX_DECIMALS) {
            return false;
        }
        int scale = 100;
        // Each digit counts by its place: ".25" gives 2 * 100 + 5 * 10 = 250 milliseconds.
        for (const char c : dec) {
            if (c < '0' || c > '9') {
                return false;
            }
            millis += (c - '0') * scale;
            scale /= 10;
        }
    }
    const int year = num(0, 4);
    const int month = num(5, 2);
    const int day = num(8, 2);
    const int hour = num(11, 2);
    const int minute = num(14, 2);
    const int second = num(17, 2);
    // The month is tested before days_in_month is called, which relies on it being in range.
    // Second 60 is refused.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
        minute > 59 || second > 59) {
        return false;
    }
    UTC_TIME_T t{};
    t.year = static_cast<S16>(year);
    t.month = static_cast<S16>(month);
    t.day = static_cast<S16>(day);
    t.hour = static_cast<S16>(hour);
    t.minute = static_cast<S16>(minute);
    t.sec = static_cast<D64>(second) + static_cast<D64>(millis) / 1000.0;
    *out = t;
    return true;
}

S16 take_time(const char* word, const char* value, TimeValue* out) {
    if (value == nullptr) {
        return refuse_missing(word);
    }
    UTC_TIME_T t{};
    if (!parse_gps_time(value, &t)) {
        return refuse(word, ": %s is not a GPS time YYYY-MM-DDTHH:MM:SS[.fff]",
                      quoted(value).c_str());
    }
    *out = {true, t, value};
    return 1;
}

}  // namespace

// Only checks and remembers the folder; nothing is created at this point.
S16 Opt_take_out_dir(const char* value) {
    if (value == nullptr) {
        return refuse_missing(WORD_OUT_DIR);
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    // status follows symbolic links, so a link to a folder counts as a folder. The error_code form
    // reports failures without throwing.
    const fs::file_status st = fs::status(value, ec);
    if (fs::exists(st)) {
        if (!fs::is_directory(st)) {
            return refuse(WORD_OUT_DIR, ": %s is not a folder", quoted(value).c_str());
        }
    } else {
        // A missing folder is created, but not its parents: a typing error in a parent would
        // otherwise grow a tree in an unexpected place.
        std::string path = value;
        // With a trailing slash, parent_path of "a/b/" would be "a/b", the missing folder itself,
        // and not "a". One character is always left, so "/" survives.
        while (path.size() > 1 && path.back() == '/') {
            path.pop_back();
        }
        const fs::path parent = fs::path(path).parent_path();
        // A bare name such as "out" has an empty parent, which stands for the current folder. The
        // test for an empty path refuses an empty value, which would otherwise be taken the same
        // way.
        if (path.empty() || !fs::is_directory(parent.empty() ? fs::path(".") : parent, ec)) {
            return refuse(WORD_OUT_DIR,
                          ": %s is not a folder, nor one that can be created in an "
                          "existing folder",
                          quoted(value).c_str());
        }
    }
    Options.out_dir = value;
    Options.has_out_dir = true;
    return 1;
}

S16 Opt_take_out_name(const char* value) {
    if (value == nullptr) {
        return refuse_missing(WORD_OUT_NAME);
    }
    const std::string_view v = value;
    // Only the last component matters: "logs/site" is accepted, while an empty value, "logs/", "."
    // and "logs/.." are refused because they leave no name to put an extension on.
    if (v.empty() || v.back() == '/' || v == "." || v == ".." || v.ends_with("/.") ||
        v.ends_with("/..")) {
        return refuse(WORD_OUT_NAME, ": %s is no file name", quoted(value).c_str());
    }
    Options.out_name = value;
    Options.has_out_name = true;
    return 1;
}

S16 Opt_take_start(const char* value) {
    return take_time(WORD_START, value, &Options.start);
}

S16 Opt_take_end(const char* value) {
    return take_time(WORD_END, value, &Options.end);
}

// The value is read twice: as a D64 for the range and field checks, and digit by digit for the
// exact count that is stored. "30" is kept as 30000.
S16 Opt_take_interval(const char* value) {
    if (value == nullptr) {
        return refuse_missing(WORD_INTERVAL);
    }
    D64 v = 0.0;
    if (!parse_number(value, &v)) {
        return refuse(WORD_INTERVAL, ": %s is not a number of seconds", quoted(value).c_str());
    }
    // Has to come before the checks below, so that zero and negative values get this message and
    // not the one about resolution.
    if (!(v > 0.0)) {
        return refuse(WORD_INTERVAL, ": %s is not above 0", quoted(value).c_str());
    }
    std::int64_t ms = 0;
    const bool whole = whole_milliseconds(value, &ms);
    // Tested before the result of whole_milliseconds, so "0.0005" is reported as too small and not
    // as a fraction of a millisecond. "0.001" itself passes.
    if (v < static_cast<D64>(MIN_INTERVAL_MS) / MS_PER_SECOND) {
        return refuse(WORD_INTERVAL, ": %s is below 0.001, the resolution of its field",
                      quoted(value).c_str());
    }
    if (!whole) {
        return refuse(WORD_INTERVAL, ": %s is not a whole number of milliseconds",
                      quoted(value).c_str());
    }
    // The count is tested as well as the field: "1000000" gives 1000000000 ms, one more than the
    // maximum.
    if (!RINEX_fits_fixed_field(v, INTERVAL_WIDTH, INTERVAL_DECIMALS) || ms > MAX_INTERVAL_MS) {
        return refuse(WORD_INTERVAL, ": %s does not fit its field of %d characters",
                      quoted(value).c_str(), INTERVAL_WIDTH);
    }
    Options.interval_ms = ms;
    Options.has_interval = true;
    return 1;
}

S16 Opt_take_marker(const char* value) {
    return take_text(OPT_MARKER_NAME, value);
}
S16 Opt_take_marker_number(const char* value) {
    return take_text(OPT_MARKER_NUMBER, value);
}
S16 Opt_take_marker_type(const char* value) {
    return take_text(OPT_MARKER_TYPE, value);
}
S16 Opt_take_observer(const char* value) {
    return take_text(OPT_OBSERVER, value);
}
S16 Opt_take_agency(const char* value) {
    return take_text(OPT_AGENCY, value);
}

S16 Opt_take_receiver(const char* value) {
    return take_parts(WORD_RECEIVER, value, RECEIVER_PARTS);
}

S16 Opt_take_antenna(const char* value) {
    return take_parts(WORD_ANTENNA, value, ANTENNA_PARTS);
}

S16 Opt_take_antenna_delta(const char* value) {
    std::array<D64, 3> v{};
    if (take_triple(WORD_ANTENNA_DELTA, value, HEN_NAMES, &v) == 0) {
        return 0;
    }
    Options.antenna_delta = v;
    Options.has_antenna_delta = true;
    return 1;
}

S16 Opt_take_position(const char* value) {
    std::array<D64, 3> v{};
    if (take_triple(WORD_POSITION, value, XYZ_NAMES, &v) == 0) {
        return 0;
    }
    // The parts go in the order X, Y, Z, as XYZ_NAMES lists them for the messages.
    Options.position = {v[0], v[1], v[2]};
    Options.has_position = true;
    return 1;
}

S16 Opt_take_comment(const char* value) {
    if (value == nullptr) {
        return refuse_missing(WORD_COMMENT);
    }
    if (check_text(WORD_COMMENT, nullptr, value, COMMENT_WIDTH) == 0) {
        return 0;
    }
    // The list grows by one per call, so testing for equality is enough: the 100th comment is
    // taken and the 101st refused.
    if (Options.comments.size() == MAX_COMMENTS) {
        return refuse(WORD_COMMENT, ": more than %zu comments", MAX_COMMENTS);
    }
    Options.comments.emplace_back(value);
    return 1;
}

S16 Opt_take_rinex(const char* value) {
    if (value == nullptr) {
        return refuse_missing(WORD_RINEX);
    }
    for (const RinexVersionWord& v : RINEX_VERSIONS) {
        if (std::strcmp(value, v.text) == 0) {
            // The version is not held in Options, so there is no getter for it here.
            RINEX_set_version(v.version);
            return 1;
        }
    }
    return refuse(WORD_RINEX, ": %s is not 2.11, 3.02, 3.05 or 4.00", quoted(value).c_str());
}

// Passes when either time is absent, and also when both are equal, which leaves a window of a
// single instant.
S16 Opt_check_combination() {
    if (Options.start.given && Options.end.given &&
        Opt_calendar_seconds(Options.start.time) > Opt_calendar_seconds(Options.end.time)) {
        return refuse(WORD_START, " %s is after -end %s", Options.start.text.c_str(),
                      Options.end.text.c_str());
    }
    return 1;
}

// An index outside the enumeration and a field that was not given both yield null; a field given
// as empty text yields "".
const char* Opt_get_header_text(int field) {
    if (field < 0 || field >= OPT_TEXT_FIELDS) {
        return nullptr;
    }
    const auto f = static_cast<std::size_t>(field);
    return Options.has_text[f] ? Options.text[f].c_str() : nullptr;
}

// On 0 the output is not touched, here and in the four getters that follow, so a caller may preset
// a default.
S16 Opt_get_position(POS_T* pos_p) {
    if (!Options.has_position) {
        return 0;
    }
    *pos_p = Options.position;
    return 1;
}

S16 Opt_get_antenna_delta(std::array<D64, 3>* hen_p) {
    if (!Options.has_antenna_delta) {
        return 0;
    }
    *hen_p = Options.antenna_delta;
    return 1;
}

S16 Opt_get_interval_ms(std::int64_t* interval_ms_p) {
    if (!Options.has_interval) {
        return 0;
    }
    *interval_ms_p = Options.interval_ms;
    return 1;
}

S16 Opt_get_start(UTC_TIME_T* start_p) {
    if (!Options.start.given) {
        return 0;
    }
    *start_p = Options.start.time;
    return 1;
}

S16 Opt_get_end(UTC_TIME_T* end_p) {
    if (!Options.end.given) {
        return 0;
    }
    *end_p = Options.end.time;
    return 1;
}

std::size_t Opt_get_comment_count() {
    return Options.comments.size();
}

// An index at or past the count gives null.
const char* Opt_get_comment(std::size_t index) {
    return index < Options.comments.size() ? Options.comments[index].c_str() : nullptr;
}

const char* Opt_get_out_dir() {
    return Options.has_out_dir ? Options.out_dir.c_str() : nullptr;
}

const char* Opt_get_out_name() {
    return Options.has_out_name ? Options.out_name.c_str() : nullptr;
}

// Counts years from March, which puts the leap day last and makes the month lengths regular.
// 2024-02-29 falls in year 2023 with era 5, yoe 23, doy 365 and doe 8765, giving day 739250;
// 2024-03-01 has yoe 24, doy 0 and doe 8766, giving day 739251. The date must be valid already, as
// parse_gps_time ensures.
D64 Opt_calendar_seconds(const UTC_TIME_T& t) {
    // Days from 1 March of year 0 (proleptic Gregorian), so that the leap day ends a year.
    const int y = t.month <= 2 ? t.year - 1 : t.year;
    // Subtracting 399 makes the division round down for negative years. January of year 0 gives y
    // = -1, which must land in era -1 with yoe 399.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // March becomes 0 and February 11.
    const int mp = (t.month + 9) % 12;
    // Five months from March hold 153 days, and the rounding gives the days before each month: 31
    // for April (mp 1), 61 for May (mp 2).
    const int doy = (153 * mp + 2) / 5 + t.day - 1;
    // No term for the 400-year rule is needed, because that leap day is the last day of the era
    // and is covered by the 146097 days of a full one.
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = static_cast<long>(era) * 146097 + doe;
    // For four-digit years the sum stays below about 3.2e11, where a D64 still separates times one
    // millisecond apart.
    return static_cast<D64>(days) * 86400.0 + t.hour * 3600.0 + t.minute * 60.0 + t.sec;
}

// Pointers obtained earlier from the text getters must not be used after this.
void Opt_reset() {
    Options = OptionValues{};
}
