// GPS and QZSS subframe collection and subframe 4 page 18.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "const.h"
#include "encode_gps.h"
#include "ephemeris.h"
#include "gps_samples.h"
#include "nav.h"
#include "obs.h"
#include "subframe.h"

namespace {

using synth::NavWords;

class SubframeTest : public ::testing::Test {
  protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        SF_reset();
        Eph_reset();
        Nav_reset();
        Obs_reset_module();
        SF_init();
    }

    // Feeds subframes `order` of `eph` to the collector of `gnss_type`; returns the results.
    static std::vector<S16> feed(S16 gnss_type, U08 prn, const synth::GpsEphemerisValues& v,
                                 const std::vector<U08>& order) {
        const auto sf = synth::encode_gps_ephemeris(v);
        std::vector<S16> results;
        for (U08 s : order) {
            const U32* w = sf[s - 1].data();
            results.push_back(gnss_type == GNSS_TYPE_GPS ? SF_gps_collect_subframe123(prn, s, w)
                                                         : SF_qzss_collect_subframe123(prn, s, w));
        }
        return results;
    }
};

using R = std::vector<S16>;

TEST_F(SubframeTest, CompleteSetIsNewOnceThenOnlyOnChangedIssue) {
    auto v = vtx_test::gps_g01_2023_03_14();
    EXPECT_EQ(feed(GNSS_TYPE_GPS, 1, v, {1, 2, 3}), (R{0, 0, 1}));
    EXPECT_EQ(Eph_gps_qzss_get_reference(GNSS_TYPE_GPS, 1)->IODE, 12);
    // The same set again: nothing new.
    EXPECT_EQ(feed(GNSS_TYPE_GPS, 1, v, {1, 2, 3}), (R{0, 0, 0}));
    // IODC changed, IODE the same (IODC 268 still ends in 12): new.
    v.iodc = 268;
    EXPECT_EQ(feed(GNSS_TYPE_GPS, 1, v, {1, 2, 3}), (R{0, 0, 1}));
    EXPECT_EQ(Eph_gps_qzss_get_reference(GNSS_TYPE_GPS, 1)->IODC, 268);
    // A new IODE with its IODC: new.
    v.iode = 13;
    v.iodc = 13;
    EXPECT_EQ(feed(GNSS_TYPE_GPS, 1, v, {1, 2, 3}), (R{0, 0, 1}));
}

TEST_F(SubframeTest, Subframe3FirstDecodesNothingUntilTheNextSubframe3) {
    const auto v = vtx_test::gps_g01_2023_03_14();
    EXPECT_EQ(feed(GNSS_TYPE_GPS, 7, v, {3, 1, 2}), (R{0, 0, 0}));
    EXPECT_EQ(Eph_gps_qzss_get_reference(GNSS_TYPE_GPS, 7)->toe, 0);  // not decoded
    EXPECT_EQ(feed(GNSS_TYPE_GPS, 7, v, {3}), (R{1}));
    // The flags were cleared by the decode: subframe 3 alone decodes nothing.
    EXPECT_EQ(feed(GNSS_TYPE_GPS, 7, v, {3}), (R{0}));
    EXPECT_EQ(feed(GNSS_TYPE_GPS, 7, v, {2, 1, 2, 3}), (R{0, 0, 0, 0}));
}

TEST_F(SubframeTest, MixedIssueIsNotReportedAndLeavesTheLastReportedIssue) {
    auto v = vtx_test::gps_g01_2023_03_14();
    auto other = v;
    other.iode = 99;
    const auto sf = synth::encode_gps_ephemeris(v);
    const auto sf_other = synth::encode_gps_ephemeris(other);
    EXPECT_EQ(SF_gps_collect_subframe123(3, 1, sf[0].data()), 0);
    EXPECT_EQ(SF_gps_collect_subframe123(3, 2, sf_other[1].data()), 0);
    EXPECT_EQ(SF_gps_collect_subframe123(3, 3, sf[2].data()), 0);  // IODE 99 vs IODC 12
    // The mixed set was not taken, so the matching set counts as new.
    EXPECT_EQ(feed(GNSS_TYPE_GPS, 3, v, {1, 2, 3}), (R{0, 0, 1}));
}

