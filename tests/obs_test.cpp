// The observation store: the receiver's satellite numbering, frequency slots, single and dual
// frequency read-out, the measurement-kind lock, the GLONASS slot table, array bounds, and the
// epoch time bookkeeping with its synchronisation test and gap report.
#include "obs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// No test stores a negative pseudorange, so finding this value after a read-out shows that the
// store did not write that element.
constexpr D64 SENTINEL_PR = -12345.0;

// The result of one read-out, index 0 for the first frequency slot and 1 for the second. The start
// values differ from what the tests store (99 against a loss-of-lock value of 0 or 8, -1 against a
// signal strength of 33, 40 or 44), so an element the store left alone can be told from one it
// filled.
struct Readout {
    S16 ok = 0;
    U08 signal_type[2] = {99, 99};
    S16 cn0[2] = {-1, -1};
    U08 lli[2] = {99, 99};
    D64 pr[2] = {SENTINEL_PR, SENTINEL_PR};
    D64 carr_phase[2] = {SENTINEL_PR, SENTINEL_PR};
    F32 doppler[2] = {-1.0F, -1.0F};
};

// Hands the pre-filled arrays straight to the store, which overwrites just the slots it has data
// for. The return value goes to ok, and the tests check it separately from the arrays because a
// read-out can succeed without filling a slot.
Readout read_out(S16 gnss_type, S16 svid) {
    Readout r;
    r.ok = Obs_get_measurement(gnss_type, svid, r.signal_type, r.cn0, r.lli, r.pr, r.carr_phase,
                               r.doppler);
    return r;
}

// A measurement with recognisable values: pr and phase derive from the satellite number.
void put(U08 iod, S16 svid, S16 gnss_type, U08 signal_type, S16 k_num = 0, U08 lli = 0) {
    // The number added is the one passed in, before any conversion: combined number 33 gives a
    // pseudorange of 20000033 although the record is read back as SBAS satellite 1. A record filed
    // under the wrong satellite therefore shows up by its value.
    Obs_set_measurement(iod, svid, k_num, gnss_type, signal_type, 40, lli, 0, 20000000.0 + svid,
                        100000.0 + svid, -500.5F, 0, 0, 0);
}

// The constellations whose arrays have a size above zero. Galileo is absent because its size is 0,
// which ArraySizes checks; a constellation that gains storage has to be added here or
// total_in_epoch misses its satellites.
constexpr S16 STORED_TYPES[] = {GNSS_TYPE_GPS, GNSS_TYPE_QZSS, GNSS_TYPE_SBAS, GNSS_TYPE_GLO,
                                GNSS_TYPE_BD2};

// Sums over the constellations so that a measurement filed under the wrong one still counts. A
// test that expects 0 or 1 here would miss such a stray if it asked for a single constellation.
int total_in_epoch() {
    int n = 0;
    for (S16 t : STORED_TYPES) {
        n += Obs_get_measurement_number(t);
    }
    return n;
}

class ObsStoreTest : public testing::Test {
  protected:
    // The store is module-wide state shared by the tests of this binary. Obs_init is not enough
    // between tests, since it keeps the GLONASS frequency numbers; the module reset clears those
    // too.
    void SetUp() override { Obs_reset_module(); }
    // Obs_init has to come first: it empties the epoch and releases the measurement kind, so the
    // call after it is the one that fixes the kind. In the other order the kind would be open
    // again when the test begins. A failed assertion here leaves this helper but not the calling
    // test.
    void start(S16 meas_type, S16 freq_mode = FREQ_MODE_L1_ONLY) {
        Obs_init(freq_mode);
        ASSERT_EQ(Obs_set_and_check_meas_type(meas_type), 1);
    }
};

// One number of the receiver's combined scheme with its expected conversions. For SBAS the
// internal number is the combined one less 32 and the RINEX number adds 19: 51 gives 19, then 38.
// In the other constellations the internal and RINEX numbers agree.
struct CombinedCase {
    S16 combined;
    S16 gnss_type;  // GNSS_TYPE_NONE: not stored
    S16 internal;
    S16 rinex;
};

