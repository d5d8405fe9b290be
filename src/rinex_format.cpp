// Exact fixed-point formatting of doubles for the observation file.
//
// A finite double is m * 2^e with an integer m below 2^53. Below 10^(18 - P) in magnitude the
// value scaled by 10^P is at most 10^18, so the scaled value m * 10^P * 2^e is formed exactly in
// 128-bit arithmetic (m * 10^P < 2^83), cut at the binary point and rounded on the exact
// remainder: the same decimal digits glibc's printf derives from the exact binary value.
#include "rinex_format.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

using U64 = std::uint64_t;
#if defined(__GNUC__)
__extension__ typedef unsigned __int128 U128;
#endif

constexpr std::array<U64, 19> POW10 = {
    1ULL,
    10ULL,
    100ULL,
    1000ULL,
    10000ULL,
    100000ULL,
    1000000ULL,
    10000000ULL,
    100000000ULL,
    1000000000ULL,
    10000000000ULL,
    100000000000ULL,
    1000000000000ULL,
    10000000000000ULL,
    100000000000000ULL,
    1000000000000000ULL,
    10000000000000000ULL,
    100000000000000000ULL,
    1000000000000000000ULL,
};

// Magnitude below which the value scaled by 10^P stays at most 10^18 (exact doubles: every
// power of ten up to 10^22 is representable).
constexpr std::array<D64, FIXED_FIELD_MAX_DECIMALS + 1> FAST_LIMIT = {
    1e18, 1e17, 1e16, 1e15, 1e14, 1e13, 1e12, 1e11, 1e10, 1e9,
};

constexpr char DIGIT_PAIRS[] =
    "00010203040506070809"
    "10111213141516171819"
    "20212223242526272829"
    "30313233343536373839"
    "40414243444546474849"
    "50515253545556575859"
    "60616263646566676869"
    "70717273747576777879"
    "80818283848586878889"
    "90919293949596979899";

// v / D by multiplication with a rounded-up reciprocal, exact for every v below 2^60 (the error
// of the reciprocal, below D, times v stays under 2^(64 + e)). Written out because a compiler
// may turn a quotient and remainder by the same constant into one hardware division, which is
// many times slower.
template <U64 D>
inline U64 quotient(U64 v) {
    static_assert(D >= 1 && (D == 1 || (D & (D - 1)) != 0));
    if constexpr (D == 1) {
        return v;
    }
    constexpr int e = 63 - std::countl_zero(D);  // 2^e <= D < 2^(e + 1)
    constexpr U64 M = static_cast<U64>((static_cast<U128>(1) << (64 + e)) / D + 1);
    return static_cast<U64>((static_cast<U128>(v) * M) >> (64 + e));
}

// v - D * (v / D), from a quotient already at hand.
template <U64 D>
inline U64 remainder(U64 v, U64 q) {
    return v - q * D;
}

// Number of decimal digits of v (1 for 0).
inline int count_digits(U64 v) {
    int n = 1;
    while (n < 19 && v >= POW10[n]) {
        ++n;
    }
    return n;
}

inline void put_pair(char* p, U64 v) {
    std::memcpy(p, DIGIT_PAIRS + 2 * v, 2);
}

// Writes the decimal digits of v so that the last one lands just before end; returns the
// position of the first. Four digits per step, their two pairs independent of each other, keep
// the chain of divisions short.
inline char* put_digits_backwards(char* end, U64 v) {
    while (v >= 10000) {
        const U64 q = quotient<10000>(v);
        const U64 r = remainder<10000>(v, q);
        const U64 r_hi = quotient<100>(r);
        end -= 4;
        put_pair(end, r_hi);
        put_pair(end + 2, remainder<100>(r, r_hi));
        v = q;
    }
    if (v >= 100) {
        const U64 q = quotient<100>(v);
        end -= 2;
        put_pair(end, remainder<100>(v, q));
        v = q;
    }
    if (v >= 10) {
        end -= 2;
        put_pair(end, v);
    } else {
        *--end = static_cast<char>('0' + v);
    }
    return end;
}

