/*
 * Reads RINEX observation and navigation files by fixed columns into plain structures. Both
 * readers take the header line by line and then the data: an observation epoch line opens an epoch
 * that later satellite lines join, while navigation lines are gathered until the next record
 * starts and are then parsed as a unit. A blank or cut-off data field becomes 0 with a false
 * present flag. The type lists from the header decide how many values a satellite line yields.
 */
#include "spp_rinex.h"

#include <cstdlib>
#include <fstream>

namespace spp {
namespace {

// substr throws when the start lies beyond the end, and lines may stop before their full width, so
// a missing field becomes an empty string.
std::string cut(const std::string& s, std::size_t from, std::size_t n) {
    return from < s.size() ? s.substr(from, n) : std::string();
}

bool blank(const std::string& s) {
    return s.find_first_not_of(' ') == std::string::npos;
}

// Fortran-style exponents such as 1.5D-03 are rewritten for strtod; blank text gives 0.
double number(std::string s) {
    for (char& c : s)
        if (c == 'D' || c == 'd')
            c = 'e';
    return std::strtod(s.c_str(), nullptr);
}

int integer(const std::string& s) {
    return std::atoi(s.c_str());
}

std::string label_of(const std::string& line) {
    std::string l = cut(line, 60, 20);
    while (!l.empty() && l.back() == ' ')
        l.pop_back();
    return l;
}

Calendar epoch_of_record(const std::string& line) {
    Calendar c;
    c.year = integer(cut(line, 4, 4));
    c.month = integer(cut(line, 9, 2));
    c.day = integer(cut(line, 12, 2));
    c.hour = integer(cut(line, 15, 2));
    c.minute = integer(cut(line, 18, 2));
    c.second = integer(cut(line, 21, 2));
    return c;
}

void finish_nav_record(std::vector<std::string>* lines, NavFileData* out) {
    if (lines->empty())
        return;
    NavRecord r;
    r.lines = *lines;
    r.sys = (*lines)[0][0];
    r.prn = integer(cut((*lines)[0], 1, 2));
    r.epoch = epoch_of_record((*lines)[0]);
    for (int k = 0; k < 3; ++k) {
        std::string f = cut((*lines)[0], 23 + 19 * k, 19);
        r.v.push_back(number(f));
        r.present.push_back(!blank(f));
    }
    for (std::size_t n = 1; n < lines->size(); ++n)
        for (int k = 0; k < 4; ++k) {
            std::string f = cut((*lines)[n], 4 + 19 * k, 19);
            r.v.push_back(number(f));
            r.present.push_back(!blank(f));
        }
    out->records.push_back(r);
    lines->clear();
}

}  // namespace

double seconds_since_1980_jan_6(const Calendar& c) {
    // Days from the civil date (proleptic Gregorian), counted from 1980-01-06.
    int y = c.year, m = c.month;
    // January and February count as months 13 and 14 of the previous year, which puts the leap day
    // at the end. For 1980-01-06 that gives y = 1979 and m = 13, the same numbers as in origin, so
    // the result is 0.
    if (m <= 2) {
        y -= 1;
        m += 12;
    }
    const long days = 365L * y + y / 4 - y / 100 + y / 400 + (153 * (m - 3) + 2) / 5 + c.day;
    const long origin = 365L * 1979 + 1979 / 4 - 1979 / 100 + 1979 / 400 + (153 * 10 + 2) / 5 + 6;
    return static_cast<double>(days - origin) * 86400.0 + c.hour * 3600.0 + c.minute * 60.0 +
           c.second;
}

bool read_obs_file(const std::string& path, ObsFile* out, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    *out = ObsFile();
    std::string line;
    char types_sys = ' ';
    while (std::getline(in, line)) {
        out->header_lines.push_back(line);
        const std::string label = label_of(line);
        if (label == "RINEX VERSION / TYPE") {
            out->version = number(cut(line, 0, 9));
            out->system = cut(line, 40, 20);
            while (!out->system.empty() && out->system.back() == ' ')
                out->system.pop_back();
        } else if (label == "APPROX POSITION XYZ") {
            out->has_position = true;
            for (int k = 0; k < 3; ++k)
                out->position[k] = number(cut(line, 14 * k, 14));
        } else if (label == "SYS / # / OBS TYPES") {
            // A continuation line leaves the system column blank and adds to the list of the
            // system before it.
            if (line[0] != ' ')
                types_sys = line[0];
            for (int k = 0; k < 13; ++k) {
                std::string t = cut(line, 7 + 4 * k, 3);
                if (!blank(t))
                    out->types[types_sys].push_back(t);
            }
        } else if (label == "GLONASS SLOT / FRQ #") {
            // Up to eight entries of seven columns each: the letter R, the slot, then the
            // frequency number, which may be negative.
            for (int k = 0; k < 8; ++k) {
                std::string f = cut(line, 4 + 7 * k, 7);
                if (f.size() == 7 && f[0] == 'R')
                    out->glonass_slots.push_back({integer(cut(f, 1, 2)), integer(cut(f, 4, 3))});
            }
        } else if (label == "END OF HEADER") {
            break;
        }
    }
    ObsEpoch* epoch = nullptr;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        if (line[0] == '>') {
            // emplace_back may move the earlier epochs, so the pointer is taken anew each time.
            out->epochs.emplace_back();
            epoch = &out->epochs.back();
            epoch->time.year = integer(cut(line, 2, 4));
            epoch->time.month = integer(cut(line, 7, 2));
            epoch->time.day = integer(cut(line, 10, 2));
            epoch->time.hour = integer(cut(line, 13, 2));
            epoch->time.minute = integer(cut(line, 16, 2));
            epoch->time.second = number(cut(line, 18, 11));
            epoch->flag = integer(cut(line, 31, 1));
            epoch->count = integer(cut(line, 32, 3));
            continue;
        }
        if (epoch == nullptr) {
            *error = "satellite line before the first epoch line in " + path;
            return false;
        }
        ObsSatellite s;
        s.sys = line[0];
        s.prn = integer(cut(line, 1, 2));
        // A system without a type list gets an empty one here, so its satellites are kept with no
        // values.
        const std::size_t n = out->types[s.sys].size();
        for (std::size_t k = 0; k < n; ++k) {
            // Each observation takes 16 columns: 14 for the value, one for the loss-of-lock flag
            // and one that is not read. For k = 1 the value starts at offset 19 and the flag is at
            // 33.
            std::string f = cut(line, 3 + 16 * k, 14);
            s.values.push_back(number(f));
            s.present.push_back(!blank(f));
            std::string l = cut(line, 17 + 16 * k, 1);
            s.lli.push_back(l.empty() ? ' ' : l[0]);
        }
        epoch->satellites.push_back(s);
    }
    return true;
}