TEST_F(ObsStoreTest, CombinedNumberingOfRawMeasurements) {
    // The rows take both ends of each range and the numbers just outside: 1 to 32, 33 to 51, 65 to
    // 88, 193 to 197 and 201 to 215 belong to a constellation. An off-by-one in a limit or an
    // offset, such as 215 - 200 = 15, makes a row fail.
    const std::vector<CombinedCase> cases = {
        {0, GNSS_TYPE_NONE, 0, 0},   {1, GNSS_TYPE_GPS, 1, 1},    {32, GNSS_TYPE_GPS, 32, 32},
        {33, GNSS_TYPE_SBAS, 1, 20}, {40, GNSS_TYPE_SBAS, 8, 27}, {51, GNSS_TYPE_SBAS, 19, 38},
        {52, GNSS_TYPE_NONE, 0, 0},  {64, GNSS_TYPE_NONE, 0, 0},  {65, GNSS_TYPE_GLO, 1, 1},
        {88, GNSS_TYPE_GLO, 24, 24}, {89, GNSS_TYPE_NONE, 0, 0},  {192, GNSS_TYPE_NONE, 0, 0},
        {193, GNSS_TYPE_QZSS, 1, 1}, {197, GNSS_TYPE_QZSS, 5, 5}, {198, GNSS_TYPE_NONE, 0, 0},
        {200, GNSS_TYPE_NONE, 0, 0}, {201, GNSS_TYPE_BD2, 1, 1},  {215, GNSS_TYPE_BD2, 15, 15},
        {216, GNSS_TYPE_NONE, 0, 0}, {255, GNSS_TYPE_NONE, 0, 0},
    };
    for (const CombinedCase& c : cases) {
        SCOPED_TRACE(c.combined);
        start(OBS_TYPE_ORIGINAL);
        S16 type = -1;
        // The conversion returns 1 even for a number such as 52 that belongs to no constellation;
        // the type GNSS_TYPE_NONE tells that case apart. The return value says whether raw
        // numbering applies at all.
        ASSERT_EQ(Obs_convert_svid_to_gnss_type(c.combined, &type), 1);
        EXPECT_EQ(type, c.gnss_type);
        // The decoder's way in: the combined number converted to the constellation and its own
        // number, then the path of own numbers, finds the same record (all-signals mode too: a
        // raw measurement has the first signal).
        for (S16 freq_mode : {FREQ_MODE_L1_ONLY, FREQ_MODE_ALL_SIGNALS}) {
            start(OBS_TYPE_ORIGINAL, freq_mode);
            S16 own_type = -1;
            S16 own = -1;
            ASSERT_EQ(Obs_convert_combined_svid(c.combined, &own_type, &own), 1);
            EXPECT_EQ(own_type, c.gnss_type);
            // The returned pointer leads into the store itself, so values written through it are
            // seen by a later read-out without another call. It is null when the satellite has no
            // place in the store, and a caller has to test it before writing.
            OBS_VALUES_T* slot = Obs_set_frequency_slot(3, own, 0, own_type, 0);
            EXPECT_EQ(slot != nullptr, c.gnss_type != GNSS_TYPE_NONE) << freq_mode;
            if (slot != nullptr) {
                *slot = {1.5, 2.5, 3.5F, 40, 0, 0};
                EXPECT_EQ(read_out(c.gnss_type, c.internal).pr[0], 1.5) << freq_mode;
            }
        }
        // Starting again drops the record written through the pointer above, so the count of 1
        // below can come from put alone.
        start(OBS_TYPE_ORIGINAL);
        // The constellation argument is ignored for raw measurements.
        put(3, c.combined, GNSS_TYPE_GAL, 0);
        if (c.gnss_type == GNSS_TYPE_NONE) {
            EXPECT_EQ(total_in_epoch(), 0);
            continue;
        }
        EXPECT_EQ(total_in_epoch(), 1);
        EXPECT_EQ(Obs_get_measurement_number(c.gnss_type), 1);
        const Readout r = read_out(c.gnss_type, c.internal);
        EXPECT_EQ(r.ok, 1);
        EXPECT_EQ(r.pr[0], 20000000.0 + c.combined);
        EXPECT_EQ(Obs_convert_internal_svid_to_rinex_svid(c.gnss_type, c.internal), c.rinex);
        EXPECT_EQ(Obs_has_slot(c.internal), 0) << "raw measurements fill no slot table";
    }
}

