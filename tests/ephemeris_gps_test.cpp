// GPS/QZSS ephemeris decoding of subframes 1-3, the week rule, and the record accessors.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "encode_gps.h"
#include "ephemeris.h"
#include "gps_samples.h"
#include "obs.h"

namespace {

using synth::NavWords;
using synth::put_gps_word_bits;

// The GPS interface specification fixes pi at this rounded value. Full double-precision pi differs
// by about 7e-15, which is more than the 1e-15 tolerance of the M0 checks below.
constexpr double kPi = 3.1415926535898;

// The ephemeris tables and the measurement time are module state that outlives a test, so both are
// reset before and after each one. A receiver week left behind would change how later tests
// resolve WN. The words need no reset, because GoogleTest builds a new fixture object per test,
// but within one test they keep what earlier puts wrote.
class EphemerisGpsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Eph_reset();
        Obs_reset_module();
    }
    void TearDown() override {
        Eph_reset();
        Obs_reset_module();
    }

    // Thirty words of subframes 1, 2, 3, all data bits zero unless set.
    std::array<U32, 30> words_{};
    // Subframes count from 1 to 3 and words from 1 to 10, so subframe 3 word 10 lands at index 2 *
    // 10 + 10 - 1 = 29. Tests that loop over cases rely on a put replacing the field's old bits,
    // not merging with them.
    void put(int sf, int word, int first_bit, int nbits, U32 raw) {
        put_gps_word_bits(words_[(sf - 1) * 10 + word - 1], first_bit, nbits, raw);
    }
    // Each call decodes into a freshly zeroed record, so nothing carries over from an earlier
    // decode except through words_ and the modules' own state.
    EPH_T decode(S16* result = nullptr) {
        EPH_T eph = {};
        const S16 r = Eph_gps_qzss_update(words_.data(), &eph);
        if (result != nullptr) {
            *result = r;
        }
        return eph;
    }
};

// toe 7200 s (raw 450), fit interval flag 1, AODO raw 3 in subframe 2 word 10.
TEST_F(EphemerisGpsTest, Subframe2Word10Layout) {
    // Index 19 is subframe 2 word 10. The 24 data bits sit above six parity bits: toe 450, the
    // flag and AODO 3 pack to 0x01C28C, and shifted left by 6 that is 0x0070A300. The scaled
    // results are 450 * 16 = 7200 s and 3 * 900 = 2700 s. Writing the word as a literal checks the
    // layout independently of the put helper.
    words_[19] = 0x0070A300;
    const EPH_T eph = decode();
    EXPECT_EQ(eph.toe, 7200);
    EXPECT_EQ(eph.fit_interval, 6);
    EXPECT_EQ(eph.AODO, 2700);
    words_[19] = 0;
    EXPECT_EQ(decode().fit_interval, 4);
}

TEST_F(EphemerisGpsTest, UraIndexToMetres) {
    // Index 15 has no value of its own and yields the same metres as 14. The comparison is exact,
    // so the decoded metres must hold these literals in double precision.
    const std::vector<std::pair<U32, double>> cases = {{0, 2.4},     {1, 3.4},     {6, 24.0},
                                                       {13, 3072.0}, {14, 6144.0}, {15, 6144.0}};
    for (const auto& [ura, metres] : cases) {
        put(1, 3, 13, 4, ura);
        EXPECT_EQ(decode().SV_accuracy_meters, metres) << ura;
    }
}

// toc is broadcast in steps of 16 s, so the values used here are multiples of 16. A week has
// 604800 s.
struct WeekCase {
    U32 broadcast_wn;
    U32 toc;        // seconds
    U32 tow_count;  // HOW count, start_tow / 6
    S16 expected_wn;
};

// Without a receiver week every week lands in 1024..2047.
TEST_F(EphemerisGpsTest, WeekRuleBeforeAnyMeasurementTime) {
    // WN is the week of toc, not of transmission. With tow_count 99600 the subframe starts at
    // 597600 s, near the end of week 700, so toc 7200 must belong to week 701, and 701 + 1024 =
    // 1725. In the reverse case toc 597600 seen at 7200 s belongs to week 699, giving 1723. The
    // correction is taken modulo 1024 before the offset is added: 1023 + 1 becomes 0 and gives
    // 1024, while 0 - 1 becomes 1023 and gives 2047.
    const std::vector<WeekCase> cases = {
        {700, 7200, 99600, 1725},    // toc in the next week
        {700, 597600, 1200, 1723},   // toc in the previous week
        {700, 7200, 1200, 1724},     // same instant
        {1023, 0, 100000, 1024},     // next week wraps past 1023
        {0, 597600, 0, 2047},        // previous week wraps below 0
        {205, 172800, 27603, 1229},  // GPS week 2253 (2023), seen 1024 weeks early
    };
    for (const WeekCase& c : cases) {
        put(1, 3, 1, 10, c.broadcast_wn);
        put(1, 8, 9, 16, c.toc / 16);
        put(1, 2, 1, 17, c.tow_count);
        const EPH_T eph = decode();
        EXPECT_EQ(eph.WN, c.expected_wn) << c.broadcast_wn << " " << c.toc << " " << c.tow_count;
        EXPECT_EQ(eph.start_tow, c.tow_count * 6);
        EXPECT_EQ(eph.toc, static_cast<S32>(c.toc / 16 * 16));
    }
}

