// The measured-satellite mask of the observation store, by which the record writer visits the
// satellites of an epoch: it must name exactly the satellites that Obs_get_measurement gives,
// whatever was stored, dropped or reset, and the epoch line's count follows from it.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "obs.h"
#include "obs_readout.h"

namespace {

// A mask is checked against a second one rebuilt satellite by satellite through store_readout, so
// the two ways of asking the store must agree. The Obs_ calls work on one module-wide store shared
// by the tests, which is why each test begins with Obs_reset_module and Obs_init, and sets the
// measurement type before it stores anything. The table test checks agreement over many inputs,
// while the test after it pins fixed bit positions. Galileo is absent from this list because the
// modes used here give it no store.
constexpr S16 STORED_TYPES[] = {GNSS_TYPE_GPS, GNSS_TYPE_QZSS, GNSS_TYPE_SBAS, GNSS_TYPE_GLO,
                                GNSS_TYPE_BD2};

// The mask as the slow way finds it: every internal number Obs_get_measurement accepts.
OBS_SV_MASK_T mask_by_readout(S16 gnss_type) {
    OBS_SV_MASK_T mask = 0;
    // These are internal numbers counted from 1 in each constellation, not the own numbers of
    // Meas; number n belongs to bit n - 1.
    for (S16 svid = 1; svid <= Obs_get_total_nsv(gnss_type); ++svid) {
        if (vtx_test::store_readout(gnss_type, svid).ok != 0) {
            // The 1 must have the mask's own type: BeiDou satellite 63 lands on bit 62, which a
            // 32-bit int cannot hold.
            mask |= OBS_SV_MASK_T{1} << (svid - 1);
        }
    }
    return mask;
}

// One stored measurement in the numbering of the extended measurement message.
struct Meas {
    S16 gnss_type;
    S16 svid;  // own number: PRN, slot, QZSS 193-202, SBAS 120-158
    U08 signal_type;
};

struct MaskCase {
    const char* what;
    S16 freq_mode;
    std::vector<Meas> meas;
};

void expect_masks_match_readout() {
    for (S16 t : STORED_TYPES) {
        SCOPED_TRACE(t);
        const OBS_SV_MASK_T mask = Obs_get_measurement_mask(t);
        EXPECT_EQ(mask, mask_by_readout(t));
        EXPECT_EQ(Obs_get_measurement_number(t), std::popcount(mask));
    }
}

TEST(ObsMaskTest, NamesExactlyTheSatellitesTheStoreGives) {
    // The cases carry no expected mask. Each one passes when mask, readout and count agree on
    // whatever the store kept of it.
    const std::vector<MaskCase> cases = {
        {"nothing stored", FREQ_MODE_L1_ONLY, {}},
        {"first and last number of every constellation",
         FREQ_MODE_L1_ONLY,
         {{GNSS_TYPE_GPS, 1, GPS_SIGNAL_TYPE_L1CA},
          {GNSS_TYPE_GPS, 32, GPS_SIGNAL_TYPE_L1CA},
          {GNSS_TYPE_QZSS, 193, QZSS_SIGNAL_TYPE_L1CA},
          {GNSS_TYPE_QZSS, 202, QZSS_SIGNAL_TYPE_L1CA},
          {GNSS_TYPE_SBAS, 120, SBAS_SIGNAL_TYPE_L1CA},
          {GNSS_TYPE_SBAS, 158, SBAS_SIGNAL_TYPE_L1CA},
          {GNSS_TYPE_GLO, 1, GLO_SIGNAL_TYPE_L1},
          {GNSS_TYPE_GLO, 24, GLO_SIGNAL_TYPE_L1},
          {GNSS_TYPE_BD2, 1, BD2_SIGNAL_TYPE_B1I},
          {GNSS_TYPE_BD2, 63, BD2_SIGNAL_TYPE_B1I}}},
        {"numbers outside the arrays and a signal that is not kept mark nothing",
         FREQ_MODE_L1_ONLY,
         {{GNSS_TYPE_GPS, 0, GPS_SIGNAL_TYPE_L1CA},
          {GNSS_TYPE_GPS, 33, GPS_SIGNAL_TYPE_L1CA},
          {GNSS_TYPE_GLO, 25, GLO_SIGNAL_TYPE_L1},
          {GNSS_TYPE_BD2, 64, BD2_SIGNAL_TYPE_B1I},
          {GNSS_TYPE_QZSS, 203, QZSS_SIGNAL_TYPE_L1CA},
          {GNSS_TYPE_SBAS, 159, SBAS_SIGNAL_TYPE_L1CA},
          {GNSS_TYPE_GPS, 7, GPS_SIGNAL_TYPE_L5},
          {GNSS_TYPE_GAL, 3, 0}}},
        {"a satellite measured on its second frequency only, read out on the first only",
         FREQ_MODE_L1_ONLY,
         {{GNSS_TYPE_BD2, 7, BD2_SIGNAL_TYPE_B2I}, {GNSS_TYPE_GPS, 9, GPS_SIGNAL_TYPE_L2C}}},
        {"both frequencies of one satellite count once",
         FREQ_MODE_DUAL,
         {{GNSS_TYPE_BD2, 7, BD2_SIGNAL_TYPE_B1I},
          {GNSS_TYPE_BD2, 7, BD2_SIGNAL_TYPE_B2I},
          {GNSS_TYPE_BD2, 9, BD2_SIGNAL_TYPE_B2I}}},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.what);
        Obs_reset_module();
        Obs_init(c.freq_mode);
        ASSERT_EQ(Obs_set_and_check_meas_type(OBS_TYPE_EXTENDED), 1);
        // The values are the same for each measurement, so only constellation, number and signal
        // type can decide what is kept.
        for (const Meas& m : c.meas) {
            Obs_set_measurement(1, m.svid, 0, m.gnss_type, m.signal_type, 40, 0, 0, 2.0e7, 1.0e5,
                                -500.5F, 0, 0, 0);
        }
        expect_masks_match_readout();
    }
}

