/*
 * Scales physical values to integer counts of their least significant bit, checks them against the
 * field width and places them at their transmitted bit positions. An encoder takes zeroed words
 * with preamble, time count and subframe ID from subframe_head, then passes its fields through
 * quantise into put_gps_word_bits, or put_split where a field spans two words. Bits that no call
 * writes therefore stay zero. The functions share no state, and a value that does not fit throws
 * before the caller gets any words.
 */
#include "encode_gps.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace synth {

namespace {

constexpr double GPS_PI = 3.1415926535898;  // IS-GPS-200 value for semicircle conversion
constexpr U32 TLM_PREAMBLE = 0x8B;
// 604800 s / 6 s = 100800. The 17-bit field could hold up to 131071, so the wrap at the end of the
// week needs a modulus; the field mask alone would not do it.
constexpr U32 TOW_COUNT_MODULUS = 100800;  // six-second counts in a week
constexpr int PAGE_18_SV_ID = 56;

constexpr std::array<double, 15> URA_NOMINAL_METERS = {2.4,   3.4,   4.85,   6.85,   9.65,
                                                       13.65, 24.0,  48.0,   96.0,   192.0,
                                                       384.0, 768.0, 1536.0, 3072.0, 6144.0};

// value / lsb rounded to the nearest integer, checked against an nbits field.
U32 quantise(const char* name, double value, double lsb, int nbits, bool is_signed) {
    const double q = std::round(value / lsb);
    // The bounds are doubles because 32-bit fields reach 4294967295. A signed 8-bit field gives
    // -128..127, an unsigned one 0..255.
    const double lo = is_signed ? -std::ldexp(1.0, nbits - 1) : 0.0;
    const double hi = is_signed ? std::ldexp(1.0, nbits - 1) - 1.0 : std::ldexp(1.0, nbits) - 1.0;
    // Written as a negated test so that NaN, which fails both comparisons, throws too.
    if (!(q >= lo && q <= hi)) {
        throw std::out_of_range(std::string("GPS field out of range: ") + name);
    }
    // A long long holds both negative counts and the full unsigned 32-bit range. The mask then
    // leaves two's complement, so -1 in 8 bits becomes 0xFF.
    const auto raw = static_cast<long long>(q);
    // Shifting a 32-bit value by 32 is undefined, hence the separate full-width mask.
    const U32 mask = nbits >= 32 ? 0xFFFFFFFFU : ((1U << nbits) - 1U);
    return static_cast<U32>(raw) & mask;
}

U32 quantise_int(const char* name, long long value, int nbits, bool is_signed) {
    return quantise(name, static_cast<double>(value), 1.0, nbits, is_signed);
}

// A field split over two words: the high (nbits - low_nbits) bits end word `w_hi` at bit 24,
// the low bits start word `w_lo`.
void put_split(NavWords& w, int w_hi, int first_bit, int nbits, int w_lo, int low_nbits, U32 raw) {
    // With nbits 32 and low_nbits 24, the top 8 bits go to w_hi and the other 24 fill w_lo. The
    // second call can pass raw whole because put_gps_word_bits drops the excess high bits.
    put_gps_word_bits(w[w_hi - 1], first_bit, nbits - low_nbits, raw >> low_nbits);
    put_gps_word_bits(w[w_lo - 1], 1, low_nbits, raw);
}

NavWords subframe_head(U32 tow_count, int sfid) {
    NavWords w = {};
    put_gps_word_bits(w[0], 1, 8, TLM_PREAMBLE);
    // Subframes 2 and 3 add to the count before it gets here, so 100799 + 1 must wrap to 0.
    put_gps_word_bits(w[1], 1, 17, tow_count % TOW_COUNT_MODULUS);
    put_gps_word_bits(w[1], 20, 3, static_cast<U32>(sfid));
    return w;
}

U32 tow_count_of(const GpsEphemerisValues& v) {
    // Truncates to the six-second step: 7205 s gives 1200. The time must not be negative, as the
    // result is unsigned.
    return static_cast<U32>(v.transmission_time / 6.0);
}

// Passed as is_signed: S selects the two's complement range, U the range that starts at 0.
constexpr bool S = true;
constexpr bool U = false;

}  // namespace

