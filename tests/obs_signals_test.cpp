// The observation store in all-signals mode: one slot per signal type, Galileo kept, the
// measurements outside the store dropped as in the other modes, and the copying readout handing
// out the first signal and the second frequency's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "obs.h"
#include "obs_readout.h"
#include "run_support.h"

namespace {

struct StoreCase {
    const char* what;
    S16 gnss_type;
    S16 svid;  // own number
    U08 signal_type;
    bool kept;
    S16 internal;  // record of a kept measurement
};

class ObsSignalsTest : public testing::Test {
  protected:
    void SetUp() override { vtx_test::reset_all_units(); }
    void TearDown() override { vtx_test::reset_all_units(); }
    static void start(S16 freq_mode) {
        Obs_init(freq_mode);
        Obs_set_and_check_meas_type(OBS_TYPE_EXTENDED);
    }
};

TEST_F(ObsSignalsTest, EverySignalHasASlotOfItsOwn) {
    const std::vector<StoreCase> cases = {
        {"GPS L5", GNSS_TYPE_GPS, 7, GPS_SIGNAL_TYPE_L5, true, 7},
        {"GPS L1C", GNSS_TYPE_GPS, 32, GPS_SIGNAL_TYPE_L1C, true, 32},
        {"QZSS LEX", GNSS_TYPE_QZSS, 193, QZSS_SIGNAL_TYPE_LEX, true, 1},
        {"GLONASS L3", GNSS_TYPE_GLO, 24, GLO_SIGNAL_TYPE_L3, true, 24},
        {"BeiDou B3I", GNSS_TYPE_BD2, 1, BD2_SIGNAL_TYPE_B3I, true, 1},
        {"Galileo E6 of the last number", GNSS_TYPE_GAL, 36, GAL_SIGNAL_TYPE_E6, true, 36},
        {"Galileo E1", GNSS_TYPE_GAL, 1, GAL_SIGNAL_TYPE_E1, true, 1},
        {"SBAS L1", GNSS_TYPE_SBAS, 120, SBAS_SIGNAL_TYPE_L1CA, true, 1},
        {"a signal type beyond the constellation's", GNSS_TYPE_SBAS, 121, 1, false, 0},
        {"BeiDou signal type 3", GNSS_TYPE_BD2, 2, 3, false, 0},
        {"Galileo beyond its numbers", GNSS_TYPE_GAL, 37, GAL_SIGNAL_TYPE_E1, false, 0},
        {"no constellation", GNSS_TYPE_NONE, 3, 0, false, 0},
    };
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.what);
        vtx_test::reset_all_units();
        start(FREQ_MODE_ALL_SIGNALS);
        EXPECT_EQ(Obs_keeps_signal(c.gnss_type, c.svid, c.signal_type), c.kept ? 1 : 0);
        OBS_VALUES_T* slot = Obs_set_measurement_slot(9, c.svid, 0, c.gnss_type, c.signal_type);
        ASSERT_EQ(slot != nullptr, c.kept);
        if (!c.kept) {
            EXPECT_EQ(Obs_get_measurement_mask(c.gnss_type), 0U);
            continue;
        }
        const OBS_DATA_T* records = Obs_get_measurement_records(c.gnss_type);
        ASSERT_NE(records, nullptr);
        const OBS_DATA_T& rec = records[c.internal - 1];
        const OBS_EXTRA_SLOTS_T* extra = Obs_get_extra_slot_records(c.gnss_type);
        ASSERT_NE(extra, nullptr);
        EXPECT_EQ(slot, &obs_slot_values(rec, extra[c.internal - 1], c.signal_type));
        for (std::size_t s = 0; s < rec.valid.size(); ++s) {
            EXPECT_EQ(rec.valid[s], s == c.signal_type ? 1 : 0) << s;
        }
        EXPECT_EQ(Obs_get_measurement_mask(c.gnss_type), OBS_SV_MASK_T{1} << (c.internal - 1));
        Obs_reset_all_measurement();
        EXPECT_EQ(Obs_get_measurement_mask(c.gnss_type), 0U);
        EXPECT_EQ(rec.valid[c.signal_type], 0);
    }
}

