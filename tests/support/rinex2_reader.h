// A minimal reader of RINEX 2.11 observation and navigation files, for reading the converter's
// 2.11 files back: written from the format's column layout alone, apart from the converter's
// writer, so that a column the writer misplaces cannot cancel out.
#pragma once

#include <string>
#include <vector>

#include "spp_rinex.h"

namespace rinex2 {

// One observation file: the one type list ("C1", "L2", ...) and the epochs, each satellite's
// values in the order of the list (spp::ObsSatellite: 0 and not present when blank).
struct ObsFile {
    double version = 0;
    char system = ' ';  // column 41 of the first line
    std::vector<std::string> types;
    std::vector<std::string> header_lines;
    std::vector<spp::ObsEpoch> epochs;
    std::vector<std::string> lines;  // every line of the file, header included
};

bool read_obs_file(const std::string& path, ObsFile* out, std::string* error);

// One navigation file (GPS or GLONASS): its records as spp::NavRecord, values in file order (the
// three clock fields of the first line, then four a line).
struct NavFile {
    double version = 0;
    char type = ' ';  // column 21: N or G
    std::vector<std::string> header_lines;
    std::vector<spp::NavRecord> records;
};

bool read_nav_file(const std::string& path, char system, NavFile* out, std::string* error);

}  // namespace rinex2
