// The fixed-point and integer fields of the observation file must be byte for byte what the C
// library's printf conversions give, for every double: these tests put each routine side by side
// with snprintf over edge cases and millions of random values.
#include "rinex_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Number of random values per sweep: millions in an optimised build, fewer where the build is
// slowed down by debugging or sanitizers. VTX_FORMAT_TEST_SCALE multiplies it.
#if defined(__SANITIZE_ADDRESS__)
constexpr long BASE_SWEEP = 40000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr long BASE_SWEEP = 40000;
#elif defined(NDEBUG)
constexpr long BASE_SWEEP = 1000000;
#else
constexpr long BASE_SWEEP = 100000;
#endif
#elif defined(NDEBUG)
constexpr long BASE_SWEEP = 1000000;
#else
constexpr long BASE_SWEEP = 100000;
#endif

long sweep_count() {
    const char* scale = std::getenv("VTX_FORMAT_TEST_SCALE");
    const double factor = scale != nullptr ? std::atof(scale) : 1.0;
    const long n = static_cast<long>(static_cast<double>(BASE_SWEEP) * factor);
    return n > 0 ? n : 1;
}

using FixedFn = char* (*)(char*, D64);

// One printf conversion and the routine that replaces it; fn null means fixed_format. A routine
// that writes two columns after the field has them in suffix, which the comparison expects after
// the printf output.
struct FixedConversion {
    const char* name;
    int width;
    int decimals;
    FixedFn fn;
    const char* suffix = "";
};

// The satellite-line field with the loss-of-lock column and a blank after it.
char* f14_3_then_lli(char* dst, D64 x) {
    return F14_3_format_then(dst, x, '1', ' ');
}

// The same field by the way of values usually below 10^5 (Doppler shifts), with two columns.
char* f14_3_small_then_blanks(char* dst, D64 x) {
    return F14_3_small_format_then(dst, x, ' ', ' ');
}

const std::vector<FixedConversion>& record_conversions() {
    static const std::vector<FixedConversion> conversions = {
        {"%14.3f", 14, 3, F14_3_format},
        {"%14.3f then two columns", 14, 3, f14_3_then_lli, "1 "},
        {"%14.3f of a small value then two columns", 14, 3, f14_3_small_then_blanks, "  "},
        {"%11.7f", 11, 7, F11_7_format},
        {"%13.7f", 13, 7, F13_7_format},
        {"%14.4f", 14, 4, F14_4_format},
    };
    return conversions;
}

// Every decimals count the general routine takes, at widths below, at and above typical lengths.
const std::vector<FixedConversion>& general_conversions() {
    static const std::vector<FixedConversion> conversions = [] {
        std::vector<FixedConversion> v;
        for (int decimals = 0; decimals <= FIXED_FIELD_MAX_DECIMALS; ++decimals) {
            for (int width : {0, 9, 25}) {
                v.push_back({"%*.*f", width, decimals, nullptr});
            }
        }
        return v;
    }();
    return conversions;
}

// Compares one conversion with snprintf over a stream of values; keeps the first differences.
class Mismatches {
  public:
    explicit Mismatches(const FixedConversion& c) : c_(c) {}
    void check(D64 x) {
        ++checked_;
        char want[FIXED_FIELD_MAX + 128];
        int want_len = std::snprintf(want, sizeof want, "%*.*f", c_.width, c_.decimals, x);
        const std::size_t suffix_len = std::strlen(c_.suffix);
        std::memcpy(want + want_len, c_.suffix, suffix_len);
        want_len += static_cast<int>(suffix_len);
        // Guard bytes on both sides catch a write outside the returned range.
        char buf[GUARD + FIXED_FIELD_MAX + 2 + GUARD];
        std::memset(buf, '#', GUARD);
        char* const dst = buf + GUARD;
        std::memset(dst + want_len, '#', GUARD);
        char* const end =
            c_.fn != nullptr ? c_.fn(dst, x) : fixed_format(dst, x, c_.width, c_.decimals);
        const long len = end - dst;
        bool same = len == want_len && std::memcmp(dst, want, static_cast<std::size_t>(len)) == 0;
        for (int i = 0; same && i < GUARD; ++i) {
            same = buf[i] == '#' && end[i] == '#';
        }
        if (!same) {
            note(x, std::string(want, static_cast<std::size_t>(want_len)),
                 len >= 0 && len <= FIXED_FIELD_MAX
                     ? std::string(dst, static_cast<std::size_t>(len))
                     : std::string("<bad length>"));
        }
    }
    void expect_none() const {
        std::string all;
        for (const auto& f : failures_) {
            all += f + "\n";
        }
        EXPECT_EQ(failed_, 0L) << "of " << checked_ << " values:\n" << all;
    }

