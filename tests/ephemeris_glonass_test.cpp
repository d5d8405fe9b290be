// GLONASS ephemeris decoding from strings 1 to 5: the derived fields (frame time, reference
// time, health, flags, channel number, accuracy), sign and magnitude, and strings encoded from
// real broadcast records decoding back to them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "encode_glonass.h"
#include "ephemeris.h"
#include "glo_bds_samples.h"

namespace {

using Strings = U32[5][3];

// One raw field: string number, lowest ICD bit, width, raw bits.
struct RawField {
    int string;
    int first_bit;
    int nbits;
    U32 raw;
};

// The decoder hands tau_c back through its own pointer and not in the record, so both outputs
// travel together here and one getter signature can reach either.
struct Decoded {
    GLOEPH_T eph{};
    D64 tau_c = 0.0;
};

// Builds five strings that are zero except for the listed fields, then decodes them. A case
// therefore names just the bits it cares about, and every other field is decoded from raw 0. The
// return value is checked with EXPECT because ASSERT macros need a function returning void.
Decoded decode_fields(const std::vector<RawField>& fields) {
    Strings strings = {};
    for (const RawField& f : fields) {
        // The string's current words are loaded first and written back afterwards, so fields put
        // earlier into the same string survive. String numbers are 1 to 5, hence the - 1.
        synth::GlonassString s = {strings[f.string - 1][0], strings[f.string - 1][1],
                                  strings[f.string - 1][2]};
        synth::put_glonass_string_bits(s, f.first_bit, f.nbits, f.raw);
        for (int k = 0; k < 3; ++k) {
            strings[f.string - 1][k] = s[static_cast<std::size_t>(k)];
        }
    }
    Decoded d;
    EXPECT_EQ(Eph_glonass_update(strings, &d.eph, &d.tau_c), 1);
    return d;
}

// The getter is a plain function pointer returning double, which lets integer and floating fields
// share one table. The comparison with want is exact, so want must be the value as the record
// stores it, after any narrowing to F32.
struct FieldCase {
    std::string name;
    std::vector<RawField> fields;
    double (*get)(const Decoded&);
    double want;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FieldCase. Failure messages then show the case name instead of a byte dump.
void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

class GlonassDecodedField : public testing::TestWithParam<FieldCase> {};

TEST_P(GlonassDecodedField, HasItsValue) {
    const FieldCase& c = GetParam();
    EXPECT_EQ(c.get(decode_fields(c.fields)), c.want);
}

// This getter and those below are ordinary functions so that a FieldCase can hold their address.
// Conversion to double loses nothing for the small integer fields.
double tod(const Decoded& d) {
    return d.eph.tod;
}
double tb(const Decoded& d) {
    return d.eph.tb;
}
double ddxn(const Decoded& d) {
    return d.eph.ddXn;
}
double xn(const Decoded& d) {
    return d.eph.Xn;
}
double tau_c(const Decoded& d) {
    return d.tau_c;
}
double healthy(const Decoded& d) {
    return d.eph.healthy;
}
double p1234(const Decoded& d) {
    return d.eph.p1234;
}
double k_num(const Decoded& d) {
    return d.eph.k_num;
}
double slot_n(const Decoded& d) {
    return d.eph.slot_n;
}
double ft(const Decoded& d) {
    return d.eph.FT;
}
double tau_n(const Decoded& d) {
    return d.eph.tau_n;
}
double gamma_n(const Decoded& d) {
    return d.eph.gamma_n;
}
double n4(const Decoded& d) {
    return d.eph.N4;
}
double nt(const Decoded& d) {
    return d.eph.NT;
}

const double P2_M30 = std::ldexp(1.0, -30);

// Worked values: tk 1719 is 13 * 128 + 27 * 2 + 1, so 46800 + 1620 + 30 = 48450 s, and tb 95 * 900
// = 85500 s. Xn raw 0x0581CC00 has its sign in bit 26 and magnitude 0x0181CC00 = 25283584, which
// times 2^-11 is 12345.5. tau_c raw 0xC0000000 is the sign plus 2^30, and 2^30 * 2^-31 = 0.5.
// p1234 is 3 * 8 + 0 * 4 + 1 * 2 + 1 = 27. Names become test names, so they must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    EphemerisGlonass, GlonassDecodedField,
    testing::Values(
        // tk: 13 h, 27 min, second half minute.
        FieldCase{"tk_1719", {{1, 65, 12, 1719}}, tod, 48450.0},
        FieldCase{"tk_0", {{1, 65, 12, 0}}, tod, 0.0},
        FieldCase{"tk_23h59m30s", {{1, 65, 12, (23U << 7) | (59U << 1) | 1U}}, tod, 86370.0},
        FieldCase{"tb_95", {{2, 70, 7, 95}}, tb, 85500.0},
        FieldCase{"tb_0", {{2, 70, 7, 0}}, tb, 0.0},
        // Sign and magnitude.
        FieldCase{"ddXn_10001", {{1, 36, 5, 0x11}}, ddxn, -P2_M30},
        FieldCase{"ddXn_10000", {{1, 36, 5, 0x10}}, ddxn, 0.0},
        FieldCase{"ddXn_01111", {{1, 36, 5, 0x0F}}, ddxn, 15 * P2_M30},
        FieldCase{"Xn_minus_12345_5_km", {{1, 9, 27, 0x0581CC00}}, xn, -12345.5},
        FieldCase{"tau_c_minus_half_second", {{5, 38, 32, 0xC0000000U}}, tau_c, -0.5},
        FieldCase{
            "tau_c_largest", {{5, 38, 32, 0x7FFFFFFFU}}, tau_c, 0x7FFFFFFF * std::ldexp(1.0, -31)},
        FieldCase{"tau_n_negative", {{4, 59, 22, (1U << 21) | 26531U}}, tau_n, -26531 * P2_M30},
        FieldCase{"gamma_n_minus_2",
                  {{3, 69, 11, (1U << 10) | 2U}},
                  gamma_n,
                  static_cast<double>(static_cast<F32>(-2 * std::ldexp(1.0, -40)))},
        // Bn in bits 3..1, ln in bit 0.
        FieldCase{"healthy_bn4_ln1", {{2, 78, 3, 4}, {3, 65, 1, 1}}, healthy, 9.0},
        FieldCase{"healthy_bn7_ln0", {{2, 78, 3, 7}, {3, 65, 1, 0}}, healthy, 14.0},
        // P1 in bits 4..3, P2, P3, P4 below.
        FieldCase{
            "p1234_27", {{1, 77, 2, 3}, {2, 77, 1, 0}, {3, 80, 1, 1}, {4, 34, 1, 1}}, p1234, 27.0},
        FieldCase{"p1234_p2_only", {{2, 77, 1, 1}}, p1234, 4.0},
        // The channel belongs to the slot number of string 4.
        FieldCase{"k_num_slot_24", {{4, 11, 5, 24}}, k_num, 2.0},
        FieldCase{"k_num_slot_10", {{4, 11, 5, 10}}, k_num, -7.0},
        FieldCase{"k_num_slot_1", {{4, 11, 5, 1}}, k_num, 1.0},
        // No table entry below slot 1 or above slot 24: channel 0.
        FieldCase{"k_num_slot_0", {{4, 11, 5, 0}}, k_num, 0.0},
        FieldCase{"k_num_slot_25", {{4, 11, 5, 25}}, k_num, 0.0},
        FieldCase{"k_num_slot_31", {{4, 11, 5, 31}}, k_num, 0.0},
        FieldCase{"slot_n_31_kept", {{4, 11, 5, 31}}, slot_n, 31.0},
        // F_T through the accuracy table, truncated and kept in 8 bits.
        FieldCase{"ft_code_2", {{4, 30, 4, 2}}, ft, 2.0},
        FieldCase{"ft_code_13", {{4, 30, 4, 13}}, ft, 0.0},
        FieldCase{"ft_code_15", {{4, 30, 4, 15}}, ft, 255.0},
        FieldCase{"ft_code_12", {{4, 30, 4, 12}}, ft, 128.0},
        FieldCase{"nt_1461", {{4, 16, 11, 1461}}, nt, 1461.0},
        FieldCase{"n4_31", {{5, 32, 5, 31}}, n4, 31.0}),
    [](const testing::TestParamInfo<FieldCase>& info) { return info.param.name; });

// All-zero strings still count as a successful decode: the call returns 1 and sets valid.
TEST(EphemerisGlonass, MarksTheRecordValidAndClearsTheReservedFields) {
    GLOEPH_T eph{};
    // The reserved fields and tc start out nonzero, so the zeros expected below can come only from
    // the decoder writing them.
    eph.rsvd1 = 0xFFFF;
    eph.rsvd2 = 0xFFFFFFFFU;
    Strings strings = {};
    D64 tc = 1.0;
    EXPECT_EQ(Eph_glonass_update(strings, &eph, &tc), 1);
    EXPECT_EQ(eph.valid, 1);
    EXPECT_EQ(eph.rsvd1, 0);
    EXPECT_EQ(eph.rsvd2, 0U);
    EXPECT_EQ(tc, 0.0);
}

using vtx_test::GlonassSample;

class GlonassRealRecord : public testing::TestWithParam<GlonassSample> {};

// Round trip: the sample becomes engineering values, the values become five encoded strings, and
// the decoded record is compared with the start. Physical quantities are held against the sample
// with a tolerance of one raw step, because encoding has to quantise them. Times and counters must
// match exactly.
TEST_P(GlonassRealRecord, DecodesBackWithinOneLsb) {
    const GlonassSample& r = GetParam();
    const synth::GlonassEphemerisValues v = vtx_test::glonass_values_of(r);
    const auto encoded = synth::encode_glonass_strings(v);
    // Left uninitialised because the loops below write all 15 words before the decoder reads them.
    Strings strings;
    for (int s = 0; s < 5; ++s) {
        for (int k = 0; k < 3; ++k) {
            strings[s][k] = encoded[static_cast<std::size_t>(s)][static_cast<std::size_t>(k)];
        }
    }
    GLOEPH_T eph{};
    D64 tc = 0.0;
    // ASSERT ends the test here on failure, since comparing the fields of a failed decode would
    // only add noise.
    ASSERT_EQ(Eph_glonass_update(strings, &eph, &tc), 1);

    // Positions are in km, velocities in km/s and accelerations in km/s^2, so one position step of
    // 2^-11 km is about 0.49 m.
    const double pos_lsb = std::ldexp(1.0, -11);
    const double vel_lsb = std::ldexp(1.0, -20);
    const double acc_lsb = std::ldexp(1.0, -30);
    EXPECT_NEAR(eph.Xn, r.x, pos_lsb);
    EXPECT_NEAR(eph.Yn, r.y, pos_lsb);
    EXPECT_NEAR(eph.Zn, r.z, pos_lsb);
    EXPECT_NEAR(eph.dXn, r.vx, vel_lsb);
    EXPECT_NEAR(eph.dYn, r.vy, vel_lsb);
    EXPECT_NEAR(eph.dZn, r.vz, vel_lsb);
    EXPECT_NEAR(eph.ddXn, r.ax, acc_lsb);
    EXPECT_NEAR(eph.ddYn, r.ay, acc_lsb);
    EXPECT_NEAR(eph.ddZn, r.az, acc_lsb);
    // The sample's clock bias has the opposite sign to the broadcast tau_n, hence the negation.
    EXPECT_NEAR(-eph.tau_n, r.clock_bias, std::ldexp(1.0, -30));
    EXPECT_NEAR(eph.gamma_n, r.gamma_n, std::ldexp(1.0, -40));
    EXPECT_NEAR(tc, vtx_test::GLONASS_SAMPLE_TAU_C, std::ldexp(1.0, -31));
    // Moscow times of day: tb 15 minutes, tk 30 seconds after the UTC epoch plus three hours.
    EXPECT_EQ(eph.tb, v.tb);
    // The raw field counts quarter hours, so a decoded tb is a multiple of 900 s.
    EXPECT_EQ(eph.tb % 900, 0);
    EXPECT_EQ(eph.tod, v.tk);
    EXPECT_EQ(eph.NT, v.nt);
    EXPECT_EQ(eph.N4, v.n4);
    // The strings give the slot and the decoder looks the channel up from it, so this also checks
    // that the table agrees with the recorded channel. The cast is signed because channels go down
    // to -7.
    EXPECT_EQ(eph.k_num, static_cast<S08>(r.freq_num));
    EXPECT_EQ(eph.slot_n, r.slot);
    // The sample health belongs in bits 3..1. Equality also requires bit 0, the ln flag, to be
    // clear: health 1 must decode to 2, not 3.
    EXPECT_EQ(eph.healthy, static_cast<U08>(static_cast<int>(r.health) << 1));
    EXPECT_EQ(eph.En, static_cast<U08>(r.age));
    EXPECT_EQ(eph.M, 1);
    EXPECT_EQ(eph.valid, 1);
}

INSTANTIATE_TEST_SUITE_P(EphemerisGlonass, GlonassRealRecord,
                         testing::ValuesIn(vtx_test::glonass_samples()),
                         [](const testing::TestParamInfo<GlonassSample>& info) {
                             return info.param.name;
                         });

TEST(EphemerisGlonass, BroadcastTimesOfTheRecords) {
    // 2023-03-14 00:15 UTC is 03:15 Moscow on day 1169 of the interval that began 2020-01-01.
    const synth::GlonassDayTime t = synth::glonass_day_time_from_utc(2023, 3, 14, 0, 15, 0);
    // Intervals last four years and number 7 starts in 2020. The day count is 1-based, so 14 March
    // 2023 is 366 + 365 + 365 + 31 + 28 + 14 = 1169.
    EXPECT_EQ(t.n4, 7);
    EXPECT_EQ(t.nt, 366 + 365 + 365 + 31 + 28 + 14);
    EXPECT_EQ(t.tod, 3 * 3600 + 15 * 60);
    // A frame time of Tuesday 00:00:30 UTC is 03:00:30 Moscow.
    EXPECT_EQ(synth::glonass_tk_from_utc_week_seconds(172830.0), 3 * 3600 + 30);
    // 22:30 UTC on 31 December is already the next Moscow day.
    const synth::GlonassDayTime late = synth::glonass_day_time_from_utc(2019, 12, 31, 22, 30, 0);
    // Adding three hours gives 01:30 on 1 January 2020, so the time of day is 5400 s and both the
    // day and the four-year interval roll over, although the UTC year is still 2019.
    EXPECT_EQ(late.n4, 7);
    EXPECT_EQ(late.nt, 1);
    EXPECT_EQ(late.tod, 5400);
}

}  // namespace