TEST_F(ObsStoreTest, ConstellationOnlyClassifiesRawMeasurements) {
    for (S16 mode : {OBS_TYPE_NONE, OBS_TYPE_EXTENDED}) {
        Obs_init(FREQ_MODE_L1_ONLY);
        // For OBS_TYPE_NONE the kind is left open as Obs_init set it, which covers the time before
        // the first measurement message.
        if (mode != OBS_TYPE_NONE) {
            Obs_set_and_check_meas_type(mode);
        }
        S16 type = -1;
        // On failure the output keeps its old value, here -1. A caller that ignores the return
        // value would go on with whatever the variable held before.
        EXPECT_EQ(Obs_convert_svid_to_gnss_type(5, &type), 0);
        EXPECT_EQ(type, -1);
        S16 own = -1;
        EXPECT_EQ(Obs_convert_combined_svid(5, &type, &own), 0);
        EXPECT_EQ(type, -1);
        EXPECT_EQ(own, -1);
    }
}

struct OwnCase {
    S16 gnss_type;
    S16 own;
    S16 internal;
    S16 rinex;
};

// Extended measurements carry the constellation beside the satellite's own number, so the same
// number can occur in several: 1 is valid for GPS, GLONASS and BeiDou. SBAS subtracts 119 for the
// internal number and 100 for RINEX, so 127 gives 8 and 27; QZSS subtracts 192, so 197 gives 5.
TEST_F(ObsStoreTest, OwnNumberingOfExtendedMeasurements) {
    const std::vector<OwnCase> cases = {
        {GNSS_TYPE_GPS, 1, 1, 1},     {GNSS_TYPE_GPS, 32, 32, 32},   {GNSS_TYPE_SBAS, 120, 1, 20},
        {GNSS_TYPE_SBAS, 127, 8, 27}, {GNSS_TYPE_SBAS, 138, 19, 38}, {GNSS_TYPE_QZSS, 193, 1, 1},
        {GNSS_TYPE_QZSS, 197, 5, 5},  {GNSS_TYPE_GLO, 1, 1, 1},      {GNSS_TYPE_GLO, 24, 24, 24},
        {GNSS_TYPE_BD2, 1, 1, 1},     {GNSS_TYPE_BD2, 15, 15, 15},
    };
    for (const OwnCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gnss_type << "/" << c.own);
        start(OBS_TYPE_EXTENDED);
        put(3, c.own, c.gnss_type, 0);
        EXPECT_EQ(Obs_get_measurement_number(c.gnss_type), 1);
        EXPECT_EQ(read_out(c.gnss_type, c.internal).pr[0], 20000000.0 + c.own);
        // The array size must be at least the highest internal number in use, or a loop from 1 to
        // that size would pass over this satellite.
        EXPECT_GE(Obs_get_total_nsv(c.gnss_type), c.internal);
        EXPECT_EQ(Obs_convert_internal_svid_to_rinex_svid(c.gnss_type, c.internal), c.rinex);
    }
}

// The sizes follow the own numbers, whose ranges are wider than the combined ones: QZSS 193 to 202
// gives 10 and SBAS 120 to 158 gives 39, while combined numbers reach 5 and 19. A constellation
// without storage gives 0, so a loop over it does nothing.
TEST_F(ObsStoreTest, ArraySizes) {
    EXPECT_EQ(Obs_get_total_nsv(GNSS_TYPE_GPS), 32);
    EXPECT_EQ(Obs_get_total_nsv(GNSS_TYPE_QZSS), 10);
    EXPECT_EQ(Obs_get_total_nsv(GNSS_TYPE_SBAS), 39);
    EXPECT_EQ(Obs_get_total_nsv(GNSS_TYPE_GLO), 24);
    EXPECT_EQ(Obs_get_total_nsv(GNSS_TYPE_BD2), 63);
    EXPECT_EQ(Obs_get_total_nsv(GNSS_TYPE_GAL), 0);
    EXPECT_EQ(Obs_get_total_nsv(GNSS_TYPE_NONE), 0);
    EXPECT_EQ(Obs_get_total_nsv(GNSS_NTYPE), 0);
}

struct BoundsCase {
    const char* what;
    S16 gnss_type;
    S16 own;
    U08 signal_type;
    std::string console;  // expected message, empty for a silent drop
};