TEST_F(ObsSignalsTest, GalileoIsKeptInAllSignalsModeOnly) {
    for (const S16 mode : {FREQ_MODE_L1_ONLY, FREQ_MODE_DUAL, FREQ_MODE_ALL_SIGNALS}) {
        SCOPED_TRACE(mode);
        vtx_test::reset_all_units();
        start(mode);
        const bool all = mode == FREQ_MODE_ALL_SIGNALS;
        EXPECT_EQ(Obs_set_measurement_slot(4, 11, 0, GNSS_TYPE_GAL, GAL_SIGNAL_TYPE_E1) != nullptr,
                  all);
        EXPECT_EQ(Obs_get_total_nsv(GNSS_TYPE_GAL), all ? 36 : 0);
        EXPECT_EQ(Obs_get_measurement_number(GNSS_TYPE_GAL), all ? 1 : 0);
        EXPECT_EQ(Obs_get_measurement_records(GNSS_TYPE_GAL) != nullptr, all);
        // Whether kept or not, the measurement marks the epoch as received.
        Obs_set_meas_time(4, 2400, 100.0, 1000);
        EXPECT_EQ(Obs_is_sync_meas_msg_and_time_msg(), 1);
    }
}

TEST_F(ObsSignalsTest, CopyingReadoutGivesTheFirstSignalAndTheSecondFrequency) {
    start(FREQ_MODE_ALL_SIGNALS);
    const auto put = [](S16 gnss, S16 svid, U08 signal, D64 pr) {
        Obs_set_measurement(1, svid, 0, gnss, signal, 40, 0, 0, pr, pr / 0.2, 1.0F, 0, 0, 0);
    };
    put(GNSS_TYPE_GPS, 3, GPS_SIGNAL_TYPE_L1C, 1.0e7);  // neither frequency of the readout
    put(GNSS_TYPE_GPS, 3, GPS_SIGNAL_TYPE_L2C, 2.0e7);
    put(GNSS_TYPE_GPS, 3, GPS_SIGNAL_TYPE_L1CA, 3.0e7);
    put(GNSS_TYPE_GAL, 5, GAL_SIGNAL_TYPE_E5B, 4.0e7);
    put(GNSS_TYPE_SBAS, 125, SBAS_SIGNAL_TYPE_L1CA, 5.0e7);

    vtx_test::StoreReadout r = vtx_test::store_readout(GNSS_TYPE_GPS, 3);
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.pr[0], 3.0e7);
    EXPECT_EQ(r.pr[1], 2.0e7);
    EXPECT_EQ(r.signal_type[1], GPS_SIGNAL_TYPE_L2C);
    // A satellite with a signal of neither frequency is measured, its readout left as it was.
    r = vtx_test::store_readout(GNSS_TYPE_GAL, 5);
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.pr[0], 0.0);
    EXPECT_EQ(r.pr[1], 0.0);
    // SBAS has no second frequency.
    r = vtx_test::store_readout(GNSS_TYPE_SBAS, 6);
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.pr[0], 5.0e7);
    EXPECT_EQ(r.pr[1], 0.0);
}

TEST_F(ObsSignalsTest, ARepeatedEpochTimeKeepsTheEpochBeforeForTheGapCheck) {
    // One epoch in two messages: the second setting of its time, while the store holds the
    // first message's measurements, must not hide a gap before it. Outside all-signals mode a
    // repeat with nothing stored (a time message alone) is a time of its own.
    struct Case {
        S16 mode;
        bool measured;  // the first message of the epoch carried a measurement
        S16 lost;
    };
    for (const Case& c : {Case{FREQ_MODE_ALL_SIGNALS, true, 1}, Case{FREQ_MODE_L1_ONLY, true, 1},
                          Case{FREQ_MODE_DUAL, true, 1}, Case{FREQ_MODE_ALL_SIGNALS, false, 1},
                          Case{FREQ_MODE_L1_ONLY, false, 0}}) {
        SCOPED_TRACE(testing::Message() << c.mode << (c.measured ? " measured" : " time alone"));
        vtx_test::reset_all_units();
        start(c.mode);
        Obs_set_meas_time(1, 2400, 100.0, 1000);
        Obs_set_meas_time(2, 2400, 103.0, 1000);
        if (c.measured) {
            Obs_set_measurement(2, 3, 0, GNSS_TYPE_GPS, GPS_SIGNAL_TYPE_L1CA, 40, 0, 0, 2.0e7, 1.0,
                                1.0F, 0, 0, 0);
        }
        Obs_set_meas_time(2, 2400, 103.0, 1000);
        testing::internal::CaptureStdout();
        const S16 lost = Obs_is_meas_lost();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(lost, c.lost);
    }
}

}  // namespace
