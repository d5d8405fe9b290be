/*
 * Checks converted RINEX observation and navigation files column by column and stops at the first
 * fault, described in the error text handed back; an empty text means that the file passed. Each
 * check splits the text into lines, gets past the header, then walks the rest with an index that
 * the strict checks move on by whole epochs or whole navigation records. selection_from_args
 * derives the constellations that the strict checks expect, while the any-mode and any-version
 * checks need no selection. The lines are views into the caller's text, which has to outlive them.
 */
#include "invariants.h"

#include <array>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "const.h"

namespace vtx_test {

namespace {

using Lines = std::vector<std::string_view>;

constexpr std::size_t OBS_HEADER_WIDTH = 80;
// 35 columns up to the satellite count and 21 blank ones where the clock offset would stand.
constexpr std::size_t OBS_EPOCH_WIDTH = 56;
// Three columns of satellite name and four fields of 16: 3 + 4 * 16 = 67. With two frequencies
// there are eight fields: 3 + 8 * 16 = 131.
constexpr std::size_t OBS_SAT_WIDTH = 67;
constexpr std::size_t OBS_SAT_DUAL_WIDTH = 131;
constexpr std::size_t NAV_RECORD_WIDTH = 80;
constexpr std::size_t NAV_LAST_ORBIT_WIDTH = 42;
// Counted from zero: header labels begin in column 61 of the line as RINEX counts it.
constexpr std::size_t LABEL_COLUMN = 60;

// Splits at newlines; a text that does not end with a newline is reported.
bool split_lines(const std::string& text, Lines& lines, std::string& error) {
    const std::string_view all(text);
    std::size_t start = 0;
    // Empty text gives no lines and no error here; the callers then report the header as missing.
    // The newline is not part of a line, so the widths checked later do not count it.
    while (start < all.size()) {
        const std::size_t nl = all.find('\n', start);
        if (nl == std::string_view::npos) {
            error = "the file does not end with a newline (last line: \"" +
                    std::string(all.substr(start)) + "\")";
            return false;
        }
        lines.push_back(all.substr(start, nl - start));
        start = nl + 1;
    }
    return true;
}

// Takes the index from zero and prints the line number from one. The length is added because many
// faults are a wrong width, which the quoted text alone does not show.
std::string describe(std::size_t line_no, std::string_view line) {
    return "line " + std::to_string(line_no + 1) + " \"" + std::string(line) + "\" (" +
           std::to_string(line.size()) + " characters)";
}

// Only blanks are cut. A tab or a carriage return stays in the text, where the comparisons and
// number checks that follow see it.
std::string_view trim_right(std::string_view s) {
    while (!s.empty() && s.back() == ' ') {
        s.remove_suffix(1);
    }
    return s;
}

std::string_view trim(std::string_view s) {
    s = trim_right(s);
    while (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
    }
    return s;
}

// True for an empty view as well, which check_obs_file_any_mode relies on for epoch lines that end
// after the count.
bool all_blank(std::string_view s) {
    return s.find_first_not_of(' ') == std::string_view::npos;
}

// A right-aligned integer field ("%Nd"): blanks, an optional minus, digits.
bool parse_int(std::string_view field, long& value) {
    const std::string_view t = trim(field);
    // Blanks may stand before the number but not after it: " 12" is taken and "12 " is refused. An
    // empty or blank field is refused too, and value keeps what it had whenever false is returned.
    if (t.empty() || trim_right(field).size() != field.size()) {
        return false;
    }
    std::size_t i = 0;
    bool neg = false;
    if (t[0] == '-') {
        neg = true;
        i = 1;
    }
    // A minus with no digit after it is no number.
    if (i == t.size()) {
        return false;
    }
    long v = 0;
    for (; i < t.size(); ++i) {
        // The limit is tested before the multiplication, so v is at most 100000000 * 10 + 9 =
        // 1000000009, which fits even a long of 32 bits.
        if (std::isdigit(static_cast<unsigned char>(t[i])) == 0 || v > 100000000L) {
            return false;
        }
        v = v * 10 + (t[i] - '0');
    }
    value = neg ? -v : v;
    return true;
}

// An integer field of the navigation header; a value too wide for it is written as a field of
// '*' of the same width, which keeps the header's length.
bool is_int_field(std::string_view field) {
    long v = 0;
    // The stars must fill the whole field: "****" passes, while " ***" fails both tests.
    return parse_int(field, v) || field.find_first_not_of('*') == std::string_view::npos;
}

// Stricter than parse_int: no blank and no sign, so "05" passes and " 5" does not. An empty text
// is refused. The cast to unsigned char is needed because isdigit is undefined for a negative
// char.
bool is_digits(std::string_view s) {
    for (char c : s) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return !s.empty();
}

// A fixed-point field as a reader parses it, or blanks: no "nan", no "inf", no letter at all.
bool is_number_text(std::string_view s) {
    // Only the set of characters is tested, so blanks pass, as a missing observation must. Where a
    // value is required, as for the seconds in is_possible_date, the caller also asks for text and
    // has strtod read it to its end.
    return s.find_first_not_of(" -.0123456789") == std::string_view::npos;
}

// Calendar fields that exist: month 1-12, day 1-31, hour 0-23, minute 0-59, seconds below 60,
// every field a number (a '*' field is a value too wide for it).
bool is_possible_date(std::string_view year, std::string_view month, std::string_view day,
                      std::string_view hour, std::string_view minute, std::string_view sec) {
    long y = 0;
    long mo = 0;
    long d = 0;
    long h = 0;
    long mi = 0;
    // The parses come first in the chain, so the ranges are tested on numbers that were read. The
    // day is held to 1-31 whatever the month.
    if (!parse_int(year, y) || !parse_int(month, mo) || !parse_int(day, d) || !parse_int(hour, h) ||
        !parse_int(minute, mi) || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 ||
        mi < 0 || mi > 59) {
        return false;
    }
    // strtod needs a terminated string, which a view is not, hence the copy. Comparing end with
    // the end of the text refuses a field read only in part: of "1.2.3" strtod takes "1.2".
    const std::string t(trim(sec));
    if (t.empty() || !is_number_text(t)) {
        return false;
    }
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    return end == t.c_str() + t.size() && v >= 0.0 && v < 60.0;
}

// The attribute lets the compiler check the arguments of each call against its format string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    // vsnprintf cuts longer output to 511 characters; the header lines built here are about 80.
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// Counts constellations only; dual_freq is left out because it does not make a file mixed.
int selected_count(const RunSelection& sel) {
    return static_cast<int>(sel.gps) + static_cast<int>(sel.qzss) + static_cast<int>(sel.sbas) +
           static_cast<int>(sel.glonass) + static_cast<int>(sel.beidou);
}

// ---------------------------------------------------------------- observation file

const char* obs_system_text(const RunSelection& sel) {
    // Two or more constellations make the file mixed, so the tests after this one meet a single
    // choice. GPS is the fall-through, and the text must match the converter's letter for letter
    // because the whole version line is compared.
    if (selected_count(sel) >= 2) {
        return "M: Mixed";
    }
    if (sel.qzss) {
        return "J: QZSS";
    }
    if (sel.sbas) {
        return "S: SBAS Payload";
    }
    if (sel.glonass) {
        return "R: GLONASS";
    }
    if (sel.beidou) {
        return "C: BeiDou";
    }
    return "G: GPS";
}

std::string obs_types_line(char letter, const std::vector<const char*>& types) {
    // The format has 13 type columns, and unused ones need a blank string to print. The line adds
    // up to 80: 6 for letter and count, 13 * 4 for the types, 2 blanks and a label of 20. More
    // than 13 types would need a continuation line, which is not built here.
    std::array<const char*, 13> f{};
    for (std::size_t i = 0; i < f.size(); ++i) {
        f[i] = i < types.size() ? types[i] : " ";
    }
    return format(
        "%c  %3d %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s  SYS / "
        "# / OBS TYPES ",
        letter, static_cast<int>(types.size()), f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7],
        f[8], f[9], f[10], f[11], f[12]);
}

// The system order of the records and the range of the RINEX numbers, from the converter's
// constellation table: internal numbers 1..nsat shifted by the RINEX offset.
struct ObsSystem {
    char letter;
    int min_number;
    int max_number;
};
// Evaluated at compile time, so the ranges follow the converter's own table: an offset of 0 gives
// 1..nsat, and an offset of 19 makes 20 the lowest number.
constexpr ObsSystem obs_system(S16 gnss_type) {
    const CONSTELLATION_T& c = Constellation_of(gnss_type);
    return {c.letter, 1 + c.rinex_offset, c.nsat + c.rinex_offset};
}
// The position in this array is the rank that check_sat_line uses for the order of records, so
// entries must stay in the sequence G, R, C, J, S.
constexpr std::array<ObsSystem, 5> OBS_SYSTEMS{{
    obs_system(GNSS_TYPE_GPS),
    obs_system(GNSS_TYPE_GLO),
    obs_system(GNSS_TYPE_BD2),
    obs_system(GNSS_TYPE_QZSS),
    obs_system(GNSS_TYPE_SBAS),
}};
// Pins the last rank to SBAS and its first number to 20, which is PRN 120 less 100 as RINEX writes
// it. A changed offset in the table stops the build here.
static_assert(OBS_SYSTEMS[4].letter == 'S' && OBS_SYSTEMS[4].min_number == 20);

bool obs_system_selected(char letter, const RunSelection& sel) {
    switch (letter) {
        case 'G':
            return sel.gps;
        case 'R':
            return sel.glonass;
        case 'C':
            return sel.beidou;
        case 'J':
            return sel.qzss;
        case 'S':
            return sel.sbas;
        default:
            return false;
    }
}

// Calendar fields of TIME OF FIRST/LAST OBS or of an epoch line, as the trimmed texts.
struct EpochText {
    // The fields are compared as text and not as numbers, so "3" and "03" count as different. They
    // are views into the checked file.
    std::array<std::string_view, 6> fields;  // year, month, day, hour, minute, seconds
};

// Builds the header that the selection calls for and compares it line by line. It returns an empty
// string on success, fills first and last with the two header times for the comparison with the
// epochs, and stores the slot count in result.
std::string check_obs_header(const Lines& lines, std::size_t end_of_header, const RunSelection& sel,
                             ObsFileCheck& result, EpochText& first, EpochText& last) {
    // The widths are checked before anything else because the code below cuts fixed columns with
    // substr, which throws when the start lies past the end of the line.
    for (std::size_t i = 0; i <= end_of_header; ++i) {
        if (lines[i].size() != OBS_HEADER_WIDTH) {
            return "observation header: " + describe(i, lines[i]) + " is not 80 characters";
        }
    }
    // The header lists the systems in the order G, J, S, R, C, which differs from the order G, R,
    // C, J, S of the satellite lines.
    std::vector<std::string> expected_sys;
    const std::vector<const char*> l1{"C1C", "L1C", "D1C", "S1C"};
    if (sel.gps) {
        expected_sys.push_back(obs_types_line('G', l1));
    }
    if (sel.qzss) {
        expected_sys.push_back(obs_types_line('J', l1));
    }
    if (sel.sbas) {
        expected_sys.push_back(obs_types_line('S', l1));
    }
    if (sel.glonass) {
        expected_sys.push_back(obs_types_line('R', l1));
    }
    if (sel.beidou) {
        expected_sys.push_back(sel.dual_freq ? obs_types_line('C', {"C1I", "C7I", "L1I", "L7I",
                                                                    "D1I", "D7I", "S1I", "S7I"})
                                             : obs_types_line('C', {"C1I", "L1I", "D1I", "S1I"}));
    }

    // Lines whose whole text is fixed, and lines checked by label only.
    struct Expect {
        std::string text;   // the whole line, or empty to check the label alone
        std::string label;  // trimmed label
    };
    // The order of this list is the order required in the file. Two entries are also reached by
    // position further down, the creation stamp as lines[1] and the position as lines[9], so a
    // line put in before them moves those indexes.
    std::vector<Expect> expect;
    expect.push_back({format("%9.2f%-11s%-20s%-20s%-20s", 3.02, "", "OBSERVATION DATA",
                             obs_system_text(sel), "RINEX VERSION / TYPE"),
                      "RINEX VERSION / TYPE"});
    expect.push_back({"", "PGM / RUN BY / DATE"});
    expect.push_back({format("%-60.60s%-20s", "Test version 0.1", "COMMENT"), "COMMENT"});
    expect.push_back({format("%-60.60s%-20s", " ", "MARKER NAME"), "MARKER NAME"});
    expect.push_back({format("%-20.20s%-40.40s%-20s", " ", " ", "MARKER NUMBER"), "MARKER NUMBER"});
    expect.push_back({format("%-20.20s%-40.40s%-20s", " ", " ", "MARKER TYPE"), "MARKER TYPE"});
    expect.push_back({format("%-20.20s%-40.40s%-20s", "Veltrox Corp.", " ", "OBSERVER / AGENCY"),
                      "OBSERVER / AGENCY"});
    expect.push_back({format("%-20.20s%-20.20s%-20.20s%-20s", " ", " ", " ", "REC # / TYPE / VERS"),
                      "REC # / TYPE / VERS"});
    expect.push_back(
        {format("%-20.20s%-20.20s%-20.20s%-20s", " ", " ", " ", "ANT # / TYPE"), "ANT # / TYPE"});
    expect.push_back({"", "APPROX POSITION XYZ"});
    expect.push_back(
        {format("%14.4f%14.4f%14.4f%-18s%-20s", 0.0, 0.0, 0.0, " ", "ANTENNA: DELTA H/E/N"),
         "ANTENNA: DELTA H/E/N"});
    for (const std::string& s : expected_sys) {
        expect.push_back({s, "SYS / # / OBS TYPES"});
    }
    expect.push_back({"", "TIME OF FIRST OBS"});
    expect.push_back({"", "TIME OF LAST OBS"});

    std::size_t i = 0;
    for (const Expect& e : expect) {
        // Reaching END OF HEADER with entries left means that a line is missing; the message names
        // the first one not found.
        if (i >= end_of_header) {
            return "observation header: it ends before its " + e.label + " line";
        }
        const std::string_view line = lines[i];
        if (trim_right(line.substr(LABEL_COLUMN)) != e.label) {
            return "observation header: " + describe(i, line) + " should be the " + e.label +
                   " line";
        }
        if (!e.text.empty() && line != e.text) {
            return "observation header: " + describe(i, line) + " should read \"" + e.text + "\"";
        }
        ++i;
    }
    // Creation stamp "YYYYMMDD HHMMSS UTC " in columns 41-60.
    const std::string_view stamp = lines[1].substr(40, 20);
    if (!is_digits(stamp.substr(0, 8)) || stamp[8] != ' ' || !is_digits(stamp.substr(9, 6)) ||
        stamp.substr(15) != " UTC ") {
        return "observation header: " + describe(1, lines[1]) + " has no creation stamp";
    }
    // Three coordinates of 14 columns take 42, and the 18 columns up to the label must be empty.
    if (!all_blank(lines[9].substr(42, 18))) {
        return "observation header: " + describe(9, lines[9]) + " has text after the position";
    }
    // A coordinate too wide for its field is star-filled; one that is not a number is not taken.
    if (lines[9].substr(0, 42).find_first_not_of(" -.0123456789*") != std::string_view::npos) {
        return "observation header: " + describe(9, lines[9]) + " has a position that is no number";
    }
    EpochText* times[2] = {&first, &last};
    for (int k = 0; k < 2; ++k) {
        // The loop left i just behind TIME OF LAST OBS, so i - 2 is the first time line and i - 1
        // the last one.
        const std::size_t n = i - 2 + static_cast<std::size_t>(k);
        const std::string_view line = lines[n];
        EpochText& t = *times[k];
        // Five integers of 6 columns and seconds of 13 take columns 0-42. Five blanks follow, then
        // the time system from column 48 up to the label at 60.
        static constexpr std::array<std::size_t, 6> pos{0, 6, 12, 18, 24, 30};
        static constexpr std::array<std::size_t, 6> width{6, 6, 6, 6, 6, 13};
        for (std::size_t f = 0; f < 6; ++f) {
            t.fields[f] = trim(line.substr(pos[f], width[f]));
        }
        if (!all_blank(line.substr(43, 5)) || line.substr(48, 12) != "GPS         ") {
            return "observation header: " + describe(n, line) +
                   " does not name the GPS time system";
        }
    }

    // GLONASS slot group.
    std::size_t slot_lines = 0;
    long slot_count = 0;
    int last_slot = 0;
    long listed = 0;
    bool ended = false;
    while (i < end_of_header &&
           trim_right(lines[i].substr(LABEL_COLUMN)) == "GLONASS SLOT / FRQ #") {
        const std::string_view line = lines[i];
        if (slot_lines == 0) {
            // The count stands on the first line of the group alone; continuation lines leave its
            // three columns blank. 24 is the highest slot accepted, so no larger count can be
            // right.
            if (!parse_int(line.substr(0, 3), slot_count) || slot_count < 0 || slot_count > 24) {
                return "observation header: " + describe(i, line) + " has no slot count";
            }
        } else if (!all_blank(line.substr(0, 3))) {
            return "observation header: continuation " + describe(i, line) +
                   " does not begin with three blanks";
        }
        // Eight fields of 7 columns follow the count, such as " R01  1" or " R02 -4": a blank, R,
        // two digits of slot, a blank and two columns of frequency number. They end at column 58,
        // which leaves column 59 blank before the label.
        for (std::size_t f = 0; f < 8; ++f) {
            const std::string_view field = line.substr(3 + 7 * f, 7);
            if (all_blank(field)) {
                // A blank field ends the list for good, on later lines too, so a gap between two
                // slots is refused.
                ended = true;
                continue;
            }
            long slot = 0;
            long k = 0;
            // Slots must rise strictly, which excludes duplicates, and the frequency number must
            // lie in -7..8. The flag ended is tested first, so an entry after a gap fails even
            // when it is well formed.
            if (ended || field[0] != ' ' || field[1] != 'R' || !is_digits(field.substr(2, 2)) ||
                !parse_int(field.substr(2, 2), slot) || field[4] != ' ' ||
                !parse_int(field.substr(5, 2), k) || slot <= last_slot || slot > 24 || k < -7 ||
                k > 8) {
                return "observation header: " + describe(i, line) + " has a bad slot field \"" +
                       std::string(field) + "\"";
            }
            last_slot = static_cast<int>(slot);
            ++listed;
        }
        if (line[59] != ' ') {
            return "observation header: " + describe(i, line) + " has no blank before its label";
        }
        ++slot_lines;
        ++i;
    }
    if (sel.glonass) {
        // Eight slots fit a line: a count of 8 wants one line, 9 wants (9 - 1) / 8 + 1 = 2 and 24
        // wants 3. Zero is handled apart because it still wants one line, and zero less one would
        // wrap to a huge number in the cast.
        const std::size_t want =
            slot_count == 0 ? 1 : static_cast<std::size_t>(slot_count - 1) / 8 + 1;
        if (slot_lines != want || listed != slot_count) {
            return "observation header: the GLONASS slot group has " + std::to_string(slot_lines) +
                   " lines listing " + std::to_string(listed) + " slots for a count of " +
                   std::to_string(slot_count);
        }
    } else if (slot_lines != 0) {
        return "observation header: GLONASS slot lines without GLONASS selected";
    }
    result.glonass_slots = static_cast<std::size_t>(slot_count);
    // After the fixed lines and the slot group nothing but END OF HEADER may follow; an additional
    // line, a comment included, is reported.
    if (i != end_of_header) {
        return "observation header: unexpected " + describe(i, lines[i]);
    }
    if (lines[i] != format("%-60.60s%-20s", "", "END OF HEADER")) {
        return "observation header: " + describe(i, lines[i]) + " is not a plain END OF HEADER";
    }
    return {};
}

// Checks one satellite line. last_order carries the rank of the previous satellite from call to
// call; the caller resets it to -1 for every epoch.
std::string check_sat_line(std::size_t n, std::string_view line, const RunSelection& sel,
                           int& last_order) {
    if (line.size() < 3) {
        return "observation record: " + describe(n, line) + " is no satellite line";
    }
    const char letter = line[0];
    std::size_t order = OBS_SYSTEMS.size();
    for (std::size_t k = 0; k < OBS_SYSTEMS.size(); ++k) {
        if (OBS_SYSTEMS[k].letter == letter) {
            order = k;
        }
    }
    long number = 0;
    // The unknown letter is tested first, because order would then index past the end of
    // OBS_SYSTEMS.
    if (order == OBS_SYSTEMS.size() || !parse_int(line.substr(1, 2), number) ||
        number < OBS_SYSTEMS[order].min_number || number > OBS_SYSTEMS[order].max_number) {
        return "observation record: " + describe(n, line) + " names no satellite";
    }
    if (!obs_system_selected(letter, sel)) {
        return "observation record: " + describe(n, line) + " is of an unselected constellation";
    }
    // Rank times 100 plus number gives one rising key: G32 is 32, R01 is 101, C05 is 205 and S20
    // is 420. Two-digit numbers stay below 100, so systems cannot overlap, and an equal key means
    // the same satellite twice.
    const int key = static_cast<int>(order) * 100 + static_cast<int>(number);
    if (key <= last_order) {
        return "observation record: " + describe(n, line) +
               " is out of the order G, R, C, J, S by ascending number";
    }
    last_order = key;
    const bool dual = letter == 'C' && sel.dual_freq;
    const std::size_t want = dual ? OBS_SAT_DUAL_WIDTH : OBS_SAT_WIDTH;
    if (line.size() != want) {
        return "observation record: " + describe(n, line) + " should be " + std::to_string(want) +
               " characters";
    }
    // Column layout: value fields of 14 (blank for a value that is missing), then the
    // loss-of-lock and signal-strength columns.
    const std::size_t nfields = dual ? 8 : 4;
    // The index of the first carrier phase field. One frequency has code, phase, Doppler,
    // strength, so the phase is field 1; two frequencies have each kind in pairs (C1I C7I L1I L7I
    // ...), so the phases are fields 2 and 3.
    const std::size_t first_phase = dual ? 2 : 1;
    const std::size_t nphase = dual ? 2 : 1;
    for (std::size_t f = 0; f < nfields; ++f) {
        // Field f begins at 3 + 16 * f: for f = 3 the value takes columns 51-64 and its two flag
        // columns are 65-66, the end of a line of 67.
        const std::string_view value = line.substr(3 + 16 * f, 14);
        const std::string_view tail = line.substr(17 + 16 * f, 2);
        const bool phase = f >= first_phase && f < first_phase + nphase;
        // A loss-of-lock mark of 1 may stand behind a phase only, and the signal-strength column
        // stays blank everywhere.
        const bool tail_ok =
            phase ? (tail[0] == ' ' || tail[0] == '1') && tail[1] == ' ' : tail == "  ";
        // A value must reach the right edge of its field, so a last blank is allowed only when the
        // whole field is blank.
        if ((!all_blank(value) && value.back() == ' ') || !tail_ok || !is_number_text(value)) {
            return "observation record: " + describe(n, line) + " has a bad field " +
                   std::to_string(f + 1);
        }
    }
    return {};
}

}  // namespace

