// Encoder of GLONASS immediate information: ephemeris values in physical units (as a RINEX 3
// navigation record shows them, with the times in their broadcast form) into strings 1 to 5
// (GLONASS ICD layout, signed quantities as sign and magnitude). A string is held in three
// words: string bits 80..65 in bits 15..0 of word 0, bits 64..33 in word 1, bits 32..9 in bits
// 31..8 of word 2; the string number, the idle bit and the check bits are not carried.
#pragma once

#include <array>

#include "data_type.h"

namespace synth {

using GlonassString = std::array<U32, 3>;

// One ephemeris. Position in km, velocity in km/s, acceleration in km/s^2 (PZ-90), times in
// seconds; the times of day are Moscow time (UTC + 3 h).
struct GlonassEphemerisValues {
    int n4 = 0;  // four-year interval, 1 for 1996..1999
    int nt = 0;  // day within the interval, 1..1461
    int tb = 0;  // reference time, seconds of the day, multiple of 900
    int tk = 0;  // frame start time, seconds of the day, multiple of 30
    double x = 0.0, vx = 0.0, ax = 0.0;
    double y = 0.0, vy = 0.0, ay = 0.0;
    double z = 0.0, vz = 0.0, az = 0.0;
    double tau_n = 0.0;  // clock correction; a RINEX record holds -tau_n as the clock bias
    double gamma_n = 0.0;
    double delta_tau_n = 0.0;
    int bn = 0;  // 3-bit health word; RINEX shows it as the health
    int ln = 0;
    int p = 0;   // 2-bit P of string 3
    int p1 = 0;  // 2 bits
    int p2 = 0;
    int p3 = 0;
    int p4 = 0;
    int en = 0;       // age of the data, days
    int ft_code = 0;  // 4-bit accuracy code
    int slot = 0;     // n of string 4, 1..24
    int m = 1;        // satellite type (1: GLONASS-M)
    double tau_c = 0.0;
    double tau_gps = 0.0;
};

// Strings 1..5. A value that does not fit its field throws std::out_of_range.
GlonassString encode_glonass_string(const GlonassEphemerisValues& v, int string_number);
std::array<GlonassString, 5> encode_glonass_strings(const GlonassEphemerisValues& v);

// The broadcast times of a UTC calendar instant: N4, NT and the Moscow time of day.
struct GlonassDayTime {
    int n4 = 0;
    int nt = 0;
    int tod = 0;
};
GlonassDayTime glonass_day_time_from_utc(int year, int month, int day, int hour, int minute,
                                         int second);
// The Moscow time of day of a message frame time given, as RINEX 3 does, in seconds of the UTC
// week.
int glonass_tk_from_utc_week_seconds(double frame_time);

// Sets string bits first_bit..first_bit+nbits-1 (ICD numbering, first_bit the least
// significant) to the low nbits of raw.
void put_glonass_string_bits(GlonassString& s, int first_bit, int nbits, U32 raw);

}  // namespace synth