struct ReceiverWeekCase {
    S32 receiver_wn;
    U32 broadcast_wn;
    U32 toc;
    U32 tow_count;
    S16 expected_wn;
};

// Once a measurement time is known, the week is the one nearest the receiver's week.
TEST_F(EphemerisGpsTest, WeekNearestTheReceiverWeek) {
    // Candidates for one broadcast week lie 1024 apart. For (2400 - 511) % 1024 = 865 they are
    // 1889 and 2913, at distances 511 and 513 from week 2400, so 1889 wins. For 864 they are 1888
    // and 2912, both 512 away, and the later one is taken. In the last three rows the toc
    // correction first turns 1023 into week 0, whose candidates are 1024, 2048 and so on: receiver
    // week 1500 is nearer to 1024 (476) than to 2048 (548).
    const std::vector<ReceiverWeekCase> cases = {
        {2400, 2400 % 1024, 7200, 1200, 2400},          // 2026
        {2400, 2400 % 1024, 7200, 99600, 2401},         // toc in the next week
        {2253, 205, 172800, 27603, 2253},               // 2023
        {2400, (2400 - 511) % 1024, 7200, 1200, 1889},  // 511 weeks back stays back
        {2400, (2400 + 512) % 1024, 7200, 1200, 2912},  // exact tie: the later week
        {2400, (2400 - 512) % 1024, 7200, 1200, 2912},  // the same week number
        {1023, 1023, 0, 100000, 1024},                  // 1023 + next week, near 1023
        {1500, 1023, 0, 100000, 1024},
        {2047, 1023, 0, 100000, 2048},
    };
    for (const ReceiverWeekCase& c : cases) {
        // Clearing the module first keeps the previous case's receiver week from influencing this
        // one.
        Obs_reset_module();
        Obs_set_meas_time(1, c.receiver_wn, 1000.0, 1000);
        put(1, 3, 1, 10, c.broadcast_wn);
        put(1, 8, 9, 16, c.toc / 16);
        put(1, 2, 1, 17, c.tow_count);
        EXPECT_EQ(decode().WN, c.expected_wn)
            << "receiver " << c.receiver_wn << " broadcast " << c.broadcast_wn;
    }
}

TEST_F(EphemerisGpsTest, IssueOfDataComparison) {
    struct Case {
        U32 iodc;
        U32 iode;
        S16 result;
    };
    // The result is 1 when the low eight bits of IODC equal IODE: 261 is 256 + 5, so it matches 5,
    // and 1023 & 0xFF is 255.
    const std::vector<Case> cases = {{261, 5, 1}, {5, 6, 0}, {5, 5, 1}, {1023, 255, 1}};
    for (const Case& c : cases) {
        // IODC is split across two words, the top two bits in word 3 and the low eight in word 8.
        // For 261 these are 1 and 5.
        put(1, 3, 23, 2, c.iodc >> 8);
        put(1, 8, 1, 8, c.iodc & 0xFF);
        put(2, 3, 1, 8, c.iode);
        // Starts at -1, which is neither expected result, so a result that was never stored would
        // fail.
        S16 r = -1;
        const EPH_T eph = decode(&r);
        EXPECT_EQ(r, c.result) << c.iodc << "/" << c.iode;
        // Both issue numbers are stored even when they disagree and the result is 0.
        EXPECT_EQ(eph.IODC, static_cast<S16>(c.iodc));
        EXPECT_EQ(eph.IODE, static_cast<S16>(c.iode));
    }
}