RunSelection selection_from_args(const std::vector<std::string>& args) {
    RunSelection sel{false, false, false, false, false, false};
    // Remembers whether any constellation letter was given. Letters add up, so "G R" selects both
    // and "A G" still selects all five.
    bool letter = false;
    for (const std::string& a : args) {
        if (a == "A" || a == "a") {
            sel.gps = sel.qzss = sel.sbas = sel.glonass = sel.beidou = true;
            letter = true;
        } else if (a == "G" || a == "g") {
            sel.gps = letter = true;
        } else if (a == "R" || a == "r") {
            sel.glonass = letter = true;
        } else if (a == "C" || a == "c") {
            sel.beidou = letter = true;
        } else if (a == "J" || a == "j") {
            sel.qzss = letter = true;
        } else if (a == "S" || a == "s") {
            sel.sbas = letter = true;
        } else if (a == "-dual_freq") {
            sel.dual_freq = true;
        }
    }
    // No letter at all selects every constellation: "-dual_freq" alone gives all five with two
    // BeiDou frequencies. Other arguments have no effect on the selection.
    if (!letter) {
        sel.gps = sel.qzss = sel.sbas = sel.glonass = sel.beidou = true;
    }
    return sel;
}

// The strict check of an observation file. The header is compared with the selection first, then
// each epoch with its satellite lines, and last the header's first and last times with the epochs
// read. On a fault the counts in the result cover what was read before it.
ObsFileCheck check_obs_file(const std::string& text, const RunSelection& sel) {
    ObsFileCheck result;
    Lines lines;
    if (!split_lines(text, lines, result.error)) {
        return result;
    }
    // The number of lines stands for "not found", as no line has that index.
    std::size_t end_of_header = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A short line is passed over before its label is cut out, as substr would throw on it.
        // Its width is reported later by check_obs_header when it lies inside the header.
        if (lines[i].size() >= LABEL_COLUMN &&
            trim_right(lines[i].substr(LABEL_COLUMN)) == "END OF HEADER") {
            end_of_header = i;
            break;
        }
    }
    if (end_of_header == lines.size()) {
        result.error = "observation header: no END OF HEADER line in " +
                       std::to_string(lines.size()) + " lines";
        return result;
    }
    result.header_lines = end_of_header + 1;
    EpochText first;
    EpochText last;
    result.error = check_obs_header(lines, end_of_header, sel, result, first, last);
    if (!result.error.empty()) {
        return result;
    }

    EpochText first_epoch;
    EpochText last_epoch;
    std::size_t i = end_of_header + 1;
    while (i < lines.size()) {
        const std::string_view line = lines[i];
        long year = 0;
        long month = 0;
        long day = 0;
        long hour = 0;
        long minute = 0;
        long count = 0;
        // With the width known to be 56, the fixed columns below all exist: year 2-5, month 7-8,
        // day 10-11, hour 13-14, minute 16-17, seconds 18-28, flag 29-31, count 32-34, then
        // blanks.
        if (line.size() != OBS_EPOCH_WIDTH || line.substr(0, 2) != "> ") {
            result.error = "observation record: " + describe(i, line) +
                           " should be an epoch line of 56 characters";
            return result;
        }
        if (!parse_int(line.substr(2, 4), year) || line[6] != ' ' ||
            !parse_int(line.substr(7, 2), month) || line[9] != ' ' ||
            !parse_int(line.substr(10, 2), day) || line[12] != ' ' ||
            !parse_int(line.substr(13, 2), hour) || line[15] != ' ' ||
            !parse_int(line.substr(16, 2), minute) || month < 1 || month > 12 || day < 1 ||
            day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59) {
            result.error = "observation record: " + describe(i, line) + " has a bad epoch time";
            return result;
        }
        const std::string_view sec = line.substr(18, 11);
        double sec_value = -1.0;
        // Seven decimals in 11 columns put the point at index 3, as in " 15.0000000". 60 itself is
        // accepted: a time such as 59.99999996 prints as 60.0000000 at this precision.
        if (std::sscanf(std::string(sec).c_str(), "%lf", &sec_value) != 1 || sec_value < 0.0 ||
            sec_value > 60.0 || sec[3] != '.') {
            result.error = "observation record: " + describe(i, line) + " has bad seconds";
            return result;
        }
        // Only flag 0, an ordinary epoch, is taken, and no clock offset may be written. A count of
        // 0 is allowed and gives an epoch without satellite lines.
        if (line.substr(29, 3) != "  0" || !parse_int(line.substr(32, 3), count) || count < 0 ||
            !all_blank(line.substr(35))) {
            result.error = "observation record: " + describe(i, line) +
                           " has a bad flag, count or clock field";
            return result;
        }
        EpochText t;
        t.fields = {trim(line.substr(2, 4)),  trim(line.substr(7, 2)),  trim(line.substr(10, 2)),
                    trim(line.substr(13, 2)), trim(line.substr(16, 2)), trim(sec)};
        // The first epoch is kept once and the last one is overwritten each time, so both are
        // ready for the comparison with the header.
        if (result.epochs == 0) {
            first_epoch = t;
        }
        last_epoch = t;
        ++result.epochs;
        ++i;
        // Below the lowest key, 1 for G01, so the first satellite of each epoch passes the order
        // test.
        int order = -1;
        // i moves along with k, so after the loop it stands on the next epoch line or at the end
        // of the file.
        for (long k = 0; k < count; ++k, ++i) {
            if (i >= lines.size()) {
                result.error = "observation record: the file ends after " + std::to_string(k) +
                               " of the " + std::to_string(count) +
                               " satellite lines of its last epoch";
                return result;
            }
            result.error = check_sat_line(i, lines[i], sel, order);
            if (!result.error.empty()) {
                return result;
            }
            ++result.satellite_lines;
        }
    }

    if (result.epochs == 0) {
        // No epoch: zeros when the log delivered no measurement time, otherwise its first and
        // last (or a window's edges), which this check cannot know: two dates, the first not
        // after the last.
        const EpochText zero{{"0", "0", "0", "0", "0", "0.0000000"}};
        if (first.fields == zero.fields && last.fields == zero.fields) {
            return result;
        }
        std::array<double, 2> at{};
        const EpochText* header_times[2] = {&first, &last};
        for (int k = 0; k < 2; ++k) {
            std::array<double, 6> v{};
            for (std::size_t f = 0; f < v.size(); ++f) {
                // atof gives 0 for text that is no number, so an unreadable month or day falls out
                // in the range test below.
                v[f] = std::atof(std::string(header_times[k]->fields[f]).c_str());
            }
            if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 ||
                v[5] < 0.0 || v[5] >= 60.0) {
                result.error = std::string("observation header: ") +
                               (k == 0 ? "TIME OF FIRST OBS" : "TIME OF LAST OBS") +
                               " is neither zeros nor a date (no epoch written)";
                return result;
            }
            // A key for ordering and not a count of seconds: 13 and 32 exceed every month and day,
            // so a later date gives a larger key. The day part of 2023-03-14 is (2023 * 13 + 3) *
            // 32 + 14 = 841678, that of 2023-04-01 is 841697.
            at[static_cast<std::size_t>(k)] =
                ((((v[0] * 13 + v[1]) * 32 + v[2]) * 24 + v[3]) * 60 + v[4]) * 60 + v[5];
        }
        // Equal times are accepted.
        if (at[0] > at[1]) {
            result.error =
                "observation header: TIME OF FIRST OBS after TIME OF LAST OBS (no "
                "epoch written)";
        }
        return result;
    }
    const char* names[2] = {"TIME OF FIRST OBS", "TIME OF LAST OBS"};
    const EpochText* header[2] = {&first, &last};
    const EpochText* records[2] = {&first_epoch, &last_epoch};
    for (int k = 0; k < 2; ++k) {
        // The texts of all six fields must agree, so even a difference in the last decimal of the
        // seconds is reported.
        if (header[k]->fields != records[k]->fields) {
            std::string h;
            std::string r;
            for (std::size_t f = 0; f < 6; ++f) {
                h += " " + std::string(header[k]->fields[f]);
                r += " " + std::string(records[k]->fields[f]);
            }
            result.error = std::string("observation header: ") + names[k] + h +
                           " differs from the " + (k == 0 ? "first" : "last") + " epoch" +
                           (result.epochs == 0 ? " (none written:" : " (") + r + ")";
            return result;
        }
    }
    return result;
}

