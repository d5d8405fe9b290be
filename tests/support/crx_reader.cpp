/*
 * Turns Compact RINEX text back into plain RINEX text. crx_restore checks the version line, then
 * handles version 3.0 itself or hands the whole text to restore_1_0. Both copy the header while
 * noting how many values a satellite has, then rebuild each epoch line from text differences and
 * each number from its arc of numeric differences. An epoch line comes before its satellites
 * because its list says whose lines follow and which of them start afresh. State carries over from
 * epoch to epoch, so lines are read strictly in order, and the first failure ends the restore with
 * a line number in the error.
 */
#include "crx_reader.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

namespace vtx_test {
namespace {

// Running state of one series of numbers. diff[0] is the last restored value and diff[k] its k-th
// difference; entries above order are zero, as too few values have arrived to form them.
struct Arc {
    int max_order = -1;  // -1: no arc
    // Order of the latest difference: 0 at the start of an arc, then one more with each value
    // until max_order.
    int order = 0;
    std::vector<std::int64_t> diff;
};

// Kept between epochs. Value k of the satellite owns arcs[k] and the two characters flags[2k] and
// flags[2k + 1].
struct SatState {
    std::vector<Arc> arcs;
    std::string flags;
};

// Hands out views into the caller's text without copying it, so that text must outlive both the
// reader and the views.
class Lines {
  public:
    explicit Lines(std::string_view text) : text_(text) {}
    // On false the text is used up and *line keeps its old content. A last line without a newline
    // is still returned, while a newline at the very end gives no extra empty line.
    bool next(std::string_view* line) {
        if (pos_ >= text_.size()) {
            return false;
        }
        const std::size_t nl = text_.find('\n', pos_);
        const std::size_t end = nl == std::string_view::npos ? text_.size() : nl;
        *line = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        ++number_;
        return true;
    }
    // Count of lines handed out, which is also the number, from 1, of the line read last; error
    // messages quote it.
    std::size_t number() const { return number_; }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t number_ = 0;
};

// Header labels start at column 61. A line of 60 characters or fewer gives an empty label, which
// matches none of the labels looked for.
std::string label_of(std::string_view line) {
    std::string label(line.size() > 60 ? line.substr(60) : std::string_view());
    while (!label.empty() && label.back() == ' ') {
        label.pop_back();
    }
    return label;
}

// The text difference applied to previous: blank keeps, '&' blanks, anything else replaces.
std::string apply_text_difference(const std::string& previous, std::string_view diff) {
    // The result is never shorter than previous: "12 45" with the difference " 3 &" becomes "13
    // 5". Characters blanked at the end remain as blanks until the caller trims them.
    std::string out = previous;
    if (out.size() < diff.size()) {
        out.resize(diff.size(), ' ');
    }
    for (std::size_t i = 0; i < diff.size(); ++i) {
        if (diff[i] == '&') {
            out[i] = ' ';
        } else if (diff[i] != ' ') {
            out[i] = diff[i];
        }
    }
    return out;
}

// Takes digits with an optional minus sign. An empty field, a blank, a plus sign or a lone minus
// fails and leaves *v untouched.
bool parse_int(std::string_view s, std::int64_t* v) {
    if (s.empty()) {
        return false;
    }
    std::size_t i = 0;
    bool negative = false;
    if (s[0] == '-') {
        negative = true;
        i = 1;
    }
    if (i == s.size()) {
        return false;
    }
    std::int64_t x = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return false;
        }
        x = x * 10 + (s[i] - '0');
    }
    *v = negative ? -x : x;
    return true;
}