TEST_F(ObsStoreTest, NumbersOutsideTheArraysAreDroppedAfterMarkingTheStore) {
    // The message shows the zero-based array index, one less than the internal number: QZSS 5
    // gives 5 - 193 = -188 and SBAS 27 gives 27 - 120 = -93. Numbers below the range are reported,
    // those above it are dropped silently. PRN 0 with signal 3 is still reported, so the number is
    // checked even for a signal that has no slot.
    const std::string msg = "Access invalid measurement array index! index = ";
    const std::vector<BoundsCase> cases = {
        {"GPS above 32", GNSS_TYPE_GPS, 33, 0, ""},
        {"GPS PRN 0", GNSS_TYPE_GPS, 0, 0, msg + "-1\n"},
        {"GPS PRN 0 of a signal without a slot", GNSS_TYPE_GPS, 0, 3, msg + "-1\n"},
        {"QZSS above 202", GNSS_TYPE_QZSS, 203, 0, ""},
        {"QZSS 192", GNSS_TYPE_QZSS, 192, 0, msg + "-1\n"},
        {"QZSS given as its internal number", GNSS_TYPE_QZSS, 5, 0, msg + "-188\n"},
        {"SBAS above 158", GNSS_TYPE_SBAS, 159, 0, ""},
        {"SBAS 119", GNSS_TYPE_SBAS, 119, 0, msg + "-1\n"},
        {"SBAS given as its RINEX number", GNSS_TYPE_SBAS, 27, 0, msg + "-93\n"},
        {"GLONASS slot 25", GNSS_TYPE_GLO, 25, 0, ""},
        {"GLONASS slot 255", GNSS_TYPE_GLO, 255, 0, ""},
        {"GLONASS slot 0", GNSS_TYPE_GLO, 0, 0, msg + "-1\n"},
        {"BeiDou 64", GNSS_TYPE_BD2, 64, 0, ""},
        {"BeiDou 0", GNSS_TYPE_BD2, 0, 0, msg + "-1\n"},
        {"Galileo", GNSS_TYPE_GAL, 0, 0, ""},
        {"no constellation", GNSS_TYPE_NONE, 0, 0, ""},
    };
    for (const BoundsCase& c : cases) {
        SCOPED_TRACE(c.what);
        start(OBS_TYPE_EXTENDED);
        // The time carries the same issue of data, 9, as the measurement below. The two can then
        // match only if the dropped measurement left its mark on the store.
        Obs_set_meas_time(9, 2400, 100.0, 1000);
        testing::internal::CaptureStdout();
        put(9, c.own, c.gnss_type, c.signal_type, 3);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console);
        EXPECT_EQ(total_in_epoch(), 0);
        EXPECT_EQ(Obs_is_sync_meas_msg_and_time_msg(), 1) << "the store is marked all the same";
        // Checks the whole GLONASS table, because numbers 0 and 25 lie right beside its ends and
        // must not set a neighbouring entry.
        for (S16 slot = 1; slot <= 24; ++slot) {
            EXPECT_EQ(Obs_has_slot(slot), 0);
        }
    }
}

struct SlotCase {
    S16 gnss_type;
    S16 own;
    U08 signal_type;
    int slot;  // -1: not kept
};