TEST(ObsMaskTest, EmptiesWithTheStore) {
    Obs_reset_module();
    Obs_init(FREQ_MODE_L1_ONLY);
    ASSERT_EQ(Obs_set_and_check_meas_type(OBS_TYPE_EXTENDED), 1);
    Obs_set_measurement(1, 5, 0, GNSS_TYPE_GPS, GPS_SIGNAL_TYPE_L1CA, 40, 0, 0, 2.0e7, 1.0e5,
                        -500.5F, 0, 0, 0);
    // Internal number 5 is bit 4. This has to hold first, or the zero expected after the reset
    // would prove nothing.
    ASSERT_EQ(Obs_get_measurement_mask(GNSS_TYPE_GPS), OBS_SV_MASK_T{1} << 4);
    Obs_reset_all_measurement();
    EXPECT_EQ(Obs_get_measurement_mask(GNSS_TYPE_GPS), 0U);
    Obs_set_measurement(2, 6, 0, GNSS_TYPE_GPS, GPS_SIGNAL_TYPE_L1CA, 40, 0, 0, 2.0e7, 1.0e5,
                        -500.5F, 0, 0, 0);
    // No new Obs_init is needed after Obs_reset_all_measurement. Equality with bit 5 alone also
    // shows that satellite 5 did not come back.
    EXPECT_EQ(Obs_get_measurement_mask(GNSS_TYPE_GPS), OBS_SV_MASK_T{1} << 5);
    Obs_reset_module();
    EXPECT_EQ(Obs_get_measurement_mask(GNSS_TYPE_GPS), 0U);
    expect_masks_match_readout();
}

TEST(ObsMaskTest, ConstellationsWithoutAStoreHaveNoMask) {
    Obs_reset_module();
    Obs_init(FREQ_MODE_L1_ONLY);
    // Galileo belongs here only because of the mode set above; with FREQ_MODE_ALL_SIGNALS it has a
    // store.
    for (S16 t : std::vector<S16>{GNSS_TYPE_NONE, GNSS_TYPE_GAL, GNSS_NTYPE, -1}) {
        EXPECT_EQ(Obs_get_measurement_mask(t), 0U) << t;
    }
}

}  // namespace

// The count the epoch line prints, for masks of every shape a constellation can have: none, one
// satellite at either end, every satellite, and patterns that mix the bits of each byte.
TEST(ObsMaskTest, CountsTheSatellitesOfEveryMaskShape) {
    constexpr OBS_SV_MASK_T masks[] = {0,
                                       1,
                                       OBS_SV_MASK_T{1} << 63,
                                       ~OBS_SV_MASK_T{0},
                                       0x5555555555555555ULL,
                                       0xAAAAAAAAAAAAAAAAULL,
                                       0x8000000000000001ULL,
                                       0x00000000FFFFFFFFULL,
                                       0x7FFFFFFFFFFFFFFFULL,
                                       0x0123456789ABCDEFULL,
                                       0xFF00FF00FF00FF00ULL};
    for (const OBS_SV_MASK_T mask : masks) {
        EXPECT_EQ(Obs_mask_count(mask), std::popcount(mask)) << std::hex << mask;
    }
    static_assert(Obs_mask_count(~OBS_SV_MASK_T{0}) == 64);
}