// One numeric field: "n&value" starts an arc of order n, anything else is the next difference.
bool restore_value(std::string_view field, Arc* arc, std::int64_t* value) {
    const std::size_t amp = field.find('&');
    if (amp != std::string_view::npos) {
        std::int64_t order = 0;
        if (!parse_int(field.substr(0, amp), &order) || order < 0 || order > 9 ||
            !parse_int(field.substr(amp + 1), value)) {
            return false;
        }
        arc->max_order = static_cast<int>(order);
        arc->order = 0;
        // Order n needs n + 1 entries, the value and its n differences. Zeroing them drops
        // whatever the previous arc left.
        arc->diff.assign(static_cast<std::size_t>(order) + 1, 0);
        arc->diff[0] = *value;
        return true;
    }
    std::int64_t d = 0;
    // A difference means nothing without a running arc, so a plain number fails if the series has
    // not been started or was ended by a gap.
    if (arc->max_order < 0 || !parse_int(field, &d)) {
        return false;
    }
    // Just after the start there are too few values for a difference of full order, so the order
    // climbs by one a value before it settles.
    if (arc->order < arc->max_order) {
        ++arc->order;
    }
    const auto k = static_cast<std::size_t>(arc->order);
    std::vector<std::int64_t> next(arc->diff.size(), 0);
    next[k] = d;
    // Adds from the highest difference down to the value. After "3&1000", the field "50" gives
    // 1000 + 50 = 1050; then "-10" makes the first difference 50 - 10 = 40 and the value 1050 + 40
    // = 1090.
    for (std::size_t j = k; j-- > 0;) {
        next[j] = arc->diff[j] + next[j + 1];
    }
    arc->diff = next;
    *value = next[0];
    return true;
}

// v / 10^decimals with that many decimals, right-aligned in width columns.
std::string fixed_text(std::int64_t v, int decimals, std::size_t width) {
    const bool negative = v < 0;
    // Negating v + 1 instead of v keeps the lowest 64-bit number from overflowing; the missing 1
    // is added back in unsigned arithmetic.
    const std::uint64_t a = negative ? static_cast<std::uint64_t>(-(v + 1)) + 1 : v;
    std::uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i) {
        scale *= 10;
    }
    std::string frac = std::to_string(a % scale);
    // Puts back the fraction's leading zeros, so 1005 with three decimals reads 1.005. decimals
    // must be at least 1, since the count of zeros is an unsigned subtraction.
    frac.insert(0, static_cast<std::size_t>(decimals) - frac.size(), '0');
    // The sign is written separately because -5 with three decimals has the whole part 0, which
    // could not carry it.
    std::string text = (negative ? "-" : "") + std::to_string(a / scale) + "." + frac;
    if (text.size() < width) {
        text.insert(0, width - text.size(), ' ');
    }
    return text;
}

// A value in thousandths as the converter writes it: "%14.3f", with fewer decimals when that
// is wider than the field.
std::string value_text(std::int64_t v) {
    for (int decimals = 3; decimals >= 1; --decimals) {
        // 12345678901234 takes 15 columns with three decimals, so the next round cuts it to
        // 1234567890123 and prints 12345678901.23. The division drops digits without rounding.
        std::int64_t scaled = v;
        for (int i = decimals; i < 3; ++i) {
            scaled /= 10;
        }
        std::string t = fixed_text(scaled, decimals, 14);
        // Shorter text has been padded to 14, so another size means that the number is still too
        // wide.
        if (t.size() == 14) {
            return t;
        }
    }
    return fixed_text(v, 3, 14);
}

// One satellite's compact line restored: n fields of 16 columns (the value "%14.3f" or blank,
// the two flags) appended to *out.
bool restore_satellite(std::string_view line, std::size_t n, bool is_new, SatState* st,
                       std::string* out, std::string* error) {
    // Columns are counted from here because *out may already hold the satellite's id.
    const std::size_t first = out->size();
    std::size_t pos = 0;
    for (std::size_t k = 0; k < n; ++k) {
        // One blank ends each field, so a second blank right after it means a missing value. With
        // n = 2, "3&1000  7" holds a value, a gap and the flag 7 of the first value.
        std::size_t end = line.find(' ', pos);
        if (end == std::string_view::npos) {
            end = line.size();
        }
        const std::string_view field =
            pos < line.size() ? line.substr(pos, end - pos) : std::string_view();
        // At the end of the line this moves past its size, so fields missing from a short line
        // read as empty, and so does the flag difference.
        pos = end + 1;
        if (field.empty()) {
            // Ends the arc: the next value in this place has to bring its own '&' start.
            st->arcs[k].max_order = -1;
            out->append(14, ' ');
        } else {
            std::int64_t v = 0;
            if (!restore_value(field, &st->arcs[k], &v)) {
                *error = "a value that cannot be restored: " + std::string(field);
                return false;
            }
            out->append(value_text(v));
        }
        out->append("  ");  // the flags, filled in below
    }
    const std::string_view flag_diff = pos < line.size() ? line.substr(pos) : std::string_view();
    // A longer difference would stretch the kept flags beyond two characters a value.
    if (flag_diff.size() > 2 * n) {
        *error = "more flags than values";
        return false;
    }
    if (is_new) {
        // A new satellite has no earlier flags to differ from, so these are the flags themselves,
        // padded with blanks.
        std::string flags(flag_diff);
        flags.resize(2 * n, ' ');
        for (char& c : flags) {
            c = c == '&' ? ' ' : c;
        }
        st->flags = flags;
    } else {
        st->flags = apply_text_difference(st->flags, flag_diff);
    }
    for (std::size_t k = 0; k < n; ++k) {
        // A missing value's flags are blank (Compact RINEX 1.0 does not mark them).
        if (st->arcs[k].max_order < 0) {
            // The blanks go into the kept flags as well, so the next epoch's difference is applied
            // to blanks and not to flags from before the gap.
            st->flags[2 * k] = ' ';
            st->flags[2 * k + 1] = ' ';
        }
        (*out)[first + 16 * k + 14] = st->flags[2 * k];
        (*out)[first + 16 * k + 15] = st->flags[2 * k + 1];
    }
    return true;
}

