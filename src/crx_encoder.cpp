// Compact RINEX encoder: 3.0 for RINEX 3 and 4 files, 1.0 for RINEX 2 files.
#include "crx_encoder.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::string_view CRX_VERSION_LABEL = "CRINEX VERS   / TYPE";
constexpr std::string_view CRX_PROGRAM_LABEL = "CRINEX PROG / DATE";
constexpr std::string_view CRX_VERSION = "3.0";
constexpr std::string_view CRX_VERSION_1 = "1.0";
constexpr std::string_view CRX_TYPE = "COMPACT RINEX FORMAT";

constexpr std::string_view VERSION_LABEL = "RINEX VERSION / TYPE";
constexpr std::string_view OBS_TYPES_LABEL = "SYS / # / OBS TYPES";
constexpr std::string_view END_OF_HEADER_LABEL = "END OF HEADER";
constexpr std::size_t LABEL_COLUMN = 60;
// RINEX VERSION / TYPE: the version (F9.2), then the file type in column 21.
constexpr std::size_t FILE_TYPE_COLUMN = 20;

// SYS / # / OBS TYPES: the system letter, the count (I3 in columns 4-6), then up to 13 types
// of four columns each from column 8; continuation lines leave the first six columns blank.
constexpr std::size_t TYPES_COUNT_COLUMN = 3;
constexpr std::size_t TYPES_FIRST_COLUMN = 7;
constexpr std::size_t TYPES_PER_LINE = 13;
constexpr std::size_t TYPE_WIDTH = 4;

// The epoch line: "> yyyy mm dd hh mm ss.sssssss  f nnn      clock-offset(F15.12)". The
// compact epoch line keeps its first 41 columns and appends the satellites.
constexpr std::size_t EPOCH_KEPT_COLUMNS = 41;
constexpr std::size_t EPOCH_FLAG_COLUMN = 31;
constexpr std::size_t EPOCH_COUNT_COLUMN = 32;
constexpr std::size_t EPOCH_COUNT_WIDTH = 3;
constexpr std::size_t CLOCK_WIDTH = 15;
constexpr int CLOCK_DECIMALS = 12;

// A satellite line: the satellite (3 columns), then per type the value (F14.3), its LLI and its
// signal strength.
constexpr std::size_t SAT_ID_WIDTH = 3;
constexpr std::size_t VALUE_WIDTH = 14;
constexpr std::size_t FIELD_WIDTH = 16;
constexpr int VALUE_DECIMALS = 3;

// RINEX 2. # / TYPES OF OBSERV: the count (I6), then up to nine types of six columns each
// (4X,A2); continuation lines leave the count blank. One list for every system.
constexpr std::string_view OBS_TYPES_2_LABEL = "# / TYPES OF OBSERV";
constexpr std::size_t TYPES_2_COUNT_WIDTH = 6;
constexpr std::size_t TYPES_2_PER_LINE = 9;
constexpr std::size_t TYPE_2_WIDTH = 6;

// The epoch line of RINEX 2: " yy mm dd hh mm ss.sssssss  f nnn", twelve satellites of three
// columns, the clock offset (F12.9) in columns 69-80; more satellites on continuation lines,
// twelve each after 32 blank columns. The compact epoch line keeps the first 32 columns and
// appends every satellite of the list.
constexpr std::size_t EPOCH_2_KEPT_COLUMNS = 32;
constexpr std::size_t EPOCH_2_FLAG_COLUMN = 28;
constexpr std::size_t EPOCH_2_COUNT_COLUMN = 29;
constexpr std::size_t SATS_PER_EPOCH_LINE_2 = 12;
constexpr std::size_t CLOCK_2_COLUMN = 68;
constexpr std::size_t CLOCK_2_WIDTH = 12;
constexpr int CLOCK_2_DECIMALS = 9;
// The mark of a compact epoch line written whole (or of an event), in the blank first column.
constexpr char WHOLE_EPOCH_2 = '&';
// A satellite's values, five a line.
constexpr std::size_t VALUES_PER_LINE_2 = 5;
constexpr std::size_t LINE_2_WIDTH = 80;

