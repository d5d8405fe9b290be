// Collection of GLONASS strings, BeiDou D1 subframes and D2 subframe-1 pages per satellite:
// when a set is decoded, when it counts as a new ephemeris, and what reaches the navigation
// parameter store. Words are built with the synthesiser's encoders.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "const.h"
#include "encode_beidou.h"
#include "encode_glonass.h"
#include "ephemeris.h"
#include "nav.h"
#include "subframe.h"

namespace {

class CollectorTest : public testing::Test {
  protected:
    void SetUp() override {
        SF_reset();
        SF_init();
        Eph_reset();
        Nav_reset();
    }
};

// ---------------------------------------------------------------------------------------------
// GLONASS

synth::GlonassEphemerisValues glonass_values(int slot, int tb) {
    synth::GlonassEphemerisValues v;
    v.n4 = 7;
    v.nt = 1169;
    v.tb = tb;
    v.tk = tb >= 870 ? tb - 870 : 0;
    v.x = 5763.751464844;
    v.vx = -1.299090385437;
    v.y = 11834.32617188;
    v.vy = 2.693783760071;
    v.ay = -9.313225746155e-10;
    v.z = 21858.87109375;
    v.vz = -1.114941596985;
    v.az = -2.793967723846e-09;
    v.tau_n = -2.470612525940e-05;
    v.slot = slot;
    v.tau_c = 9.3132257462e-10;
    return v;
}

S16 send_string(U08 slot, const synth::GlonassEphemerisValues& v, int strid) {
    const synth::GlonassString s = synth::encode_glonass_string(v, strid);
    return SF_glonass_collect_string(slot, static_cast<U08>(strid), s.data());
}

// Strings 1..5 in order; the results of the five calls.
std::vector<S16> send_frame(U08 slot, const synth::GlonassEphemerisValues& v) {
    std::vector<S16> results;
    for (int strid = 1; strid <= 5; ++strid) {
        results.push_back(send_string(slot, v, strid));
    }
    return results;
}

const std::vector<S16> NEW_AT_STRING_5 = {0, 0, 0, 0, 1};
const std::vector<S16> NOTHING_NEW = {0, 0, 0, 0, 0};

TEST_F(CollectorTest, GlonassFrameIsNewAtString5AndAgainOnlyWhenTbChanges) {
    EXPECT_EQ(send_frame(3, glonass_values(3, 11700)), NEW_AT_STRING_5);
    EXPECT_EQ(Eph_glonass_get_reference(3)->tb, 11700);
    EXPECT_EQ(Eph_glonass_get_reference(3)->valid, 1);
    EXPECT_EQ(send_frame(3, glonass_values(3, 11700)), NOTHING_NEW);
    EXPECT_EQ(send_frame(3, glonass_values(3, 13500)), NEW_AT_STRING_5);
    EXPECT_EQ(Eph_glonass_get_reference(3)->tb, 13500);
    // tb going back to an earlier value is a change too.
    EXPECT_EQ(send_frame(3, glonass_values(3, 11700)), NEW_AT_STRING_5);
}

// Day NT 1-1461 of the four-year interval, tb index 1-95 and an interval N4 from 1 on are the
// dates a set can carry; a set with any other (bit errors the string checks let through) gives
// no record and nothing of it is taken: neither the ephemeris nor tau_c of string 5.
TEST_F(CollectorTest, GlonassSetsWithImpossibleDatesGiveNothing) {
    struct Case {
        const char* what;
        int n4;
        int nt;
        int tb_index;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"first day, first tb, first interval", 1, 1, 1, true},
        {"last day of the interval, last tb", 31, 1461, 95, true},
        {"day 0", 7, 0, 13, false},
        {"day 1462", 7, 1462, 13, false},
        {"day 2047, the largest of the field", 7, 2047, 13, false},
        {"tb index 0", 7, 1169, 0, false},
        {"tb index 96", 7, 1169, 96, false},
        {"tb index 127, the largest of the field", 7, 1169, 127, false},
        {"interval 0", 0, 1169, 13, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SF_reset();
        SF_init();
        Eph_reset();
        Nav_reset();
        synth::GlonassEphemerisValues v = glonass_values(2, c.tb_index * 900);
        v.n4 = c.n4;
        v.nt = c.nt;
        v.tk = 0;
        EXPECT_EQ(send_frame(2, v), c.taken ? NEW_AT_STRING_5 : NOTHING_NEW);
        EXPECT_EQ(Eph_glonass_get_reference(2)->valid, c.taken ? 1 : 0);
        D64 tau_c = 0.0;
        Nav_get_glonass_tau_c_parameter(&tau_c);
        EXPECT_EQ(tau_c != 0.0, c.taken);
        // A good set after the refused one is new.
        if (!c.taken) {
            EXPECT_EQ(send_frame(2, glonass_values(2, 11700)), NEW_AT_STRING_5);
        }
    }
}

TEST_F(CollectorTest, GlonassString5AloneDecodesNothing) {
    const synth::GlonassEphemerisValues v = glonass_values(4, 11700);
    EXPECT_EQ(send_string(4, v, 5), 0);
    EXPECT_EQ(send_string(4, v, 1), 0);
    EXPECT_EQ(send_string(4, v, 2), 0);
    EXPECT_EQ(send_string(4, v, 3), 0);
    EXPECT_EQ(send_string(4, v, 5), 0);  // string 4 still missing
    EXPECT_EQ(Eph_glonass_get_reference(4)->valid, 0);
    D64 tau_c = 1.0;
    Nav_get_glonass_tau_c_parameter(&tau_c);
    EXPECT_EQ(tau_c, 0.0) << "no decode, so no tau_c";
    EXPECT_EQ(send_string(4, v, 4), 0);
    EXPECT_EQ(send_string(4, v, 5), 1);
}

// A record is made of strings received since the previous decode. A new frame (new tb) that lost
// string 3 gives no record, rather than one that joins the old frame's string 3 (its z) to the
// new tb; the next complete frame, of the same tb, gives the record with its own strings.
TEST_F(CollectorTest, GlonassFrameWithALostStringGivesNoRecordTheNextCompleteFrameDoes) {
    EXPECT_EQ(send_frame(5, glonass_values(5, 11700)), NEW_AT_STRING_5);
    synth::GlonassEphemerisValues next = glonass_values(5, 12600);
    next.z = 21000.5;
    for (int strid : {1, 2, 4, 5}) {
        EXPECT_EQ(send_string(5, next, strid), 0) << "string " << strid;
    }
    const GLOEPH_T* eph = Eph_glonass_get_reference(5);
    EXPECT_EQ(eph->tb, 11700) << "not decoded";
    EXPECT_EQ(send_frame(5, next), NEW_AT_STRING_5);
    EXPECT_EQ(eph->tb, 12600);
    EXPECT_EQ(eph->Zn, 21000.5);
    // The decode used the set up: string 5 alone decodes nothing.
    EXPECT_EQ(send_string(5, next, 5), 0);
}

TEST_F(CollectorTest, GlonassTauCReachesTheStoreWhetherOrNotTheEphemerisIsNew) {
    synth::GlonassEphemerisValues v = glonass_values(6, 11700);
    send_frame(6, v);
    v.tau_c = -0.5;
    EXPECT_EQ(send_frame(6, v), NOTHING_NEW);
    D64 tau_c = 0.0;
    Nav_get_glonass_tau_c_parameter(&tau_c);
    EXPECT_EQ(tau_c, -0.5);
}

TEST_F(CollectorTest, GlonassSlotsAreIndependent) {
    EXPECT_EQ(send_frame(1, glonass_values(1, 11700)), NEW_AT_STRING_5);
    EXPECT_EQ(send_frame(24, glonass_values(24, 11700)), NEW_AT_STRING_5);
    EXPECT_EQ(Eph_glonass_get_reference(24)->k_num, 2);
    EXPECT_EQ(Eph_glonass_get_reference(1)->k_num, 1);
    EXPECT_EQ(Eph_glonass_get_reference(2)->valid, 0);
}

TEST_F(CollectorTest, GlonassNumbersOutsideTheTablesAreTurnedAway) {
    const synth::GlonassEphemerisValues v = glonass_values(1, 11700);
    for (int strid = 1; strid <= 5; ++strid) {
        for (U08 slot : {U08{0}, U08{25}, U08{255}}) {
            EXPECT_EQ(send_string(slot, v, strid), 0);
        }
    }
    const synth::GlonassString s = synth::encode_glonass_string(v, 1);
    for (U08 strid : {U08{0}, U08{6}, U08{15}, U08{255}}) {
        EXPECT_EQ(SF_glonass_collect_string(1, strid, s.data()), 0);
    }
    // Slot 1 itself was not disturbed: its first complete frame is new.
    EXPECT_EQ(send_frame(1, v), NEW_AT_STRING_5);
}

// ---------------------------------------------------------------------------------------------
// BeiDou D1

// C11, AREG00PER_R_20201690000_01D_MN.rnx, 2020-06-17 03:00:00 BDT.
synth::BeidouEphemerisValues beidou_values(double toe) {
    synth::BeidouEphemerisValues v;
    v.week = 754;
    v.toc = toe;
    v.toe = toe;
    v.af0 = -4.332371754572e-04;
    v.af1 = -2.399858090030e-11;
    v.aode = 3;
    v.crs = -93.3125;
    v.delta_n = 3.061556097529e-09;
    v.m0 = -1.408719506982;
    v.cuc = -4.551373422146e-06;
    v.e = 1.835979637690e-03;
    v.cus = 7.297843694687e-06;
    v.sqrt_a = 5282.607902527;
    v.cic = 4.190951585770e-08;
    v.omega0 = 2.006438035992;
    v.cis = 4.703179001808e-08;
    v.i0 = 0.9899887314044;
    v.crc = 226.203125;
    v.omega = -2.129047482368;
    v.omega_dot = -6.571345151474e-09;
    v.idot = -1.053615315878e-10;
    v.tgd1 = 4.0e-09;
    v.tgd2 = 1.1e-09;
    v.aodc = 2;
    return v;
}

synth::BeidouIonoValues beidou_iono() {
    synth::BeidouIonoValues iono;
    iono.alpha = {3.3528e-08, 6.7055e-08, -1.0133e-06, 1.6093e-06};
    iono.beta = {1.1878e+05, 3.2768e+04, 7.8643e+05, -7.8643e+05};
    return iono;
}

std::vector<S16> send_d1(U08 svid, const synth::BeidouEphemerisValues& v, U32 sow,
                         const std::vector<int>& order = {1, 2, 3}) {
    const auto sf = synth::encode_bd2_d1_ephemeris(v, beidou_iono(), sow);
    std::vector<S16> results;
    for (int sfid : order) {
        results.push_back(SF_bd2_d1_collect_subframe123(
            svid, static_cast<U08>(sfid), sf[static_cast<std::size_t>(sfid - 1)].data()));
    }
    return results;
}

const std::vector<S16> NEW_AT_SUBFRAME_3 = {0, 0, 1};
const std::vector<S16> D1_NOTHING_NEW = {0, 0, 0};

TEST_F(CollectorTest, D1SetIsNewAtSubframe3AndAgainOnlyWhenToeChanges) {
    EXPECT_EQ(send_d1(11, beidou_values(270000), 270018), NEW_AT_SUBFRAME_3);
    const BD2EPH_T* eph = Eph_beidou_get_reference(11);
    EXPECT_EQ(eph->toe, 270000);
    EXPECT_EQ(eph->start_tow, 270018U);
    // The next frame of the same ephemeris.
    EXPECT_EQ(send_d1(11, beidou_values(270000), 270048), D1_NOTHING_NEW);
    // A changed ephemeris with the same toe is not new either.
    synth::BeidouEphemerisValues same_toe = beidou_values(270000);
    same_toe.aode = 4;
    EXPECT_EQ(send_d1(11, same_toe, 270078), D1_NOTHING_NEW);
    EXPECT_EQ(send_d1(11, beidou_values(273600), 273618), NEW_AT_SUBFRAME_3);
    EXPECT_EQ(eph->toe, 273600);
}

TEST_F(CollectorTest, D1DecodesOnlyWhenSubframe3Arrives) {
    EXPECT_EQ(send_d1(12, beidou_values(270000), 270018, {3, 1, 2}), D1_NOTHING_NEW);
    EXPECT_EQ(Eph_beidou_get_reference(12)->toe, 0);
    EXPECT_EQ(send_d1(12, beidou_values(270000), 270048, {3}), std::vector<S16>{1});
}

// As for GLONASS: a new ephemeris (new toe) that lost subframe 2 gives no record, rather than one
// with the old subframe 2 (its e, sqrt(A), M0); the next complete set gives the record.
TEST_F(CollectorTest, D1SetWithALostSubframe2GivesNoRecordTheNextCompleteSetDoes) {
    EXPECT_EQ(send_d1(11, beidou_values(270000), 270018), NEW_AT_SUBFRAME_3);
    synth::BeidouEphemerisValues next = beidou_values(273600);
    next.e = 2.5e-03;
    EXPECT_EQ(send_d1(11, next, 273618, {1, 3}), (std::vector<S16>{0, 0}));
    const BD2EPH_T* eph = Eph_beidou_get_reference(11);
    EXPECT_EQ(eph->toe, 270000) << "not decoded";
    EXPECT_EQ(send_d1(11, next, 273648), NEW_AT_SUBFRAME_3);
    EXPECT_EQ(eph->toe, 273600);
    EXPECT_NEAR(eph->e, 2.5e-03, std::ldexp(1.0, -33));
    EXPECT_EQ(send_d1(11, next, 273678, {3}), std::vector<S16>{0});
}

TEST_F(CollectorTest, D1RefusedSetStillForwardsTheIonosphere) {
    synth::BeidouEphemerisValues v = beidou_values(270000);
    v.toc = 270008;  // clock and ephemeris of different issues
    EXPECT_EQ(send_d1(13, v, 270018), D1_NOTHING_NEW);
    F32 a[4] = {};
    S32 b[4] = {};
    ASSERT_EQ(Nav_get_iono_parameter(GNSS_TYPE_BD2, a, b), 1);
    EXPECT_NEAR(a[2], -1.0133e-06, std::ldexp(1.0, -24));
    EXPECT_EQ(b[0], 118784);  // 58 * 2^11
    EXPECT_EQ(Eph_beidou_get_reference(13)->toe, 0);
}

TEST_F(CollectorTest, D1NumbersOutsideItsRangeAreTurnedAway) {
    const auto sf = synth::encode_bd2_d1_ephemeris(beidou_values(270000), beidou_iono(), 270018);
    // The GEO numbers at both ends, and beyond the table.
    for (U08 svid : {U08{0}, U08{1}, U08{5}, U08{59}, U08{63}, U08{64}, U08{255}}) {
        for (U08 sfid = 1; sfid <= 3; ++sfid) {
            EXPECT_EQ(SF_bd2_d1_collect_subframe123(svid, sfid, sf[sfid - 1u].data()), 0);
        }
    }
    for (U08 sfid : {U08{0}, U08{4}, U08{5}, U08{200}}) {
        EXPECT_EQ(SF_bd2_d1_collect_subframe123(6, sfid, sf[0].data()), 0);
    }
    // The GEO records were not touched.
    EXPECT_EQ(Eph_beidou_get_reference(5)->toe, 0);
    EXPECT_EQ(Eph_beidou_get_reference(1)->toe, 0);
    EXPECT_EQ(Eph_beidou_get_reference(59)->toe, 0);
    EXPECT_EQ(Eph_beidou_get_reference(63)->toe, 0);
}

// ---------------------------------------------------------------------------------------------
// BeiDou D1 subframe 5 page 10

TEST_F(CollectorTest, D1Subframe5Page10GivesLeapSecondsAndUtc) {
    synth::BeidouUtcValues utc;
    utc.delta_t_ls = 4;
    utc.delta_t_lsf = -3;
    utc.wn_lsf = 200;
    utc.a0 = -9.3132257462e-10;
    utc.a1 = 1.7763568394e-15;
    const synth::BeidouSubframe sf = synth::encode_bd2_d1_subframe5_page10(utc, 270030);
    EXPECT_EQ(SF_bd2_d1_update_subframe5(8, 5, sf.data()), 1);
    EXPECT_EQ(Nav_get_delta_t_ls(GNSS_TYPE_BD2), 4);
    D64 a0 = 0.0;
    D64 a1 = 0.0;
    S32 ref_tow = 0;
    S16 ref_wn = 0;
    ASSERT_EQ(Nav_get_utc_parameter(GNSS_TYPE_BD2, &a0, &a1, &ref_tow, &ref_wn), 1);
    EXPECT_NEAR(a0, utc.a0, std::ldexp(1.0, -30));
    EXPECT_NEAR(a1, utc.a1, std::ldexp(1.0, -50));
    // The fields at the places of dtLSF and WNLSF are passed on as reference time and week.
    EXPECT_EQ(ref_tow, -3);
    EXPECT_EQ(ref_wn, 200 + 1356);
}

TEST_F(CollectorTest, D1Subframe5OtherPagesChangeNothing) {
    synth::BeidouUtcValues utc;
    utc.delta_t_ls = 4;
    synth::BeidouSubframe sf = synth::encode_bd2_d1_subframe5_page10(utc, 270030);
    synth::put_bd2_field(sf.data(), 10, 2, 14, 7, 9);  // page 9
    const S16 before = Nav_get_delta_t_ls(GNSS_TYPE_BD2);
    EXPECT_EQ(SF_bd2_d1_update_subframe5(8, 5, sf.data()), 0);
    EXPECT_EQ(Nav_get_delta_t_ls(GNSS_TYPE_BD2), before);
    EXPECT_EQ(SF_bd2_d1_update_subframe5(3, 5, sf.data()), 0);
}

// ---------------------------------------------------------------------------------------------
// BeiDou D2

// C01, BRDM00DLR_S_20230730000_01D_MN.rnx, 2023-03-14 00:00:00 BDT.
synth::BeidouEphemerisValues geo_values(double toe) {
    synth::BeidouEphemerisValues v;
    v.week = 897;
    v.toc = toe;
    v.toe = toe;
    v.af0 = 9.046400664374e-04;
    v.af1 = -2.554401135058e-12;
    v.aode = 1;
    v.crs = -375.0;
    v.delta_n = -5.073425614255e-09;
    v.m0 = 1.683062668784;
    v.cuc = -1.228973269463e-05;
    v.e = 4.603102570400e-04;
    v.cus = 1.775566488504e-06;
    v.sqrt_a = 6493.347337723;
    v.cic = 2.281740307808e-07;
    v.omega0 = -2.811183080328;
    v.cis = -5.448237061501e-08;
    v.i0 = 9.101733839176e-02;
    v.crc = -60.171875;
    v.omega = -2.597370730254;
    v.omega_dot = 6.233831092658e-09;
    v.idot = 4.318037006431e-10;
    v.tgd1 = -5.4e-09;
    v.tgd2 = -9.7e-09;
    return v;
}

// One page as the message decoder hands it over.
struct Page {
    U08 svid;
    int pnum;
    U32 sow;
};

S16 send_page(const synth::BeidouEphemerisValues& v, const Page& p) {
    const synth::BeidouD2Page words = synth::encode_bd2_d2_page(v, p.pnum, p.sow);
    return SF_bd2_d2_collect_subframe1_page1_to_10(p.svid, 1, words.data(),
                                                   static_cast<U08>(p.pnum));
}

// Pages first..last of one satellite, 3 s apart from sow on; the results.
std::vector<S16> send_pages(const synth::BeidouEphemerisValues& v, U08 svid, U32 sow,
                            const std::vector<int>& pnums) {
    std::vector<S16> results;
    U32 t = sow;
    for (int p : pnums) {
        results.push_back(send_page(v, {svid, p, t}));
        t += 3;
    }
    return results;
}

const std::vector<int> RUN = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
const std::vector<S16> NEW_AT_PAGE_10 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
const std::vector<S16> RUN_NOTHING_NEW(10, 0);

TEST_F(CollectorTest, D2PagesOneToTenDecodeOnPage10) {
    EXPECT_EQ(send_pages(geo_values(172800), 1, 172800, RUN), NEW_AT_PAGE_10);
    const BD2EPH_T* eph = Eph_beidou_get_reference(1);
    EXPECT_EQ(eph->toe, 172800);
    EXPECT_EQ(eph->IODE, 1);
    EXPECT_EQ(eph->start_tow, 172827U) << "the SOW of page 10";
    // The same ephemeris in the next run is accepted by the decoder but not new.
    EXPECT_EQ(send_pages(geo_values(172800), 1, 172830, RUN), RUN_NOTHING_NEW);
    EXPECT_EQ(eph->start_tow, 172857U) << "set at every decode";
}

TEST_F(CollectorTest, D2MissingPageBreaksTheRun) {
    const std::vector<int> without_5 = {1, 2, 3, 4, 6, 7, 8, 9, 10};
    EXPECT_EQ(send_pages(geo_values(172800), 2, 172800, without_5), std::vector<S16>(9, 0));
    EXPECT_EQ(Eph_beidou_get_reference(2)->toe, 0);
    EXPECT_EQ(Eph_beidou_get_reference(2)->start_tow, 0U) << "no decode ran";
    // A run starting with pages after the gap does not complete either.
    EXPECT_EQ(send_pages(geo_values(172800), 2, 172830, {6, 7, 8, 9, 10}), std::vector<S16>(5, 0));
    EXPECT_EQ(send_pages(geo_values(172800), 2, 172860, RUN), NEW_AT_PAGE_10);
}

TEST_F(CollectorTest, D2RepeatedPageKeepsTheRun) {
    EXPECT_EQ(send_pages(geo_values(172800), 3, 172800, {1, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
              (std::vector<S16>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
}

TEST_F(CollectorTest, D2ChangedEphemerisIsTakenOnlyWhenItArrivesTwice) {
    EXPECT_EQ(send_pages(geo_values(172800), 4, 172800, RUN), NEW_AT_PAGE_10);
    // A new ephemeris (new toe) within the same hour: refused by the double check once...
    EXPECT_EQ(send_pages(geo_values(176400), 4, 172830, RUN), RUN_NOTHING_NEW);
    EXPECT_EQ(Eph_beidou_get_reference(4)->toe, 172800);
    // ... taken when it comes again.
    EXPECT_EQ(send_pages(geo_values(176400), 4, 172860, RUN), NEW_AT_PAGE_10);
    EXPECT_EQ(Eph_beidou_get_reference(4)->toe, 176400);
}

TEST_F(CollectorTest, D2HourChangeClearsOnlyItsOwnSatellitesFlags) {
    const synth::BeidouEphemerisValues v = geo_values(172800);
    // Both satellites half-way through a run in hour 47 (SOW 169200..172799).
    EXPECT_EQ(send_pages(v, 1, 172770, {1, 2, 3, 4, 5}), std::vector<S16>(5, 0));
    EXPECT_EQ(send_pages(v, 2, 172770, {1, 2, 3, 4, 5}), std::vector<S16>(5, 0));
    // Satellite 2's next page falls in hour 48: its own flags are cleared, so its run is broken.
    EXPECT_EQ(send_page(v, {2, 6, 172800}), 0);
    // Satellite 1's next page is in hour 48 too, which is no longer a change: it keeps its run.
    EXPECT_EQ(send_pages(v, 1, 172800, {6, 7, 8, 9, 10}), (std::vector<S16>{0, 0, 0, 0, 1}));
    EXPECT_EQ(send_pages(v, 2, 172803, {7, 8, 9, 10}), std::vector<S16>(4, 0));
    EXPECT_EQ(Eph_beidou_get_reference(2)->toe, 0);
}

TEST_F(CollectorTest, D2NumbersOutsideItsRangeAreTurnedAway) {
    const synth::BeidouEphemerisValues v = geo_values(172800);
    for (U08 svid : {U08{0}, U08{6}, U08{15}, U08{255}}) {
        EXPECT_EQ(send_pages(v, svid, 172800, RUN), RUN_NOTHING_NEW) << int{svid};
    }
    const synth::BeidouD2Page words = synth::encode_bd2_d2_page(v, 10, 172800);
    for (U08 pnum : {U08{0}, U08{11}, U08{15}, U08{255}}) {
        EXPECT_EQ(SF_bd2_d2_collect_subframe1_page1_to_10(1, 1, words.data(), pnum), 0);
    }
    EXPECT_EQ(Eph_beidou_get_reference(6)->toe, 0);
    EXPECT_EQ(send_pages(v, 5, 172800, RUN), NEW_AT_PAGE_10);
}

}  // namespace