void put_gps_word_bits(U32& word, int first_bit, int nbits, U32 raw) {
    // Bit 1 is U32 bit 29, so an 8-bit field at bit 1 is shifted by 22 and takes bits 29..22.
    const int shift = 30 - (first_bit + nbits - 1);
    const U32 mask = ((nbits >= 32 ? 0xFFFFFFFFU : ((1U << nbits) - 1U))) << shift;
    // Clearing the field first lets a second write replace the old value, while neighbouring
    // fields are kept.
    word = (word & ~mask) | ((raw << shift) & mask);
}

int ura_index_from_meters(double meters) {
    // The table ascends, so the first entry not below meters is the tightest: 3.0 gives index 1.
    for (std::size_t i = 0; i < URA_NOMINAL_METERS.size(); ++i) {
        if (meters <= URA_NOMINAL_METERS[i]) {
            return static_cast<int>(i);
        }
    }
    // Reached above 6144 m, and for NaN, whose comparisons all fail.
    return 15;
}

NavWords encode_gps_subframe1(const GpsEphemerisValues& v) {
    NavWords w = subframe_head(tow_count_of(v), 1);
    // Masked instead of range-checked because full week numbers exceed 10 bits: 2110 is sent as
    // 62.
    put_gps_word_bits(w[2], 1, 10, static_cast<U32>(v.week) & 0x3FFU);
    put_gps_word_bits(w[2], 11, 2, quantise_int("codes_on_l2", v.codes_on_l2, 2, U));
    put_gps_word_bits(w[2], 13, 4, quantise_int("ura_index", v.ura_index, 4, U));
    put_gps_word_bits(w[2], 17, 6, quantise_int("health", v.health, 6, U));
    // An IODC of 0x15A ends word 3 with its top two bits, 1, and starts word 8 with 0x5A.
    put_split(w, 3, 23, 10, 8, 8, quantise_int("iodc", v.iodc, 10, U));
    put_gps_word_bits(w[3], 1, 1, quantise_int("l2_p_flag", v.l2_p_flag, 1, U));
    put_gps_word_bits(w[6], 17, 8, quantise("tgd", v.tgd, std::ldexp(1.0, -31), 8, S));
    put_gps_word_bits(w[7], 9, 16, quantise("toc", v.toc, 16.0, 16, U));
    put_gps_word_bits(w[8], 1, 8, quantise("af2", v.af2, std::ldexp(1.0, -55), 8, S));
    put_gps_word_bits(w[8], 9, 16, quantise("af1", v.af1, std::ldexp(1.0, -43), 16, S));
    put_gps_word_bits(w[9], 1, 22, quantise("af0", v.af0, std::ldexp(1.0, -31), 22, S));
    return w;
}

NavWords encode_gps_subframe2(const GpsEphemerisValues& v) {
    NavWords w = subframe_head(tow_count_of(v) + 1, 2);
    put_gps_word_bits(w[2], 1, 8, quantise_int("iode", v.iode, 8, U));
    put_gps_word_bits(w[2], 9, 16, quantise("crs", v.crs, std::ldexp(1.0, -5), 16, S));
    put_gps_word_bits(w[3], 1, 16,
                      quantise("delta_n", v.delta_n / GPS_PI, std::ldexp(1.0, -43), 16, S));
    // Division by pi gives semicircles. The signed field runs from -1 to just below 1, so an angle
    // of 1.5 pi throws instead of being wrapped; angles must come in reduced.
    put_split(w, 4, 17, 32, 5, 24, quantise("m0", v.m0 / GPS_PI, std::ldexp(1.0, -31), 32, S));
    put_gps_word_bits(w[5], 1, 16, quantise("cuc", v.cuc, std::ldexp(1.0, -29), 16, S));
    // Unsigned with a step of 2^-33, so the field ends just below 0.5.
    put_split(w, 6, 17, 32, 7, 24, quantise("e", v.e, std::ldexp(1.0, -33), 32, U));
    put_gps_word_bits(w[7], 1, 16, quantise("cus", v.cus, std::ldexp(1.0, -29), 16, S));
    put_split(w, 8, 17, 32, 9, 24, quantise("sqrt_a", v.sqrt_a, std::ldexp(1.0, -19), 32, U));
    put_gps_word_bits(w[9], 1, 16, quantise("toe", v.toe, 16.0, 16, U));
    put_gps_word_bits(w[9], 17, 1, quantise_int("fit_interval_flag", v.fit_interval_flag, 1, U));
    put_gps_word_bits(w[9], 18, 5, quantise("aodo", v.aodo, 900.0, 5, U));
    return w;
}

