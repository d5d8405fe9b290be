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

[[gnu::noinline]] char* f14_3_general(char* dst, D64 x) {
    return fixed<3>(dst, x, 14);
}

// v / D for every v below LIMIT, by a multiplication in one word: exact at both ends of every
// quotient's run of values, and monotonic between them.
template <U64 D, U64 LIMIT, int SHIFT>
struct SmallQuotient {
    static constexpr U64 M = (U64{1} << SHIFT) / D + 1;
    static_assert(LIMIT <= (~U64{0}) / M);
    static constexpr bool exact() {
        for (U64 q = 0; q < LIMIT / D; ++q) {
            if (((q * D * M) >> SHIFT) != q || (((q * D + D - 1) * M) >> SHIFT) != q) {
                return false;
            }
        }
        return true;
    }
    static constexpr U64 LIMIT_OF_VALUES = LIMIT;
    static U64 of(U64 v) { return (v * M) >> SHIFT; }
};
using Seconds1e7 = SmallQuotient<10000000, 1000000000, 54>;
using Decimals1e4 = SmallQuotient<10000, 10000000, 38>;
static_assert(Seconds1e7::exact() && Decimals1e4::exact());

}  // namespace

char* F14_3_format(char* dst, D64 x) {
    if constexpr (std::endian::native == std::endian::little) {
        U64 head = 0;
        U64 tail = 0;
        if (rinex_format_detail::f14_3_words(x, head, tail)) {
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

// The seconds of every epoch line: from 0 to below 100, positive, the scaled value (below 10^9)
// rounded as f14_3_words rounds its own (a product in double, exact unless it lands on a
// half-integer) and its digits from the four-digit tables; any other value takes the general
// routine.
char* F11_7_format(char* dst, D64 x) {
#if defined(__x86_64__) && defined(__SSE2__)
    if constexpr (std::endian::native == std::endian::little) {
        if (x >= 0.0 && x < 100.0 && !std::signbit(x)) {
            const D64 y = x * 1e7;
            const std::int64_t r = _mm_cvtsd_si64(_mm_set_sd(y));
            const D64 off = y - static_cast<D64>(r);
            const U64 scaled = std::fabs(off) < 0.5 ? static_cast<U64>(r) : scaled_magnitude<7>(x);
            if (scaled < Seconds1e7::LIMIT_OF_VALUES) {
                const rinex_format_detail::FieldTables& t = rinex_format_detail::FIELD_TABLES;
                const U64 whole = Seconds1e7::of(scaled);
                const U64 frac = scaled - whole * 10000000;
                const U64 hi3 = Decimals1e4::of(frac);
                const U64 lo4 = frac - hi3 * 10000;
                // Column 1 blank, 2-3 the whole seconds (a blank for a leading zero), 4 the point,
                // 5-7 the first decimals, 8-11 the last four.
                const U64 pair = t.digit_pairs_2[whole] ^ (whole < 10 ? U64{'0' ^ ' '} : U64{0});
                const U64 head =
                    U64{' '} | (pair << 8) | (U64{'.'} << 24) | (U64{t.digits_4[hi3] >> 8} << 32);
                std::memcpy(dst, &head, 8);
                std::memcpy(dst + 7, &t.digits_4[lo4], 4);
                return dst + 11;
            }
        }
    }
#endif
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

bool RINEX_fits_fixed_field(D64 x, int width, int decimals) {
    if (!std::isfinite(x)) {
        return false;
    }
    // Well inside the field, as every receiver position is: fewer integer digits than the columns
    // left beside a sign, the point and the decimals, so that even a rounding that carries into a
    // new digit fits. The powers of ten up to 10^17 are exact doubles.
    const int int_room = width - decimals - (decimals > 0 ? 2 : 1);
    if (int_room >= 1 && int_room <= 18 &&
        std::fabs(x) < static_cast<D64>(POW10[static_cast<std::size_t>(int_room - 1)])) {
        return true;
    }
    std::array<char, FIXED_FIELD_MAX> text{};
    const char* end = fixed_format(text.data(), x, 0, decimals);
    return end - text.data() <= width;
}