// Differences up to the third order; each arc starts with its order and the value.
constexpr int ARC_ORDER = 3;
constexpr std::string_view ARC_START = "3&";
// A value's difference larger than this (a jump, a phase written as 0.000 where the receiver had
// none) starts a new arc: the difference would be longer than the value and spoil the next three.
// The clock offset, in units of 10^-12 s, goes on whatever its differences.
constexpr std::int64_t LARGEST_DIFFERENCE = 99'999'999'999;
constexpr std::int64_t NO_LIMIT = INT64_MAX;

// Out of reach of any line of an observation file; a longer one is no such file.
constexpr std::size_t LINE_CAP = 1 << 16;
// The compact text goes to the next link in pieces of about this size.
constexpr std::size_t OUT_PIECE = std::size_t{1} << 16;

constexpr std::size_t SATELLITES_PER_SYSTEM = 100;

bool is_blank(std::string_view s) {
    return s.find_first_not_of(' ') == std::string_view::npos;
}

std::string_view trim_right(std::string_view s) {
    const std::size_t end = s.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

std::string_view columns(std::string_view s, std::size_t first, std::size_t width) {
    if (first >= s.size()) {
        return {};
    }
    return s.substr(first, width);
}

// A right-aligned count field of `width` columns from `column`: blank, a number (into *count) or
// anything else.
enum class CountField { BLANK, NUMBER, BAD };
CountField count_field(std::string_view text, std::size_t column, std::size_t width,
                       std::size_t* count) {
    const std::string_view field = trim_right(columns(text, column, width));
    const std::size_t first = field.find_first_not_of(' ');
    *count = 0;
    if (first == std::string_view::npos) {
        return CountField::BLANK;
    }
    return std::from_chars(field.data() + first, field.data() + field.size(), *count).ec ==
                   std::errc()
               ? CountField::NUMBER
               : CountField::BAD;
}

// A fixed-point field ("   -123.456") as a whole number of its last decimal, scaled to
// `decimals` decimals; false when it is no such number or has more decimals.
bool parse_fixed(std::string_view field, int decimals, std::int64_t* value) {
    std::size_t i = 0;
    while (i < field.size() && field[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < field.size() && field[i] == '-') {
        negative = true;
        ++i;
    }
    std::int64_t v = 0;
    int digits = 0;
    int fraction = -1;  // decimals seen, -1 before the point
    constexpr std::int64_t LIMIT = std::int64_t{1} << 58;
    for (; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '.' && fraction < 0) {
            fraction = 0;
            continue;
        }
        if (c < '0' || c > '9' || v > LIMIT) {
            return false;
        }
        v = v * 10 + (c - '0');
        ++digits;
        if (fraction >= 0) {
            ++fraction;
        }
    }
    if (digits == 0 || fraction < 1 || fraction > decimals) {
        return false;
    }
    for (; fraction < decimals; ++fraction) {
        v *= 10;
    }
    *value = negative ? -v : v;
    return true;
}

// The common form of a value field, "%14.3f" (blanks, a sign, digits, the point in column 11 and
// three decimals): 1 with *value in thousandths, 0 for a blank field, -1 for any other text.
int parse_value(const char* field, std::int64_t* value) {
    constexpr std::size_t POINT = VALUE_WIDTH - 1 - static_cast<std::size_t>(VALUE_DECIMALS);
    const auto digit = [](char c) { return static_cast<unsigned>(c - '0') < 10U; };
    if (field[POINT] != '.' || !digit(field[POINT + 1]) || !digit(field[POINT + 2]) ||
        !digit(field[POINT + 3])) {
        for (std::size_t i = 0; i < VALUE_WIDTH; ++i) {
            if (field[i] != ' ') {
                return -1;
            }
        }
        return 0;
    }
    std::int64_t v =
        (field[POINT + 1] - '0') * 100 + (field[POINT + 2] - '0') * 10 + (field[POINT + 3] - '0');
    std::int64_t scale = 1000;
    std::size_t i = POINT;
    while (i > 0 && digit(field[i - 1])) {
        --i;
        v += (field[i] - '0') * scale;
        scale *= 10;
    }
    if (i > 0 && field[i - 1] == '-') {
        --i;
        v = -v;
    }
    while (i > 0) {
        if (field[--i] != ' ') {
            return -1;
        }
    }
    *value = v;
    return 1;
}

// Two digits of every number below 100, for writing numbers two digits at a time.
constexpr std::array<char, 200> DIGIT_PAIRS = [] {
    std::array<char, 200> t{};
    for (std::size_t i = 0; i < 100; ++i) {
        t[2 * i] = static_cast<char>('0' + i / 10);
        t[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

// v in decimal at p (room for 20 characters); returns the end.
inline char* put_int(char* p, std::int64_t v) {
    std::uint64_t u = static_cast<std::uint64_t>(v);
    if (v < 0) {
        *p++ = '-';
        u = ~u + 1;
    }
    std::array<char, 20> digits{};
    char* end = digits.data() + digits.size();
    char* q = end;
    while (u >= 100) {
        const std::size_t pair = 2 * static_cast<std::size_t>(u % 100);
        u /= 100;
        q -= 2;
        q[0] = DIGIT_PAIRS[pair];
        q[1] = DIGIT_PAIRS[pair + 1];
    }
    if (u >= 10) {
        q -= 2;
        q[0] = DIGIT_PAIRS[2 * static_cast<std::size_t>(u)];
        q[1] = DIGIT_PAIRS[2 * static_cast<std::size_t>(u) + 1];
    } else {
        *--q = static_cast<char>('0' + u);
    }
    const auto n = static_cast<std::size_t>(end - q);
    std::memcpy(p, q, n);
    return p + n;
}

int system_index(char letter) {
    return letter >= 'A' && letter <= 'Z' ? letter - 'A' : -1;
}

// Two digits of a satellite number, the first one possibly blank ("G 8").
int satellite_number(std::string_view id) {
    const char tens = id[1] == ' ' ? '0' : id[1];
    if (tens < '0' || tens > '9' || id[2] < '0' || id[2] > '9') {
        return -1;
    }
    return (tens - '0') * 10 + (id[2] - '0');
}

// The text difference of line from previous: a column unchanged is a blank, a column that became
// blank is '&', any other column is its new character; blanks at the end are left out.
void put_text_difference(std::string& out, std::string_view previous, std::string_view line) {
    const std::size_t start = out.size();
    const std::size_t n = std::max(previous.size(), line.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char old_c = i < previous.size() ? previous[i] : ' ';
        const char new_c = i < line.size() ? line[i] : ' ';
        if (new_c == old_c) {
            out.push_back(' ');
        } else if (new_c == ' ') {
            out.push_back('&');
        } else {
            out.push_back(new_c);
        }
    }
    const std::size_t end = out.find_last_not_of(' ');
    out.resize(end == std::string::npos || end < start ? start : end + 1);
}

// The first digit of the version field of a RINEX VERSION / TYPE line, 0 without one.
char major_version(std::string_view first_line) {
    const std::string_view version = columns(first_line, 0, 9);
    const std::size_t digit = version.find_first_not_of(' ');
    return digit == std::string_view::npos ? '\0' : version[digit];
}

}  // namespace

CrxFormat Crx_format_of(std::string_view rinex_header) {
    return major_version(rinex_header.substr(0, rinex_header.find('\n'))) == '2' ? CrxFormat::V1_0
                                                                                 : CrxFormat::V3_0;
}

std::string Crx_prefix_lines(std::string_view program, std::string_view date, CrxFormat format) {
    std::string s;
    s.reserve(CRX_PREFIX_LENGTH);
    auto padded = [&s](std::string_view text, std::size_t width) {
        text = text.substr(0, std::min(text.size(), width));
        s.append(text);
        s.append(width - text.size(), ' ');
    };
    padded(format == CrxFormat::V1_0 ? CRX_VERSION_1 : CRX_VERSION, 20);
    padded(CRX_TYPE, 40);
    s.append(CRX_VERSION_LABEL);
    s.push_back('\n');
    padded(program, 40);
    padded(date, 20);
    padded(CRX_PROGRAM_LABEL, 20);
    s.push_back('\n');
    return s;
}

void CrxEncoder::begin(ByteSink* out, std::string_view program, std::string_view date) {
    out_ = out;
    failed_ = false;
    error_.clear();
    program_ = program;
    date_ = date;
    pending_.clear();
    out_buffer_.clear();
    out_buffer_.reserve(OUT_PIECE + LINE_CAP);
    part_ = Part::HEADER;
    prefix_written_ = false;
    format_ = CrxFormat::V3_0;
    types_2_ = 0;
    list_left_ = 0;
    satellite_at_ = 0;
    record_.clear();
    for (auto& t : types_) {
        t.clear();
    }
    types_system_ = 0;
    types_expected_ = 0;
    epoch_text_.clear();
    clock_text_.clear();
    body_.clear();
    satellites_left_ = 0;
    event_lines_left_ = 0;
    epoch_number_ = 0;
    last_epoch_text_.clear();
    whole_epoch_next_ = true;
    clock_ = Arc{};
    clock_present_ = false;
    for (Satellite& s : satellites_) {
        s.last_epoch = 0;
        s.arcs.clear();
        s.flags.clear();
    }
}

bool CrxEncoder::fail(const char* what) {
    if (!failed_) {
        failed_ = true;
        error_ = what;
    }
    return false;
}

bool CrxEncoder::write(const char* data, std::size_t n) {
    if (failed_) {
        return false;
    }
    std::string_view rest(data, n);
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        if (nl == std::string_view::npos) {
            if (pending_.size() + rest.size() > LINE_CAP) {
                return fail("a line too long for an observation file");
            }
            pending_.append(rest);
            break;
        }
        bool ok = false;
        if (pending_.empty()) {
            ok = line(rest.substr(0, nl));
        } else {
            pending_.append(rest.substr(0, nl));
            ok = line(pending_);
            pending_.clear();
        }
        if (!ok) {
            return false;
        }
        rest.remove_prefix(nl + 1);
    }
    return out_buffer_.size() < OUT_PIECE || flush_out();
}

bool CrxEncoder::finish() {
    if (failed_) {
        return false;
    }
    if (!pending_.empty()) {
        const std::string last = pending_;
        pending_.clear();
        if (!line(last)) {
            return false;
        }
    }
    if (part_ == Part::SATELLITES || part_ == Part::EPOCH_LIST) {
        return fail("the file ends inside an epoch");
    }
    return flush_out();
}

bool CrxEncoder::flush_out() {
    if (!out_buffer_.empty()) {
        if (out_ == nullptr || !out_->write(out_buffer_.data(), out_buffer_.size())) {
            out_buffer_.clear();
            return fail("the compact file could not be written");
        }
        out_buffer_.clear();
    }
    return true;
}

bool CrxEncoder::line(std::string_view text) {
    if (text.size() > LINE_CAP) {
        return fail("a line too long for an observation file");
    }
    switch (part_) {
        case Part::HEADER:
            return header_line(text);
        case Part::EPOCH:
            return format_ == CrxFormat::V1_0 ? epoch_line_2(text) : epoch_line(text);
        case Part::EPOCH_LIST:
            return epoch_list_line_2(text);
        case Part::SATELLITES:
            return format_ == CrxFormat::V1_0 ? satellite_line_2(text) : satellite_line(text);
        case Part::EVENT_LINES:
            out_buffer_.append(text);
            out_buffer_.push_back('\n');
            if (--event_lines_left_ == 0) {
                part_ = Part::EPOCH;
            }
            return true;
    }
    return true;
}

bool CrxEncoder::header_line(std::string_view text) {
    const std::string_view label = trim_right(columns(text, LABEL_COLUMN, 20));
    if (!prefix_written_) {
        if (label != VERSION_LABEL) {
            return fail("the file does not start with RINEX VERSION / TYPE");
        }
        // Compact RINEX 3.0 holds RINEX 3 and 4 files; RINEX 2 files take the format 1.0.
        const char major = major_version(text);
        if ((major != '2' && major != '3' && major != '4') ||
            columns(text, FILE_TYPE_COLUMN, 1) != "O") {
            return fail("not a RINEX 2, 3 or 4 observation file");
        }
        format_ = major == '2' ? CrxFormat::V1_0 : CrxFormat::V3_0;
        out_buffer_.append(Crx_prefix_lines(program_, date_, format_));
        prefix_written_ = true;
    }
    if (format_ == CrxFormat::V3_0 && label == OBS_TYPES_LABEL && !obs_types_line(text)) {
        return false;
    }
    if (format_ == CrxFormat::V1_0 && label == OBS_TYPES_2_LABEL && !obs_types_line_2(text)) {
        return false;
    }
    out_buffer_.append(text);
    out_buffer_.push_back('\n');
    if (label == END_OF_HEADER_LABEL) {
        if (types_expected_ != 0) {
            return fail("the list of observation types holds fewer types than it counts");
        }
        part_ = Part::EPOCH;
    }
    return true;
}

bool CrxEncoder::obs_types_line(std::string_view text) {
    const char letter = text.empty() ? ' ' : text[0];
    if (letter != ' ') {
        const int sys = system_index(letter);
        std::size_t count = 0;
        if (sys < 0 || types_expected_ != 0 ||
            count_field(text, 1, TYPES_COUNT_COLUMN + 2, &count) != CountField::NUMBER ||
            count == 0) {
            return fail("a SYS / # / OBS TYPES line the format cannot read");
        }
        types_system_ = letter;
        types_expected_ = count;
        types_[static_cast<std::size_t>(sys)].clear();
    } else if (types_expected_ == 0) {
        return fail("a continuation of SYS / # / OBS TYPES without its first line");
    }
    auto& types = types_[static_cast<std::size_t>(system_index(types_system_))];
    for (std::size_t k = 0; k < TYPES_PER_LINE && types_expected_ > 0; ++k) {
        const std::string_view t =
            trim_right(columns(text, TYPES_FIRST_COLUMN + TYPE_WIDTH * k, TYPE_WIDTH));
        if (t.empty()) {
            return fail("SYS / # / OBS TYPES lists fewer types than it counts");
        }
        types.emplace_back(t.substr(t.find_first_not_of(' ')));
        --types_expected_;
    }
    return true;
}

bool CrxEncoder::obs_types_line_2(std::string_view text) {
    std::size_t count = 0;
    const CountField field = count_field(text, 0, TYPES_2_COUNT_WIDTH, &count);
    if (field != CountField::BLANK) {
        if (types_2_ != 0 || types_expected_ != 0 || field == CountField::BAD || count == 0) {
            return fail("a # / TYPES OF OBSERV line the format cannot read");
        }
        types_2_ = count;
        types_expected_ = count;
    } else if (types_expected_ == 0) {
        return fail("a continuation of # / TYPES OF OBSERV without its first line");
    }
    for (std::size_t k = 0; k < TYPES_2_PER_LINE && types_expected_ > 0; ++k) {
        if (is_blank(columns(text, TYPES_2_COUNT_WIDTH + TYPE_2_WIDTH * k, TYPE_2_WIDTH))) {
            return fail("the list of observation types holds fewer types than it counts");
        }
        --types_expected_;
    }
    return true;
}

bool CrxEncoder::event_line(std::string_view text, std::size_t count) {
    // An event: the line and the header lines it announces are kept as they are; the epoch
    // line after them is written whole, and every satellite of that epoch and its clock offset
    // start anew.
    const std::string_view kept = trim_right(text);
    if (format_ == CrxFormat::V1_0) {
        out_buffer_.push_back(WHOLE_EPOCH_2);
        out_buffer_.append(kept.substr(std::min<std::size_t>(1, kept.size())));
    } else {
        out_buffer_.append(kept);
    }
    out_buffer_.push_back('\n');
    whole_epoch_next_ = true;
    ++epoch_number_;
    clock_present_ = false;
    event_lines_left_ = count;
    part_ = count > 0 ? Part::EVENT_LINES : Part::EPOCH;
    return true;
}

bool CrxEncoder::epoch_line(std::string_view text) {
    if (text.empty() || text[0] != '>') {
        return fail("an epoch line that does not start with '>'");
    }
    std::size_t count = 0;
    if (count_field(text, EPOCH_COUNT_COLUMN, EPOCH_COUNT_WIDTH, &count) == CountField::BAD) {
        return fail("an epoch line without its number of satellites");
    }
    const char flag = text.size() > EPOCH_FLAG_COLUMN ? text[EPOCH_FLAG_COLUMN] : ' ';
    if (flag >= '2' && flag <= '5') {
        return event_line(text, count);
    }
    if (!is_blank(columns(text, EPOCH_KEPT_COLUMNS + CLOCK_WIDTH, LINE_CAP))) {
        return fail("an epoch line longer than its clock offset");
    }
    epoch_text_.assign(columns(text, 0, EPOCH_KEPT_COLUMNS));
    epoch_text_.resize(EPOCH_KEPT_COLUMNS, ' ');
    clock_text_.assign(columns(text, EPOCH_KEPT_COLUMNS, CLOCK_WIDTH));
    body_.clear();
    ++epoch_number_;
    satellites_left_ = count;
    if (count == 0) {
        return end_epoch();
    }
    part_ = Part::SATELLITES;
    return true;
}

bool CrxEncoder::epoch_line_2(std::string_view text) {
    if (text.empty() || text[0] != ' ') {
        return fail("a RINEX 2 epoch line that does not start with a blank");
    }
    std::size_t count = 0;
    if (count_field(text, EPOCH_2_COUNT_COLUMN, EPOCH_COUNT_WIDTH, &count) == CountField::BAD) {
        return fail("an epoch line without its number of satellites");
    }
    const char flag = text.size() > EPOCH_2_FLAG_COLUMN ? text[EPOCH_2_FLAG_COLUMN] : ' ';
    if (flag >= '2' && flag <= '5') {
        return event_line(text, count);
    }
    const std::size_t here = std::min(count, SATS_PER_EPOCH_LINE_2);
    const std::size_t list_end = EPOCH_2_KEPT_COLUMNS + SAT_ID_WIDTH * here;
    if (text.size() < list_end) {
        return fail("an epoch line with fewer satellites than it counts");
    }
    if (!is_blank(columns(text, list_end, CLOCK_2_COLUMN - list_end)) ||
        !is_blank(columns(text, LINE_2_WIDTH, LINE_CAP))) {
        return fail("an epoch line with more than its satellites and clock offset");
    }
    if (count > 0 && types_2_ == 0) {
        return fail("satellites in a file without observation types");
    }
    epoch_text_.assign(text.substr(0, list_end));
    clock_text_.assign(columns(text, CLOCK_2_COLUMN, CLOCK_2_WIDTH));
    body_.clear();
    record_.clear();
    ++epoch_number_;
    satellites_left_ = count;
    list_left_ = count - here;
    satellite_at_ = 0;
    if (count == 0) {
        return end_epoch();
    }
    part_ = list_left_ > 0 ? Part::EPOCH_LIST : Part::SATELLITES;
    return true;
}

bool CrxEncoder::epoch_list_line_2(std::string_view text) {
    const std::size_t here = std::min(list_left_, SATS_PER_EPOCH_LINE_2);
    const std::size_t list_end = EPOCH_2_KEPT_COLUMNS + SAT_ID_WIDTH * here;
    if (text.size() < list_end || !is_blank(text.substr(0, EPOCH_2_KEPT_COLUMNS)) ||
        !is_blank(text.substr(list_end))) {
        return fail("a continuation of the epoch line that is not its list of satellites");
    }
    epoch_text_.append(text.substr(EPOCH_2_KEPT_COLUMNS, SAT_ID_WIDTH * here));
    list_left_ -= here;
    if (list_left_ == 0) {
        part_ = Part::SATELLITES;
    }
    return true;
}

// Writes the difference of the arc's order (the arc growing up to the third order), or the start
// of a new arc, at p (room for 23 characters); returns the end.
char* CrxEncoder::put_difference(char* p, Arc& arc, std::int64_t value, std::int64_t limit) {
    if (arc.order == ARC_ORDER) {
        // An arc of full order, the common case.
        const std::int64_t d1 = value - arc.diff[0];
        const std::int64_t d2 = d1 - arc.diff[1];
        const std::int64_t d3 = d2 - arc.diff[2];
        if (d3 <= limit && d3 >= -limit) {
            arc.diff = {value, d1, d2, d3};
            return put_int(p, d3);
        }
    } else if (arc.order >= 0) {
        const int order = std::min(arc.order + 1, ARC_ORDER);
        std::array<std::int64_t, 4> d{};
        d[0] = value;
        for (int j = 1; j <= order; ++j) {
            d[static_cast<std::size_t>(j)] =
                d[static_cast<std::size_t>(j - 1)] - arc.diff[static_cast<std::size_t>(j - 1)];
        }
        const std::int64_t difference = d[static_cast<std::size_t>(order)];
        if (difference <= limit && difference >= -limit) {
            arc.diff = d;
            arc.order = order;
            return put_int(p, difference);
        }
    }
    arc.order = 0;
    arc.diff[0] = value;
    std::memcpy(p, ARC_START.data(), ARC_START.size());
    return put_int(p + ARC_START.size(), value);
}

bool CrxEncoder::satellite_line(std::string_view text) {
    if (text.size() < SAT_ID_WIDTH) {
        return fail("a satellite line without its satellite");
    }
    const std::string_view id = text.substr(0, SAT_ID_WIDTH);
    const int sys = system_index(id[0]);
    const int number = satellite_number(id);
    if (sys < 0 || number < 0 || types_[static_cast<std::size_t>(sys)].empty()) {
        return fail("a satellite of a system without observation types");
    }
    const std::size_t ntypes = types_[static_cast<std::size_t>(sys)].size();
    const std::size_t width = SAT_ID_WIDTH + FIELD_WIDTH * ntypes;
    if (text.size() > width && !is_blank(text.substr(width))) {
        return fail("a satellite line with more values than its system has types");
    }
    if (text.size() < width) {
        // A line without its last blank columns: the fields it leaves out are blank.
        padded_.assign(text);
        padded_.resize(width, ' ');
        text = padded_;
    }
    epoch_text_.append(id);
    return satellite(id, text.data() + SAT_ID_WIDTH, ntypes);
}

bool CrxEncoder::satellite_line_2(std::string_view text) {
    const std::size_t have = record_.size() / FIELD_WIDTH;
    const std::size_t here = std::min(VALUES_PER_LINE_2, types_2_ - have);
    const std::size_t width = FIELD_WIDTH * here;
    if (text.size() > width && !is_blank(text.substr(width))) {
        return fail("a satellite line with more values than the file has types");
    }
    record_.append(text.substr(0, std::min(width, text.size())));
    record_.resize(FIELD_WIDTH * (have + here), ' ');
    if (have + here < types_2_) {
        return true;
    }
    const std::string_view id(
        epoch_text_.data() + EPOCH_2_KEPT_COLUMNS + SAT_ID_WIDTH * satellite_at_, SAT_ID_WIDTH);
    ++satellite_at_;
    const bool ok = satellite(id, record_.data(), types_2_);
    record_.clear();
    return ok;
}

// One satellite's values (ntypes fields of FIELD_WIDTH columns at fields): its compact line.
bool CrxEncoder::satellite(std::string_view id, const char* fields, std::size_t ntypes) {
    // RINEX 2 lets a GPS file leave the system letter blank.
    const int sys = system_index(id[0] == ' ' && format_ == CrxFormat::V1_0 ? 'G' : id[0]);
    const int number = satellite_number(id);
    if (sys < 0 || number < 0) {
        return fail("a satellite the format cannot name");
    }
    Satellite& sat = satellites_[static_cast<std::size_t>(sys) * SATELLITES_PER_SYSTEM +
                                 static_cast<std::size_t>(number)];
    const bool continued = sat.last_epoch + 1 == epoch_number_ && sat.arcs.size() == ntypes;
    if (!continued) {
        sat.arcs.assign(ntypes, Arc{});
        sat.flags.assign(2 * ntypes, ' ');
    }
    sat.last_epoch = epoch_number_;

    // Room for the longest compact line: per value "3&", a sign and 19 digits and the blank after
    // it, then the flags.
    const std::size_t start = body_.size();
    body_.resize(start + ntypes * (2 + 20 + 1) + 2 * ntypes + 1);
    char* const line_start = body_.data() + start;
    char* p = line_start;
    flags_.resize(2 * ntypes);
    for (std::size_t k = 0; k < ntypes; ++k) {
        const char* field = fields + FIELD_WIDTH * k;
        flags_[2 * k] = field[VALUE_WIDTH];
        flags_[2 * k + 1] = field[VALUE_WIDTH + 1];
        Arc& arc = sat.arcs[k];
        std::int64_t v = 0;
        const int parsed = parse_value(field, &v);
        if (parsed == 0) {
            arc.order = -1;
            // Compact RINEX 1.0 gives a missing value blank flags: flags of its own are lost.
            if (format_ == CrxFormat::V1_0 && (flags_[2 * k] != ' ' || flags_[2 * k + 1] != ' ')) {
                body_.resize(start);
                return fail("flags without their value, which Compact RINEX 1.0 cannot hold");
            }
        } else if (parsed < 0 &&
                   !parse_fixed(std::string_view(field, VALUE_WIDTH), VALUE_DECIMALS, &v)) {
            body_.resize(start);
            return fail("a value that is no number of three decimals");
        } else {
            p = put_difference(p, arc, v, LARGEST_DIFFERENCE);
        }
        *p++ = ' ';
    }
    if (!continued) {
        // A new satellite's flags stand whole: in 3.0 blanks as '&', in 1.0 as they are.
        const char blank = format_ == CrxFormat::V1_0 ? ' ' : '&';
        for (const char c : flags_) {
            *p++ = c == ' ' ? blank : c;
        }
        sat.flags = flags_;
    } else if (flags_ != sat.flags) {
        // Flags of one length: their text difference, the blanks at its end trimmed below. In
        // 1.0 the flags of a missing value become blank without a mark: the restorer blanks them
        // with the value.
        const bool v1 = format_ == CrxFormat::V1_0;
        for (std::size_t i = 0; i < flags_.size(); ++i) {
            const char c = flags_[i];
            const bool unmarked = c == sat.flags[i] || (v1 && sat.arcs[i / 2].order < 0);
            *p++ = unmarked ? ' ' : (c == ' ' ? '&' : c);
        }
        sat.flags = flags_;
    }
    while (p > line_start && p[-1] == ' ') {
        --p;
    }
    *p++ = '\n';
    body_.resize(static_cast<std::size_t>(p - body_.data()));

    if (--satellites_left_ == 0) {
        return end_epoch();
    }
    return true;
}

bool CrxEncoder::end_epoch() {
    if (whole_epoch_next_) {
        if (format_ == CrxFormat::V1_0) {
            out_buffer_.push_back(WHOLE_EPOCH_2);
            const std::string_view kept = trim_right(epoch_text_);
            out_buffer_.append(kept.substr(std::min<std::size_t>(1, kept.size())));
        } else {
            out_buffer_.append(trim_right(epoch_text_));
        }
        whole_epoch_next_ = false;
    } else {
        put_text_difference(out_buffer_, last_epoch_text_, epoch_text_);
    }
    out_buffer_.push_back('\n');
    last_epoch_text_.swap(epoch_text_);

    std::int64_t clock = 0;
    if (is_blank(clock_text_)) {
        clock_present_ = false;
    } else if (parse_fixed(clock_text_,
                           format_ == CrxFormat::V1_0 ? CLOCK_2_DECIMALS : CLOCK_DECIMALS,
                           &clock)) {
        if (!clock_present_) {
            clock_.order = -1;
        }
        std::array<char, 32> text{};
        char* end = put_difference(text.data(), clock_, clock, NO_LIMIT);
        out_buffer_.append(text.data(), end);
        clock_present_ = true;
    } else {
        return fail("a receiver clock offset that is no number of the field's decimals");
    }
    out_buffer_.push_back('\n');
    out_buffer_.append(body_);
    part_ = Part::EPOCH;
    return true;
}

std::string CrxEncoder::continuation_state() const {
    std::string s;
    const auto put = [&s](std::int64_t v) {
        s.append(reinterpret_cast<const char*>(&v), sizeof v);
    };
    const auto put_arc = [&put](const Arc& arc) {
        put(arc.order);
        for (int j = 0; j <= arc.order; ++j) {
            put(arc.diff[static_cast<std::size_t>(j)]);
        }
    };
    put(failed_ ? 1 : 0);
    put(static_cast<std::int64_t>(part_));
    put(static_cast<std::int64_t>(satellites_left_));
    put(static_cast<std::int64_t>(event_lines_left_));
    put(static_cast<std::int64_t>(format_));
    put(static_cast<std::int64_t>(list_left_));
    put(static_cast<std::int64_t>(satellite_at_));
    put(static_cast<std::int64_t>(record_.size()));
    s.append(record_);
    put(static_cast<std::int64_t>(pending_.size()));
    s.append(pending_);
    put(whole_epoch_next_ ? 1 : 0);
    if (!whole_epoch_next_) {
        // The next epoch line is written as its difference from this one.
        put(static_cast<std::int64_t>(last_epoch_text_.size()));
        s.append(last_epoch_text_);
    }
    put(clock_present_ ? 1 : 0);
    if (clock_present_) {
        put_arc(clock_);
    }
    // Only the satellites of the last epoch go on with their arcs and flags: any other starts
    // anew when it comes back.
    for (std::size_t i = 0; i < satellites_.size(); ++i) {
        const Satellite& sat = satellites_[i];
        if (epoch_number_ == 0 || sat.last_epoch != epoch_number_ || sat.arcs.empty()) {
            continue;
        }
        put(static_cast<std::int64_t>(i));
        put(static_cast<std::int64_t>(sat.arcs.size()));
        for (const Arc& arc : sat.arcs) {
            put_arc(arc);
        }
        s.append(sat.flags);
    }
    return s;
}