// A check for files of any RINEX 3 or 4 layout, which takes the systems and their type counts from
// the header of the file itself. It tests widths, dates and the form of the numbers; the order of
// satellites, their number ranges and the match of header times with epochs are left to
// check_obs_file.
ObsFileCheck check_obs_file_any_mode(const std::string& text) {
    ObsFileCheck result;
    Lines lines;
    if (!split_lines(text, lines, result.error)) {
        return result;
    }
    std::size_t end_of_header = lines.size();
    // Zero means that the header has not declared the system. Masking with 0x7F wherever a letter
    // is used as index keeps a byte above 127 inside the array.
    std::array<long, 128> types{};  // per system letter, the observation types of its lines
    char last_letter = '\0';
    for (std::size_t i = 0; i < lines.size() && end_of_header == lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.size() != OBS_HEADER_WIDTH) {
            result.error = "observation header: " + describe(i, line) + " is not 80 characters";
            return result;
        }
        const std::string_view label = trim_right(line.substr(LABEL_COLUMN));
        if (label == "END OF HEADER") {
            end_of_header = i;
        } else if (label == "SYS / # / OBS TYPES") {
            long n = 0;
            // The letter and the count stand on the first line of a system only. A line that
            // begins with a blank continues the list of types and adds nothing to the count.
            if (line[0] != ' ') {
                last_letter = line[0];
                if (!parse_int(line.substr(3, 3), n) || n < 1) {
                    result.error = "observation header: " + describe(i, line) + " has no count";
                    return result;
                }
                types[static_cast<unsigned char>(last_letter) & 0x7FU] = n;
            }
        } else if (label == "APPROX POSITION XYZ") {
            // Unlike in check_obs_header, a star-filled coordinate is refused here.
            if (line.substr(0, 42).find_first_not_of(" -.0123456789") != std::string_view::npos) {
                result.error = "observation header: " + describe(i, line) +
                               " has a position that is no number";
                return result;
            }
        } else if (label == "TIME OF FIRST OBS" || label == "TIME OF LAST OBS") {
            // Zeros are tested before the date because month 0 and day 0 would fail
            // is_possible_date. Only the ends are trimmed, so the blanks between the fields must
            // match the columns exactly.
            const bool zeros = trim(line.substr(0, 43)) == "0     0     0     0     0    0.0000000";
            if (!zeros &&
                !is_possible_date(line.substr(0, 6), line.substr(6, 6), line.substr(12, 6),
                                  line.substr(18, 6), line.substr(24, 6), line.substr(30, 13))) {
                result.error = "observation header: " + describe(i, line) + " is no date";
                return result;
            }
        }
    }
    if (end_of_header == lines.size()) {
        result.error = "observation header: no END OF HEADER line";
        return result;
    }
    result.header_lines = end_of_header + 1;
    std::size_t i = end_of_header + 1;
    while (i < lines.size()) {
        const std::string_view line = lines[i];
        long count = 0;
        // 3.02 writes the empty clock field (56 characters), later versions end after the count.
        constexpr std::size_t EPOCH_WITHOUT_CLOCK = 35;
        // The width comes first because the cuts after it need at least 35 columns. On a line of
        // exactly 35 the last cut is empty and counts as blank.
        if ((line.size() != OBS_EPOCH_WIDTH && line.size() != EPOCH_WITHOUT_CLOCK) ||
            line.substr(0, 2) != "> " ||
            !is_possible_date(line.substr(2, 4), line.substr(7, 2), line.substr(10, 2),
                              line.substr(13, 2), line.substr(16, 2), line.substr(18, 11)) ||
            !parse_int(line.substr(32, 3), count) || count < 0 || !all_blank(line.substr(35))) {
            result.error = "observation record: " + describe(i, line) +
                           " should be an epoch line of 56 or 35 characters with a date that "
                           "exists";
            return result;
        }
        ++result.epochs;
        ++i;
        for (long k = 0; k < count; ++k, ++i) {
            if (i >= lines.size()) {
                result.error = "observation record: the file ends inside its last epoch";
                return result;
            }
            const std::string_view sat = lines[i];
            // The letter of the line looks up how many types its system declared. An empty line
            // gives 0 and is refused below before any column is cut.
            const long n = sat.empty() ? 0 : types[static_cast<unsigned char>(sat[0]) & 0x7FU];
            // The width follows from the header: 4 types want 3 + 16 * 4 = 67 characters, 8 types
            // want 131. The number may have a leading blank.
            if (n == 0 || sat.size() != 3 + 16 * static_cast<std::size_t>(n) ||
                !is_digits(trim(sat.substr(1, 2)))) {
                result.error = "observation record: " + describe(i, sat) +
                               " is no satellite line of a system of the header";
                return result;
            }
            for (std::size_t f = 0; f < static_cast<std::size_t>(n); ++f) {
                const std::string_view value = sat.substr(3 + 16 * f, 14);
                const std::string_view tail = sat.substr(17 + 16 * f, 2);
                // The mark 1 is allowed behind every field here, because only the number of types
                // is kept and not which of them are phases.
                if (!is_number_text(value) || (tail[0] != ' ' && tail[0] != '1') ||
                    tail[1] != ' ') {
                    result.error = "observation record: " + describe(i, sat) + " has a bad field " +
                                   std::to_string(f + 1);
                    return result;
                }
            }
            ++result.satellite_lines;
        }
    }
    return result;
}

