/*
 * Turns two texts into counts a test can compare: the observation summary printed on the console,
 * and the observation file itself. The summary is split into words line by line, and the first
 * word chooses how the rest are read. The file is walked epoch by epoch, each epoch line telling
 * how many satellite lines follow. Signal and lock-loss totals build up per satellite and are
 * added into their systems at the end.
 */
#include "summary_support.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

namespace vtx_test {

namespace {

std::vector<std::string> fields_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> f;
    for (std::string w; in >> w;) {
        f.push_back(w);
    }
    return f;
}

// Reads name=count words from index from on, so "L1=120" gives m["L1"] = 120; words without '='
// are passed over and a repeated name keeps its last count.
std::map<std::string, long> signals_of(const std::vector<std::string>& f, std::size_t from) {
    std::map<std::string, long> m;
    for (std::size_t i = from; i < f.size(); ++i) {
        const std::size_t eq = f[i].find('=');
        if (eq != std::string::npos) {
            m[f[i].substr(0, eq)] = std::atol(f[i].c_str() + eq + 1);
        }
    }
    return m;
}

std::string fmt_time(int y, int mo, int d, int h, int mi, double s) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%06.3f", y, mo, d, h, mi, s);
    return buf;
}

double field_value(const std::string& line, std::size_t k) {
    // Three characters of satellite id come first, then fields of 16: 14 for the number, the lock
    // flag and one more. Field 1 starts at 3 + 16 = 19 with its flag at 33; a line that ends
    // before a field reads as 0.
    const std::size_t at = 3 + 16 * k;
    return at < line.size() ? std::atof(line.substr(at, 14).c_str()) : 0.0;
}

bool lli_flag(const std::string& line, std::size_t k) {
    const std::size_t at = 3 + 16 * k + 14;
    return at < line.size() && line[at] == '1';
}

}  // namespace

std::string first_signal_name(char letter) {
    switch (letter) {
        case 'R':
            return "L1";
        case 'C':
            return "B1I";
        case 'E':
            return "E1";
        default:
            return "L1CA";
    }
}

std::string summary_section(const std::string& console) {
    const std::size_t at = console.find("\nObservation summary\n");
    return at == std::string::npos ? std::string() : console.substr(at + 1);
}

SummaryCounts parse_summary(const std::string& console) {
    SummaryCounts s;
    const std::string text = summary_section(console);
    if (text.empty()) {
        return s;
    }
    s.found = true;
    std::istringstream in(text);
    bool after_gap_head = false;
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> f = fields_of(line);
        if (f.empty()) {
            continue;
        }
        // Each branch checks the word count it needs before indexing, so a line that is too short
        // or starts with an unknown word is ignored.
        if (f[0] == "#") {
            // Lines opening with a lone '#' are kept as comments only once the "# from" head of
            // the gap table has passed; the head itself is not stored.
            after_gap_head = after_gap_head || (f.size() > 1 && f[1] == "from");
            if (after_gap_head && !(f.size() > 1 && f[1] == "from")) {
                s.comments.push_back(line);
            }
        } else if (f[0] == "epochs" && f.size() >= 6) {
            s.epochs = std::atoi(f[1].c_str());
            s.first = f[2];
            s.last = f[3];
            s.gaps = std::atoi(f[4].c_str());
            s.gap_seconds = std::atof(f[5].c_str());
        } else if (f[0] == "sys" && f.size() >= 5) {
            SysCounts c;
            c.sats = std::atoi(f[2].c_str());
            c.epochs = std::atoi(f[3].c_str());
            c.lli = std::atoi(f[4].c_str());
            c.signals = signals_of(f, 5);
            s.systems[f[1][0]] = c;
            s.sys_order.push_back(f[1]);
        } else if (f[0] == "sat" && f.size() >= 8) {
            SatCounts c;
            c.first = f[2];
            c.last = f[3];
            c.epochs = std::atoi(f[4].c_str());
            c.cn0_mean = f[5];
            c.cn0_min = f[6];
            c.lli = std::atoi(f[7].c_str());
            c.signals = signals_of(f, 8);
            s.sats[f[1]] = c;
            s.sat_order.push_back(f[1]);
        } else if (f[0] == "gap" && f.size() >= 4) {
            s.gap_lines.push_back({f[1], f[2], std::atof(f[3].c_str())});
        }
    }
    return s;
}