// IODE of subframes 2 and 3 and the low byte of IODC agree within one issue (IS-GPS-200). After
// lost subframes, a set with one subframe of the next issue gives no record; the next consistent
// set does, with its own subframes (subframe 3 carries i0).
TEST_F(SubframeTest, SetWithASubframeOfAnotherIssueGivesNoRecord) {
    const auto v = vtx_test::gps_g01_2023_03_14();
    auto next = v;
    next.iode = 13;
    next.iodc = 13;
    next.i0 = v.i0 + 0.001;
    const auto sf = synth::encode_gps_ephemeris(v);
    const auto sf_next = synth::encode_gps_ephemeris(next);
    for (std::size_t other = 0; other < 3; ++other) {
        SCOPED_TRACE("subframe " + std::to_string(other + 1) + " of the next issue");
        reset();
        for (std::size_t k = 0; k < 3; ++k) {
            const U32* w = (k == other ? sf_next : sf)[k].data();
            EXPECT_EQ(SF_gps_collect_subframe123(9, static_cast<U08>(k + 1), w), 0);
        }
        EXPECT_EQ(feed(GNSS_TYPE_GPS, 9, next, {1, 2, 3}), (R{0, 0, 1}));
        const EPH_T* eph = Eph_gps_qzss_get_reference(GNSS_TYPE_GPS, 9);
        EXPECT_EQ(eph->IODE, 13);
        EXPECT_NEAR(eph->i0, next.i0, 1e-8);
    }
}

TEST_F(SubframeTest, FirstDecodeAfterInitIsNewEvenWithIssueZero) {
    auto v = vtx_test::gps_g01_2023_03_14();
    v.iode = 0;
    v.iodc = 0;
    EXPECT_EQ(feed(GNSS_TYPE_GPS, 32, v, {1, 2, 3}), (R{0, 0, 1}));
    EXPECT_EQ(feed(GNSS_TYPE_QZSS, 5, v, {1, 2, 3}), (R{0, 0, 1}));
}

TEST_F(SubframeTest, GpsAndQzssKeepSeparateSets) {
    const auto g = vtx_test::gps_g01_2023_03_14();
    const auto j = vtx_test::qzss_j02_2023_03_14();
    EXPECT_EQ(feed(GNSS_TYPE_GPS, 2, g, {1, 2}), (R{0, 0}));
    EXPECT_EQ(feed(GNSS_TYPE_QZSS, 2, j, {1, 2, 3}), (R{0, 0, 1}));
    EXPECT_EQ(Eph_gps_qzss_get_reference(GNSS_TYPE_QZSS, 2)->IODC, 957);
    EXPECT_EQ(Eph_gps_qzss_get_reference(GNSS_TYPE_GPS, 2)->IODC, 0);
    EXPECT_EQ(feed(GNSS_TYPE_GPS, 2, g, {3}), (R{1}));
    EXPECT_EQ(Eph_gps_qzss_get_reference(GNSS_TYPE_GPS, 2)->IODC, 12);
}

// Numbers without a table row are turned away before any table is touched.
TEST_F(SubframeTest, OutOfRangeNumbersAreRefused) {
    const auto sf = synth::encode_gps_ephemeris(vtx_test::gps_g01_2023_03_14());
    struct Case {
        S16 gnss_type;
        U08 prn;
        U08 sfid;
    };
    const std::vector<Case> cases = {
        {GNSS_TYPE_GPS, 0, 3},  {GNSS_TYPE_GPS, 33, 3},  {GNSS_TYPE_GPS, 255, 3},
        {GNSS_TYPE_GPS, 1, 0},  {GNSS_TYPE_GPS, 1, 4},   {GNSS_TYPE_GPS, 1, 255},
        {GNSS_TYPE_QZSS, 0, 3}, {GNSS_TYPE_QZSS, 11, 3}, {GNSS_TYPE_QZSS, 1, 5}};
    for (const Case& c : cases) {
        for (U08 s = 1; s <= 3; ++s) {
            const U08 sfid = s == 3 ? c.sfid : s;
            const U08 prn = c.prn;
            const S16 r = c.gnss_type == GNSS_TYPE_GPS
                              ? SF_gps_collect_subframe123(prn, sfid, sf[s - 1].data())
                              : SF_qzss_collect_subframe123(prn, sfid, sf[s - 1].data());
            if (s == 3) {
                EXPECT_EQ(r, 0) << c.gnss_type << " " << int{c.prn} << " " << int{c.sfid};
            }
        }
    }
    // Satellite 1's set was never completed by the refused subframes 3.
    EXPECT_EQ(feed(GNSS_TYPE_GPS, 1, vtx_test::gps_g01_2023_03_14(), {3}), (R{1}));
}