TEST_F(ObsStoreTest, FrequencySlotOfEachSignal) {
    const std::vector<SlotCase> cases = {
        {GNSS_TYPE_GPS, 5, GPS_SIGNAL_TYPE_L1CA, 0},
        {GNSS_TYPE_GPS, 5, GPS_SIGNAL_TYPE_L1C, -1},
        {GNSS_TYPE_GPS, 5, GPS_SIGNAL_TYPE_L2C, 1},
        {GNSS_TYPE_GPS, 5, GPS_SIGNAL_TYPE_L5, -1},
        {GNSS_TYPE_QZSS, 193, QZSS_SIGNAL_TYPE_L1CA, 0},
        {GNSS_TYPE_QZSS, 193, QZSS_SIGNAL_TYPE_L1C, -1},
        {GNSS_TYPE_QZSS, 193, QZSS_SIGNAL_TYPE_L2C, 1},
        {GNSS_TYPE_QZSS, 193, QZSS_SIGNAL_TYPE_L5, -1},
        {GNSS_TYPE_QZSS, 193, QZSS_SIGNAL_TYPE_LEX, -1},
        {GNSS_TYPE_SBAS, 127, SBAS_SIGNAL_TYPE_L1CA, 0},
        {GNSS_TYPE_SBAS, 127, 1, -1},
        {GNSS_TYPE_GLO, 7, GLO_SIGNAL_TYPE_L1, 0},
        {GNSS_TYPE_GLO, 7, GLO_SIGNAL_TYPE_L2, 1},
        {GNSS_TYPE_GLO, 7, GLO_SIGNAL_TYPE_L3, -1},
        {GNSS_TYPE_BD2, 3, BD2_SIGNAL_TYPE_B1I, 0},
        {GNSS_TYPE_BD2, 3, BD2_SIGNAL_TYPE_B2I, 1},
        {GNSS_TYPE_BD2, 3, BD2_SIGNAL_TYPE_B3I, -1},
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gnss_type << " signal " << int{c.signal_type});
        // Dual mode is needed here: with L1 only, the second slot is not read out, and the rows
        // that expect slot 1 would find untouched values.
        start(OBS_TYPE_EXTENDED, FREQ_MODE_DUAL);
        put(1, c.own, c.gnss_type, c.signal_type, 0, 8);
        // The store is written with own numbers but read with internal ones, so QZSS 193 becomes 1
        // and SBAS 127 becomes 8. The other constellations use one number for both.
        const S16 internal = c.gnss_type == GNSS_TYPE_QZSS   ? c.own - 192
                             : c.gnss_type == GNSS_TYPE_SBAS ? c.own - 119
                                                             : c.own;
        const Readout r = read_out(c.gnss_type, internal);
        // A satellite whose only signal has no slot does not exist for the epoch: the read-out
        // returns 0 and the count stays at 0.
        if (c.slot < 0) {
            EXPECT_EQ(r.ok, 0);
            EXPECT_EQ(Obs_get_measurement_number(c.gnss_type), 0);
            continue;
        }
        ASSERT_EQ(r.ok, 1);
        // Turns 0 into 1 and 1 into 0, which gives the slot that this single measurement must
        // leave alone.
        const int other = 1 - c.slot;
        EXPECT_EQ(r.signal_type[c.slot], c.signal_type);
        EXPECT_EQ(r.cn0[c.slot], 40);
        EXPECT_EQ(r.lli[c.slot], 8);
        EXPECT_EQ(r.pr[c.slot], 20000000.0 + c.own);
        EXPECT_EQ(r.carr_phase[c.slot], 100000.0 + c.own);
        EXPECT_EQ(r.doppler[c.slot], -500.5F);
        EXPECT_EQ(r.pr[other], SENTINEL_PR) << "the other slot is left as the caller set it";
        EXPECT_EQ(r.lli[other], 99);
    }
}

TEST_F(ObsStoreTest, SingleFrequencyModeReadsOnlyTheFirstSlot) {
    start(OBS_TYPE_EXTENDED, FREQ_MODE_L1_ONLY);
    put(1, 5, GNSS_TYPE_GPS, GPS_SIGNAL_TYPE_L2C);
    // A satellite with only L2C still belongs to the epoch; its first slot stays untouched.
    EXPECT_EQ(Obs_get_measurement_number(GNSS_TYPE_GPS), 1);
    const Readout r = read_out(GNSS_TYPE_GPS, 5);
    // Success means that the satellite is in the epoch, not that its first slot holds data. A
    // caller in single frequency mode has to preset its arrays to notice this case.
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.pr[0], SENTINEL_PR);
    EXPECT_EQ(r.pr[1], SENTINEL_PR);
}

TEST_F(ObsStoreTest, DualModeBothSlotsAndOverwrite) {
    start(OBS_TYPE_EXTENDED, FREQ_MODE_DUAL);
    EXPECT_EQ(Obs_get_freq_mode(), FREQ_MODE_DUAL);
    put(1, 3, GNSS_TYPE_BD2, BD2_SIGNAL_TYPE_B1I);
    Obs_set_measurement(1, 3, 0, GNSS_TYPE_BD2, BD2_SIGNAL_TYPE_B2I, 33, 8, 0, 1.0, 2.0, 3.0F, 0, 0,
                        0);
    // A later measurement of the same satellite and slot in the epoch replaces the earlier one.
    Obs_set_measurement(1, 3, 0, GNSS_TYPE_BD2, BD2_SIGNAL_TYPE_B1I, 44, 0, 0, 4.0, 5.0, 6.0F, 0, 0,
                        0);
    // The count is of satellites, not signals: three calls for one satellite give 1.
    EXPECT_EQ(Obs_get_measurement_number(GNSS_TYPE_BD2), 1);
    const Readout r = read_out(GNSS_TYPE_BD2, 3);
    EXPECT_EQ(r.cn0[0], 44);
    EXPECT_EQ(r.pr[0], 4.0);
    EXPECT_EQ(r.cn0[1], 33);
    EXPECT_EQ(r.pr[1], 1.0);
    EXPECT_EQ(r.carr_phase[1], 2.0);
    EXPECT_EQ(r.lli[1], 8);
}