// ---------------------------------------------------------------- navigation file

namespace {

// The width of 19 is the sum of sign, digit, point, 12 decimals, the letter, its sign and two
// digits. " 2.470612525940e-05" fits; "nan" or an exponent of three digits does not.
bool is_d19_12(std::string_view f) {
    // [ -]d.dddddddddddde[+-]dd
    return f.size() == 19 && (f[0] == ' ' || f[0] == '-') && is_digits(f.substr(1, 1)) &&
           f[2] == '.' && is_digits(f.substr(3, 12)) && f[15] == 'e' &&
           (f[16] == '+' || f[16] == '-') && is_digits(f.substr(17, 2));
}

// Blanks, the sign or a blank, the point, the digits, the exponent letter, its sign and two
// digits: the header fields .dddd of the ionosphere and time-system lines.
bool is_fraction_field(std::string_view f, std::size_t blanks, std::size_t digits, char e) {
    // The 6 are the sign, the point, the exponent letter, its sign and two digits. Two blanks and
    // 4 digits make the 12 columns of an ionosphere term, one blank and 10 digits the 17 of the
    // first GPUT field.
    if (f.size() != blanks + digits + 6 || !all_blank(f.substr(0, blanks))) {
        return false;
    }
    const std::string_view r = f.substr(blanks);
    return (r[0] == ' ' || r[0] == '-') && r[1] == '.' && is_digits(r.substr(2, digits)) &&
           r[2 + digits] == e && (r[3 + digits] == '+' || r[3 + digits] == '-') &&
           is_digits(r.substr(4 + digits, 2));
}

const char* nav_version_line(const RunSelection& sel) {
    // The mixed line comes first, so the tests below decide between single systems, with SBAS as
    // what is left. The system texts differ from those of the observation header: BeiDou is "C:
    // BDS" here and "C: BeiDou" there.
    if (selected_count(sel) >= 2) {
        return "     3.02           N: GNSS NAV DATA    M: Mixed            RINEX VERSION / TYPE";
    }
    if (sel.gps) {
        return "     3.02           N: GNSS NAV DATA    G: GPS              RINEX VERSION / TYPE";
    }
    if (sel.glonass) {
        return "     3.02           N: GNSS NAV DATA    R: GLONASS          RINEX VERSION / TYPE";
    }
    if (sel.beidou) {
        return "     3.02           N: GNSS NAV DATA    C: BDS              RINEX VERSION / TYPE";
    }
    if (sel.qzss) {
        return "     3.02           N: GNSS NAV DATA    J: QZSS             RINEX VERSION / TYPE";
    }
    return "     3.02           N: GNSS NAV DATA    S: SBAS             RINEX VERSION / TYPE";
}

// Works like check_obs_header with a list of expected lines, but each entry has a kind that picks
// its test. next is set only on success, to the index of the first line after the header.
std::string check_nav_header(const Lines& lines, const RunSelection& sel, std::size_t& next) {
    enum Kind { EXACT, PGM, IONO, TIME_CORR, LEAP };
    struct Expect {
        Kind kind;
        std::string text;  // EXACT: the line; IONO: the 4-character label
    };
    std::vector<Expect> expect;
    expect.push_back({EXACT, nav_version_line(sel)});
    expect.push_back({PGM, ""});
    expect.push_back({EXACT, format("%-60sCOMMENT", "Veltrox FW kernel 1.100.38")});
    expect.push_back({EXACT, format("%-60sCOMMENT", "Vtx test version ")});
    // The order is GPSA and GPSB, QZSA and QZSB, then GPUT, then the leap seconds. GLONASS, BeiDou
    // and SBAS add no line of their own.
    if (sel.gps) {
        expect.push_back({IONO, "GPSA"});
        expect.push_back({IONO, "GPSB"});
    }
    if (sel.qzss) {
        expect.push_back({IONO, "QZSA"});
        expect.push_back({IONO, "QZSB"});
    }
    if (sel.gps) {
        expect.push_back({TIME_CORR, ""});
    }
    expect.push_back({LEAP, ""});
    expect.push_back({EXACT, format("%60sEND OF HEADER", " ")});

    std::size_t i = 0;
    for (const Expect& e : expect) {
        if (i >= lines.size()) {
            return "navigation header: the file ends inside the header";
        }
        const std::string_view line = lines[i];
        bool ok = false;
        switch (e.kind) {
            case EXACT:
                ok = line == e.text;
                break;
            case PGM: {
                const std::string head = format("%-20s%-20s", "Veltrox FW host", "Veltrox Corp.");
                ok = line.size() == 79 && line.substr(0, 40) == head &&
                     is_digits(line.substr(40, 8)) && line[48] == ' ' &&
                     is_digits(line.substr(49, 6)) && line.substr(55, 5) == " UTC " &&
                     line.substr(60) == "PGM / RUN BY / DATE";
                break;
            }
            case IONO: {
                // The label and a blank take 5 columns, four terms of 12 bring it to 53, and 7
                // blanks lead to the label at 60.
                ok = line.size() == 76 && line.substr(0, 5) == e.text + " " &&
                     line.substr(53) == "       IONOSPHERIC CORR";
                // ok is tested before each cut, so a line of the wrong width is never cut past its
                // end.
                for (std::size_t f = 0; ok && f < 4; ++f) {
                    ok = is_fraction_field(line.substr(5 + 12 * f, 12), 2, 4, 'e');
                }
                break;
            }
            case TIME_CORR: {
                // The columns add up to the label: 5 + 17 + 16 + 7 + 5 = 50, then 10 blanks.
                ok = line.size() == 76 && line.substr(0, 5) == "GPUT " &&
                     is_fraction_field(line.substr(5, 17), 1, 10, 'E') &&
                     is_fraction_field(line.substr(22, 16), 1, 9, 'E') &&
                     is_int_field(line.substr(38, 7)) && is_int_field(line.substr(45, 5)) &&
                     line.substr(50) == "          TIME SYSTEM CORR";
                break;
            }
            case LEAP: {
                ok = line.size() == 72 && is_int_field(line.substr(0, 6)) &&
                     all_blank(line.substr(6, 54)) && line.substr(60) == "LEAP SECONDS";
                break;
            }
        }
        if (!ok) {
            return "navigation header: " + describe(i, line) +
                   (e.kind == EXACT ? " should read \"" + e.text + "\"" : " is malformed");
        }
        ++i;
    }
    next = i;
    return {};
}

}  // namespace