// Subframe 4 page 18: which data ID of which signal fills which entry.
TEST_F(SubframeTest, Page18DataIds) {
    struct Case {
        S16 from_qzss;
        int data_id;
        S16 result;
        S16 filed_under;  // GNSS_TYPE_NONE: nothing stored
    };
    const std::vector<Case> cases = {
        {0, 1, 1, GNSS_TYPE_GPS},  {0, 0, 0, GNSS_TYPE_NONE}, {0, 3, 0, GNSS_TYPE_NONE},
        {1, 0, 1, GNSS_TYPE_GPS},  {1, 3, 1, GNSS_TYPE_QZSS}, {1, 1, 0, GNSS_TYPE_NONE},
        {1, 2, 0, GNSS_TYPE_NONE},
    };
    for (const Case& c : cases) {
        reset();
        auto p = vtx_test::gps_iono_utc_2023_03_14();
        p.data_id = c.data_id;
        p.delta_t_ls = 21;
        const NavWords w = synth::encode_gps_subframe4_page18(p, 1000);
        EXPECT_EQ(SF_gps_qzss_update_subframe4(c.from_qzss, w.data()), c.result)
            << c.from_qzss << " " << c.data_id;
        for (S16 t : {GNSS_TYPE_GPS, GNSS_TYPE_QZSS}) {
            const bool stored = t == c.filed_under;
            EXPECT_EQ(Nav_get_delta_t_ls(t), stored ? 21 : (t == GNSS_TYPE_GPS ? 18 : 0))
                << c.from_qzss << " " << c.data_id << " " << t;
        }
    }
}

TEST_F(SubframeTest, OtherPagesOfSubframe4AreIgnored) {
    NavWords w = synth::encode_gps_subframe4_page18(vtx_test::gps_iono_utc_2023_03_14(), 1000);
    synth::put_gps_word_bits(w[2], 3, 6, 57);  // SV ID 57: page 1, 6, 11, ...
    EXPECT_EQ(SF_gps_qzss_update_subframe4(0, w.data()), 0);
    EXPECT_EQ(Nav_get_delta_t_ls(GNSS_TYPE_GPS), 18);
}

TEST_F(SubframeTest, Page18ValuesReachTheStore) {
    const auto p = vtx_test::gps_iono_utc_2023_03_14();
    const NavWords w = synth::encode_gps_subframe4_page18(p, 1000);
    Obs_set_meas_time(1, 2253, 400000.0, 1000);
    ASSERT_EQ(SF_gps_qzss_update_subframe4(0, w.data()), 1);
    F32 a[4];
    S32 b[4];
    Nav_get_iono_parameter(GNSS_TYPE_GPS, a, b);
    const double alpha_lsb[4] = {std::ldexp(1.0, -30), std::ldexp(1.0, -27), std::ldexp(1.0, -24),
                                 std::ldexp(1.0, -24)};
    const double beta_lsb[4] = {2048, 16384, 65536, 65536};
    for (int i = 0; i < 4; ++i) {
        EXPECT_LE(std::fabs(a[i] - p.alpha[i]), alpha_lsb[i] / 2) << i;
        EXPECT_LE(std::fabs(b[i] - p.beta[i]), beta_lsb[i] / 2) << i;
        EXPECT_EQ(std::fmod(b[i], beta_lsb[i]), 0.0);
    }
    D64 a0;
    D64 a1;
    S32 tot;
    S16 wnt;
    Nav_get_utc_parameter(GNSS_TYPE_GPS, &a0, &a1, &tot, &wnt);
    EXPECT_LE(std::fabs(a0 - p.a0), std::ldexp(1.0, -31));
    EXPECT_LE(std::fabs(a1 - p.a1), std::ldexp(1.0, -51));
    EXPECT_EQ(tot, 405504);
    EXPECT_EQ(wnt, 2253);
    EXPECT_EQ(Nav_get_delta_t_ls(GNSS_TYPE_GPS), 18);
}

// WNt is 8 bits: the full week nearest the receiver's week, or WNt + 1536 before any
// measurement time.
TEST_F(SubframeTest, ReferenceWeekResolution) {
    struct Case {
        S32 receiver_wn;  // -1: no measurement time
        int wnt;
        S16 expected;
    };
    const std::vector<Case> cases = {
        {-1, 2253, static_cast<S16>(2253 % 256 + 1536)},
        {-1, 2400, static_cast<S16>(2400 % 256 + 1536)},
        {2400, 2400, 2400},
        {2400, 2400 + 127, 2527},
        {2400, 2400 + 128, 2528},  // exact tie: the later week
        {2400, 2400 - 127, 2273},
        {2401, 2400, 2400},  // reference week just behind the receiver's
    };
    for (const Case& c : cases) {
        reset();
        if (c.receiver_wn >= 0) {
            Obs_set_meas_time(1, c.receiver_wn, 1000.0, 1000);
        }
        auto p = vtx_test::gps_iono_utc_2023_03_14();
        p.wnt = c.wnt;
        const NavWords w = synth::encode_gps_subframe4_page18(p, 1000);
        ASSERT_EQ(SF_gps_qzss_update_subframe4(0, w.data()), 1);
        D64 a0;
        D64 a1;
        S32 tot;
        S16 wnt;
        Nav_get_utc_parameter(GNSS_TYPE_GPS, &a0, &a1, &tot, &wnt);
        EXPECT_EQ(wnt, c.expected) << c.receiver_wn << " " << c.wnt;
    }
}

}  // namespace