TEST_F(ObsStoreTest, ResetEmptiesTheEpoch) {
    start(OBS_TYPE_EXTENDED, FREQ_MODE_DUAL);
    Obs_set_meas_time(4, 2400, 10.0, 1000);
    for (S16 prn = 1; prn <= 32; ++prn) {
        put(4, prn, GNSS_TYPE_GPS, 0);
    }
    put(4, 138, GNSS_TYPE_SBAS, 0);
    put(4, 24, GNSS_TYPE_GLO, 1, 2);
    EXPECT_EQ(Obs_get_measurement_number(GNSS_TYPE_GPS), 32);
    // 32 GPS satellites, one SBAS and one GLONASS make 34.
    EXPECT_EQ(total_in_epoch(), 34);
    EXPECT_EQ(Obs_is_sync_meas_msg_and_time_msg(), 1);
    Obs_reset_all_measurement();
    EXPECT_EQ(total_in_epoch(), 0);
    EXPECT_EQ(read_out(GNSS_TYPE_GPS, 1).ok, 0);
    EXPECT_EQ(Obs_is_sync_meas_msg_and_time_msg(), 0);
    EXPECT_EQ(Obs_has_slot(24), 1) << "the slot table outlives the epoch";
}

TEST_F(ObsStoreTest, FirstMeasurementMessageFixesTheKind) {
    struct KindCase {
        S16 first, second;
        S16 second_result;
    };
    const std::vector<KindCase> cases = {
        {OBS_TYPE_EXTENDED, OBS_TYPE_ORIGINAL, 0},
        {OBS_TYPE_ORIGINAL, OBS_TYPE_EXTENDED, 0},
        {OBS_TYPE_ORIGINAL, OBS_TYPE_ORIGINAL, 1},
        {OBS_TYPE_EXTENDED, OBS_TYPE_EXTENDED, 1},
    };
    for (const KindCase& c : cases) {
        Obs_init(FREQ_MODE_L1_ONLY);
        EXPECT_EQ(Obs_set_and_check_meas_type(c.first), 1);
        EXPECT_EQ(Obs_set_and_check_meas_type(c.second), c.second_result);
        // A refused kind must not disturb the one already fixed, so the first kind is still
        // accepted after the attempt with the second.
        EXPECT_EQ(Obs_set_and_check_meas_type(c.first), 1);
    }
}

TEST_F(ObsStoreTest, GlonassSlotTableFromExtendedMeasurements) {
    start(OBS_TYPE_EXTENDED);
    // An L3 measurement is not kept, but its slot and frequency number are.
    put(1, 5, GNSS_TYPE_GLO, GLO_SIGNAL_TYPE_L3, -3);
    EXPECT_EQ(Obs_get_measurement_number(GNSS_TYPE_GLO), 0);
    EXPECT_EQ(Obs_has_slot(5), 1);
    EXPECT_EQ(Obs_get_k_num(5), -3);
    put(1, 24, GNSS_TYPE_GLO, GLO_SIGNAL_TYPE_L1, 8);
    put(1, 24, GNSS_TYPE_GLO, GLO_SIGNAL_TYPE_L1, -7);
    EXPECT_EQ(Obs_get_k_num(24), -7) << "the last frequency number seen holds";
    EXPECT_EQ(Obs_has_slot(4), 0);
    // A new run clears which slots were seen; the numbers stay until overwritten.
    Obs_init(FREQ_MODE_L1_ONLY);
    // Whether a slot was seen is kept apart from its frequency number, since the number alone
    // cannot tell: after Obs_init slot 5 still returns -3 although this run has not seen it. Ask
    // Obs_has_slot before using Obs_get_k_num.
    EXPECT_EQ(Obs_has_slot(5), 0);
    EXPECT_EQ(Obs_get_k_num(5), -3);
    Obs_reset_module();
    EXPECT_EQ(Obs_get_k_num(5), 0);
}

// ---- Epoch time ----

class ObsEpochTest : public ObsStoreTest {};

