/*
 * Reads RINEX 2 files by fixed columns into the spp structures. Both readers load the whole file
 * first, walk the header by its labels up to END OF HEADER, and then consume the remaining lines
 * with one running index. That index must advance by exactly the lines a record occupies, because
 * the records carry no end mark. On failure the readers return false with a message, and the
 * output may already hold what was read before the fault.
 */
#include "rinex2_reader.h"

#include <cstdlib>
#include <fstream>

namespace rinex2 {
namespace {

// Columns past the end of a short line read as empty, where substr alone would throw for a start
// beyond the end.
std::string cut(const std::string& s, std::size_t pos, std::size_t n) {
    return pos < s.size() ? s.substr(pos, n) : std::string();
}

bool blank(const std::string& s) {
    return s.find_first_not_of(' ') == std::string::npos;
}

// Accepts a Fortran exponent, so 1.5D-05 reads as 1.5E-05. A blank field leaves the target
// untouched, and text after the number makes the result false even though the target has been
// written.
bool number(const std::string& s, double* v) {
    if (blank(s)) {
        return false;
    }
    std::string t = s;
    for (char& c : t) {
        if (c == 'D' || c == 'd') {
            c = 'E';
        }
    }
    char* end = nullptr;
    *v = std::strtod(t.c_str(), &end);
    return end != t.c_str() && blank(std::string(end));
}

// Blank and malformed fields both give 0, so callers cannot tell them from a real zero.
int integer(const std::string& s) {
    double v = 0;
    return number(s, &v) ? static_cast<int>(v) : 0;
}

std::string label(const std::string& line) {
    std::string l = cut(line, 60, 20);
    while (!l.empty() && l.back() == ' ') {
        l.pop_back();
    }
    return l;
}

// The two-digit year pivots at 80: 80 gives 1980 and 79 gives 2079.
int full_year(int yy) {
    return yy < 80 ? 2000 + yy : 1900 + yy;
}

bool read_lines(const std::string& path, std::vector<std::string>* lines, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        lines->push_back(line);
    }
    return true;
}

}  // namespace

bool read_obs_file(const std::string& path, ObsFile* out, std::string* error) {
    *out = {};
    if (!read_lines(path, &out->lines, error)) {
        return false;
    }
    const std::vector<std::string>& lines = out->lines;
    std::size_t i = 0;
    int ntypes = -1;
    for (; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        out->header_lines.push_back(l);
        const std::string lab = label(l);
        if (lab == "RINEX VERSION / TYPE") {
            number(cut(l, 0, 9), &out->version);
            out->system = cut(l, 40, 1).empty() ? ' ' : l[40];
        } else if (lab == "# / TYPES OF OBSERV") {
            // Only the first line of the list sets the count; further lines with this label just
            // add types, nine to a line. Eleven types thus take nine from the first line and two
            // from the second.
            if (ntypes < 0) {
                ntypes = integer(cut(l, 0, 6));
            }
            for (std::size_t k = 0; k < 9 && static_cast<int>(out->types.size()) < ntypes; ++k) {
                out->types.push_back(cut(l, 10 + 6 * k, 2));
            }
        } else if (lab == "END OF HEADER") {
            ++i;
            break;
        }
    }
    if (ntypes <= 0 || static_cast<int>(out->types.size()) != ntypes) {
        *error = "no complete # / TYPES OF OBSERV list";
        return false;
    }
    // Rounds up at five values a line: five types need one line, six need two.
    const std::size_t value_lines = (out->types.size() + 4) / 5;
    while (i < lines.size()) {
        const std::string& l = lines[i++];
        spp::ObsEpoch e;
        e.time.year = full_year(integer(cut(l, 1, 2)));
        e.time.month = integer(cut(l, 4, 2));
        e.time.day = integer(cut(l, 7, 2));
        e.time.hour = integer(cut(l, 10, 2));
        e.time.minute = integer(cut(l, 13, 2));
        // The seconds are the one epoch field whose failure is reported; the integer fields before
        // it would quietly become 0.
        if (!number(cut(l, 15, 11), &e.time.second)) {
            *error = "no epoch line: " + l;
            return false;
        }
        e.flag = integer(cut(l, 28, 1));
        e.count = integer(cut(l, 29, 3));
        std::vector<std::string> sats;
        std::string list_line = l;
        for (int k = 0; k < e.count; ++k) {
            // Twelve satellites fit on a line. With 14, the entry at k = 12 fetches the next line
            // and starts again at column offset 32.
            if (k > 0 && k % 12 == 0) {
                if (i >= lines.size()) {
                    *error = "satellite list cut short";
                    return false;
                }
                list_line = lines[i++];
                // A continuation line is blank ahead of its list; anything else there means the
                // count does not match the lines.
                if (!blank(cut(list_line, 0, 32))) {
                    *error = "continuation line of the satellite list expected: " + list_line;
                    return false;
                }
            }
            sats.push_back(cut(list_line, 32 + 3 * static_cast<std::size_t>(k % 12), 3));
        }
        for (const std::string& s : sats) {
            spp::ObsSatellite sat;
            sat.sys = s.empty() ? ' ' : s[0];
            sat.prn = integer(cut(s, 1, 2));
            // Each satellite takes its full number of lines even when values are blank, which
            // keeps the index in step for the next one.
            for (std::size_t v = 0; v < value_lines; ++v) {
                if (i >= lines.size()) {
                    *error = "observation lines cut short";
                    return false;
                }
                const std::string& vl = lines[i++];
                // A value takes 16 columns, of which 14 are the number and the next is the
                // loss-of-lock indicator. The size check ends the last line early: with six types
                // the second line yields one value.
                for (std::size_t k = 0; k < 5 && sat.values.size() < out->types.size(); ++k) {
                    double x = 0;
                    const bool present = number(cut(vl, 16 * k, 14), &x);
                    // A blank still adds an entry, so values, present and lli keep the same index
                    // as the type list.
                    sat.values.push_back(present ? x : 0.0);
                    sat.present.push_back(present);
                    const std::string lli = cut(vl, 16 * k + 14, 1);
                    sat.lli.push_back(lli.empty() ? ' ' : lli[0]);
                }
            }
            e.satellites.push_back(sat);
        }
        out->epochs.push_back(e);
    }
    return true;
}

