/*
 * Packs GLONASS ephemeris values into strings 1 to 5, each a zeroed three-word array filled field
 * by field. put_unsigned and put_signed check and convert a value, then hand its bits to
 * put_glonass_string_bits, which alone knows how string bits map to words. Two further functions
 * turn UTC times into the Moscow-based day numbers and times of day that the ephemeris structure
 * expects. Calls share no state, and a value is checked only when a string that carries it is
 * encoded.
 */
#include "encode_glonass.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace synth {

namespace {

// Counts per unit, the inverse of a field's step, so values are multiplied by these. At 2^11
// counts per km, the 27-bit coordinates stay below 32768 km in magnitude.
constexpr double P2_11 = 2048.0;
constexpr double P2_20 = 1048576.0;
constexpr double P2_30 = P2_20 * 1024.0;
constexpr double P2_31 = P2_30 * 2.0;
constexpr double P2_40 = P2_30 * 1024.0;

constexpr int SECONDS_PER_DAY = 86400;
constexpr int MOSCOW_OFFSET_SECONDS = 10800;
constexpr int DAYS_PER_4_YEARS = 1461;
constexpr int TB_STEP_SECONDS = 900;

U32 checked_unsigned(const char* name, long long raw, int nbits) {
    if (raw < 0 || (nbits < 32 && raw >= (1LL << nbits)) || raw > 0xFFFFFFFFLL) {
        throw std::out_of_range(std::string("GLONASS field ") + name +
                                " out of range: " + std::to_string(raw));
    }
    return static_cast<U32>(raw);
}

// value / lsb rounded to the nearest count, as sign and magnitude in nbits.
U32 sign_magnitude(const char* name, double value, double per_unit, int nbits) {
    const long long raw = std::llround(value * per_unit);
    const long long magnitude = raw < 0 ? -raw : raw;
    // One bit is the sign, so the range is symmetric: 5 bits hold -15 to 15 counts. -3 becomes 16
    // + 3 = 19, and a small negative value that rounds to 0 gets no sign bit.
    if (magnitude >= (1LL << (nbits - 1))) {
        throw std::out_of_range(std::string("GLONASS field ") + name +
                                " out of range: " + std::to_string(value));
    }
    const U32 sign = raw < 0 ? U32{1} << (nbits - 1) : 0U;
    return sign | static_cast<U32>(magnitude);
}

void put_unsigned(GlonassString& s, const char* name, int first_bit, int nbits, long long raw) {
    put_glonass_string_bits(s, first_bit, nbits, checked_unsigned(name, raw, nbits));
}

void put_signed(GlonassString& s, const char* name, int first_bit, int nbits, double value,
                double per_unit) {
    put_glonass_string_bits(s, first_bit, nbits, sign_magnitude(name, value, per_unit, nbits));
}

// tk: hours in 5 bits, minutes in 6 bits, then the flag of the second half minute.
U32 tk_field(int tod) {
    if (tod < 0 || tod >= SECONDS_PER_DAY || tod % 30 != 0) {
        throw std::out_of_range("GLONASS tk must be a multiple of 30 s within the day");
    }
    const int hours = tod / 3600;
    const int minutes = (tod % 3600) / 60;
    const int half = (tod % 60) / 30;
    // 45030 s is 12:30:30 and packs as 12 * 128 + 30 * 2 + 1 = 1597.
    return static_cast<U32>((hours << 7) | (minutes << 1) | half);
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long days_from_civil(int y, int m, int d) {
    // Counts years from March, so a leap day falls at the end of its year and the month formula
    // needs no leap case. 1996-01-01 is treated as month 10 of 1995 and gives day 9496.
    y -= m <= 2 ? 1 : 0;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace

void put_glonass_string_bits(GlonassString& s, int first_bit, int nbits, U32 raw) {
    for (int i = 0; i < nbits; ++i) {
        const int k = first_bit + i;
        // Only bits 9 to 80 have a place in the array. Bits set before a throw remain in s.
        if (k < 9 || k > 80) {
            throw std::out_of_range("GLONASS string bit " + std::to_string(k) + " not carried");
        }
        // Bit 80 lands in word 0, bit 15; bit 64 in word 1, bit 31; bit 9 in word 2, bit 8. Taking
        // each bit separately lets fields such as tau_c, bits 38 to 69, cross words.
        const int element = 2 - (k - 1) / 32;
        const U32 mask = U32{1} << ((k - 1) % 32);
        if (((raw >> i) & 1U) != 0U) {
            s[static_cast<std::size_t>(element)] |= mask;
        } else {
            s[static_cast<std::size_t>(element)] &= ~mask;
        }
    }
}

GlonassString encode_glonass_string(const GlonassEphemerisValues& v, int string_number) {
    GlonassString s = {0U, 0U, 0U};
    switch (string_number) {
        case 1:
            put_unsigned(s, "P1", 77, 2, v.p1);
            // tk_field has already checked and packed the time, so its 12 bits go in directly.
            put_glonass_string_bits(s, 65, 12, tk_field(v.tk));
            put_signed(s, "dXn", 41, 24, v.vx, P2_20);
            put_signed(s, "ddXn", 36, 5, v.ax, P2_30);
            put_signed(s, "Xn", 9, 27, v.x, P2_11);
            break;
        case 2:
            put_unsigned(s, "Bn", 78, 3, v.bn);
            put_unsigned(s, "P2", 77, 1, v.p2);
            // Tested before the division, which would otherwise drop the remainder unnoticed.
            // 45000 s is sent as 50; a negative multiple of 900 passes here but throws in
            // put_unsigned.
            if (v.tb % TB_STEP_SECONDS != 0) {
                throw std::out_of_range("GLONASS tb must be a multiple of 900 s");
            }
            put_unsigned(s, "tb", 70, 7, v.tb / TB_STEP_SECONDS);
            put_signed(s, "dYn", 41, 24, v.vy, P2_20);
            put_signed(s, "ddYn", 36, 5, v.ay, P2_30);
            put_signed(s, "Yn", 9, 27, v.y, P2_11);
            break;
        case 3:
            put_unsigned(s, "P3", 80, 1, v.p3);
            put_signed(s, "gamma_n", 69, 11, v.gamma_n, P2_40);
            put_unsigned(s, "P", 66, 2, v.p);
            put_unsigned(s, "ln", 65, 1, v.ln);
            put_signed(s, "dZn", 41, 24, v.vz, P2_20);
            put_signed(s, "ddZn", 36, 5, v.az, P2_30);
            put_signed(s, "Zn", 9, 27, v.z, P2_11);
            break;
        case 4:
            // 22 bits at 2^-30 s limit tau_n to magnitudes below 2^-9 s, about 1.95 ms.
            put_signed(s, "tau_n", 59, 22, v.tau_n, P2_30);
            put_signed(s, "delta_tau_n", 54, 5, v.delta_tau_n, P2_30);
            put_unsigned(s, "En", 49, 5, v.en);
            put_unsigned(s, "P4", 34, 1, v.p4);
            put_unsigned(s, "F_T", 30, 4, v.ft_code);
            put_unsigned(s, "NT", 16, 11, v.nt);
            put_unsigned(s, "n", 11, 5, v.slot);
            put_unsigned(s, "M", 9, 2, v.m);
            break;
        case 5:
            // NA is filled from the same nt as NT in string 4, and ln repeats the value of string
            // 3.
            put_unsigned(s, "NA", 70, 11, v.nt);
            put_signed(s, "tau_c", 38, 32, v.tau_c, P2_31);
            put_unsigned(s, "N4", 32, 5, v.n4);
            put_signed(s, "tau_GPS", 10, 22, v.tau_gps, P2_30);
            put_unsigned(s, "ln", 9, 1, v.ln);
            break;
        default:
            throw std::out_of_range("GLONASS immediate information is in strings 1 to 5");
    }
    return s;
}

std::array<GlonassString, 5> encode_glonass_strings(const GlonassEphemerisValues& v) {
    return {encode_glonass_string(v, 1), encode_glonass_string(v, 2), encode_glonass_string(v, 3),
            encode_glonass_string(v, 4), encode_glonass_string(v, 5)};
}

GlonassDayTime glonass_day_time_from_utc(int year, int month, int day, int hour, int minute,
                                         int second) {
    const long utc_seconds =
        (days_from_civil(year, month, day) - days_from_civil(1996, 1, 1)) * SECONDS_PER_DAY +
        hour * 3600L + minute * 60L + second;
    // The offset is added before the split into days, so from 21:00 UTC on the result belongs to
    // the next Moscow day. 2019-12-31 21:00 UTC gives n4 7, nt 1, tod 0. Instants should not
    // precede the start of 1996, as division and remainder truncate toward zero.
    const long moscow = utc_seconds + MOSCOW_OFFSET_SECONDS;
    const long days = moscow / SECONDS_PER_DAY;
    GlonassDayTime t;
    t.n4 = static_cast<int>(days / DAYS_PER_4_YEARS) + 1;
    t.nt = static_cast<int>(days % DAYS_PER_4_YEARS) + 1;
    t.tod = static_cast<int>(moscow % SECONDS_PER_DAY);
    return t;
}

int glonass_tk_from_utc_week_seconds(double frame_time) {
    const long utc_of_day = std::lround(frame_time) % SECONDS_PER_DAY;
    // The second remainder handles Moscow midnight: 162030 s is 75630 s into its UTC day, and
    // adding 10800 gives 86430, which becomes 30.
    return static_cast<int>((utc_of_day + MOSCOW_OFFSET_SECONDS) % SECONDS_PER_DAY);
}

}  // namespace synth