bool obs_value(const ObsFile& f, const ObsSatellite& s, const std::string& type, double* value) {
    auto it = f.types.find(s.sys);
    if (it == f.types.end())
        return false;
    for (std::size_t k = 0; k < it->second.size() && k < s.values.size(); ++k)
        if (it->second[k] == type) {
            *value = s.values[k];
            return s.present[k];
        }
    return false;
}

bool read_nav_file(const std::string& path, NavFileData* out, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    *out = NavFileData();
    std::string line;
    bool header = true;
    std::vector<std::string> lines;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (header) {
            out->header_lines.push_back(line);
            if (line.find("RINEX VERSION / TYPE") != std::string::npos)
                out->version = number(cut(line, 0, 9));
            if (line.find("LEAP SECONDS") != std::string::npos)
                out->leap_seconds = integer(cut(line, 0, 6));
            if (line.find("END OF HEADER") != std::string::npos)
                header = false;
            continue;
        }
        if (line.empty())
            continue;
        // A record's first line starts with its system letter and its further lines with a space,
        // so a new letter closes the record before it.
        if (line[0] != ' ')
            finish_nav_record(&lines, out);
        lines.push_back(line);
    }
    // The last record has no following line to close it.
    finish_nav_record(&lines, out);
    if (header) {
        *error = path + " has no END OF HEADER";
        return false;
    }
    return true;
}

}  // namespace spp