// Looks at the dates alone, so that navigation files of different RINEX versions can be checked
// without knowing their record layouts. It returns an empty string when every date found is
// possible.
std::string check_nav_dates_any_version(const std::string& text) {
    Lines lines;
    std::string error;
    if (!split_lines(text, lines, error)) {
        return error;
    }
    bool body = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (!body) {
            // Trailing blanks are cut, so the label line is found whether or not it is padded to
            // 80. The scan for dates starts on the line after it.
            body = trim_right(line) == format("%60sEND OF HEADER", " ");
            continue;
        }
        // The first line of a record ("G01 2026 01 08 ..."), or the epoch line of a 4.00
        // parameter record ("    2026 01 08 ...").
        const bool record = line.size() >= 23 &&
                            std::isupper(static_cast<unsigned char>(line[0])) &&
                            is_digits(line.substr(1, 2)) && line[3] == ' ';
        // An orbit line begins with four blanks too, but its first field opens with a sign or a
        // blank in column 4, so the test for four digits keeps it out.
        const bool epoch = line.size() >= 23 && line.substr(0, 4) == "    " &&
                           is_digits(line.substr(4, 4)) && line[8] == ' ';
        if ((record || epoch) &&
            !is_possible_date(line.substr(4, 4), line.substr(9, 2), line.substr(12, 2),
                              line.substr(15, 2), line.substr(18, 2), line.substr(21, 2))) {
            return "navigation record: " + describe(i, line) + " has an impossible date";
        }
    }
    if (!body) {
        return "navigation header: no END OF HEADER line";
    }
    return {};
}

