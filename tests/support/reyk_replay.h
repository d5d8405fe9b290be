// Real station observations (the REYK files of tests/data/reyk/, or a whole hour of them) replayed
// as the receiver sends them: extended measurement messages (0xE5) of at most 64 records, so that
// an epoch of many signals takes several messages.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>

#include "log_builder.h"
#include "spp_rinex.h"

namespace vtx_test::reyk {

// A signal of the source file and what the receiver sends for it.
struct SignalMap {
    char sys;
    const char* source;   // band and attribute in the source file
    U08 gnss_code;        // 0xE5 constellation code
    U08 signal_code;      // 0xE5 signal code
    const char* written;  // band and attribute in the converted file
};
// In the order of the converted file's type lists. The source writes B1I as band 2 (RINEX 3.04),
// the converted 3.02 file as band 1; GPS L2C is tracked on its M component at REYK.
constexpr SignalMap SIGNALS[] = {
    {'G', "1C", 0, 0, "1C"}, {'G', "2S", 0, 2, "2L"}, {'G', "5Q", 0, 4, "5Q"},
    {'R', "1C", 2, 0, "1C"}, {'R', "2C", 2, 2, "2C"}, {'E', "1C", 3, 0, "1C"},
    {'E', "5Q", 3, 4, "5Q"}, {'E', "7Q", 3, 5, "7Q"}, {'C', "2I", 5, 0, "1I"},
    {'C', "7I", 5, 4, "7I"}, {'S', "1C", 1, 0, "1C"},
};
// The first signal of each constellation, listed when the log has none of it.
const std::map<char, std::string> FIRST_SIGNAL = {{'G', "1C"}, {'J', "1C"}, {'S', "1C"},
                                                  {'R', "1C"}, {'C', "1I"}, {'E', "1C"}};
constexpr std::size_t MAX_RECORDS = 64;

// A file of tests/data/reyk/.
std::string source_path(const char* name);

struct Replay {
    LogBuilder log;
    std::map<char, std::set<std::string>> written_codes;
    std::size_t records = 0;
    std::size_t messages = 0;
};

// One signal's values in the source; false when the source has no pseudorange for it.
struct SourceValues {
    double c = 0, l = 0, d = 0, s = 0;
    bool has_l = false, has_d = false, has_s = false;
    char lli = ' ';
};
bool source_values(const spp::ObsFile& f, const spp::ObsSatellite& sat, const std::string& code,
                   SourceValues* v);
bool loss_of_lock(char lli);

// Every epoch of the source as 0xE5 messages, with the GLONASS frequency numbers of its header.
Replay replay(const spp::ObsFile& f);

}  // namespace vtx_test::reyk