// |x| * 10^P rounded to the nearest integer, ties to even; |x| below FAST_LIMIT[P].
template <int P>
inline U64 scaled_magnitude(D64 x) {
    U64 bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    const int biased_exp = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased_exp == 0) {
        // Zero or subnormal: below 2^-1022, far below half a unit of the ninth decimal.
        return 0;
    }
    const U64 m = (bits & ((1ULL << 52) - 1)) | (1ULL << 52);
    const int e = biased_exp - 1075;  // |x| = m * 2^e
    if (e >= 0) {
        return (m << e) * POW10[P];  // an integer below 10^(18 - P), exact
    }
    const int s = -e;
    if (s >= 84) {
        // m * 10^P < 2^83 <= 2^(s - 1): below one half, rounds to 0.
        return 0;
    }
    const U128 prod = static_cast<U128>(m) * POW10[P];
    U64 q = static_cast<U64>(prod >> s);
    const U128 rem = prod & ((static_cast<U128>(1) << s) - 1);
    const U128 half = static_cast<U128>(1) << (s - 1);
    if (rem > half || (rem == half && (q & 1) != 0)) {
        ++q;
    }
    return q;
}

char* fallback_format(char* dst, D64 x, int width, int decimals) {
    char tmp[FIXED_FIELD_MAX + 100];
    const int n = std::snprintf(tmp, sizeof tmp, "%*.*f", width, decimals, x);
    const int len = n < 0 ? 0 : (n < static_cast<int>(sizeof tmp) ? n : 0);
    std::memcpy(dst, tmp, static_cast<std::size_t>(len));
    return dst + len;
}

// Writes the digits of the scaled magnitude (P decimals) so that the last one lands just
// before end; returns the position of the first.
template <int P>
inline char* put_scaled_backwards(char* end, U64 scaled) {
    if constexpr (P == 0) {
        return put_digits_backwards(end, scaled);
    } else {
        const U64 int_part = quotient<POW10[P]>(scaled);
        U64 frac_part = remainder<POW10[P]>(scaled, int_part);
        // The decimals, always P of them, leading zeros included.
        char* q = end;
        for (int i = 0; i < P / 2; ++i) {
            const U64 rest = quotient<100>(frac_part);
            q -= 2;
            put_pair(q, remainder<100>(frac_part, rest));
            frac_part = rest;
        }
        if constexpr (P % 2 != 0) {
            *--q = static_cast<char>('0' + frac_part);
        }
        *--q = '.';
        return put_digits_backwards(q, int_part);
    }
}

template <int P>
inline char* fixed(char* dst, D64 x, int width) {
    if (!(std::fabs(x) < FAST_LIMIT[P])) {
        return fallback_format(dst, x, width, P);
    }
    const bool negative = std::signbit(x);
    const U64 scaled = scaled_magnitude<P>(x);
    // Common case: the value fits the field, which is blanked first and filled from the right.
    const int int_room = width - (P > 0 ? P + 1 : 0) - (negative ? 1 : 0);
    const int room = int_room + P;  // digits that fit; the scaled value has at most 19
    if (int_room >= 1 && (room > 18 || scaled < POW10[static_cast<std::size_t>(room)])) {
        std::memset(dst, ' ', static_cast<std::size_t>(width));
        char* p = put_scaled_backwards<P>(dst + width, scaled);
        if (negative) {
            *--p = '-';
        }
        return dst + width;
    }
    const int len =
        (negative ? 1 : 0) + count_digits(quotient<POW10[P]>(scaled)) + (P > 0 ? P + 1 : 0);
    char* const end = dst + (len > width ? len : width);
    char* p = put_scaled_backwards<P>(end, scaled);
    if (negative) {
        *--p = '-';
    }
    if (p > dst) {
        std::memset(dst, ' ', static_cast<std::size_t>(p - dst));
    }
    return end;
}