  private:
    static constexpr int GUARD = 16;
    void note(D64 x, const std::string& want, const std::string& got) {
        if (failed_++ < 8) {
            char hex[64];
            std::snprintf(hex, sizeof hex, "%a", x);
            failures_.push_back(std::string(c_.name) + " w=" + std::to_string(c_.width) +
                                " p=" + std::to_string(c_.decimals) + " x=" + hex + " want [" +
                                want + "] got [" + got + "] (or a write outside the field)");
        }
    }
    const FixedConversion& c_;
    std::vector<std::string> failures_;
    long checked_ = 0;
    long failed_ = 0;
};

D64 from_bits(std::uint64_t bits) {
    D64 x = 0;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// Values that probe the rounding, the sign and the width, for any number of decimals.
std::vector<D64> edge_values() {
    std::vector<D64> v = {
        0.0,
        -0.0,
        0.5,
        -0.5,
        1.5,
        2.5,
        -2.5,
        0.125,  // tie at two decimals: "0.12"
        0.375,
        0.0625,  // tie at three decimals: "0.062"
        0.03125,
        0.0005,  // not a tie in binary: rounds by its exact value
        0.0015,
        0.0025,
        -0.0005,
        -0.0001,  // negative, rounds to "-0.000"
        -1e-300,
        9.9995,
        9.99949999999999938,
        99.9995,
        999999.9995,
        99999999999.9995,
        999999999999.9995,
        0.99999995,
        9.99999995,
        59.99999995,
        59.9999999,
        60.0,
        12.3,
        45.0,
        1e7,
        4e7,
        2.1e7 + 0.0005,
        -1e9,
        1e9 - 0.0005,
        1e-5,
        1e-10,
        1e-320,  // subnormal
        -4.9e-324,
        DBL_MIN,
        DBL_TRUE_MIN,
        1e15,
        1e15 - 0.5,
        9007199254740991.0,  // 2^53 - 1
        9007199254740992.0,
        1e17,
        1e18,
        1e18 - 128,
        123456789012345678.0,
        1e19,
        1.8446744073709552e19,
        1e22,
        1e23,
        1e100,
        -1e300,
        DBL_MAX,
        -DBL_MAX,
        std::numeric_limits<D64>::infinity(),
        -std::numeric_limits<D64>::infinity(),
        std::numeric_limits<D64>::quiet_NaN(),
        -std::numeric_limits<D64>::quiet_NaN(),
        static_cast<D64>(3.4028235e38F),
        static_cast<D64>(-1234.5678F),
        static_cast<D64>(0.1F),
    };
    // Every fast-path limit and its neighbours.
    for (D64 limit = 1e9; limit <= 1e18; limit *= 10) {
        v.push_back(limit);
        v.push_back(std::nextafter(limit, 0.0));
        v.push_back(std::nextafter(limit, 1e300));
        v.push_back(-std::nextafter(limit, 0.0));
    }
    // The limits of the way of small values (one integer digit, five) and their neighbours.
    for (D64 limit : {10.0, 1e5}) {
        for (D64 sign : {1.0, -1.0}) {
            v.push_back(sign * limit);
            v.push_back(sign * std::nextafter(limit, 0.0));
            v.push_back(sign * std::nextafter(limit, 1e300));
        }
    }
    // The binary exponents around the limits of the fast path (below 2^-11 everything rounds to
    // zero, from 2^34 on the general routine takes over), with their neighbours.
    for (int e : {-13, -12, -11, -10, 32, 33, 34, 35}) {
        for (D64 sign : {1.0, -1.0}) {
            const D64 b = sign * std::ldexp(1.0, e);
            v.push_back(b);
            v.push_back(std::nextafter(b, 0.0));
            v.push_back(std::nextafter(b, sign * 1e300));
        }
    }
    // Powers of ten less half a unit of each last decimal, and their neighbours: the carry into a
    // new leading digit.
    for (int k = 0; k <= 16; ++k) {
        for (int p = 0; p <= FIXED_FIELD_MAX_DECIMALS; ++p) {
            const D64 b = std::pow(10.0, k) - 0.5 * std::pow(10.0, -p);
            v.push_back(b);
            v.push_back(std::nextafter(b, 0.0));
            v.push_back(std::nextafter(b, 1e300));
            v.push_back(-b);
        }
    }
    return v;
}

TEST(RinexFormatTest, RecordConversionsMatchPrintfOnEdgeValues) {
    const std::vector<D64> values = edge_values();
    for (const auto& c : record_conversions()) {
        Mismatches m(c);
        for (D64 x : values) {
            m.check(x);
        }
        m.expect_none();
    }
}

TEST(RinexFormatTest, GeneralConversionMatchesPrintfOnEdgeValues) {
    const std::vector<D64> values = edge_values();
    for (const auto& c : general_conversions()) {
        Mismatches m(c);
        for (D64 x : values) {
            m.check(x);
        }
        m.expect_none();
    }
}

TEST(RinexFormatTest, KnownFields) {
    struct Case {
        FixedFn fn;
        D64 x;
        const char* field;
    };
    const std::vector<Case> cases = {
        {F14_3_format, 45.0, "        45.000"},
        {F14_3_format, -0.0, "        -0.000"},
        {F14_3_format, -0.0004, "        -0.000"},
        {F14_3_format, 0.0625, "         0.062"},
        {F14_3_format, 0.1875, "         0.188"},
        {F14_3_format, 9.9995, "         9.999"},  // 9.99949999... in binary
        {F14_3_format, 9.99951, "        10.000"},
        {F14_3_format, 21345678.123, "  21345678.123"},
        {F14_3_format, -999999999.9999, "-1000000000.000"},  // wider than the field
        {F11_7_format, 0.5, "  0.5000000"},
        {F11_7_format, 59.99999995, " 60.0000000"},  // just above the tie in binary
        {F11_7_format, 59.99999994, " 59.9999999"},
        {F11_7_format, 0.0, "  0.0000000"},
        {F11_7_format, -0.0, " -0.0000000"},
        {F11_7_format, 9.99999996, " 10.0000000"},
        {F11_7_format, 99.99999996, "100.0000000"},
        {F11_7_format, 123.25, "123.2500000"},
        {F13_7_format, 0.0, "    0.0000000"},
        {F14_4_format, -2148744.1234, " -2148744.1234"},
    };
    for (const auto& c : cases) {
        char buf[FIXED_FIELD_MAX];
        const std::string got(buf, static_cast<std::size_t>(c.fn(buf, c.x) - buf));
        EXPECT_EQ(got, c.field) << c.x;
    }
}

// Random values in the ranges the records carry.
struct RandomRange {
    const char* what;
    D64 lo;
    D64 hi;
    bool widened_float;  // drawn in single precision, then widened
    bool whole;          // a whole number
};

TEST(RinexFormatTest, RecordRangesMatchPrintf) {
    const std::vector<RandomRange> ranges = {
        {"pseudorange", 1e7, 4e7, false, false}, {"carrier phase", -1e9, 1e9, false, false},
        {"Doppler", -1e4, 1e4, true, false},     {"signal strength", 0, 99, false, true},
        {"seconds", 0, 60, false, false},        {"position", -7e6, 7e6, false, false},
    };
    const long n = sweep_count();
    std::mt19937_64 rng(20261222);
    for (const auto& r : ranges) {
        SCOPED_TRACE(r.what);
        std::uniform_real_distribution<D64> dist(r.lo, r.hi);
        for (const auto& c : record_conversions()) {
            Mismatches m(c);
            for (long i = 0; i < n / 8; ++i) {
                D64 x = dist(rng);
                if (r.widened_float) {
                    x = static_cast<D64>(static_cast<F32>(x));
                }
                if (r.whole) {
                    x = std::floor(x);
                }
                m.check(x);
            }
            m.expect_none();
        }
    }
}

// Epoch seconds as the store derives them from millisecond times of week at 10 Hz.
TEST(RinexFormatTest, EpochSecondsMatchPrintf) {
    for (const auto& c : record_conversions()) {
        Mismatches m(c);
        for (S32 tow_ms = 0; tow_ms < 604800000; tow_ms += 7777) {
            const D64 tow = tow_ms / 1000.0;
            m.check(tow - 60.0 * std::floor(tow / 60.0));
        }
        m.expect_none();
    }
}

// Random bit patterns over all doubles, and over the exponents around the fast path's limits.
TEST(RinexFormatTest, RandomBitPatternsMatchPrintf) {
    const long n = sweep_count();
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<int> near_exp(1023 - 40, 1023 + 63);
    std::vector<FixedConversion> all = record_conversions();
    all.insert(all.end(), general_conversions().begin(), general_conversions().end());
    for (const auto& c : all) {
        Mismatches m(c);
        // Most of all doubles are huge or tiny, and the C library is slow on the huge ones.
        const long anywhere = c.fn != nullptr ? n / 50 : n / 1000;
        for (long i = 0; i < anywhere; ++i) {
            m.check(from_bits(rng()));
        }
        const long near_limits = c.fn != nullptr ? n / 4 : n / 40;
        for (long i = 0; i < near_limits; ++i) {
            const std::uint64_t exp = static_cast<std::uint64_t>(near_exp(rng));
            m.check(from_bits((rng() & 0x800FFFFFFFFFFFFFULL) | (exp << 52)));
        }
        m.expect_none();
    }
}

// Exact decimal ties (odd multiples of 2^-(P+1) scaled by 10^P end in exactly one half) and
// the doubles right beside them, at every number of decimals.
TEST(RinexFormatTest, TiesAndTheirNeighboursMatchPrintf) {
    const long n = sweep_count();
    std::mt19937_64 rng(11);
    std::vector<FixedConversion> all = record_conversions();
    all.insert(all.end(), general_conversions().begin(), general_conversions().end());
    for (const auto& c : all) {
        Mismatches m(c);
        const long count = c.fn != nullptr ? n / 16 : n / 200;
        const D64 unit = std::ldexp(1.0, -(c.decimals + 1));
        for (long i = 0; i < count; ++i) {
            // Odd integers of up to 53 bits times 2^-(P+1), capped by the magnitude.
            const int bits = 1 + static_cast<int>(rng() % 53);
            const std::uint64_t k = (rng() >> (64 - bits)) | 1;
            const D64 tie = static_cast<D64>(k) * unit;
            m.check(tie);
            m.check(-tie);
            m.check(std::nextafter(tie, 0.0));
            m.check(std::nextafter(tie, 1e300));
            // The decimal midpoint nearest to a random value, and its neighbours up to three
            // steps away, up to the ten integer digits of the record fields: a product formed
            // in double rounds such values onto the midpoint itself.
            const D64 scale = std::pow(10.0, c.decimals);
            const std::uint64_t span = i % 2 == 0 ? 100000000000ULL : 10000000000000ULL;
            const D64 mid = (static_cast<D64>(rng() % span) + 0.5) / scale;
            m.check(mid);
            D64 below = mid;
            D64 above = mid;
            for (int step = 0; step < 3; ++step) {
                below = std::nextafter(below, 0.0);
                above = std::nextafter(above, 1e300);
                m.check(below);
                m.check(above);
                m.check(-above);
            }
        }
        m.expect_none();
    }
}

// The signal-strength field, alone and with the two blanks that follow it on a satellite line:
// every 16-bit value (the store holds them as such) and random 32-bit ones, against the
// conversion of the value widened to double.
TEST(RinexFormatTest, WholeNumberFieldMatchesPrintf) {
    std::vector<S32> values;
    for (S32 v = INT16_MIN; v <= INT16_MAX; ++v) {
        values.push_back(v);
    }
    std::mt19937_64 rng(13);
    for (long i = 0; i < sweep_count() / 10; ++i) {
        values.push_back(static_cast<S32>(rng()));
    }
    values.push_back(INT_MAX);
    values.push_back(INT_MIN);
    long failed = 0;
    std::string first;
    for (S32 v : values) {
        char want[64];
        const int n = std::snprintf(want, sizeof want, "%14.3f", static_cast<D64>(v));
        for (const bool then_blanks : {false, true}) {
            const std::string expected =
                std::string(want, static_cast<std::size_t>(n)) + (then_blanks ? "  " : "");
            char buf[FIXED_FIELD_MAX + 16];
            std::memset(buf, '#', sizeof buf);
            const char* end =
                then_blanks ? F14_3_whole_format_then_blanks(buf, v) : F14_3_whole_format(buf, v);
            const std::string got(buf, static_cast<std::size_t>(end - buf));
            if (got != expected || *end != '#') {
                if (failed++ == 0) {
                    first = "value " + std::to_string(v) + (then_blanks ? " with blanks" : "") +
                            " want [" + expected + "] got [" + got + "]";
                }
            }
        }
    }
    EXPECT_EQ(failed, 0) << first;
}

TEST(RinexFormatTest, IntegerFieldsMatchPrintf) {
    std::vector<S32> values = {0,   1,   -1,        9,       10,      -9,         -10,   99,
                               100, -99, -100,      999,     1000,    9999,       10000, 2026,
                               12,  59,  123456789, INT_MAX, INT_MIN, INT_MIN + 1};
    std::mt19937_64 rng(3);
    for (long i = 0; i < sweep_count() / 10; ++i) {
        values.push_back(static_cast<S32>(rng()));
        values.push_back(static_cast<S32>(rng() % 2000) - 1000);
    }
    long failed = 0;
    std::string first;
    for (int width = 0; width <= 11; ++width) {
        for (S32 v : values) {
            char want[32];
            const int n = std::snprintf(want, sizeof want, "%*d", width, v);
            char buf[INT_FIELD_MAX + 16];
            std::memset(buf, '#', sizeof buf);
            const char* end = int_format(buf, v, width);
            const std::string got(buf, static_cast<std::size_t>(end - buf));
            const bool guard_intact = buf[end - buf] == '#';
            if (got != std::string(want, static_cast<std::size_t>(n)) || !guard_intact) {
                if (failed++ == 0) {
                    first = "width " + std::to_string(width) + " value " + std::to_string(v) +
                            " want [" + want + "] got [" + got + "]";
                }
            }
        }
    }
    EXPECT_EQ(failed, 0) << first;
}

}  // namespace