bool read_nav_file(const std::string& path, char system, NavFile* out, std::string* error) {
    *out = {};
    std::vector<std::string> lines;
    if (!read_lines(path, &lines, error)) {
        return false;
    }
    std::size_t i = 0;
    for (; i < lines.size(); ++i) {
        out->header_lines.push_back(lines[i]);
        const std::string lab = label(lines[i]);
        if (lab == "RINEX VERSION / TYPE") {
            number(cut(lines[i], 0, 9), &out->version);
            out->type = cut(lines[i], 20, 1).empty() ? ' ' : lines[i][20];
        } else if (lab == "END OF HEADER") {
            ++i;
            break;
        }
    }
    // The caller's system, not the header's type, sets the record length: 3 + 3 * 4 = 15 values
    // for GLONASS and 3 + 7 * 4 = 31 otherwise.
    const std::size_t orbit_lines = system == 'R' ? 3 : 7;
    while (i < lines.size()) {
        spp::NavRecord r;
        const std::string& first = lines[i++];
        r.sys = system;
        r.prn = integer(cut(first, 0, 2));
        r.epoch.year = full_year(integer(cut(first, 3, 2)));
        r.epoch.month = integer(cut(first, 6, 2));
        r.epoch.day = integer(cut(first, 9, 2));
        r.epoch.hour = integer(cut(first, 12, 2));
        r.epoch.minute = integer(cut(first, 15, 2));
        number(cut(first, 17, 5), &r.epoch.second);
        r.lines.push_back(first);
        // Adds an entry for blank fields too, so a value's index follows from its place: the first
        // value of the second orbit line is v[7].
        const auto take = [&r](const std::string& l, std::size_t from, std::size_t n) {
            for (std::size_t k = 0; k < n; ++k) {
                double x = 0;
                const bool present = number(cut(l, from + 19 * k, 19), &x);
                r.v.push_back(x);
                r.present.push_back(present);
            }
        };
        take(first, 22, 3);
        for (std::size_t k = 0; k < orbit_lines; ++k) {
            if (i >= lines.size()) {
                *error = "record cut short";
                return false;
            }
            // The satellite number of a record's first line stands in these columns, so text here
            // shows that the record before it ended early.
            if (!blank(cut(lines[i], 0, 3))) {
                *error = "orbit line expected: " + lines[i];
                return false;
            }
            r.lines.push_back(lines[i]);
            take(lines[i++], 3, 4);
        }
        // Stored only when all its orbit lines were read, so a record cut short never reaches the
        // output.
        out->records.push_back(r);
    }
    return true;
}

}  // namespace rinex2