// Four decimal digits of 0 to 9999 as byte values 0 to 9, the first digit in the lowest byte.
constexpr std::array<std::uint32_t, 10000> DIGITS_4 = [] {
    std::array<std::uint32_t, 10000> t{};
    for (std::uint32_t i = 0; i < 10000; ++i) {
        t[i] = i / 1000 | (i / 100 % 10) << 8 | (i / 10 % 10) << 16 | (i % 10) << 24;
    }
    return t;
}();

// ".000" to ".999" as four characters, the point in the lowest byte.
constexpr std::array<std::uint32_t, 1000> DECIMALS_3 = [] {
    std::array<std::uint32_t, 1000> t{};
    for (std::uint32_t i = 0; i < 1000; ++i) {
        t[i] = U64{'.'} | ('0' + i / 100) << 8 | ('0' + i / 10 % 10) << 16 | ('0' + i % 10) << 24;
    }
    return t;
}();

// The "%14.3f" field as two little-endian words, the first column in the lowest byte: head
// holds columns 1-8, tail columns 9-14 in its six low bytes (the two high bytes are zero).
// Returns false when the value needs the general routine: magnitudes from 2^34 on, infinities,
// NaN, and values whose integer part does not fit the ten columns before the point with its
// sign.
//
// |x| = m * 2^-s with s from 19 to 63 on the fast path, so m * 1000 < 2^63 and the value scaled
// by 1000 is rounded on the exact remainder in one word; below 2^-11 it rounds to zero. The
// digits come from a table of four-digit groups as byte values 0 to 9; the leading zeros of
// the integer part, found from the lowest nonzero bit of the head, turn into blanks ('0' ^ 0x10),
// and the sign replaces the last of those blanks (' ' ^ 0x0D).
inline bool f14_3_words(D64 x, U64& head, U64& tail) {
    U64 bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    const U64 biased_exp = (bits >> 52) & 0x7FF;
    if (biased_exp > 1023 + 33) {
        return false;
    }
    U64 scaled = 0;
    if (biased_exp >= 1023 - 11) {
        const U64 s = 1075 - biased_exp;
        const U64 prod = ((bits & ((1ULL << 52) - 1)) | (1ULL << 52)) * 1000;
        // Adding half a unit less one, plus one when the truncated quotient is odd, carries
        // into the quotient exactly when the remainder is above one half, or one half with an
        // odd quotient.
        scaled = (prod + ((1ULL << (s - 1)) - 1) + ((prod >> s) & 1)) >> s;
    }
    const U64 negative = bits >> 63;
    const U64 int_part = quotient<1000>(scaled);
    if (int_part >= (negative != 0 ? 1000000000ULL : 10000000000ULL)) {
        return false;
    }
    const U64 frac = remainder<1000>(scaled, int_part);
    const U64 hundreds = quotient<100>(int_part);          // columns 1-8
    const U64 units = remainder<100>(int_part, hundreds);  // columns 9-10
    const U64 hi4 = quotient<10000>(hundreds);
    const U64 raw_head = DIGITS_4[hi4] | (U64{DIGITS_4[remainder<10000>(hundreds, hi4)]} << 32);
    // 0x10 in every leading zero byte of the head; all eight when the head is zero.
    const U64 head_blanks = ((raw_head & (0 - raw_head)) - 1) & 0x1010101010101010ULL;
    // Column 9 is blank too when the integer part is a single digit.
    const U64 col9_blank = static_cast<U64>(int_part < 10) << 4;
    const U64 sign = negative * 0x0D;
    const U64 head_sign = (head_blanks & ~((head_blanks >> 8) | (col9_blank << 56))) >> 4;
    head = ((raw_head | 0x3030303030303030ULL) ^ head_blanks) ^ (head_sign * sign);
    tail = (((U64{DIGITS_4[units]} >> 16) | 0x3030) ^ col9_blank ^ ((col9_blank >> 4) * sign)) |
           (U64{DECIMALS_3[frac]} << 16);
    return true;
}