TEST_F(ObsEpochTest, MeasurementsMatchTheTimeByIssueOfData) {
    Obs_init(FREQ_MODE_L1_ONLY);
    EXPECT_EQ(Obs_has_meas_time(), 0);
    // Nothing matches before the first measurement message has fixed the kind.
    EXPECT_EQ(Obs_is_sync_meas_msg_and_time_msg(), 0);
    Obs_set_meas_time(7, 2400, 345600.0, 1000);
    EXPECT_EQ(Obs_has_meas_time(), 1);
    S32 wn = 0;
    D64 tow = 0.0;
    U16 period = 0;
    Obs_get_meas_time(&wn, &tow, &period);
    EXPECT_EQ(wn, 2400);
    EXPECT_EQ(tow, 345600.0);
    EXPECT_EQ(period, 1000);

    Obs_set_and_check_meas_type(OBS_TYPE_ORIGINAL);
    EXPECT_EQ(Obs_is_sync_meas_msg_and_time_msg(), 0) << "an empty store never matches";
    // For a raw measurement the number 5 alone selects GPS, so it is stored in spite of
    // GNSS_TYPE_NONE. Its issue of data, 8, differs from the 7 of the time, hence no match.
    put(8, 5, GNSS_TYPE_NONE, 0);
    EXPECT_EQ(Obs_is_sync_meas_msg_and_time_msg(), 0);
    // Storing with 7 replaces the 8 as the store's issue of data, so the latest measurement
    // decides whether the store matches the time.
    put(7, 5, GNSS_TYPE_NONE, 0);
    EXPECT_EQ(Obs_is_sync_meas_msg_and_time_msg(), 1);
    // An L5 measurement is not kept but marks the store with its issue of data.
    Obs_init(FREQ_MODE_L1_ONLY);
    Obs_set_and_check_meas_type(OBS_TYPE_EXTENDED);
    Obs_set_meas_time(2, 2400, 345601.0, 1000);
    put(2, 5, GNSS_TYPE_GPS, GPS_SIGNAL_TYPE_L5);
    EXPECT_EQ(total_in_epoch(), 0);
    EXPECT_EQ(Obs_is_sync_meas_msg_and_time_msg(), 1);
}

TEST_F(ObsEpochTest, EmptyStoreNeverMatchesNotEvenBeforeTheFirstEpochTime) {
    // Before the first epoch time the time's issue of data is -1, like an empty store's.
    for (S16 kind : {OBS_TYPE_ORIGINAL, OBS_TYPE_EXTENDED}) {
        SCOPED_TRACE(kind);
        Obs_init(FREQ_MODE_L1_ONLY);
        ASSERT_EQ(Obs_set_and_check_meas_type(kind), 1);
        EXPECT_EQ(Obs_is_sync_meas_msg_and_time_msg(), 0);
        // A real time with issue of data 0 must not match an empty store either, so emptiness has
        // to be distinct from the valid value 0.
        Obs_set_meas_time(0, 2400, 100.0, 1000);
        EXPECT_EQ(Obs_is_sync_meas_msg_and_time_msg(), 0);
        put(0, 5, GNSS_TYPE_GPS, 0);
        EXPECT_EQ(Obs_is_sync_meas_msg_and_time_msg(), 1);
        Obs_reset_all_measurement();
        EXPECT_EQ(Obs_is_sync_meas_msg_and_time_msg(), 0);
    }
}

struct GapCase {
    const char* what;
    S32 last_wn;
    D64 last_tow;
    S32 wn;
    D64 tow;
    U16 period;
    std::string console;
};