// Compact RINEX 1.0: the RINEX 2 file in the converter's layout (epoch lines of 32 columns and
// twelve satellites, the clock offset F12.9 in columns 69-80 when there is one, continuation
// lines of the satellite list after 32 blanks; five fields of 16 columns a line, none left out).
bool restore_1_0(std::string_view crx, std::string* rinex, std::string* error) {
    Lines lines(crx);
    std::string_view line;
    auto fail = [&](const std::string& what) {
        *error = "line " + std::to_string(lines.number()) + ": " + what;
        return false;
    };
    // Reading starts again at the top, so this passes over the version line that crx_restore has
    // checked.
    lines.next(&line);
    if (!lines.next(&line) || label_of(line) != "CRINEX PROG / DATE") {
        return fail("no CRINEX PROG / DATE");
    }
    std::size_t ntypes = 0;
    for (;;) {
        if (!lines.next(&line)) {
            return fail("the header has no END OF HEADER");
        }
        rinex->append(line);
        rinex->push_back('\n');
        const std::string label = label_of(line);
        // Only the first line of the type list has the count. Continuation lines have six blanks
        // there and would set it to 0.
        if (label == "# / TYPES OF OBSERV" && line.substr(0, 6) != "      ") {
            ntypes = static_cast<std::size_t>(std::atoi(std::string(line.substr(0, 6)).c_str()));
        }
        if (label == "END OF HEADER") {
            break;
        }
    }
    constexpr std::size_t KEPT = 32;
    constexpr std::size_t PER_LINE = 12;
    constexpr std::size_t VALUES_PER_LINE = 5;
    std::string epoch;
    std::set<std::string> previous_sats;
    std::map<std::string, SatState> sats;
    Arc clock;
    while (lines.next(&line)) {
        // A leading '&' marks an epoch line given in full, and the plain line has a blank in that
        // column. Any other line is a difference to the epoch before.
        if (!line.empty() && line[0] == '&') {
            std::string whole(line);
            whole[0] = ' ';
            const char flag = whole.size() > 28 ? whole[28] : ' ';
            // With these flags the number that follows counts lines to copy unchanged, not
            // satellites.
            if (flag >= '2' && flag <= '5') {
                rinex->append(whole);
                rinex->push_back('\n');
                const int n = std::atoi(whole.substr(29, 3).c_str());
                for (int i = 0; i < n; ++i) {
                    if (!lines.next(&line)) {
                        return fail("the event's lines are missing");
                    }
                    rinex->append(line);
                    rinex->push_back('\n');
                }
                // The next epoch line must then be given in full, and its satellites all start
                // with fresh arcs and flags.
                previous_sats.clear();
                epoch.clear();
                continue;
            }
            epoch = whole;
        } else {
            if (epoch.empty()) {
                return fail("an epoch difference without an epoch before it");
            }
            epoch = apply_text_difference(epoch, line);
        }
        // Satellites that dropped out of the list leave blanks at its end, which would spoil the
        // length check below.
        while (!epoch.empty() && epoch.back() == ' ') {
            epoch.pop_back();
        }
        std::string head = epoch.substr(0, std::min(KEPT, epoch.size()));
        head.resize(KEPT, ' ');
        const int nsat = std::atoi(head.substr(29, 3).c_str());
        const std::string list = epoch.size() > KEPT ? epoch.substr(KEPT) : std::string();
        // Each satellite takes three characters, so 14 of them need a list of exactly 42. The
        // cutting of ids below relies on this.
        if (nsat < 0 || list.size() != 3 * static_cast<std::size_t>(nsat)) {
            return fail("the epoch line's satellites do not match its count");
        }
        if (!lines.next(&line)) {
            return fail("the clock offset line is missing");
        }
        std::string first = head + list.substr(0, 3 * PER_LINE);
        if (line.empty()) {
            // An empty line means that this epoch has no clock offset, and a later offset has to
            // start a new arc.
            clock.max_order = -1;
        } else {
            std::int64_t c = 0;
            if (!restore_value(line, &clock, &c)) {
                return fail("a clock offset that cannot be restored");
            }
            // A list of fewer than twelve satellites is filled up to column 68 (32 + 36), so that
            // the offset begins at column 69.
            first.resize(KEPT + 3 * PER_LINE, ' ');
            first += fixed_text(c, 9, 12);
        }
        rinex->append(first);
        rinex->push_back('\n');
        // Fourteen satellites leave 6 characters for one continuation line; twelve or fewer need
        // none.
        for (std::size_t at = 3 * PER_LINE; at < list.size(); at += 3 * PER_LINE) {
            rinex->append(KEPT, ' ');
            rinex->append(list.substr(at, 3 * PER_LINE));
            rinex->push_back('\n');
        }
        std::set<std::string> these;
        for (int s = 0; s < nsat; ++s) {
            const std::string id = list.substr(3 * static_cast<std::size_t>(s), 3);
            if (!lines.next(&line)) {
                return fail("a satellite line is missing");
            }
            SatState& st = sats[id];
            // Only the epoch just before counts. A satellite back after a gap is new even though
            // sats still holds its old state, which is then reset.
            const bool is_new = previous_sats.count(id) == 0;
            if (is_new) {
                st.arcs.assign(ntypes, Arc{});
                st.flags.assign(2 * ntypes, ' ');
            }
            std::string fields;
            if (!restore_satellite(line, ntypes, is_new, &st, &fields, error)) {
                return fail(*error);
            }
            // Seven values give a line of 80 columns and one of 32.
            for (std::size_t k = 0; k < ntypes; k += VALUES_PER_LINE) {
                rinex->append(fields.substr(16 * k, 16 * VALUES_PER_LINE));
                rinex->push_back('\n');
            }
            these.insert(id);
        }
        previous_sats = these;
    }
    return true;
}

}  // namespace