// The header's check of a fixed-point field against the length printf gives, for the widths and
// decimals of the header fields and around the powers of ten where a value stops fitting (its
// rounding may carry into a new digit).
TEST(RinexFormatTest, FitsFixedFieldAgreesWithPrintf) {
    struct Field {
        int width;
        int decimals;
    };
    const std::vector<Field> fields = {{14, 4}, {10, 3}, {13, 7}, {6, 0}, {1, 0}, {3, 1}, {25, 9}};
    std::vector<D64> values = {0.0, -0.0, 1.0, -1.0, 6378137.0, -6378137.0, 1e300, -1e300};
    for (int k = 0; k <= 18; ++k) {
        const D64 p = std::pow(10.0, k);
        for (const D64 v : {p, std::nextafter(p, 0.0), p - 0.5, p - 0.00005, p - 5e-10}) {
            values.push_back(v);
            values.push_back(-v);
        }
    }
    for (const Field& f : fields) {
        for (const D64 x : values) {
            char text[FIXED_FIELD_MAX + 100];
            const int n = std::snprintf(text, sizeof text, "%.*f", f.decimals, x);
            EXPECT_EQ(RINEX_fits_fixed_field(x, f.width, f.decimals), n <= f.width)
                << f.width << "." << f.decimals << " " << text;
        }
    }
    EXPECT_FALSE(RINEX_fits_fixed_field(std::numeric_limits<D64>::quiet_NaN(), 14, 4));
    EXPECT_FALSE(RINEX_fits_fixed_field(std::numeric_limits<D64>::infinity(), 14, 4));
}