TEST_F(ObsEpochTest, GapReport) {
    // The difference has to include the week: from 604799 in week 2400 to 0 in week 2401 is 604800
    // - 604799 = 1 s, just one period of 1000 ms. The 200 ms row needs a tolerance, because 100.2
    // - 100.0 in floating point comes out slightly above 0.2. A step back in time is not a gap.
    const std::vector<GapCase> cases = {
        {"one period", 2400, 100.0, 2400, 101.0, 1000, ""},
        {"one epoch missing", 2400, 100.0, 2400, 102.0, 1000,
         ">>Measurement lost. Last tow = 100.000000, tow = 102.000000, UTC: 12:34:56.25\n\n"},
        {"200 ms period", 2400, 100.0, 2400, 100.2, 200, ""},
        {"200 ms period, one missing", 2400, 100.0, 2400, 100.4, 200,
         ">>Measurement lost. Last tow = 100.000000, tow = 100.400000, UTC: 12:34:56.25\n\n"},
        {"week roll-over", 2400, 604799.0, 2401, 0.0, 1000, ""},
        {"gap across the week roll-over", 2400, 604799.0, 2401, 1.0, 1000,
         ">>Measurement lost. Last tow = 604799.000000, tow = 1.000000, UTC: 12:34:56.25\n\n"},
        {"period 0, time moved", 2400, 100.0, 2400, 100.001, 0,
         ">>Measurement lost. Last tow = 100.000000, tow = 100.001000, UTC: 12:34:56.25\n\n"},
        {"period 0, same time", 2400, 100.0, 2400, 100.0, 0, ""},
        {"time going back", 2400, 100.0, 2400, 50.0, 1000, ""},
    };
    UTC_TIME_T utc{};
    utc.hour = 12;
    utc.minute = 34;
    utc.sec = 56.25;
    for (const GapCase& c : cases) {
        SCOPED_TRACE(c.what);
        Obs_init(FREQ_MODE_L1_ONLY);
        Obs_set_utc_time(utc);
        // The second call moves the first time into the place of the last epoch, and
        // Obs_is_meas_lost then compares the two. Swapping the calls would turn the gaps into
        // steps back in time.
        Obs_set_meas_time(1, c.last_wn, c.last_tow, c.period);
        Obs_set_meas_time(2, c.wn, c.tow, c.period);
        testing::internal::CaptureStdout();
        const S16 lost = Obs_is_meas_lost();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console);
        EXPECT_EQ(lost, c.console.empty() ? 0 : 1);
    }
}

TEST_F(ObsEpochTest, FirstEpochTimeIsNeverAGap) {
    Obs_init(FREQ_MODE_L1_ONLY);
    // The large time of week matters: compared with a zeroed last epoch it would look like a gap
    // of 500000 s, so the store must know that there is no earlier epoch.
    Obs_set_meas_time(1, 2400, 500000.0, 1000);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Obs_is_meas_lost(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(ObsEpochTest, CalendarTimesAndPosition) {
    Obs_init(FREQ_MODE_L1_ONLY);
    UTC_TIME_T t{};
    Obs_get_start_utc_time(&t);
    EXPECT_EQ(t.year, 0);
    EXPECT_EQ(Obs_has_start_utc_time(), 0);
    // Starts at 1.0 so that the zeros checked below must have been written by the call.
    POS_T p{1.0, 1.0, 1.0};
    Obs_get_receiver_pos(&p);
    EXPECT_EQ(p.px, 0.0);
    EXPECT_EQ(p.pz, 0.0);

    // The two times differ in day, hour, minute and second, so a getter that returned the wrong
    // one of the stored times would be noticed.
    const UTC_TIME_T a{2026, 1, 8, 8, 1, 2, 3.5};
    const UTC_TIME_T b{2026, 1, 9, 9, 4, 5, 6.25};
    Obs_set_utc_time(a);
    Obs_set_start_utc_time(a);
    Obs_set_end_utc_time(b);
    EXPECT_EQ(Obs_has_start_utc_time(), 1);
    Obs_get_utc_time(&t);
    EXPECT_EQ(t.day_of_year, 8);
    EXPECT_EQ(t.sec, 3.5);
    Obs_get_start_utc_time(&t);
    EXPECT_EQ(t.day, 8);
    Obs_get_end_utc_time(&t);
    EXPECT_EQ(t.day_of_year, 9);
    EXPECT_EQ(t.minute, 5);

    Obs_set_receiver_pos({-2148744.5, 4426641.25, 4044655.75});
    Obs_get_receiver_pos(&p);
    EXPECT_EQ(p.px, -2148744.5);
    EXPECT_EQ(p.py, 4426641.25);
    EXPECT_EQ(p.pz, 4044655.75);
    // A new run's initialisation keeps first and last epoch and position (a program starts with
    // them zero); only the module reset clears them.
    Obs_init(FREQ_MODE_L1_ONLY);
    // After Obs_init the first epoch counts as not set, although it was set above.
    EXPECT_EQ(Obs_has_start_utc_time(), 0);
    Obs_reset_module();
    Obs_get_receiver_pos(&p);
    EXPECT_EQ(p.px, 0.0);
    Obs_get_end_utc_time(&t);
    EXPECT_EQ(t.year, 0);
}

}  // namespace
