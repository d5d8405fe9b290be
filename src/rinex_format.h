// Fixed-point and integer fields of the observation file, written without the C library's
// formatted output on the common path.
//
// Contract of every routine here: the characters written are byte for byte those that glibc's
// snprintf writes for the printf conversion named beside it, for every argument value:
// - the decimal value is the binary double rounded exactly at the last decimal, an exact tie
//   going to the even digit (glibc in the default rounding mode);
// - a negative value, negative zero included, and a negative value that rounds to zero keep
//   their '-' ("-0.000");
// - the field is right-aligned with blanks to the width and grows past it when the value needs
//   more characters, as printf does (a width is a minimum);
// - values that round up to the next power of ten gain their digit (9.9995 -> "10.000" at three
//   decimals);
// - magnitudes at or above 10^(18 - decimals), infinities and NaN are handed to snprintf itself.
// Nothing is NUL-terminated: each routine returns the position after its last character.
//
// The destination needs room for FIXED_FIELD_MAX characters for the fixed-point fields (the
// longest printf output of a finite double with at most nine decimals) and INT_FIELD_MAX for the
// integer fields, whatever width is asked for, unless the caller knows the value fits its width.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "data_type.h"

// Largest number of characters a fixed-point field can take: sign, 309 integer digits, point,
// nine decimals (DBL_MAX printed with "%.9f").
constexpr int FIXED_FIELD_MAX = 1 + 309 + 1 + 9;
// Largest decimals count the fixed-point fields accept.
constexpr int FIXED_FIELD_MAX_DECIMALS = 9;
// Largest number of characters of an integer field of width at most 11: sign and ten digits.
constexpr int INT_FIELD_MAX = 11;

// "%14.3f": pseudorange, carrier phase, Doppler and signal strength of a satellite line.
char* F14_3_format(char* dst, D64 x);
// "%11.7f": seconds of the epoch line.
char* F11_7_format(char* dst, D64 x);
// "%13.7f": seconds of the observation header's first and last observation times.
char* F13_7_format(char* dst, D64 x);
// "%14.4f": coordinates of the observation header's position lines.
char* F14_4_format(char* dst, D64 x);
// "%*.*f" with width 0 to 99 and decimals 0 to FIXED_FIELD_MAX_DECIMALS.
char* fixed_format(char* dst, D64 x, int width, int decimals);

// "%*d" with width 0 to 11.
char* int_format(char* dst, S32 v, int width);

// The one check of a number for a fixed-point header field, shared by the header writer and the
// command line's refusals: true when x is finite and "%*.*f" writes it in at most width
// characters (width 1 to 99, decimals 0 to FIXED_FIELD_MAX_DECIMALS). A header is written twice
// at the same place, so a value wider than its field would move every byte after it; an infinity
// or NaN fits the width but is no number a reader takes.
bool RINEX_fits_fixed_field(D64 x, int width, int decimals);

// The coordinates of APPROX POSITION XYZ and ANTENNA: DELTA H/E/N, "%14.4f" each.
constexpr int RINEX_XYZ_WIDTH = 14;
constexpr int RINEX_XYZ_DECIMALS = 4;

