// Reads RINEX 3.0x navigation files (mixed or single system) into plain records: the broadcast
// ephemerides of GPS, QZSS and BeiDou (Keplerian elements), of GLONASS (PZ-90 state vectors),
// and the ionosphere, time-system and leap-second lines of the header. Galileo, SBAS and NavIC
// records are skipped. The values are kept exactly as the file writes them (units of RINEX:
// seconds, metres, radians, semicircles never appear; GLONASS in km, km/s, km/s^2).
#pragma once

#include <array>
#include <string>
#include <vector>

namespace synth {

// A calendar date and time as written in a record's SV / EPOCH line (the system's own scale).
struct NavEpoch {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    double second = 0.0;
};

// GPS, QZSS or BeiDou broadcast record, fields in the order of the RINEX 3 record.
struct KeplerRecord {
    char sys = 'G';  // 'G' GPS, 'J' QZSS, 'C' BeiDou
    int prn = 0;     // as in the file: QZSS 1..10 (PRN - 192), BeiDou PRN
    NavEpoch toc_epoch;
    double af0 = 0, af1 = 0, af2 = 0;
    double iode = 0, crs = 0, delta_n = 0, m0 = 0;  // BeiDou: AODE
    double cuc = 0, e = 0, cus = 0, sqrt_a = 0;
    double toe = 0, cic = 0, omega0 = 0, cis = 0;
    double i0 = 0, crc = 0, omega = 0, omega_dot = 0;
    double idot = 0, codes_l2 = 0, week = 0, l2p_flag = 0;  // BeiDou: spare, BDT week, spare
    double accuracy = 0, health = 0, tgd = 0, iodc = 0;     // BeiDou: SatH1, TGD1, TGD2
    double t_transmit = 0, fit_interval = 0;                // BeiDou: AODC in place of fit
    bool has_fit_interval = false;                          // some writers leave the last field out
};

// GLONASS broadcast record (RINEX 3: epoch in UTC, position in km).
struct GlonassRecord {
    int slot = 0;
    NavEpoch epoch;         // reference time tb, UTC
    double clock_bias = 0;  // -tau_n, seconds
    double gamma_n = 0;     // relative frequency bias
    double frame_time = 0;  // message frame time, seconds of the UTC week
    double x = 0, vx = 0, ax = 0, health = 0;
    double y = 0, vy = 0, ay = 0, freq_num = 0;
    double z = 0, vz = 0, az = 0, age = 0;
};

// Header values that the receiver broadcasts too.
struct NavHeader {
    double version = 0;
    bool has_gps_iono = false;
    std::array<double, 4> gps_alpha{}, gps_beta{};
    bool has_qzs_iono = false;
    std::array<double, 4> qzs_alpha{}, qzs_beta{};
    bool has_bds_iono = false;
    std::array<double, 4> bds_alpha{}, bds_beta{};
    bool has_gput = false;
    double gput_a0 = 0, gput_a1 = 0;
    int gput_tot = 0, gput_week = 0;
    bool has_qzut = false;
    double qzut_a0 = 0, qzut_a1 = 0;
    int qzut_tot = 0, qzut_week = 0;
    bool has_bdut = false;
    double bdut_a0 = 0, bdut_a1 = 0;
    bool has_glut = false;
    double glut_a0 = 0;  // tau_c with the sign of the file (GLUT = GLONASS to UTC)
    bool has_leap_seconds = false;
    int leap_seconds = 0;
};

struct NavFile {
    NavHeader header;
    std::vector<KeplerRecord> kepler;  // GPS, QZSS and BeiDou in file order
    std::vector<GlonassRecord> glonass;
};

// Reads a whole file. Returns false with a message in *error when the file cannot be read or
// is not a RINEX 3 navigation file.
bool read_rinex_nav(const std::string& path, NavFile* out, std::string* error);

// Parses one number in the Fortran style of RINEX ('D' or 'd' exponents, blanks are zero).
double parse_rinex_number(const std::string& field);

}  // namespace synth