NavWords encode_gps_subframe3(const GpsEphemerisValues& v) {
    NavWords w = subframe_head(tow_count_of(v) + 2, 3);
    put_gps_word_bits(w[2], 1, 16, quantise("cic", v.cic, std::ldexp(1.0, -29), 16, S));
    put_split(w, 3, 17, 32, 4, 24,
              quantise("omega0", v.omega0 / GPS_PI, std::ldexp(1.0, -31), 32, S));
    put_gps_word_bits(w[4], 1, 16, quantise("cis", v.cis, std::ldexp(1.0, -29), 16, S));
    put_split(w, 5, 17, 32, 6, 24, quantise("i0", v.i0 / GPS_PI, std::ldexp(1.0, -31), 32, S));
    put_gps_word_bits(w[6], 1, 16, quantise("crc", v.crc, std::ldexp(1.0, -5), 16, S));
    put_split(w, 7, 17, 32, 8, 24,
              quantise("omega", v.omega / GPS_PI, std::ldexp(1.0, -31), 32, S));
    put_gps_word_bits(w[8], 1, 24,
                      quantise("omega_dot", v.omega_dot / GPS_PI, std::ldexp(1.0, -43), 24, S));
    // The same value as in subframe 2; a receiver compares the two to notice parts of different
    // ephemerides.
    put_gps_word_bits(w[9], 1, 8, quantise_int("iode", v.iode, 8, U));
    put_gps_word_bits(w[9], 9, 14, quantise("idot", v.idot / GPS_PI, std::ldexp(1.0, -43), 14, S));
    return w;
}

std::array<NavWords, 3> encode_gps_ephemeris(const GpsEphemerisValues& v) {
    return {encode_gps_subframe1(v), encode_gps_subframe2(v), encode_gps_subframe3(v)};
}

NavWords encode_gps_subframe4_page18(const GpsIonoUtcValues& v, U32 tow_count) {
    NavWords w = subframe_head(tow_count, 4);
    put_gps_word_bits(w[2], 1, 2, quantise_int("data_id", v.data_id, 2, U));
    put_gps_word_bits(w[2], 3, 6, PAGE_18_SV_ID);
    put_gps_word_bits(w[2], 9, 8, quantise("alpha0", v.alpha[0], std::ldexp(1.0, -30), 8, S));
    put_gps_word_bits(w[2], 17, 8, quantise("alpha1", v.alpha[1], std::ldexp(1.0, -27), 8, S));
    put_gps_word_bits(w[3], 1, 8, quantise("alpha2", v.alpha[2], std::ldexp(1.0, -24), 8, S));
    put_gps_word_bits(w[3], 9, 8, quantise("alpha3", v.alpha[3], std::ldexp(1.0, -24), 8, S));
    put_gps_word_bits(w[3], 17, 8, quantise("beta0", v.beta[0], std::ldexp(1.0, 11), 8, S));
    put_gps_word_bits(w[4], 1, 8, quantise("beta1", v.beta[1], std::ldexp(1.0, 14), 8, S));
    put_gps_word_bits(w[4], 9, 8, quantise("beta2", v.beta[2], std::ldexp(1.0, 16), 8, S));
    put_gps_word_bits(w[4], 17, 8, quantise("beta3", v.beta[3], std::ldexp(1.0, 16), 8, S));
    put_gps_word_bits(w[5], 1, 24, quantise("a1", v.a1, std::ldexp(1.0, -50), 24, S));
    // Quantised once as 32 bits and then cut into 24 and 8, so both parts come from the same
    // rounding and the sign stays in the upper one.
    const U32 a0 = quantise("a0", v.a0, std::ldexp(1.0, -30), 32, S);
    put_gps_word_bits(w[6], 1, 24, a0 >> 8);
    put_gps_word_bits(w[7], 1, 8, a0);
    put_gps_word_bits(w[7], 9, 8, quantise("tot", v.tot, 4096.0, 8, U));
    put_gps_word_bits(w[7], 17, 8, static_cast<U32>(v.wnt) & 0xFFU);
    put_gps_word_bits(w[8], 1, 8, quantise_int("delta_t_ls", v.delta_t_ls, 8, S));
    put_gps_word_bits(w[8], 9, 8, static_cast<U32>(v.wn_lsf) & 0xFFU);
    put_gps_word_bits(w[8], 17, 8, quantise_int("dn", v.dn, 8, U));
    put_gps_word_bits(w[9], 1, 8, quantise_int("delta_t_lsf", v.delta_t_lsf, 8, S));
    return w;
}

}  // namespace synth
