// Encoder of GPS/QZSS broadcast navigation data: ephemeris and clock values in physical units
// (as a RINEX 3.02 navigation record shows them) into the ten 30-bit words of subframes 1, 2
// and 3, and ionosphere/UTC values into subframe 4 page 18 (IS-GPS-200 layout, used unchanged
// by QZSS). Words carry the 24 data bits at U32 bits 29..6; parity positions are zero.
#pragma once

#include <array>

#include "data_type.h"

namespace synth {

using NavWords = std::array<U32, 10>;

// One ephemeris in RINEX units: seconds, metres, radians, radians per second.
struct GpsEphemerisValues {
    // SV / EPOCH / SV CLK
    int week = 0;      // GPS week; only its 10 low bits are broadcast
    double toc = 0.0;  // seconds of week, multiple of 16
    double af0 = 0.0;
    double af1 = 0.0;
    double af2 = 0.0;
    // BROADCAST ORBIT 1..7
    int iode = 0;
    double crs = 0.0;
    double delta_n = 0.0;
    double m0 = 0.0;
    double cuc = 0.0;
    double e = 0.0;
    double cus = 0.0;
    double sqrt_a = 0.0;
    double toe = 0.0;  // seconds of week, multiple of 16
    double cic = 0.0;
    double omega0 = 0.0;
    double cis = 0.0;
    double i0 = 0.0;
    double crc = 0.0;
    double omega = 0.0;
    double omega_dot = 0.0;
    double idot = 0.0;
    int codes_on_l2 = 0;
    int l2_p_flag = 0;
    int ura_index = 0;  // see ura_index_from_meters
    int health = 0;
    double tgd = 0.0;
    int iodc = 0;
    double transmission_time = 0.0;  // seconds of week; the HOW TOW count is this / 6
    int fit_interval_flag = 0;       // 0: 4 hours, 1: more
    int aodo = 0;                    // seconds, multiple of 900
};

// Subframe 4 page 18 in physical units.
struct GpsIonoUtcValues {
    int data_id = 1;  // 1 for GPS; a QZSS satellite sends 0 (GPS parameters) or 3 (its own)
    std::array<double, 4> alpha = {};  // s, s/semicircle, s/semicircle^2, s/semicircle^3
    std::array<double, 4> beta = {};   // s, s/semicircle, ...
    double a0 = 0.0;                   // s
    double a1 = 0.0;                   // s/s
    double tot = 0.0;                  // seconds of week, multiple of 4096
    int wnt = 0;                       // reference week; only its 8 low bits are broadcast
    int delta_t_ls = 0;
    int wn_lsf = 0;
    int dn = 0;
    int delta_t_lsf = 0;
};

// Subframes 1, 2 and 3. Each word 1 is the telemetry word (preamble 0x8B), word 2 the
// hand-over word with the TOW count of transmission_time / 6 (plus 1 and 2 for subframes 2 and
// 3) and the subframe ID. A value that does not fit its field throws std::out_of_range.
NavWords encode_gps_subframe1(const GpsEphemerisValues& v);
NavWords encode_gps_subframe2(const GpsEphemerisValues& v);
NavWords encode_gps_subframe3(const GpsEphemerisValues& v);
std::array<NavWords, 3> encode_gps_ephemeris(const GpsEphemerisValues& v);

// Subframe 4 page 18 (SV ID 56) with the given HOW TOW count.
NavWords encode_gps_subframe4_page18(const GpsIonoUtcValues& v, U32 tow_count);

// The URA index whose nominal accuracy (the decoder's table) is the smallest at least `meters`.
int ura_index_from_meters(double meters);

// Sets data bits first_bit..first_bit+nbits-1 (1 = first transmitted) of a 30-bit word to the
// low nbits of raw.
void put_gps_word_bits(U32& word, int first_bit, int nbits, U32 raw);

}  // namespace synth