[[gnu::noinline]] char* f14_3_general(char* dst, D64 x) {
    return fixed<3>(dst, x, 14);
}

// "%14.3f" of the whole numbers 0 to 255, fourteen characters each: every signal strength the
// receiver reports.
constexpr int WHOLE_TABLE_SIZE = 256;
constexpr std::array<char, 14 * WHOLE_TABLE_SIZE> WHOLE_F14_3 = [] {
    std::array<char, 14 * WHOLE_TABLE_SIZE> t{};
    for (int v = 0; v < WHOLE_TABLE_SIZE; ++v) {
        char* f = t.data() + 14 * v;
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
    }
    return t;
}();

}  // namespace

char* F14_3_whole_format(char* dst, S32 v) {
    if (v >= 0 && v < WHOLE_TABLE_SIZE) {
        std::memcpy(dst, WHOLE_F14_3.data() + 14 * v, 14);
        return dst + 14;
    }
    return F14_3_format(dst, static_cast<D64>(v));
}

char* F14_3_format(char* dst, D64 x) {
    if constexpr (std::endian::native == std::endian::little) {
        U64 head = 0;
        U64 tail = 0;
        if (f14_3_words(x, head, tail)) {
            const auto tail4 = static_cast<std::uint32_t>(tail);
            const auto tail2 = static_cast<U16>(tail >> 32);
            std::memcpy(dst, &head, 8);
            std::memcpy(dst + 8, &tail4, 4);
            std::memcpy(dst + 12, &tail2, 2);
            return dst + 14;
        }
    }
    return f14_3_general(dst, x);
}

char* F14_3_format_then(char* dst, D64 x, char next1, char next2) {
    if constexpr (std::endian::native == std::endian::little) {
        U64 head = 0;
        U64 tail = 0;
        if (f14_3_words(x, head, tail)) {
            tail |= U64{static_cast<unsigned char>(next1)} << 48 |
                    U64{static_cast<unsigned char>(next2)} << 56;
            std::memcpy(dst, &head, 8);
            std::memcpy(dst + 8, &tail, 8);
            return dst + 16;
        }
    }
    char* p = f14_3_general(dst, x);
    p[0] = next1;
    p[1] = next2;
    return p + 2;
}

char* F11_7_format(char* dst, D64 x) {
    return fixed<7>(dst, x, 11);
}
char* F13_7_format(char* dst, D64 x) {
    return fixed<7>(dst, x, 13);
}
char* F14_4_format(char* dst, D64 x) {
    return fixed<4>(dst, x, 14);
}

char* fixed_format(char* dst, D64 x, int width, int decimals) {
    switch (decimals) {
        case 0:
            return fixed<0>(dst, x, width);
        case 1:
            return fixed<1>(dst, x, width);
        case 2:
            return fixed<2>(dst, x, width);
        case 3:
            return fixed<3>(dst, x, width);
        case 4:
            return fixed<4>(dst, x, width);
        case 5:
            return fixed<5>(dst, x, width);
        case 6:
            return fixed<6>(dst, x, width);
        case 7:
            return fixed<7>(dst, x, width);
        case 8:
            return fixed<8>(dst, x, width);
        case 9:
            return fixed<9>(dst, x, width);
        default:
            return fallback_format(dst, x, width, decimals);
    }
}

char* int_format(char* dst, S32 v, int width) {
    char tmp[INT_FIELD_MAX];
    const bool negative = v < 0;
    const U64 magnitude =
        negative ? 0 - static_cast<U64>(static_cast<std::int64_t>(v)) : static_cast<U64>(v);
    char* const tmp_end = tmp + sizeof tmp;
    char* p = put_digits_backwards(tmp_end, magnitude);
    if (negative) {
        *--p = '-';
    }
    const int len = static_cast<int>(tmp_end - p);
    const int pad = width > len ? width - len : 0;
    std::memset(dst, ' ', static_cast<std::size_t>(pad));
    std::memcpy(dst + pad, p, static_cast<std::size_t>(len));
    return dst + pad + len;
}