// The satellite-line field is written several times on every line of the observation file, so
// its common case is inline: the record writer lays down a whole line without a call.
namespace rinex_format_detail {

using U64 = std::uint64_t;
__extension__ typedef unsigned __int128 U128;

// "0000" to "9999" as four characters, the first in the lowest byte.
inline constexpr std::array<std::uint32_t, 10000> DIGITS_4 = [] {
    std::array<std::uint32_t, 10000> t{};
    for (std::uint32_t i = 0; i < 10000; ++i) {
        t[i] = ('0' + i / 1000) | ('0' + i / 100 % 10) << 8 | ('0' + i / 10 % 10) << 16 |
               ('0' + i % 10) << 24;
    }
    return t;
}();

// Four columns of 0 to 9999 with the leading zeros as blanks (0: four blanks), the first column
// in the lowest byte, at index 2 * value; at index 2 * value + 1 the last of those blanks is the
// minus sign ("  -5", "   -" for 0), for the values below 1000 that have a blank for it.
inline constexpr std::array<std::uint32_t, 2 * 10000> LEADING_4 = [] {
    std::array<std::uint32_t, 2 * 10000> t{};
    for (std::uint32_t negative = 0; negative < 2; ++negative) {
        for (std::uint32_t i = 0; i < 10000; ++i) {
            const std::uint32_t digits[4] = {i / 1000, i / 100 % 10, i / 10 % 10, i % 10};
            std::uint32_t blanks = 0;  // leading zero columns
            while (blanks < 4 && digits[blanks] == 0) {
                ++blanks;
            }
            std::uint32_t word = 0;
            for (std::uint32_t col = 0; col < 4; ++col) {
                const std::uint32_t c = col >= blanks                        ? '0' + digits[col]
                                        : negative != 0 && col + 1 == blanks ? '-'
                                                                             : ' ';
                word |= c << (8 * col);
            }
            t[2 * i + negative] = word;
        }
    }
    return t;
}();

// "00" to "99" as two characters, the first in the lowest byte.
inline constexpr std::array<std::uint16_t, 100> DIGIT_PAIRS_2 = [] {
    std::array<std::uint16_t, 100> t{};
    for (std::uint16_t i = 0; i < 100; ++i) {
        t[i] = static_cast<std::uint16_t>(('0' + i / 10) | ('0' + i % 10) << 8);
    }
    return t;
}();

// Columns 11 to 16 of a satellite-line field, ".000" to ".999" and two blanks, in bytes 2 to 7
// of the tail word (bytes 0 and 1 are zero, for the two integer columns before the point).
inline constexpr std::array<std::uint64_t, 1000> DECIMALS_3_TAIL = [] {
    std::array<std::uint64_t, 1000> t{};
    for (std::uint64_t i = 0; i < 1000; ++i) {
        t[i] = (std::uint64_t{'.'} | ('0' + i / 100) << 8 | ('0' + i / 10 % 10) << 16 |
                ('0' + i % 10) << 24 | std::uint64_t{0x2020} << 32)
               << 16;
    }
    return t;
}();

// Half a unit less one of a value scaled by 2^s: 2^(s - 1) - 1.
inline constexpr std::array<U64, 64> HALF_LESS_ONE = [] {
    std::array<U64, 64> t{};
    for (std::size_t s = 1; s < t.size(); ++s) {
        t[s] = (U64{1} << (s - 1)) - 1;
    }
    return t;
}();

// The tables above as one object, which the field routine reads: one base address serves every
// lookup of a field, instead of an address per table.
struct FieldTables {
    std::array<U64, 64> half_less_one;
    std::array<std::uint64_t, 1000> decimals_3_tail;
    std::array<std::uint16_t, 100> digit_pairs_2;
    std::array<std::uint32_t, 10000> digits_4;
    std::array<std::uint32_t, 2 * 10000> leading_4;
};
inline constexpr FieldTables FIELD_TABLES{HALF_LESS_ONE, DECIMALS_3_TAIL, DIGIT_PAIRS_2, DIGITS_4,
                                          LEADING_4};

// The "%14.3f" field as two little-endian words, the first column in the lowest byte: head
// holds columns 1-8, tail columns 9-14 in its six low bytes and two blanks in its high bytes.
// Returns false when the value needs the general routine: magnitudes from 2^34 on, infinities,
// NaN, and values whose integer part does not fit the ten columns before the point with its
// sign.
//
// |x| = m * 2^-s with s from 19 to 63 on this path, so m * 1000 < 2^63 and the value scaled by
// 1000 (below 2^44) is rounded on the exact remainder in one word; below 2^-11 it rounds to
// zero. The quotients are multiplications by rounded-up reciprocals, exact over the ranges
// noted. The digits come from tables of four-digit groups; the group that holds the first
// digit of the integer part comes from a table with its leading zeros already blank and, for a
// negative value, the sign on the last of those blanks. An integer part of one digit, the only
// one that leaves column 9 blank, has its own short path.
//
// |x| * 1000 rounded to the nearest integer, ties to even, from the exact binary value; false for
// magnitudes from 2^34 on, infinities and NaN.
inline bool f14_3_exact_scaled(U64 bits, U64& scaled) {
    const U64 biased_exp = (bits >> 52) & 0x7FF;
    // s is 19 to 63 exactly for the exponents of the common path (unsigned, so one comparison
    // tells); outside it a value either rounds to zero or needs the general routine.
    const U64 s = 1075 - biased_exp;
    if (s - 19 > 63 - 19) {
        scaled = 0;
        return biased_exp <= 1023 + 33;
    }
    const U64 prod = ((bits & ((U64{1} << 52) - 1)) | (U64{1} << 52)) * 1000;
    // Adding half a unit less one, plus one when the truncated quotient is odd, carries into
    // the quotient exactly when the remainder is above one half, or one half with an odd
    // quotient.
    scaled = (prod + FIELD_TABLES.half_less_one[s] + ((prod >> s) & 1)) >> s;
    return true;
}

inline bool f14_3_words(D64 x, U64& head, U64& tail) {
    const FieldTables& tables = FIELD_TABLES;
    U64 bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    const U64 negative = bits >> 63;
    U64 scaled = 0;
#if defined(__x86_64__) && defined(__SSE2__)
    // The product in double, y = |x| * 1000, is the exact product rounded to a multiple of its
    // last place, which divides one half while y is below 2^52; rounding is monotonic, so y lies
    // on the same side of every half-integer as the exact product, or on it. Rounding y to an
    // integer (the processor's rounding, to nearest) then gives the exact product's nearest
    // integer unless y is itself a half-integer: those values, ties of the exact product or
    // not, take the exact product instead. A y from 2^52 on gives an integer part the range
    // check below refuses; the integer conversion of a NaN or of a y from 2^63 on is -2^63,
    // far from y, so those take the exact path, which refuses them.
    const D64 y = std::fabs(x) * 1000.0;
    const std::int64_t r = _mm_cvtsd_si64(_mm_set_sd(y));
    const D64 off = y - static_cast<D64>(r);
    if (std::fabs(off) < 0.5) [[likely]] {
        scaled = static_cast<U64>(r);
    } else if (!f14_3_exact_scaled(bits, scaled)) {
        return false;
    }
#else
    if (!f14_3_exact_scaled(bits, scaled)) {
        return false;
    }
#endif
    // One comparison for the common integer parts, 10 to 10^9 - 1 (unsigned, as above).
    if (scaled - 10000 >= U64{1000000000000} - 10000) [[unlikely]] {
        if (scaled < 10000) {
            // A single integer digit in column 10, the sign (or a blank) before it.
            const U64 digit = (scaled * 134218) >> 27;  // scaled / 1000, exact below 493447
            head = 0x2020202020202020ULL;
            tail = (0x20 ^ (negative * 0x0D)) | (('0' + digit) << 8) |
                   tables.decimals_3_tail[scaled - digit * 1000];
            return true;
        }
        // Ten columns before the point: an integer part below 10^10, or 10^9 with the sign.
        if (negative != 0 || scaled >= U64{10000000000000}) {
            return false;
        }
    }
    // scaled / 10^5 for scaled below 2^60, the integer part without its last two digits.
    constexpr U64 RECIP_1E5 = static_cast<U64>((U128{1} << 80) / 100000 + 1);
    const auto hundreds = static_cast<U64>((static_cast<U128>(scaled) * RECIP_1E5) >> 80);
    const U64 low5 = scaled - hundreds * 100000;   // columns 9-10 and the decimals
    const U64 units = (low5 * 134218) >> 27;       // low5 / 1000, exact below 493447
    const U64 frac = low5 - units * 1000;          // the decimals
    const U64 hi4 = (hundreds * 109951163) >> 40;  // hundreds / 10^4, exact below 4.9e8
    const U64 lo4 = hundreds - hi4 * 10000;
    // The leading zeros of the integer part are blanks from the table, the sign on the last of
    // them: in the first four columns when they hold a digit (below 1000 with the sign, as
    // checked above), else in the next four or, when those are full, in column 4; an integer
    // part of two digits has its sign in column 8.
    if (hi4 != 0) {
        head = tables.leading_4[2 * hi4 + negative] | (U64{tables.digits_4[lo4]} << 32);
    } else {
        head = (0x20202020U ^ ((negative & (lo4 >= 1000 ? 1U : 0U)) * 0x0D000000U)) |
               (U64{tables.leading_4[2 * lo4 + negative]} << 32);
    }
    tail = tables.digit_pairs_2[units] | tables.decimals_3_tail[frac];
    return true;
}

// scaled / 10^5 for scaled below 10^8, in one word: exact at both ends of every quotient's run of
// values, and monotonic between them.
inline constexpr U64 RECIP_1E5_SHIFT = 45;
inline constexpr U64 RECIP_1E5_SMALL = (U64{1} << RECIP_1E5_SHIFT) / 100000 + 1;
inline constexpr U64 SMALL_SCALED_LIMIT = 100000000;
static_assert([] {
    for (U64 q = 0; q < SMALL_SCALED_LIMIT / 100000; ++q) {
        for (const U64 x : {q * 100000, q * 100000 + 99999}) {
            if (((x * RECIP_1E5_SMALL) >> RECIP_1E5_SHIFT) != q) {
                return false;
            }
        }
    }
    return true;
}());

// The same field for a value whose magnitude is usually below 10^5 (a Doppler shift): such a
// value, scaled by 1000 below 10^8, has at most five integer digits and takes a shorter way to
// them, with the rounding of f14_3_words. False for any other value, which the caller hands to
// the general way out of line: a call made here would keep head and tail in memory.
[[gnu::always_inline]] inline bool f14_3_words_small(D64 x, U64& head, U64& tail) {
#if defined(__x86_64__) && defined(__SSE2__)
    const FieldTables& tables = FIELD_TABLES;
    U64 bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    const U64 negative = bits >> 63;
    const D64 y = std::fabs(x) * 1000.0;
    const std::int64_t r = _mm_cvtsd_si64(_mm_set_sd(y));
    const D64 off = y - static_cast<D64>(r);
    // A NaN fails the first test; a y from 2^63 on converts to -2^63, which fails both.
    if (std::fabs(off) < 0.5 && static_cast<U64>(r) < SMALL_SCALED_LIMIT) [[likely]] {
        const auto scaled = static_cast<U64>(r);
        if (scaled < 10000) {
            // A single integer digit in column 10, the sign (or a blank) before it.
            const U64 digit = (scaled * 134218) >> 27;  // scaled / 1000, exact below 493447
            head = 0x2020202020202020ULL;
            tail = (0x20 ^ (negative * 0x0D)) | (('0' + digit) << 8) |
                   tables.decimals_3_tail[scaled - digit * 1000];
            return true;
        }
        // Columns 1-4 blank; the hundreds (below 1000) in columns 5-8 with their leading zeros
        // blank and the sign on the last of those blanks, as in f14_3_words.
        const U64 hundreds = (scaled * RECIP_1E5_SMALL) >> RECIP_1E5_SHIFT;
        const U64 low5 = scaled - hundreds * 100000;  // columns 9-10 and the decimals
        const U64 units = (low5 * 134218) >> 27;      // low5 / 1000, exact below 493447
        head = 0x20202020U | (U64{tables.leading_4[2 * hundreds + negative]} << 32);
        tail = tables.digit_pairs_2[units] | tables.decimals_3_tail[low5 - units * 1000];
        return true;
    }
    return false;
#else
    return f14_3_words(x, head, tail);
#endif
}

// "%14.3f" of the whole numbers 0 to 255 and two blanks, sixteen characters each: every
// signal strength the receiver reports, with the two columns after it.
inline constexpr int WHOLE_TABLE_SIZE = 256;
inline constexpr int WHOLE_STRIDE = 16;
inline constexpr std::array<char, WHOLE_STRIDE* WHOLE_TABLE_SIZE> WHOLE_F14_3 = [] {
    std::array<char, WHOLE_STRIDE * WHOLE_TABLE_SIZE> t{};
    for (int v = 0; v < WHOLE_TABLE_SIZE; ++v) {
        char* f = t.data() + WHOLE_STRIDE * v;
        for (int i = 0; i < 10; ++i) {
            f[i] = ' ';
        }
        int rest = v;
        int at = 9;
        do {
            f[at--] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        f[10] = '.';
        f[11] = '0';
        f[12] = '0';
        f[13] = '0';
        f[14] = ' ';
        f[15] = ' ';
    }
    return t;
}();

// The 16 columns of a "%14.3f" field followed by next1 and next2, from the field's two words
// (the two blanks at the end of the tail become next1 and next2; nothing to do for blanks).
[[gnu::always_inline]] inline char* put_field_words(char* dst, U64 head, U64 tail, char next1,
                                                    char next2) {
    tail ^= U64{static_cast<unsigned char>(next1 ^ ' ')} << 48 |
            U64{static_cast<unsigned char>(next2 ^ ' ')} << 56;
    std::memcpy(dst, &head, 8);
    std::memcpy(dst + 8, &tail, 8);
    return dst + 16;
}

}  // namespace rinex_format_detail

// "%14.3f" of a whole number: signal strength of a satellite line.
inline char* F14_3_whole_format(char* dst, S32 v) {
    if (v >= 0 && v < rinex_format_detail::WHOLE_TABLE_SIZE) {
        std::memcpy(dst,
                    rinex_format_detail::WHOLE_F14_3.data() + rinex_format_detail::WHOLE_STRIDE * v,
                    14);
        return dst + 14;
    }
    return F14_3_format(dst, static_cast<D64>(v));
}

// "%14.3f" of a whole number followed by two blanks: a signal strength with the two columns
// after it, in one copy. Needs room for FIXED_FIELD_MAX + 2 characters.
inline char* F14_3_whole_format_then_blanks(char* dst, S32 v) {
    if (v >= 0 && v < rinex_format_detail::WHOLE_TABLE_SIZE) {
        std::memcpy(dst,
                    rinex_format_detail::WHOLE_F14_3.data() + rinex_format_detail::WHOLE_STRIDE * v,
                    rinex_format_detail::WHOLE_STRIDE);
        return dst + rinex_format_detail::WHOLE_STRIDE;
    }
    char* p = F14_3_format(dst, static_cast<D64>(v));
    p[0] = ' ';
    p[1] = ' ';
    return p + 2;
}

// "%14.3f" followed by the two characters next1 and next2: a field of a satellite line with the
// two columns after it. Needs room for FIXED_FIELD_MAX + 2 characters. F14_3_small_format_then is
// the same conversion, quicker for a value usually below 10^5 in magnitude (a Doppler shift).
inline char* F14_3_format_then(char* dst, D64 x, char next1, char next2);
inline char* F14_3_small_format_then(char* dst, D64 x, char next1, char next2) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        if (rinex_format_detail::f14_3_words_small(x, head, tail)) {
            return rinex_format_detail::put_field_words(dst, head, tail, next1, next2);
        }
    }
    return F14_3_format_then(dst, x, next1, next2);
}

inline char* F14_3_format_then(char* dst, D64 x, char next1, char next2) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        if (rinex_format_detail::f14_3_words(x, head, tail)) {
            return rinex_format_detail::put_field_words(dst, head, tail, next1, next2);
        }
    }
    char* p = F14_3_format(dst, x);
    p[0] = next1;
    p[1] = next2;
    return p + 2;
}