ObsFileCounts count_obs_file(const std::string& obs_text) {
    ObsFileCounts c;
    std::istringstream in(obs_text);
    std::string line;
    while (std::getline(in, line) && line.find("END OF HEADER") == std::string::npos) {
    }
    struct Cn0 {
        long sum = 0;
        long n = 0;
        long min = 0;
    };
    std::map<std::string, Cn0> cn0;
    std::map<char, std::set<std::string>> ids;
    std::string now;
    int remaining = 0;
    std::set<char> letters_of_epoch;
    // An epoch counts once for a system however many of its satellites it holds, so the letters
    // wait in a set until the next epoch opens; the call after the loop adds the last epoch.
    auto close_epoch = [&]() {
        for (char l : letters_of_epoch) {
            ++c.systems[l].epochs;
        }
        letters_of_epoch.clear();
    };
    while (std::getline(in, line)) {
        if (remaining == 0) {
            if (line.empty() || line[0] != '>') {
                continue;
            }
            close_epoch();
            int y = 0, mo = 0, d = 0, h = 0, mi = 0, flag = 0, n = 0;
            double sec = 0.0;
            std::sscanf(line.c_str(), "> %d %d %d %d %d %lf %d %d", &y, &mo, &d, &h, &mi, &sec,
                        &flag, &n);
            now = fmt_time(y, mo, d, h, mi, sec);
            if (c.epochs == 0) {
                c.first = now;
            }
            c.last = now;
            ++c.epochs;
            remaining = n;
            continue;
        }
        --remaining;
        const char letter = line[0];
        char id[8];
        // The number is read and printed again with a leading zero, so "J 6" and "J06" share one
        // entry.
        std::snprintf(id, sizeof id, "%c%02d", letter, std::atoi(line.substr(1, 2).c_str()));
        SatCounts& s = c.sats[id];
        ids[letter].insert(id);
        letters_of_epoch.insert(letter);
        if (s.epochs == 0) {
            s.first = now;
        }
        s.last = now;
        ++s.epochs;
        // Four fields end at 3 + 4 * 16 = 67 and eight at 3 + 8 * 16 = 131, so a length above 100
        // tells the two layouts apart.
        const bool dual = line.size() > 100;  // eight fields
        const std::size_t cn0_field = dual ? 6 : 3;
        const std::size_t lli_fields[2] = {dual ? 2U : 1U, 3U};
        bool lost = lli_flag(line, lli_fields[0]) || (dual && lli_flag(line, lli_fields[1]));
        const std::string first_name = first_signal_name(letter);
        // Creates the entry even when the pseudorange is zero, so the signal is listed with a
        // count of 0 instead of missing.
        s.signals[first_name] += 0;
        if (field_value(line, 0) != 0.0) {
            ++s.signals[first_name];
            Cn0& m = cn0[id];
            // Decimals are dropped before both the minimum and the sum: values 40, 41 and 41 give
            // 122 / 3, printed as "40.7".
            const long v = static_cast<long>(field_value(line, cn0_field));
            m.min = m.n == 0 ? v : std::min(m.min, v);
            m.sum += v;
            ++m.n;
        }
        if (dual) {
            s.signals["B2I"] += field_value(line, 1) != 0.0 ? 1 : 0;
        }
        if (lost) {
            ++s.lli;
        }
    }
    close_epoch();
    for (auto& [id, s] : c.sats) {
        // A satellite without a pseudorange gets an empty entry here; its n of 0 leads to "-"
        // instead of a division by zero.
        const Cn0& m = cn0[id];
        char buf[32];
        if (m.n > 0) {
            std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(m.sum) / m.n);
            s.cn0_mean = buf;
            s.cn0_min = std::to_string(m.min);
        } else {
            s.cn0_mean = "-";
            s.cn0_min = "-";
        }
        SysCounts& sys = c.systems[id[0]];
        // Two satellites that lose lock in the same epoch add 2 here, whereas the system's epochs
        // count that epoch once.
        sys.lli += s.lli;
        for (const auto& [name, n] : s.signals) {
            sys.signals[name] += n;
        }
    }
    for (const auto& [letter, set] : ids) {
        c.systems[letter].sats = static_cast<int>(set.size());
    }
    return c;
}

}  // namespace vtx_test