// Checks a whole navigation file. With any_header the header is skipped up to its END OF HEADER
// line and only the records are checked, still against the selection; otherwise the header is
// compared too. Each record that passes in full raises the count of its constellation.
NavFileCheck check_nav_file(const std::string& text, const RunSelection& sel, bool any_header) {
    NavFileCheck result;
    Lines lines;
    if (!split_lines(text, lines, result.error)) {
        return result;
    }
    std::size_t i = 0;
    if (any_header) {
        // The test on the index stands first, so a file without the label stops at its end and is
        // reported below.
        while (i < lines.size() && trim_right(lines[i]) != format("%60sEND OF HEADER", " ")) {
            ++i;
        }
        if (i == lines.size()) {
            result.error = "navigation header: no END OF HEADER line";
            return result;
        }
        ++i;
    } else {
        result.error = check_nav_header(lines, sel, i);
    }
    if (!result.error.empty()) {
        return result;
    }
    result.header_lines = i;
    while (i < lines.size()) {
        const std::string_view line = lines[i];
        const char letter = line.empty() ? '\0' : line[0];
        long number = 0;
        int max_number = 0;
        bool selected = false;
        std::size_t* counter = nullptr;
        // The letter picks the highest number, the selection flag and the counter together. Any
        // other letter, S among them, leaves counter null and is refused as no record.
        switch (letter) {
            case 'G':
                max_number = GPS_NSAT;
                selected = sel.gps;
                counter = &result.gps_records;
                break;
            case 'J':
                max_number = QZSS_NSAT;
                selected = sel.qzss;
                counter = &result.qzss_records;
                break;
            case 'R':
                max_number = GLO_NSAT;
                selected = sel.glonass;
                counter = &result.glonass_records;
                break;
            case 'C':
                max_number = BD2_NSAT;
                selected = sel.beidou;
                counter = &result.beidou_records;
                break;
            default:
                break;
        }
        if (counter == nullptr || line.size() != NAV_RECORD_WIDTH ||
            !is_digits(line.substr(1, 2)) || !parse_int(line.substr(1, 2), number) || number < 1 ||
            number > max_number) {
            result.error = "navigation record: " + describe(i, line) +
                           " should be the 80-character first line of a record";
            return result;
        }
        if (!selected) {
            result.error =
                "navigation record: " + describe(i, line) + " is of an unselected constellation";
            return result;
        }
        // Each field opens with a blank that its width includes: the year takes columns 3-7, the
        // other five take 3 columns each, ending at 22 just before the clock fields.
        static constexpr std::array<std::size_t, 6> pos{3, 8, 11, 14, 17, 20};
        static constexpr std::array<std::size_t, 6> width{5, 3, 3, 3, 3, 3};
        for (std::size_t f = 0; f < pos.size(); ++f) {
            // This test is about layout only and lets a star-filled field through; the date test
            // after it refuses that field with a message of its own.
            if (line[pos[f]] != ' ' || !is_int_field(line.substr(pos[f] + 1, width[f] - 1))) {
                result.error = "navigation record: " + describe(i, line) + " has a bad epoch field";
                return result;
            }
        }
        // A set whose date does not exist gives no record: month 13 or a '*' field is none.
        if (!is_possible_date(line.substr(4, 4), line.substr(9, 2), line.substr(12, 2),
                              line.substr(15, 2), line.substr(18, 2), line.substr(21, 2))) {
            result.error = "navigation record: " + describe(i, line) + " has an impossible date";
            return result;
        }
        for (std::size_t f = 0; f < 3; ++f) {
            // Three clock fields of 19 columns fill the line from 23 to its end at 80.
            if (!is_d19_12(line.substr(23 + 19 * f, 19))) {
                result.error = "navigation record: " + describe(i, line) + " has a bad clock field";
                return result;
            }
        }
        // A GLONASS record has 4 lines in all and the others have 8.
        const std::size_t orbits = letter == 'R' ? 3 : 7;
        for (std::size_t k = 1; k <= orbits; ++k) {
            const std::size_t n = i + k;
            if (n >= lines.size()) {
                result.error = "navigation record: the file ends inside the record of line " +
                               std::to_string(i + 1);
                return result;
            }
            const std::string_view orbit = lines[n];
            // Only the seventh orbit line of a non-GLONASS record is short; GLONASS lines are all
            // of full width.
            const bool short_line = letter != 'R' && k == orbits;
            const std::size_t want = short_line ? NAV_LAST_ORBIT_WIDTH : NAV_RECORD_WIDTH;
            bool ok = orbit.size() == want && orbit.substr(0, 4) == "    ";
            // The width also sets the number of fields: 80 gives starts at 4, 23, 42 and 61, and
            // 42 gives 4 and 23.
            for (std::size_t f = 0; ok && 4 + 19 * f < want; ++f) {
                ok = is_d19_12(orbit.substr(4 + 19 * f, 19));
            }
            if (!ok) {
                result.error = "navigation record: " + describe(n, orbit) + " should be a " +
                               std::to_string(want) + "-character broadcast-orbit line";
                return result;
            }
        }
        // Reached only when all lines of the record have passed, so a record at fault is never
        // counted. The index then steps over the first line and its orbit lines.
        ++*counter;
        i += orbits + 1;
    }
    return result;
}

}  // namespace vtx_test