TEST_F(EphemerisGpsTest, SignedSemicircleExtremes) {
    // M0 = 0x7FFFFFFF: just under pi; 0x80000000: about -pi.
    put(2, 4, 17, 8, 0x7F);
    // M0 is split as well: its top eight bits are in word 4 and the other 24 in word 5.
    put(2, 5, 1, 24, 0xFFFFFF);
    EXPECT_NEAR(decode().M0, 2147483647.0 * 4.6566128730773e-10 * kPi, 1e-15);
    EXPECT_LT(decode().M0, kPi);
    put(2, 4, 17, 8, 0x80);
    put(2, 5, 1, 24, 0);
    EXPECT_NEAR(decode().M0, -2147483648.0 * 4.6566128730773e-10 * kPi, 1e-15);
    // An unsigned 32-bit field keeps its top bit: e = 0x80000000 is 0.25, not negative.
    put(2, 6, 17, 8, 0x80);
    // The scale is 2^-33, so 2^31 * 2^-33 = 0.25. Read as signed, the same bits would give -0.25.
    EXPECT_NEAR(decode().e, 2147483648.0 * 1.1641532182693e-10, 1e-15);
    // Two's complement of the narrow fields: af0 22 bits, IDOT 14 bits, TGD 8 bits.
    put(1, 10, 1, 22, 0x3FFFFF);
    // As two's complement, 22 set bits and eight set bits both mean -1, while 0x2000 is just the
    // sign bit of a 14-bit field, -8192. The results for af0 and TGD are powers of two and exact
    // in F32, so they are compared for equality. The IDOT factor is 2^-43 times pi.
    put(3, 10, 9, 14, 0x2000);
    put(1, 7, 17, 8, 0xFF);
    const EPH_T eph = decode();
    EXPECT_EQ(eph.af0, static_cast<F32>(-std::ldexp(1.0, -31)));
    EXPECT_NEAR(eph.IDOT, -8192 * 3.5715773419606577e-13, 1e-25);
    EXPECT_EQ(eph.TGD, static_cast<F32>(-std::ldexp(1.0, -31)));
}

// Subframes encoded from a real broadcast ephemeris decode back within one LSB per field.
struct FieldCheck {
    // An lsb of 0.0 demands an exact match, which is how integer fields and times are listed.
    const char* name;
    double decoded;
    double source;
    double lsb;
};

// The comparison is written as less-or-equal so that a zero lsb can pass, and a NaN difference
// fails it.
void expect_within_one_lsb(const std::vector<FieldCheck>& checks) {
    for (const FieldCheck& c : checks) {
        EXPECT_LE(std::fabs(c.decoded - c.source), c.lsb) << c.name;
    }
}

// Pairs decoded fields with their source values and the size of one raw step. Angles and angular
// rates are broadcast in semicircles but decoded in radians, so their step is also multiplied by
// pi: for delta_n it is 2^-43 * pi, about 3.57e-13 rad/s.
std::vector<FieldCheck> field_checks(const EPH_T& d, const synth::GpsEphemerisValues& v) {
    const double sc = kPi;
    return {
        {"af0", d.af0, v.af0, std::ldexp(1.0, -31)},
        {"af1", d.af1, v.af1, std::ldexp(1.0, -43)},
        {"af2", d.af2, v.af2, std::ldexp(1.0, -55)},
        {"IODE", static_cast<double>(d.IODE), static_cast<double>(v.iode), 0.0},
        {"Crs", d.Crs, v.crs, std::ldexp(1.0, -5)},
        {"delta_n", d.delta_n, v.delta_n, std::ldexp(1.0, -43) * sc},
        {"M0", d.M0, v.m0, std::ldexp(1.0, -31) * sc},
        {"Cuc", d.Cuc, v.cuc, std::ldexp(1.0, -29)},
        {"e", d.e, v.e, std::ldexp(1.0, -33)},
        {"Cus", d.Cus, v.cus, std::ldexp(1.0, -29)},
        {"sqrt_A", d.sqrt_A, v.sqrt_a, std::ldexp(1.0, -19)},
        {"toe", static_cast<double>(d.toe), v.toe, 0.0},
        {"Cic", d.Cic, v.cic, std::ldexp(1.0, -29)},
        {"Omega_0", d.Omega_0, v.omega0, std::ldexp(1.0, -31) * sc},
        {"Cis", d.Cis, v.cis, std::ldexp(1.0, -29)},
        {"i0", d.i0, v.i0, std::ldexp(1.0, -31) * sc},
        {"Crc", d.Crc, v.crc, std::ldexp(1.0, -5)},
        {"omega", d.omega, v.omega, std::ldexp(1.0, -31) * sc},
        {"Omega_dot", d.Omega_dot, v.omega_dot, std::ldexp(1.0, -43) * sc},
        {"IDOT", d.IDOT, v.idot, std::ldexp(1.0, -43) * sc},
        {"codes_on_L2", static_cast<double>(d.codes_on_L2), static_cast<double>(v.codes_on_l2),
         0.0},
        {"L2_P_data_flag", static_cast<double>(d.L2_P_data_flag), static_cast<double>(v.l2_p_flag),
         0.0},
        {"health", static_cast<double>(d.health), static_cast<double>(v.health), 0.0},
        {"TGD", d.TGD, v.tgd, std::ldexp(1.0, -31)},
        {"IODC", static_cast<double>(d.IODC), static_cast<double>(v.iodc), 0.0},
        {"toc", static_cast<double>(d.toc), v.toc, 0.0},
        {"start_tow", static_cast<double>(d.start_tow), v.transmission_time, 0.0},
    };
}

