// Encoder of BeiDou broadcast navigation data (B1I/B2I ICD layout): ephemeris and clock values
// in physical units (as a RINEX 3 navigation record shows them) into the D1 subframes 1, 2 and
// 3 of the MEO/IGSO satellites and the ten pages of D2 subframe 1 of the GEO satellites, and UTC
// values into D1 subframe 5 page 10. Words are 30-bit navigation words with bit 1 (first
// transmitted) at U32 bit 29: word 1 of a subframe carries 26 information bits, later words 22;
// the check-bit positions are zero.
#pragma once

#include <array>

#include "data_type.h"

namespace synth {

using BeidouSubframe = std::array<U32, 10>;  // one D1 subframe, words 1..10
using BeidouD2Page = std::array<U32, 5>;     // words 1..5 of one D2 subframe-1 page

// One ephemeris in RINEX units: seconds, metres, radians, radians per second; BeiDou time.
struct BeidouEphemerisValues {
    int week = 0;      // BeiDou week (13 bits)
    double toc = 0.0;  // seconds of the BeiDou week, multiple of 8
    double af0 = 0.0;
    double af1 = 0.0;
    double af2 = 0.0;
    int aode = 0;  // 5 bits
    double crs = 0.0;
    double delta_n = 0.0;
    double m0 = 0.0;
    double cuc = 0.0;
    double e = 0.0;
    double cus = 0.0;
    double sqrt_a = 0.0;
    double toe = 0.0;  // seconds of the BeiDou week, multiple of 8
    double cic = 0.0;
    double omega0 = 0.0;
    double cis = 0.0;
    double i0 = 0.0;
    double crc = 0.0;
    double omega = 0.0;
    double omega_dot = 0.0;
    double idot = 0.0;
    int urai = 0;  // see urai_from_meters
    int sat_h1 = 0;
    double tgd1 = 0.0;
    double tgd2 = 0.0;
    int aodc = 0;  // 5 bits
};

// Ionosphere coefficients of D1 subframe 1 (the same units as in a RINEX header).
struct BeidouIonoValues {
    std::array<double, 4> alpha = {};  // s, s/semicircle, s/semicircle^2, s/semicircle^3
    std::array<double, 4> beta = {};   // s, s/semicircle, ...
};

// UTC parameters of D1 subframe 5 page 10.
struct BeidouUtcValues {
    int delta_t_ls = 0;
    int delta_t_lsf = 0;
    int wn_lsf = 0;  // 8 bits
    int dn = 0;
    double a0 = 0.0;  // s
    double a1 = 0.0;  // s/s
};

// D1 subframes 1..3 sent at seconds of week sow, sow + 6, sow + 12 (each word 1 carries the
// preamble, Rev 0, the FraID and its SOW). A value that does not fit its field throws
// std::out_of_range.
BeidouSubframe encode_bd2_d1_subframe1(const BeidouEphemerisValues& v, const BeidouIonoValues& iono,
                                       U32 sow);
BeidouSubframe encode_bd2_d1_subframe2(const BeidouEphemerisValues& v, U32 sow);
BeidouSubframe encode_bd2_d1_subframe3(const BeidouEphemerisValues& v, U32 sow);
std::array<BeidouSubframe, 3> encode_bd2_d1_ephemeris(const BeidouEphemerisValues& v,
                                                      const BeidouIonoValues& iono, U32 sow);
// D1 subframe 5, page 10.
BeidouSubframe encode_bd2_d1_subframe5_page10(const BeidouUtcValues& v, U32 sow);

// D2 subframe 1, page 1..10, sent at second of week sow. Page 2 (ionosphere) carries only its
// head.
BeidouD2Page encode_bd2_d2_page(const BeidouEphemerisValues& v, int page, U32 sow);
// Pages 1..10 as a GEO satellite sends them, one per 3-second frame from sow on.
std::array<BeidouD2Page, 10> encode_bd2_d2_subframe1(const BeidouEphemerisValues& v, U32 sow);

// The URAI whose nominal accuracy (the decoder's table) is the smallest at least `meters`.
int urai_from_meters(double meters);

// Sets bits first_bit..first_bit+nbits-1 of words[word - 1] to the low nbits of raw (the most
// significant first), continuing at bit 1 of the next word when the field passes the last
// information bit (26 in word 1, 22 in the others).
void put_bd2_field(U32* words, int nwords, int word, int first_bit, int nbits, U32 raw);

}  // namespace synth
