// Minimal RINEX 3 readers for the test-side position solution and record checks: observation
// files as the converter writes them (any SYS / # / OBS TYPES, 16-column fields) and navigation
// files (3.02 as written, 3.04 as the source files are). Written independently of the
// synthesiser's reader on purpose, so that a field the synthesiser misreads cannot cancel out.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace spp {

struct Calendar {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0;
};

// Seconds since 1980-01-06 00:00 counted on the calendar's own time scale.
double seconds_since_1980_jan_6(const Calendar& c);

struct ObsSatellite {
    char sys = ' ';
    int prn = 0;
    std::vector<double> values;  // one per observation type of the system, 0 when blank
    std::vector<bool> present;
    std::vector<char> lli;  // loss-of-lock column, ' ' when blank
};

struct ObsEpoch {
    Calendar time;  // GPS time as the converter writes it
    int flag = 0;
    int count = 0;  // the satellite count of the epoch line
    std::vector<ObsSatellite> satellites;
};

struct ObsFile {
    double version = 0;
    std::string system;  // e.g. "M: Mixed"
    std::map<char, std::vector<std::string>> types;
    bool has_position = false;
    double position[3] = {0, 0, 0};
    std::vector<std::pair<int, int>> glonass_slots;  // slot, frequency number
    std::vector<std::string> header_lines;
    std::vector<ObsEpoch> epochs;
};

bool read_obs_file(const std::string& path, ObsFile* out, std::string* error);

// The value of an observation type for a satellite; false when the type is unknown or blank.
bool obs_value(const ObsFile& f, const ObsSatellite& s, const std::string& type, double* value);

// One navigation record: the three clock values of the SV / EPOCH line, then four values per
// further line in file order (a missing field reads 0).
struct NavRecord {
    char sys = ' ';
    int prn = 0;
    Calendar epoch;
    std::vector<double> v;
    std::vector<bool> present;  // false where the line ended before the field
    std::vector<std::string> lines;
};

struct NavFileData {
    double version = 0;
    int leap_seconds = -1;  // -1 when the header has no LEAP SECONDS line
    std::vector<std::string> header_lines;
    std::vector<NavRecord> records;  // every system, file order
};

bool read_nav_file(const std::string& path, NavFileData* out, std::string* error);

// Indices into NavRecord::v, RINEX 3 order.
namespace kep {
enum : int {
    AF0,
    AF1,
    AF2,
    IODE,
    CRS,
    DELTA_N,
    M0,
    CUC,
    E,
    CUS,
    SQRT_A,
    TOE,
    CIC,
    OMEGA0,
    CIS,
    I0,
    CRC,
    OMEGA,
    OMEGA_DOT,
    IDOT,
    CODES_L2,
    WEEK,
    L2P,
    ACCURACY,
    HEALTH,
    TGD,
    IODC,
    T_TRANSMIT,
    FIT,
    COUNT
};
}
namespace glo {
enum : int {
    CLOCK_BIAS,
    GAMMA,
    FRAME_TIME,
    X,
    VX,
    AX,
    HEALTH,
    Y,
    VY,
    AY,
    FREQ,
    Z,
    VZ,
    AZ,
    AGE,
    COUNT
};
}

}  // namespace spp
