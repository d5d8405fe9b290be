// BeiDou ephemeris decoding: D1 subframes 1 to 3 (MEO/IGSO) with the toc/toe check and the
// ionosphere coefficients, D2 subframe-1 pages 1 to 10 (GEO) with the joined fields and the
// double check, and messages encoded from real broadcast records decoding back to them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "encode_beidou.h"
#include "ephemeris.h"
#include "ephemeris_internal.h"
#include "glo_bds_samples.h"

namespace {

// The field cases compare with EXPECT_EQ, for example M0 against -PI, so this has to be the very
// double the decoder scales semicircles with. A more precise pi would differ in the last digits
// and fail them.
constexpr double PI = 3.1415926535898;
// One count of the clock drift a1. A power of two scales a count without rounding.
const double P2_M50 = std::ldexp(1.0, -50);

// One raw field: subframe (D1) or page (D2), word, first bit, width, raw bits.
struct RawField {
    // Counted from 1. A D1 subframe takes 10 words of the array and a D2 page takes 5, so group 3
    // starts at index 20 or at index 10.
    int group;
    int word;
    // Counted from 1 over the data bits of a word, which are 26 in word 1 and 22 in the others. A
    // field may run on into the next word: TGD2 at word 4 bit 19 with 10 bits fills bits 19 to 22
    // and then bits 1 to 6 of word 5.
    int first_bit;
    int nbits;
    // Right-aligned two's complement bits, so -1 in a 10-bit field is written 0x3FF.
    U32 raw;
};

// ---------------------------------------------------------------------------------------------
// D1

struct D1Result {
    // Neither 0 (refused) nor 1 (accepted), so a result that was never assigned cannot pass for a
    // decoder answer.
    S16 ret = -1;
    BD2EPH_T eph{};
    F32 a[4] = {};
    S32 b[4] = {};
};

// Words that no field touches stay zero. A case that sets neither toc nor toe therefore has both
// at 0, which agree, and the set is accepted with just the one field under test filled in.
D1Result decode_d1(const std::vector<RawField>& fields) {
    U32 words[30] = {};
    for (const RawField& f : fields) {
        synth::put_bd2_field(words + (f.group - 1) * 10, 10, f.word, f.first_bit, f.nbits, f.raw);
    }
    D1Result r;
    r.ret = Eph_bd2_d1_update(words, &r.eph, r.a, r.b);
    return r;
}

// One row of the D1 table. The getter picks the single value to compare, so rows for members of
// different types share one struct, and the name also becomes the test's suffix.
struct D1Case {
    std::string name;
    std::vector<RawField> fields;
    S16 want_ret;
    double (*get)(const D1Result&);
    double want;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of D1Case.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const D1Case& c, std::ostream* os) {
    *os << c.name;
}

class BeidouD1Field : public testing::TestWithParam<D1Case> {};

TEST_P(BeidouD1Field, HasItsValue) {
    const D1Case& c = GetParam();
    const D1Result r = decode_d1(c.fields);
    EXPECT_EQ(r.ret, c.want_ret);
    // The comparison is exact. For a value the decoder stores as F32 the table must round the
    // expected number to F32 as well, which is why many rows carry a static_cast.
    EXPECT_EQ(c.get(r), c.want);
}

// The getters return double because it holds each F32 and 32-bit integer member without loss, so
// the exact comparison is not blurred by the conversion.
double d1_toe(const D1Result& r) {
    return r.eph.toe;
}
double d1_toc(const D1Result& r) {
    return r.eph.toc;
}
double d1_accuracy(const D1Result& r) {
    return r.eph.SV_accuracy_meters;
}
double d1_ura(const D1Result& r) {
    return r.eph.URA;
}
double d1_tgd(const D1Result& r) {
    return r.eph.TGD;
}
double d1_tgd1(const D1Result& r) {
    return r.eph.TGD1;
}
double d1_tgd2(const D1Result& r) {
    return r.eph.TGD2;
}
double d1_alpha0(const D1Result& r) {
    return r.a[0];
}
double d1_alpha3(const D1Result& r) {
    return r.a[3];
}
double d1_beta0(const D1Result& r) {
    return r.b[0];
}
double d1_beta1(const D1Result& r) {
    return r.b[1];
}
double d1_beta3(const D1Result& r) {
    return r.b[3];
}
double d1_af0(const D1Result& r) {
    return r.eph.af0;
}
double d1_af1(const D1Result& r) {
    return r.eph.af1;
}
double d1_af2(const D1Result& r) {
    return r.eph.af2;
}
double d1_iode(const D1Result& r) {
    return r.eph.IODE;
}
double d1_iodc(const D1Result& r) {
    return r.eph.IODC;
}
double d1_start_tow(const D1Result& r) {
    return r.eph.start_tow;
}
double d1_wn(const D1Result& r) {
    return r.eph.WN;
}
double d1_health(const D1Result& r) {
    return r.eph.health;
}
double d1_e(const D1Result& r) {
    return r.eph.e;
}
double d1_a(const D1Result& r) {
    return r.eph.A;
}
double d1_m0(const D1Result& r) {
    return r.eph.M0;
}
double d1_idot(const D1Result& r) {
    return r.eph.IDOT;
}
double d1_crs(const D1Result& r) {
    return r.eph.Crs;
}
// Turns a strict inequality into 1.0 or 0.0 so that it fits the table's equality test. The largest
// positive omega must stay below PI and not wrap or round up to it.
double d1_omega_below_pi(const D1Result& r) {
    return r.eph.omega < PI ? 1.0 : 0.0;
}
double d1_omega(const D1Result& r) {
    return r.eph.omega;
}

// One negative count of 0.1 ns as a float. The double -1.0e-10 is a slightly different number and
// would fail the exact comparison.
const F32 TGD_MINUS_1 = -1.0e-10F;

// Signed rows set the sign bit or all bits: alpha0 0x80 is -128 counts of 2^-30, and a1 0x200000
// is -2^21 counts of 2^-50. Unsigned rows set the top bit to prove it is not taken as a sign:
// sqrt(A) 0x80000000 times 2^-19 is 4096, and A is its square. In the refused rows toc 43201 means
// 345608 s against a toe of 345600 s, and the expected 0.0 is the untouched start value of the
// record.
INSTANTIATE_TEST_SUITE_P(
    EphemerisBeidou, BeidouD1Field,
    testing::Values(
        // toe 345600 s: the 17-bit count 43200 has its high 2 bits (1) in subframe 2 and its low
        // 15 bits (10432) in subframe 3.
        D1Case{"toe_345600_split",
               {{1, 3, 14, 17, 43200}, {2, 10, 21, 2, 1}, {3, 2, 13, 15, 10432}},
               1,
               d1_toe,
               345600.0},
        D1Case{"toc_345600",
               {{1, 3, 14, 17, 43200}, {2, 10, 21, 2, 1}, {3, 2, 13, 15, 10432}},
               1,
               d1_toc,
               345600.0},
        D1Case{"toc_other_than_toe_refused",
               {{1, 3, 14, 17, 43201}, {2, 10, 21, 2, 1}, {3, 2, 13, 15, 10432}},
               0,
               d1_toe,
               0.0},
        D1Case{"toe_high_bits_missing_refused",
               {{1, 3, 14, 17, 43200}, {3, 2, 13, 15, 10432}},
               0,
               d1_toc,
               0.0},
        D1Case{"urai_15_accuracy", {{1, 2, 19, 4, 15}}, 1, d1_accuracy, 6144.0},
        D1Case{"urai_15_index", {{1, 2, 19, 4, 15}}, 1, d1_ura, 15.0},
        D1Case{"urai_5", {{1, 2, 19, 4, 5}}, 1, d1_accuracy, 13.65},
        D1Case{"tgd1_minus_1", {{1, 4, 9, 10, 0x3FF}}, 1, d1_tgd1, TGD_MINUS_1},
        D1Case{"tgd_is_tgd1", {{1, 4, 9, 10, 0x3FF}}, 1, d1_tgd, TGD_MINUS_1},
        D1Case{"tgd2_minus_1_across_words", {{1, 4, 19, 10, 0x3FF}}, 1, d1_tgd2, TGD_MINUS_1},
        D1Case{"tgd2_plus_511", {{1, 4, 19, 10, 0x1FF}}, 1, d1_tgd2, 511.0F * 1.0e-10F},
        D1Case{"alpha0_minus_128",
               {{1, 5, 7, 8, 0x80}},
               1,
               d1_alpha0,
               static_cast<F32>(-128 * std::ldexp(1.0, -30))},
        D1Case{"alpha3_plus_1",
               {{1, 6, 9, 8, 1}},
               1,
               d1_alpha3,
               static_cast<F32>(std::ldexp(1.0, -24))},
        // beta0 -1: 111111 at the end of word 6, 11 at the start of word 7.
        D1Case{"beta0_minus_1", {{1, 6, 17, 6, 0x3F}, {1, 7, 1, 2, 0x3}}, 1, d1_beta0, -2048.0},
        D1Case{"beta1_plus_1", {{1, 7, 3, 8, 1}}, 1, d1_beta1, 16384.0},
        D1Case{"beta3_minus_128", {{1, 7, 19, 8, 0x80}}, 1, d1_beta3, -128.0 * 65536.0},
        D1Case{"a0_minus_2_23",
               {{1, 8, 16, 24, 0x800000}},
               1,
               d1_af0,
               static_cast<F32>(-std::ldexp(1.0, 23 - 33))},
        D1Case{"a1_minus_2_21",
               {{1, 9, 18, 22, 0x200000}},
               1,
               d1_af1,
               static_cast<F32>(-std::ldexp(1.0, 21 - 50))},
        D1Case{"a2_minus_1",
               {{1, 8, 5, 11, 0x7FF}},
               1,
               d1_af2,
               static_cast<F32>(-std::ldexp(1.0, -66))},
        D1Case{"aode_31", {{1, 10, 18, 5, 31}}, 1, d1_iode, 31.0},
        D1Case{"aodc_17", {{1, 2, 14, 5, 17}}, 1, d1_iodc, 17.0},
        D1Case{"sow_345678", {{1, 1, 19, 20, 345678}}, 1, d1_start_tow, 345678.0},
        D1Case{"week_8191", {{1, 3, 1, 13, 8191}}, 1, d1_wn, 8191.0},
        D1Case{"sath1", {{1, 2, 13, 1, 1}}, 1, d1_health, 1.0},
        D1Case{"e_unsigned_32_bits",
               {{2, 5, 13, 32, 0xFFFFFFFFU}},
               1,
               d1_e,
               0xFFFFFFFFU * std::ldexp(1.0, -33)},
        D1Case{"a_is_sqrt_a_squared", {{2, 9, 11, 32, 0x80000000U}}, 1, d1_a, 4096.0 * 4096.0},
        D1Case{"m0_minus_half_circle", {{2, 4, 3, 32, 0x80000000U}}, 1, d1_m0, -PI},
        D1Case{"idot_minus_1_across_words",
               {{3, 7, 10, 14, 0x3FFF}},
               1,
               d1_idot,
               -std::ldexp(1.0, -43) * PI},
        D1Case{"crs_minus_1", {{2, 8, 15, 18, 0x3FFFF}}, 1, d1_crs, -1.0 / 64.0},
        // omega 0x7FFFFFFF: just under pi radians.
        D1Case{"omega_max_below_pi", {{3, 9, 12, 32, 0x7FFFFFFF}}, 1, d1_omega_below_pi, 1.0},
        D1Case{"omega_max",
               {{3, 9, 12, 32, 0x7FFFFFFF}},
               1,
               d1_omega,
               0x7FFFFFFF * std::ldexp(1.0, -31) * PI}),
    [](const testing::TestParamInfo<D1Case>& info) { return info.param.name; });

// The decoder writes the accuracy and the ionosphere coefficients even when toc and toe disagree.
// A caller that gets 0 back still has usable a and b, while the orbit and clock of the old record
// stay as they were.
TEST(EphemerisBeidou, D1RefusedSetChangesOnlyTheAccuracyButStillGivesTheIonosphere) {
    U32 words[30] = {};
    synth::put_bd2_field(words, 10, 3, 14, 17, 100);  // toc 800 s, toe stays 0
    synth::put_bd2_field(words, 10, 2, 19, 4, 3);     // URAI 3
    synth::put_bd2_field(words, 10, 5, 7, 8, 5);      // alpha0
    synth::put_bd2_field(words, 10, 6, 17, 6, 0x3F);  // beta0 -1
    synth::put_bd2_field(words, 10, 7, 1, 2, 0x3);
    synth::put_bd2_field(words + 10, 10, 4, 3, 32, 12345);  // M0
    BD2EPH_T eph{};
    // A non-zero pattern makes each write visible, also a write of zero, which a cleared record
    // would hide. The cast to void* keeps compilers from warning about raw writes over a class
    // type.
    std::memset(static_cast<void*>(&eph), 0x5A, sizeof eph);
    BD2EPH_T before = eph;
    F32 a[4] = {};
    S32 b[4] = {};
    EXPECT_EQ(Eph_bd2_d1_update(words, &eph, a, b), 0);
    // 6.85 m is the nominal accuracy for URAI 3, set above.
    EXPECT_EQ(eph.SV_accuracy_meters, 6.85);
    // Carries the one permitted change over to the copy, so that the byte comparison below covers
    // all the other members at once, M0 included.
    before.SV_accuracy_meters = eph.SV_accuracy_meters;
    EXPECT_EQ(
        std::memcmp(static_cast<const void*>(&eph), static_cast<const void*>(&before), sizeof eph),
        0);
    EXPECT_EQ(a[0], static_cast<F32>(5 * std::ldexp(1.0, -30)));
    // The two parts join to 0xFF, which is -1 in 8 bits, and one count of beta0 is 2048.
    EXPECT_EQ(b[0], -2048);
}

// An all-zero message is a valid set here because toc and toe are both 0. The record starts with
// other values to show that prn is taken from bd2_svid and that data_source and AODO are
// overwritten with 0.
TEST(EphemerisBeidou, D1AcceptedSetFillsTheBookkeepingFields) {
    U32 words[30] = {};
    BD2EPH_T eph{};
    eph.bd2_svid = 11;
    eph.data_source = 7;
    eph.AODO = 99;
    F32 a[4];
    S32 b[4];
    EXPECT_EQ(Eph_bd2_d1_update(words, &eph, a, b), 1);
    EXPECT_EQ(eph.prn, 11);
    EXPECT_EQ(eph.data_source, 0);
    EXPECT_EQ(eph.AODO, 0);
}

// ---------------------------------------------------------------------------------------------
// D2

class BeidouD2 : public testing::Test {
  protected:
    // The double check remembers the last set of each satellite between calls, outside the record.
    // Without the reset, a set left by an earlier test would make a first set here count as a
    // change and be refused, and the results would depend on the test order.
    void SetUp() override { eph_bd2_d2_double_check_reset(); }
};

// Unlike D1Result it has no ionosphere arrays, since the D2 decoder takes only the satellite, the
// words and the record.
struct D2Result {
    S16 ret = -1;
    BD2EPH_T eph{};
};

// The default satellite has to be a GEO number, as the decoder refuses others. One call is enough
// to get a record because the first set after a reset is taken without comparison.
D2Result decode_d2(const std::vector<RawField>& fields, U08 svid = 1) {
    U32 words[50] = {};
    for (const RawField& f : fields) {
        // The 50 words are ten pages of five words each, so page 4 starts at index 15.
        synth::put_bd2_field(words + (f.group - 1) * 5, 5, f.word, f.first_bit, f.nbits, f.raw);
    }
    D2Result r;
    r.ret = Eph_bd2_d2_update(svid, words, &r.eph);
    return r;
}

struct D2Case {
    std::string name;
    std::vector<RawField> fields;
    S16 want_ret;
    double (*get)(const D2Result&);
    double want;
};

// Needed for D2Case on its own, for the same reason as the overload for D1Case.
void PrintTo(const D2Case& c, std::ostream* os) {
    *os << c.name;
}

class BeidouD2Field : public testing::TestWithParam<D2Case> {
  protected:
    // All rows decode as satellite 1 with different contents, so without this reset each row after
    // the first could be refused as a changed ephemeris.
    void SetUp() override { eph_bd2_d2_double_check_reset(); }
};

TEST_P(BeidouD2Field, HasItsValue) {
    const D2Case& c = GetParam();
    const D2Result r = decode_d2(c.fields);
    EXPECT_EQ(r.ret, c.want_ret);
    EXPECT_EQ(c.get(r), c.want);
}

double d2_af0(const D2Result& r) {
    return r.eph.af0;
}
double d2_af1(const D2Result& r) {
    return r.eph.af1;
}
double d2_af2(const D2Result& r) {
    return r.eph.af2;
}
double d2_toe(const D2Result& r) {
    return r.eph.toe;
}
double d2_accuracy(const D2Result& r) {
    return r.eph.SV_accuracy_meters;
}
double d2_ura(const D2Result& r) {
    return r.eph.URA;
}
double d2_tgd1(const D2Result& r) {
    return r.eph.TGD1;
}
double d2_tgd2(const D2Result& r) {
    return r.eph.TGD2;
}
double d2_iode(const D2Result& r) {
    return r.eph.IODE;
}
double d2_iodc(const D2Result& r) {
    return r.eph.IODC;
}
double d2_health(const D2Result& r) {
    return r.eph.health;
}
double d2_wn(const D2Result& r) {
    return r.eph.WN;
}
double d2_delta_n(const D2Result& r) {
    return r.eph.delta_n;
}
double d2_cuc(const D2Result& r) {
    return r.eph.Cuc;
}
double d2_m0(const D2Result& r) {
    return r.eph.M0;
}
double d2_cus(const D2Result& r) {
    return r.eph.Cus;
}
double d2_e(const D2Result& r) {
    return r.eph.e;
}
// Read directly, not through A, so that the joined high and low parts can be compared with a whole
// count times 2^-19.
double d2_sqrt_a(const D2Result& r) {
    return r.eph.sqrt_A;
}
double d2_cic(const D2Result& r) {
    return r.eph.Cic;
}
double d2_cis(const D2Result& r) {
    return r.eph.Cis;
}
double d2_i0(const D2Result& r) {
    return r.eph.i0;
}
double d2_crc(const D2Result& r) {
    return r.eph.Crc;
}
double d2_crs(const D2Result& r) {
    return r.eph.Crs;
}
double d2_omega_dot(const D2Result& r) {
    return r.eph.Omega_dot;
}
double d2_omega_0(const D2Result& r) {
    return r.eph.Omega_0;
}
double d2_omega(const D2Result& r) {
    return r.eph.omega;
}
double d2_idot(const D2Result& r) {
    return r.eph.IDOT;
}

const double SC31 = std::ldexp(1.0, -31) * PI;  // one count of a 2^-31 semicircle field
// One count of a 2^-43 semicircle per second field: delta_n, Omega_dot and IDOT.
const double SC43 = std::ldexp(1.0, -43) * PI;

// Many D2 fields are split over two pages, so their halves are tested apart. The high part carries
// the sign and the low part must be joined unsigned: a1 is 4 bits on page 3 and 18 on page 4, so
// 0xF over zeros is -262144 counts, while 0 over 0x3FFFF is +262143. For sqrt_A, 0xA000001 shifted
// left by 4 plus 0x5 gives 0xA0000015. For omega, 0x3FFFFFF shifted left by 5 gives 0x7FFFFFE0.
INSTANTIATE_TEST_SUITE_P(
    EphemerisBeidou, BeidouD2Field,
    testing::Values(
        // a1: high part 1111 on page 3, low part all zeros on page 4.
        D2Case{"a1_high_1111_low_zero",
               {{3, 5, 13, 4, 0xF}},
               1,
               d2_af1,
               static_cast<F32>(-262144 * P2_M50)},
        D2Case{"a1_low_part_only", {{4, 2, 17, 18, 1}}, 1, d2_af1, static_cast<F32>(P2_M50)},
        D2Case{"a1_low_part_is_unsigned",
               {{3, 5, 13, 4, 0x0}, {4, 2, 17, 18, 0x3FFFF}},
               1,
               d2_af1,
               static_cast<F32>(0x3FFFF * P2_M50)},
        D2Case{"a0_minus_1",
               {{3, 4, 11, 24, 0xFFFFFF}},
               1,
               d2_af0,
               static_cast<F32>(-std::ldexp(1.0, -33))},
        D2Case{"a2_minus_1",
               {{4, 3, 13, 11, 0x7FF}},
               1,
               d2_af2,
               static_cast<F32>(-std::ldexp(1.0, -66))},
        D2Case{
            "toc_toe_345600", {{1, 3, 18, 17, 43200}, {7, 3, 21, 17, 43200}}, 1, d2_toe, 345600.0},
        D2Case{"toc_other_than_toe_refused", {{1, 3, 18, 17, 43200}}, 0, d2_toe, 0.0},
        D2Case{"urai_15_accuracy", {{1, 3, 1, 4, 15}}, 1, d2_accuracy, 6144.0},
        D2Case{"urai_15_index", {{1, 3, 1, 4, 15}}, 1, d2_ura, 15.0},
        D2Case{"tgd1_minus_1", {{1, 4, 13, 10, 0x3FF}}, 1, d2_tgd1, TGD_MINUS_1},
        D2Case{"tgd2_minus_1", {{1, 5, 1, 10, 0x3FF}}, 1, d2_tgd2, TGD_MINUS_1},
        D2Case{"aode_31", {{4, 4, 2, 5, 31}}, 1, d2_iode, 31.0},
        D2Case{"aodc_31", {{1, 2, 18, 5, 31}}, 1, d2_iodc, 31.0},
        D2Case{"sath1", {{1, 2, 17, 1, 1}}, 1, d2_health, 1.0},
        D2Case{"week_8191", {{1, 3, 5, 13, 8191}}, 1, d2_wn, 8191.0},
        D2Case{"delta_n_minus_1", {{4, 4, 7, 16, 0xFFFF}}, 1, d2_delta_n, -SC43},
        D2Case{"cuc_sign_in_page_4", {{4, 5, 1, 14, 0x2000}}, 1, d2_cuc, -std::ldexp(1.0, 17 - 31)},
        D2Case{"cuc_low_part_page_5", {{5, 2, 17, 4, 0xF}}, 1, d2_cuc, 15 * std::ldexp(1.0, -31)},
        D2Case{"m0_high_part_across_words",
               {{5, 2, 21, 24, 0x800000}},
               1,
               d2_m0,
               -2147483648.0 * SC31},
        D2Case{"m0_low_part", {{5, 4, 1, 8, 0xFF}}, 1, d2_m0, 255 * SC31},
        D2Case{"cus_minus_1", {{5, 4, 9, 18, 0x3FFFF}}, 1, d2_cus, -std::ldexp(1.0, -31)},
        D2Case{"e_high_page_5_low_page_6",
               {{5, 5, 5, 10, 0x3FF}, {6, 2, 17, 22, 0x3FFFFF}},
               1,
               d2_e,
               0xFFFFFFFFU * std::ldexp(1.0, -33)},
        D2Case{"e_low_part_only", {{6, 2, 17, 22, 1}}, 1, d2_e, std::ldexp(1.0, -33)},
        D2Case{"sqrt_a_high_and_low",
               {{6, 3, 17, 28, 0xA000001}, {6, 5, 1, 4, 0x5}},
               1,
               d2_sqrt_a,
               0xA0000015U * std::ldexp(1.0, -19)},
        D2Case{"cic_sign_in_page_6", {{6, 5, 5, 10, 0x200}}, 1, d2_cic, -std::ldexp(1.0, 17 - 31)},
        D2Case{"cic_low_part_page_7", {{7, 2, 17, 8, 0xFF}}, 1, d2_cic, 255 * std::ldexp(1.0, -31)},
        D2Case{"cis_minus_1", {{7, 3, 3, 18, 0x3FFFF}}, 1, d2_cis, -std::ldexp(1.0, -31)},
        D2Case{"i0_high_page_7", {{7, 4, 16, 21, 0x100000}}, 1, d2_i0, -2147483648.0 * SC31},
        D2Case{"i0_low_page_8", {{8, 2, 17, 11, 0x7FF}}, 1, d2_i0, 2047 * SC31},
        D2Case{"crc_minus_1", {{8, 3, 6, 18, 0x3FFFF}}, 1, d2_crc, -1.0 / 64.0},
        D2Case{"crs_minus_1", {{8, 4, 2, 18, 0x3FFFF}}, 1, d2_crs, -1.0 / 64.0},
        D2Case{
            "omega_dot_high_page_8", {{8, 4, 20, 19, 0x40000}}, 1, d2_omega_dot, -8388608.0 * SC43},
        D2Case{"omega_dot_low_page_9", {{9, 2, 17, 5, 0x1F}}, 1, d2_omega_dot, 31 * SC43},
        D2Case{
            "omega_0_high_page_9", {{9, 2, 22, 23, 0x400000}}, 1, d2_omega_0, -2147483648.0 * SC31},
        D2Case{"omega_0_low_page_9", {{9, 4, 1, 9, 0x1FF}}, 1, d2_omega_0, 511 * SC31},
        D2Case{"omega_high_page_9", {{9, 4, 10, 27, 0x3FFFFFF}}, 1, d2_omega, 0x7FFFFFE0 * SC31},
        D2Case{"omega_low_page_10", {{10, 2, 17, 5, 0x1F}}, 1, d2_omega, 31 * SC31},
        D2Case{"idot_minus_1", {{10, 2, 22, 14, 0x3FFF}}, 1, d2_idot, -SC43}),
    [](const testing::TestParamInfo<D2Case>& info) { return info.param.name; });

// The GEO record of C01 at 2023-03-14 00:00 BDT (BRDM00DLR_S_20230730000_01D_MN.rnx), the base
// of the double-check sequences.
synth::BeidouEphemerisValues c01_values();

using D2Set = std::array<U32, 50>;

// Encodes the values as ten pages and lays the first five words of each end to end, the layout the
// decoder expects. Two sets with the same values and different sow carry the same ephemeris, which
// is what the double check has to recognise.
D2Set d2_set(const synth::BeidouEphemerisValues& v, U32 sow) {
    const auto pages = synth::encode_bd2_d2_subframe1(v, sow);
    D2Set set{};
    for (std::size_t p = 0; p < pages.size(); ++p) {
        for (std::size_t w = 0; w < 5; ++w) {
            // Page 3, word 2 (p = 2, w = 1) lands at index 11.
            set[p * 5 + w] = pages[p][w];
        }
    }
    return set;
}

// Runs one satellite through a sequence in which each step depends on the set stored by the steps
// before it, so the steps cannot be reordered or dropped singly.
TEST_F(BeidouD2, DoubleCheckTakesAChangedEphemerisOnlyWhenItArrivesTwice) {
    const synth::BeidouEphemerisValues a = c01_values();
    synth::BeidouEphemerisValues b = a;
    // 1.0e-3 rad is about 683565 counts of 2^-31 semicircle, so the change certainly survives the
    // rounding to whole counts.
    b.m0 += 1.0e-3;
    b.aode = 2;
    synth::BeidouEphemerisValues bad_time = a;
    bad_time.toe += 8.0;  // toc and toe disagree
    synth::BeidouEphemerisValues c = a;
    // 1 m is 64 counts of Crs. M0 stays that of a, so for this step the refusal shows in the
    // return value and not in M0.
    c.crs += 1.0;

    struct Step {
        const char* what;
        D2Set set;
        S16 want;
        double want_m0;  // M0 of the record afterwards
    };
    // The expected M0 goes the way of the message: radians to semicircles, to the nearest whole
    // count, and back to radians. The unrounded record value would miss by up to half a count.
    const double m0_a = std::round(a.m0 / PI * 2147483648.0) * SC31;
    const double m0_b = std::round(b.m0 / PI * 2147483648.0) * SC31;
    // A set refused by the double check still becomes the stored one. That is why b is taken at
    // its second arrival, and why returning to a is refused once although a had been accepted
    // before. The toc/toe refusal comes earlier and stores nothing: had bad_time replaced the
    // stored a, the next step would find a difference and return 0 instead of 1.
    const std::vector<Step> steps = {
        {"first set: taken without comparison", d2_set(a, 172800), 1, m0_a},
        {"the same set 30 s later (only words 1 and 2 differ)", d2_set(a, 172830), 1, m0_a},
        {"a new ephemeris: refused once", d2_set(b, 172860), 0, m0_a},
        {"the new ephemeris again: taken", d2_set(b, 172890), 1, m0_b},
        {"back to the old one: refused", d2_set(a, 172920), 0, m0_b},
        {"toc differs from toe: refused before the check", d2_set(bad_time, 172950), 0, m0_b},
        {"the old one again: compared with the last checked set, taken", d2_set(a, 172980), 1,
         m0_a},
        {"another change", d2_set(c, 173010), 0, m0_a},
    };
    // One record serves all steps, so after a refusal M0 must still be that of the last accepted
    // set.
    BD2EPH_T eph{};
    for (const Step& s : steps) {
        EXPECT_EQ(Eph_bd2_d2_update(1, s.set.data(), &eph), s.want) << s.what;
        EXPECT_DOUBLE_EQ(eph.M0, s.want_m0) << s.what;
    }
    // Each GEO satellite has its own copy: satellite 2's first set is taken at once.
    BD2EPH_T eph2{};
    // With a copy shared between satellites, b would be compared with c, the last set of satellite
    // 1, and refused.
    EXPECT_EQ(Eph_bd2_d2_update(2, d2_set(b, 172800).data(), &eph2), 1);
}

// The first set is accepted and stored, and the second differs in omega0, so it is the double
// check that refuses it and not the toc/toe comparison. The accuracy is nevertheless already that
// of the refused set: URAI 9 gives 192 m.
TEST_F(BeidouD2, RefusedSetChangesOnlyTheAccuracy) {
    const synth::BeidouEphemerisValues a = c01_values();
    synth::BeidouEphemerisValues b = a;
    b.omega0 += 1.0e-4;
    b.urai = 9;
    BD2EPH_T eph{};
    // ASSERT, because the comparison below means nothing unless the record was first filled by an
    // accepted set.
    ASSERT_EQ(Eph_bd2_d2_update(3, d2_set(a, 172800).data(), &eph), 1);
    BD2EPH_T before = eph;
    EXPECT_EQ(Eph_bd2_d2_update(3, d2_set(b, 172830).data(), &eph), 0);
    EXPECT_EQ(eph.SV_accuracy_meters, 192.0);
    before.SV_accuracy_meters = eph.SV_accuracy_meters;
    EXPECT_EQ(
        std::memcmp(static_cast<const void*>(&eph), static_cast<const void*>(&before), sizeof eph),
        0);
}

// The members start with non-zero values so that clearing them would show. The D1 decoder does set
// TGD, data_source and start_tow, so a caller cannot expect the two decoders to fill the same
// members.
TEST_F(BeidouD2, LeavesTgdDataSourceAndTransmissionTimeAlone) {
    BD2EPH_T eph{};
    eph.bd2_svid = 4;
    eph.TGD = 1.5F;
    eph.data_source = 3;
    eph.start_tow = 1234;
    ASSERT_EQ(Eph_bd2_d2_update(4, d2_set(c01_values(), 172800).data(), &eph), 1);
    EXPECT_EQ(eph.TGD, 1.5F);
    EXPECT_EQ(eph.data_source, 3);
    EXPECT_EQ(eph.start_tow, 1234U);
    EXPECT_EQ(eph.prn, 4);
    EXPECT_EQ(eph.AODO, 0);
}

// The numbers include the neighbours of both ranges (0, 6, 58 and 64) and 255, the largest value
// of a U08.
TEST_F(BeidouD2, SatelliteNumbersOutsideTheGeoRangesAreRefused) {
    // Only the GEO satellites 1..5 and 59..63 have a double-check copy; no other number is ever
    // accepted.
    for (U08 svid : {U08{0}, U08{6}, U08{15}, U08{58}, U08{64}, U08{255}}) {
        BD2EPH_T eph{};
        EXPECT_EQ(Eph_bd2_d2_update(svid, d2_set(c01_values(), 172800).data(), &eph), 0)
            << int{svid};
        // The same set is sent a second time because a refusal by the double check would end here.
        // Only a refusal on account of the satellite number lasts.
        EXPECT_EQ(Eph_bd2_d2_update(svid, d2_set(c01_values(), 172800).data(), &eph), 0)
            << int{svid};
    }
}

// ---------------------------------------------------------------------------------------------
// Real broadcast records

using vtx_test::BeidouSample;

// Defined here but declared above, where the double-check tests already use it. Those tests rely
// on the first sample being the C01 record, so the order of the sample list matters.
synth::BeidouEphemerisValues c01_values() {
    return vtx_test::beidou_values_of(vtx_test::beidou_samples()[0]);
}

// Every decoded field within one least significant bit of the record's value.
void expect_within_one_lsb(const BD2EPH_T& eph, const BeidouSample& r) {
    // The tolerances are one count of each field, which covers the rounding to whole counts in the
    // encoder. A wrong scale, sign or joined part would be off by far more for a field that is not
    // near zero.
    EXPECT_NEAR(eph.af0, r.af0, std::ldexp(1.0, -33));
    EXPECT_NEAR(eph.af1, r.af1, std::ldexp(1.0, -50));
    EXPECT_NEAR(eph.af2, r.af2, std::ldexp(1.0, -66));
    EXPECT_EQ(eph.IODE, r.aode);
    EXPECT_NEAR(eph.Crs, r.crs, std::ldexp(1.0, -6));
    EXPECT_NEAR(eph.delta_n, r.delta_n, SC43);
    EXPECT_NEAR(eph.M0, r.m0, SC31);
    EXPECT_NEAR(eph.Cuc, r.cuc, std::ldexp(1.0, -31));
    EXPECT_NEAR(eph.e, r.e, std::ldexp(1.0, -33));
    EXPECT_NEAR(eph.Cus, r.cus, std::ldexp(1.0, -31));
    EXPECT_NEAR(eph.sqrt_A, r.sqrt_a, std::ldexp(1.0, -19));
    // Compared with the decoded sqrt_A and not with the record, because squaring would magnify the
    // rounding of the encoded root.
    EXPECT_DOUBLE_EQ(eph.A, eph.sqrt_A * eph.sqrt_A);
    // Exact, as toe is sent in counts of 8 s; a record whose toe is no multiple of 8 could not
    // pass.
    EXPECT_EQ(eph.toe, r.toe);
    EXPECT_NEAR(eph.Cic, r.cic, std::ldexp(1.0, -31));
    EXPECT_NEAR(eph.Omega_0, r.omega0, SC31);
    EXPECT_NEAR(eph.Cis, r.cis, std::ldexp(1.0, -31));
    EXPECT_NEAR(eph.i0, r.i0, SC31);
    EXPECT_NEAR(eph.Crc, r.crc, std::ldexp(1.0, -6));
    EXPECT_NEAR(eph.omega, r.omega, SC31);
    EXPECT_NEAR(eph.Omega_dot, r.omega_dot, SC43);
    EXPECT_NEAR(eph.IDOT, r.idot, SC43);
    EXPECT_EQ(eph.WN, r.week);
    // The accuracy goes through the URAI: the nominal value of the smallest index that covers
    // the record's accuracy.
    EXPECT_EQ(eph.URA, synth::urai_from_meters(r.accuracy));
    // Only a lower bound can be asked for, since the record's accuracy need not be one of the
    // nominal values.
    EXPECT_GE(eph.SV_accuracy_meters, r.accuracy);
    EXPECT_EQ(eph.health, r.sat_h1);
    // One count of the group delays is 0.1 ns.
    EXPECT_NEAR(eph.TGD1, r.tgd1, 1.0e-10);
    EXPECT_NEAR(eph.TGD2, r.tgd2, 1.0e-10);
    EXPECT_EQ(eph.IODC, r.aodc);
    EXPECT_EQ(eph.toc, r.toc);
}

class BeidouRealRecord : public testing::TestWithParam<BeidouSample> {
  protected:
    // The D2 test sends each record as satellite 1, so the set of the previous record must be
    // forgotten before the next can be accepted at once.
    void SetUp() override { eph_bd2_d2_double_check_reset(); }
};

TEST_P(BeidouRealRecord, D1SubframesDecodeBackWithinOneLsb) {
    const BeidouSample& r = GetParam();
    const synth::BeidouIonoValues iono = vtx_test::beidou_sample_iono();
    // The cast drops a fraction of a second. The message carries whole seconds, and start_tow is
    // compared with this truncated value below.
    const U32 sow = static_cast<U32>(r.t_transmit);
    const auto sf = synth::encode_bd2_d1_ephemeris(vtx_test::beidou_values_of(r), iono, sow);
    U32 words[30];
    for (std::size_t s = 0; s < 3; ++s) {
        for (std::size_t w = 0; w < 10; ++w) {
            // Subframe s + 1 fills the ten words from index s * 10, in the order in which the
            // decoder reads them.
            words[s * 10 + w] = sf[s][w];
        }
    }
    BD2EPH_T eph{};
    F32 a[4];
    S32 b[4];
    ASSERT_EQ(Eph_bd2_d1_update(words, &eph, a, b), 1);
    expect_within_one_lsb(eph, r);
    // D1 copies TGD1 into TGD, whereas the D2 decoder leaves TGD alone, so this check is not part
    // of the shared comparison.
    EXPECT_EQ(eph.TGD, eph.TGD1);
    EXPECT_EQ(eph.start_tow, sow);
    // The four coefficients have different scales, so each is checked with its own count: 2^-30,
    // 2^-27 and twice 2^-24 for alpha.
    const std::array<double, 4> alpha_lsb = {std::ldexp(1.0, -30), std::ldexp(1.0, -27),
                                             std::ldexp(1.0, -24), std::ldexp(1.0, -24)};
    // The counts of beta are 2^11, 2^14 and twice 2^16, the scales that the D1 field cases use as
    // well.
    const std::array<double, 4> beta_lsb = {2048.0, 16384.0, 65536.0, 65536.0};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(a[k], iono.alpha[k], alpha_lsb[k]) << k;
        EXPECT_NEAR(b[k], iono.beta[k], beta_lsb[k]) << k;
    }
}

// Each record is encoded as D2 pages and sent as satellite 1, whichever satellite it came from,
// because the decoder accepts only GEO numbers. The field layout is under test here, not the
// satellite.
TEST_P(BeidouRealRecord, D2PagesDecodeBackWithinOneLsb) {
    const BeidouSample& r = GetParam();
    BD2EPH_T eph{};
    ASSERT_EQ(Eph_bd2_d2_update(1, d2_set(vtx_test::beidou_values_of(r), 172800).data(), &eph), 1);
    expect_within_one_lsb(eph, r);
}

INSTANTIATE_TEST_SUITE_P(EphemerisBeidou, BeidouRealRecord,
                         testing::ValuesIn(vtx_test::beidou_samples()),
                         [](const testing::TestParamInfo<BeidouSample>& info) {
                             // The name becomes part of the test name, so each sample needs a
                             // unique one made of letters, digits and underscores.
                             return info.param.name;
                         });

}  // namespace