bool crx_restore(std::string_view crx, std::string* rinex, std::string* error) {
    Lines lines(crx);
    std::string_view line;
    // The message is complete before it is assigned, so a caller may pass *error itself to put the
    // line number in front of what restore_satellite reported.
    auto fail = [&](const std::string& what) {
        *error = "line " + std::to_string(lines.number()) + ": " + what;
        return false;
    };
    // Output is appended from here on, so after a failure *rinex holds the part restored before
    // it.
    rinex->clear();
    if (!lines.next(&line) || label_of(line) != "CRINEX VERS   / TYPE" ||
        (line.substr(0, 3) != "3.0" && line.substr(0, 3) != "1.0")) {
        return fail("not a Compact RINEX 1.0 or 3.0 file");
    }
    if (line.substr(0, 3) == "1.0") {
        return restore_1_0(crx, rinex, error);
    }
    if (!lines.next(&line) || label_of(line) != "CRINEX PROG / DATE") {
        return fail("no CRINEX PROG / DATE");
    }
    std::map<char, std::size_t> ntypes;
    char types_sys = 0;
    bool epoch_blank_tail = true;
    for (;;) {
        if (!lines.next(&line)) {
            return fail("the header has no END OF HEADER");
        }
        rinex->append(line);
        rinex->push_back('\n');
        const std::string label = label_of(line);
        // The count stands on the line with the system's letter; continuation lines start with a
        // blank and leave it alone.
        if (label == "SYS / # / OBS TYPES" && line[0] != ' ') {
            types_sys = line[0];
            ntypes[types_sys] =
                static_cast<std::size_t>(std::atoi(std::string(line.substr(3, 3)).c_str()));
        }
        if (label == "RINEX VERSION / TYPE") {
            // Decides how epoch lines end: for 3.02 they keep all 56 columns (41 + 15), even when
            // the clock offset is blank.
            epoch_blank_tail = line.substr(0, 9).find("3.02") != std::string_view::npos;
        }
        if (label == "END OF HEADER") {
            break;
        }
    }
    (void)types_sys;

    std::string epoch;  // first 41 columns and the satellites
    std::set<std::string> previous_sats;
    std::map<std::string, SatState> sats;
    Arc clock;
    while (lines.next(&line)) {
        // A '>' marks an epoch line given in full; other lines hold only the changes to the
        // previous one.
        if (!line.empty() && line[0] == '>') {
            const char flag = line.size() > 31 ? line[31] : ' ';
            if (flag >= '2' && flag <= '5') {
                rinex->append(line);
                rinex->push_back('\n');
                const int n = std::atoi(std::string(line.substr(32, 3)).c_str());
                for (int i = 0; i < n; ++i) {
                    if (!lines.next(&line)) {
                        return fail("the event's lines are missing");
                    }
                    rinex->append(line);
                    rinex->push_back('\n');
                }
                // Nothing before the event may serve as a base for differences after it.
                previous_sats.clear();
                epoch.clear();
                continue;
            }
            epoch = std::string(line);
        } else {
            if (epoch.empty()) {
                return fail("an epoch difference without an epoch before it");
            }
            epoch = apply_text_difference(epoch, line);
        }
        while (!epoch.empty() && epoch.back() == ' ') {
            epoch.pop_back();
        }
        std::string head = epoch.substr(0, std::min<std::size_t>(41, epoch.size()));
        // Trimming may have cut into the fixed columns, so they are filled up again before the
        // count is read from them.
        head.resize(41, ' ');
        const int nsat = std::atoi(head.substr(32, 3).c_str());
        const std::string list = epoch.size() > 41 ? epoch.substr(41) : std::string();
        if (nsat < 0 || list.size() != 3 * static_cast<std::size_t>(nsat)) {
            return fail("the epoch line's satellites do not match its count");
        }
        // The clock offset line.
        if (!lines.next(&line)) {
            return fail("the clock offset line is missing");
        }
        std::string clock_field(15, ' ');
        if (line.empty()) {
            clock.max_order = -1;
        } else {
            std::int64_t c = 0;
            if (!restore_value(line, &clock, &c)) {
                return fail("a clock offset that cannot be restored");
            }
            // Twelve decimals in 15 columns: 123456789 prints as 0.000123456789 with one blank in
            // front.
            clock_field = fixed_text(c, 12, 15);
        }
        std::string epoch_line = head + clock_field;
        if (!epoch_blank_tail) {
            // The later versions' epoch lines end after their last field.
            epoch_line.erase(epoch_line.find_last_not_of(' ') + 1);
        }
        rinex->append(epoch_line);
        rinex->push_back('\n');

        std::set<std::string> these;
        for (int s = 0; s < nsat; ++s) {
            const std::string id = list.substr(3 * static_cast<std::size_t>(s), 3);
            if (!lines.next(&line)) {
                return fail("a satellite line is missing");
            }
            // Without the system's number of types the line could not be split into values and
            // flags.
            if (ntypes.count(id[0]) == 0) {
                return fail("a satellite of a system without types");
            }
            const std::size_t n = ntypes[id[0]];
            SatState& st = sats[id];
            const bool is_new = previous_sats.count(id) == 0;
            if (is_new) {
                st.arcs.assign(n, Arc{});
                st.flags.assign(2 * n, ' ');
            }
            // The id comes first on the line, and restore_satellite appends the fields after it.
            std::string out = id;
            if (!restore_satellite(line, n, is_new, &st, &out, error)) {
                return fail(*error);
            }
            rinex->append(out);
            rinex->push_back('\n');
            these.insert(id);
        }
        // Replaces the set instead of adding to it, so a satellite absent from this epoch counts
        // as new on its return.
        previous_sats = these;
    }
    return true;
}

}  // namespace vtx_test
