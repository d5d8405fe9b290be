// Reading the observation summary back, and the same counts taken from an observation file, so
// that tests can hold the two side by side.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vtx_test {

// One satellite: what the summary prints for it, or what its lines in the file show.
struct SatCounts {
    int epochs = 0;
    std::string first;  // "YYYY-MM-DDThh:mm:ss.sss", GPS time
    std::string last;
    std::map<std::string, long> signals;  // signal name -> observations
    std::string cn0_mean;                 // "%.1f" of the first signal, "-" without one
    std::string cn0_min;
    int lli = 0;  // epochs with a loss of lock
};

struct SysCounts {
    int sats = 0;
    int epochs = 0;
    int lli = 0;
    std::map<std::string, long> signals;
};

struct GapLine {
    std::string from;
    std::string to;
    double seconds = 0.0;
};

struct SummaryCounts {
    bool found = false;
    int epochs = 0;
    std::string first;
    std::string last;
    int gaps = 0;
    double gap_seconds = 0.0;
    std::map<char, SysCounts> systems;
    std::vector<std::string> sys_order;  // letters in print order
    std::map<std::string, SatCounts> sats;
    std::vector<std::string> sat_order;  // ids in print order
    std::vector<GapLine> gap_lines;
    std::vector<std::string> comments;  // lines starting with '#' after the gap head
};

// The text from the "Observation summary" line to the end of the console output; empty when
// there is none.
std::string summary_section(const std::string& console);
SummaryCounts parse_summary(const std::string& console);

// The same counts taken from an observation file's records. The first signal is the first
// field group; the second exists only in BeiDou's dual-frequency lines (eight fields), named
// by second_names per system letter. An observation of a signal is a non-zero pseudorange.
struct ObsFileCounts {
    int epochs = 0;
    std::string first;
    std::string last;
    std::map<char, SysCounts> systems;
    std::map<std::string, SatCounts> sats;
};
ObsFileCounts count_obs_file(const std::string& obs_text);

// Signal names the summary uses for the first (and BeiDou's second) signal of each letter.
std::string first_signal_name(char letter);

}  // namespace vtx_test
