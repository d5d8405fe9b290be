// The constellation table of const.h: the satellite sets of the navigation messages, and the
// store, the collectors and the ephemeris tables sized and ranged by its rows.
#include <gtest/gtest.h>

#include "const.h"
#include "ephemeris.h"
#include "obs.h"

namespace {

TEST(ConstellationTableTest, SatelliteSetPositionsRunAcrossBothRanges) {
    constexpr SV_SET_T set = {{1, 5}, {59, 63}};
    struct Case {
        int n;
        bool in;
        int index;
    };
    const Case cases[] = {{0, false, -1},  {1, true, 0},  {5, true, 4},  {6, false, -1},
                          {58, false, -1}, {59, true, 5}, {63, true, 9}, {64, false, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(set.contains(c.n), c.in) << c.n;
        EXPECT_EQ(set.index_of(c.n), c.index) << c.n;
    }
    EXPECT_EQ(set.size(), 10);
    EXPECT_EQ(NO_SV_SET.size(), 0);
    EXPECT_FALSE(NO_SV_SET.contains(0));
}

TEST(ConstellationTableTest, RowsOutsideTheEnumerationAreTheEmptyRow) {
    for (const S16 t : {S16{-1}, S16{GNSS_TYPE_NONE}, S16{GNSS_NTYPE}, S16{100}}) {
        EXPECT_EQ(Constellation_of(t).nsat, 0) << t;
        EXPECT_EQ(Constellation_of(t).gnss_type, GNSS_TYPE_NONE) << t;
    }
    EXPECT_EQ(Constellation_of(GNSS_TYPE_SBAS).letter, 'S');
}

// The store keeps exactly the own numbers of each row: the first at internal number 1, the last
// at nsat, written with the row's RINEX offset.
TEST(ConstellationTableTest, StoreFollowsTheRows) {
    for (S16 t : {GNSS_TYPE_GPS, GNSS_TYPE_QZSS, GNSS_TYPE_SBAS, GNSS_TYPE_GLO, GNSS_TYPE_BD2}) {
        const CONSTELLATION_T& c = Constellation_of(t);
        SCOPED_TRACE(c.letter);
        EXPECT_EQ(Obs_get_total_nsv(t), c.nsat);
        Obs_reset_module();
        Obs_init(FREQ_MODE_L1_ONLY);
        ASSERT_EQ(Obs_set_and_check_meas_type(OBS_TYPE_EXTENDED), 1);
        for (int own : {c.own.first - 1, int{c.own.first}, int{c.own.last}, c.own.last + 1}) {
            Obs_set_measurement(1, static_cast<S16>(own), 0, t, 0, 40, 0, 0, 2.0e7, 1.0, 1.0F, 0, 0,
                                0);
        }
        // Below the first own number lies internal number 0, whose message is printed; above
        // the last the measurement is dropped silently.
        EXPECT_EQ(Obs_get_measurement_mask(t), OBS_SV_MASK_T{1} | OBS_SV_MASK_T{1} << (c.nsat - 1));
        EXPECT_EQ(Obs_convert_internal_svid_to_rinex_svid(t, 1), 1 + c.rinex_offset);
    }
    Obs_reset_module();
    EXPECT_EQ(Obs_get_total_nsv(GNSS_TYPE_GAL), 0);
}

// Every number a collector takes has a record, and every BeiDou number takes one message.
TEST(ConstellationTableTest, EphemerisRecordsCoverTheNavigationSets) {
    for (S16 t : {GNSS_TYPE_GPS, GNSS_TYPE_QZSS}) {
        const CONSTELLATION_T& c = Constellation_of(t);
        EXPECT_NE(Eph_gps_qzss_get_reference(t, c.nav.low.first), nullptr);
        EXPECT_NE(Eph_gps_qzss_get_reference(t, c.nav.low.last), nullptr);
        EXPECT_EQ(Eph_gps_qzss_get_reference(t, static_cast<S16>(c.nsat + 1)), nullptr);
        EXPECT_EQ(Eph_gps_qzss_get_reference(t, 0), nullptr);
    }
    EXPECT_NE(Eph_glonass_get_reference(GLO_NSAT), nullptr);
    EXPECT_EQ(Eph_glonass_get_reference(GLO_NSAT + 1), nullptr);

    const CONSTELLATION_T& bd = Constellation_of(GNSS_TYPE_BD2);
    for (S16 n = 1; n <= bd.nsat; ++n) {
        ASSERT_TRUE(bd.nav.contains(n) != bd.nav_geo.contains(n)) << "one message per PRN " << n;
        EXPECT_NE(Eph_beidou_get_reference(n), nullptr) << n;
    }
    EXPECT_EQ(Eph_beidou_get_reference(0), nullptr);
    EXPECT_EQ(Eph_beidou_get_reference(static_cast<S16>(bd.nsat + 1)), nullptr);
}

}  // namespace