TEST_F(EphemerisGpsTest, RealEphemeridesRoundTrip) {
    const std::vector<std::pair<const char*, synth::GpsEphemerisValues>> samples = {
        {"G01", vtx_test::gps_g01_2023_03_14()}, {"J02", vtx_test::qzss_j02_2023_03_14()}};
    for (const auto& [name, v] : samples) {
        SCOPED_TRACE(name);
        Obs_reset_module();
        // Without this receiver week the broadcast week 205 would resolve to 205 + 1024 = 1229 and
        // not to the 2253 expected below.
        Obs_set_meas_time(1, 2253, 170000.0, 1000);
        const auto sf = synth::encode_gps_ephemeris(v);
        for (int s = 0; s < 3; ++s) {
            for (int w = 0; w < 10; ++w) {
                // Flattens three subframes of ten words into the same order that put uses.
                words_[s * 10 + w] = sf[s][w];
            }
        }
        S16 r = 0;
        const EPH_T eph = decode(&r);
        EXPECT_EQ(r, 1);
        expect_within_one_lsb(field_checks(eph, v));
        EXPECT_EQ(eph.WN, 2253);
        EXPECT_EQ(eph.fit_interval, 4);
        // 2.4 m and 3.4 m correspond to accuracy indexes 0 and 1, so the two samples exercise
        // different entries.
        EXPECT_EQ(eph.SV_accuracy_meters, name[0] == 'G' ? 2.4 : 3.4);
    }
}

// Satellite numbers are 1-based. Zero and the first number past the end must give a null pointer,
// as must asking the GPS/QZSS accessor for a system it does not hold.
TEST_F(EphemerisGpsTest, AccessorsStayInsideTheirTables) {
    EXPECT_EQ(Eph_gps_qzss_get_reference(GNSS_TYPE_GLO, 1), nullptr);
    EXPECT_EQ(Eph_gps_qzss_get_reference(GNSS_TYPE_BD2, 1), nullptr);
    EXPECT_EQ(Eph_gps_qzss_get_reference(GNSS_TYPE_NONE, 1), nullptr);
    EXPECT_EQ(Eph_gps_qzss_get_reference(GNSS_TYPE_GPS, 0), nullptr);
    EXPECT_EQ(Eph_gps_qzss_get_reference(GNSS_TYPE_GPS, 33), nullptr);
    EXPECT_EQ(Eph_gps_qzss_get_reference(GNSS_TYPE_QZSS, 11), nullptr);
    EXPECT_EQ(Eph_glonass_get_reference(0), nullptr);
    EXPECT_EQ(Eph_glonass_get_reference(25), nullptr);
    EXPECT_EQ(Eph_beidou_get_reference(0), nullptr);
    EXPECT_EQ(Eph_beidou_get_reference(64), nullptr);

    EPH_T* g1 = Eph_gps_qzss_get_reference(GNSS_TYPE_GPS, 1);
    EPH_T* g32 = Eph_gps_qzss_get_reference(GNSS_TYPE_GPS, 32);
    EPH_T* j1 = Eph_gps_qzss_get_reference(GNSS_TYPE_QZSS, 1);
    ASSERT_NE(g1, nullptr);
    ASSERT_NE(g32, nullptr);
    ASSERT_NE(j1, nullptr);
    // GPS 1 and QZSS 1 share a number but must not share a record.
    EXPECT_NE(g1, j1);
    EXPECT_EQ(Eph_gps_qzss_get_reference(GNSS_TYPE_GPS, 1), g1);  // the same record every time

    BD2EPH_T* c5 = Eph_beidou_get_reference(5);
    BD2EPH_T* c6 = Eph_beidou_get_reference(6);
    ASSERT_NE(c5, nullptr);
    ASSERT_NE(c6, nullptr);
    // Writing through one pointer must leave the neighbouring record untouched. The zero expected
    // there also depends on the reset in SetUp.
    c5->toe = 1234;
    EXPECT_EQ(c6->toe, 0);

    // Never decoded: zeros (GLONASS valid 0).
    EXPECT_EQ(g32->toe, 0);
    EXPECT_EQ(g32->sqrt_A, 0.0);
    EXPECT_EQ(Eph_glonass_get_reference(24)->valid, 0);

    g1->IODE = 7;
    // The reset clears the records in place, so pointers obtained earlier still refer to them and
    // now read zero.
    Eph_reset();
    EXPECT_EQ(g1->IODE, 0);
    EXPECT_EQ(c5->toe, 0);
}

}  // namespace
