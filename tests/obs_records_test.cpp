// The observation store's two paths in and out: a measurement handed over as one record
// (Obs_set_measurement_record) must leave the store as the call of single values does, and the
// records the writer reads in place (Obs_get_measurement_records) must hold, in their valid
// slots, exactly what Obs_get_measurement copies out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "obs.h"
#include "obs_readout.h"

namespace {

// Each case goes into the store by one of three paths: single values, a whole record, or a slot
// pointer that the caller fills. read_out then flattens the store into vectors, and the tests
// compare two such snapshots, so the cases need no expected results. The store is module-wide and
// every fill starts by resetting it, so a snapshot must be taken before the next fill. The
// in-place test instead compares the records directly with the copying readout.
constexpr S16 STORED_TYPES[] = {GNSS_TYPE_GPS, GNSS_TYPE_QZSS, GNSS_TYPE_SBAS, GNSS_TYPE_GLO,
                                GNSS_TYPE_BD2};

// One measurement in the numbering of the extended measurement message.
struct Meas {
    S16 gnss_type;
    S16 svid;
    U08 signal_type;
    S16 k_num;
    D64 pr;
};

struct RecordsCase {
    const char* what;
    S16 freq_mode;
    std::vector<Meas> meas;
};

// The position n makes neighbouring measurements differ, so a mix-up between them shows. Entry n =
// 1 gets doppler 1 - 500.25 = -499.25, cn0 31 and lli 8, where entry 0 has -500.25, 30 and 0. The
// phase has the opposite sign to the pseudorange, so swapping those two fields shows as well.
OBS_MEAS_T as_record(const Meas& m, int n) {
    OBS_MEAS_T r{};
    r.svid = m.svid;
    r.gnss_type = m.gnss_type;
    r.k_num = m.k_num;
    r.values.pr = m.pr;
    r.values.carr_phase = -m.pr / 3.0;
    r.values.doppler = static_cast<F32>(n) - 500.25F;
    r.values.cn0 = static_cast<S16>(30 + n);
    r.values.lli = static_cast<U08>(n % 2 == 0 ? 0 : 8);
    r.values.signal_type = m.signal_type;
    return r;
}

// Leaves the store holding this case alone. n also counts measurements the store drops, so an
// entry gets the same values whichever path is chosen.
void store(const RecordsCase& c, bool as_records) {
    Obs_reset_module();
    Obs_init(c.freq_mode);
    Obs_set_and_check_meas_type(OBS_TYPE_EXTENDED);
    int n = 0;
    for (const Meas& m : c.meas) {
        const OBS_MEAS_T r = as_record(m, n++);
        if (as_records) {
            Obs_set_measurement_record(7, r);
        } else {
            // The literals 3 and 1, 2, 3 have no counterpart among the fields as_record fills, and
            // Readout does not contain them, so they take no part in the comparison.
            Obs_set_measurement(7, r.svid, r.k_num, r.gnss_type, r.values.signal_type, r.values.cn0,
                                r.values.lli, 3, r.values.pr, r.values.carr_phase, r.values.doppler,
                                1, 2, 3);
        }
    }
}

// Everything Obs_get_measurement gives, per constellation and satellite, with the slots table.
struct Readout {
    std::vector<OBS_SV_MASK_T> masks;
    // One row per satellite, in the order of STORED_TYPES and then internal number: the ok flag
    // followed by six values for each of two frequencies, 13 in all. Satellites without a
    // measurement have a row too, so one stored by a single path only is noticed.
    std::vector<std::vector<D64>> values;
    std::vector<S16> slots;
};

Readout read_out() {
    Readout out;
    for (S16 t : STORED_TYPES) {
        out.masks.push_back(Obs_get_measurement_mask(t));
        for (S16 svid = 1; svid <= Obs_get_total_nsv(t); ++svid) {
            const vtx_test::StoreReadout r = vtx_test::store_readout(t, svid);
            std::vector<D64> v = {static_cast<D64>(r.ok)};
            for (std::size_t f = 0; f < 2; ++f) {
                v.insert(v.end(), {static_cast<D64>(r.signal_type[f]), static_cast<D64>(r.cn0[f]),
                                   static_cast<D64>(r.lli[f]), r.pr[f], r.carr_phase[f],
                                   static_cast<D64>(r.doppler[f])});
            }
            out.values.push_back(v);
        }
    }
    for (S16 slot = 1; slot <= 24; ++slot) {
        // -99 stands for a slot without a frequency number. It lies outside the -7 to 6 used in
        // the cases, and it keeps a missing entry apart from a stored 0.
        out.slots.push_back(Obs_has_slot(slot) != 0 ? Obs_get_k_num(slot) : S16{-99});
    }
    return out;
}

class ObsRecordsTest : public ::testing::TestWithParam<RecordsCase> {};

TEST_P(ObsRecordsTest, RecordPathStoresWhatTheValuesCallStores) {
    const RecordsCase& c = GetParam();
    store(c, false);
    // Must be read before the second store call, which resets the module.
    const Readout by_values = read_out();
    store(c, true);
    const Readout by_records = read_out();
    EXPECT_EQ(by_records.masks, by_values.masks);
    EXPECT_EQ(by_records.values, by_values.values);
    EXPECT_EQ(by_records.slots, by_values.slots);
}

TEST_P(ObsRecordsTest, RecordsInPlaceHoldWhatTheCopyGives) {
    const RecordsCase& c = GetParam();
    store(c, true);
    // Outside dual mode only the first slot is compared, since the second may hold a measurement
    // that the copying readout does not hand out.
    const std::size_t nfreq = c.freq_mode == FREQ_MODE_DUAL ? 2 : 1;
    for (S16 t : STORED_TYPES) {
        SCOPED_TRACE(t);
        const OBS_DATA_T* records = Obs_get_measurement_records(t);
        ASSERT_NE(records, nullptr);
        for (S16 svid = 1; svid <= Obs_get_total_nsv(t); ++svid) {
            SCOPED_TRACE(svid);
            // Record and mask bit share one index, the internal number minus 1; QZSS 193, for
            // example, is record 0.
            const OBS_DATA_T& rec = records[svid - 1];
            // The shift binds tighter than &, so this tests bit svid - 1.
            const bool in_mask = (Obs_get_measurement_mask(t) >> (svid - 1) & 1U) != 0;
            const vtx_test::StoreReadout r = vtx_test::store_readout(t, svid);
            EXPECT_EQ(r.ok != 0, in_mask);
            // Either slot is enough to mark the satellite. With valid flags 0 and 1 in
            // single-frequency mode it is in the mask, yet the loop below sees only the empty
            // first slot and expects zero there.
            EXPECT_EQ(in_mask, rec.valid[0] != 0 || rec.valid[1] != 0);
            for (std::size_t f = 0; f < nfreq && r.ok != 0; ++f) {
                const OBS_VALUES_T& v = rec.slot[f];
                if (rec.valid[f] == 0) {
                    EXPECT_EQ(r.pr[f], 0.0);  // a slot without a measurement is handed out as zeros
                    continue;
                }
                EXPECT_EQ(v.signal_type, r.signal_type[f]);
                EXPECT_EQ(v.cn0, r.cn0[f]);
                EXPECT_EQ(v.lli, r.lli[f]);
                EXPECT_EQ(v.pr, r.pr[f]);
                EXPECT_EQ(v.carr_phase, r.carr_phase[f]);
                EXPECT_EQ(v.doppler, r.doppler[f]);
            }
        }
    }
    // This holds for the modes of these cases; in FREQ_MODE_ALL_SIGNALS Galileo does have records.
    EXPECT_EQ(Obs_get_measurement_records(GNSS_TYPE_GAL), nullptr);
    EXPECT_EQ(Obs_get_measurement_records(GNSS_TYPE_NONE), nullptr);
}

// The slot handed to a decoder is the one the store keeps and reads back; a measurement it does
// not keep gets none and leaves the store as it was.
TEST_P(ObsRecordsTest, SlotPathHandsOutTheKeptSlotOrNone) {
    const RecordsCase& c = GetParam();
    Obs_reset_module();
    Obs_init(c.freq_mode);
    Obs_set_and_check_meas_type(OBS_TYPE_EXTENDED);
    int n = 0;
    for (const Meas& m : c.meas) {
        SCOPED_TRACE(n);
        const OBS_MEAS_T r = as_record(m, n++);
        // Taken anew before each measurement and for all the constellations, so a dropped one that
        // marks a satellite elsewhere is caught too.
        std::vector<OBS_SV_MASK_T> masks_before;
        for (S16 t : STORED_TYPES) {
            masks_before.push_back(Obs_get_measurement_mask(t));
        }
        // This call alone does the bookkeeping for satellite and signal; the caller then writes
        // the values through the pointer, straight into the store.
        OBS_VALUES_T* slot =
            Obs_set_measurement_slot(7, r.svid, r.k_num, r.gnss_type, r.values.signal_type);
        if (slot == nullptr) {
            for (std::size_t i = 0; i < std::size(STORED_TYPES); ++i) {
                EXPECT_EQ(Obs_get_measurement_mask(STORED_TYPES[i]), masks_before[i]);
            }
            continue;
        }
        *slot = r.values;
        const OBS_DATA_T* records = Obs_get_measurement_records(r.gnss_type);
        ASSERT_NE(records, nullptr);
        const auto* first = reinterpret_cast<const char*>(records);
        // The slot is a member inside a record, so its position is compared in bytes against the
        // half-open range of the whole array. This shows only that it lies in the right
        // constellation; the comparison after the loop shows that it belongs to the right
        // satellite and frequency.
        const auto* end =
            first + sizeof(OBS_DATA_T) * static_cast<std::size_t>(Obs_get_total_nsv(r.gnss_type));
        const auto* at = reinterpret_cast<const char*>(slot);
        EXPECT_TRUE(at >= first && at < end) << "the slot lies outside the constellation's records";
    }
    // What was written through the slots is what the record path keeps.
    const Readout by_slots = read_out();
    // Resets the store, which is why by_slots was read first.
    store(c, true);
    const Readout by_records = read_out();
    EXPECT_EQ(by_slots.masks, by_records.masks);
    EXPECT_EQ(by_slots.values, by_records.values);
    EXPECT_EQ(by_slots.slots, by_records.slots);
}

// Whether an entry is kept is left to the store; the tests require that the paths agree on it. In
// the last case the two GPS 12 entries differ in pseudorange, cn0 (30, then 31) and lli (0, then
// 8), so a path that held on to an earlier value would stand out. Only GLONASS entries have a
// non-zero k_num, which the slots table reads back.
INSTANTIATE_TEST_SUITE_P(
    Cases, ObsRecordsTest,
    ::testing::Values(RecordsCase{"first and last numbers",
                                  FREQ_MODE_DUAL,
                                  {{GNSS_TYPE_GPS, 1, GPS_SIGNAL_TYPE_L1CA, 0, 2.1e7},
                                   {GNSS_TYPE_GPS, 32, GPS_SIGNAL_TYPE_L2C, 0, 2.2e7},
                                   {GNSS_TYPE_QZSS, 193, QZSS_SIGNAL_TYPE_L1CA, 0, 3.7e7},
                                   {GNSS_TYPE_QZSS, 197, QZSS_SIGNAL_TYPE_L2C, 0, 3.8e7},
                                   {GNSS_TYPE_SBAS, 120, SBAS_SIGNAL_TYPE_L1CA, 0, 3.6e7},
                                   {GNSS_TYPE_SBAS, 138, SBAS_SIGNAL_TYPE_L1CA, 0, 3.5e7},
                                   {GNSS_TYPE_GLO, 1, GLO_SIGNAL_TYPE_L1, -7, 1.9e7},
                                   {GNSS_TYPE_GLO, 24, GLO_SIGNAL_TYPE_L2, 6, 1.95e7},
                                   {GNSS_TYPE_BD2, 1, BD2_SIGNAL_TYPE_B1I, 0, 3.6e7},
                                   {GNSS_TYPE_BD2, 15, BD2_SIGNAL_TYPE_B2I, 0, 3.9e7}}},
                      RecordsCase{"both slots, and the second alone, in single-frequency mode",
                                  FREQ_MODE_L1_ONLY,
                                  {{GNSS_TYPE_BD2, 3, BD2_SIGNAL_TYPE_B1I, 0, 3.6e7},
                                   {GNSS_TYPE_BD2, 3, BD2_SIGNAL_TYPE_B2I, 0, 3.61e7},
                                   {GNSS_TYPE_BD2, 4, BD2_SIGNAL_TYPE_B2I, 0, 3.62e7},
                                   {GNSS_TYPE_GPS, 9, GPS_SIGNAL_TYPE_L2C, 0, 2.3e7}}},
                      RecordsCase{"the second slot alone in dual-frequency mode",
                                  FREQ_MODE_DUAL,
                                  {{GNSS_TYPE_BD2, 4, BD2_SIGNAL_TYPE_B2I, 0, 3.62e7},
                                   {GNSS_TYPE_GLO, 5, GLO_SIGNAL_TYPE_L2, -2, 2.0e7}}},
                      RecordsCase{"numbers outside the arrays, signals not kept, Galileo",
                                  FREQ_MODE_DUAL,
                                  {{GNSS_TYPE_GPS, 0, GPS_SIGNAL_TYPE_L1CA, 0, 2.0e7},
                                   {GNSS_TYPE_GPS, 33, GPS_SIGNAL_TYPE_L1CA, 0, 2.0e7},
                                   {GNSS_TYPE_GPS, 5, GPS_SIGNAL_TYPE_L5, 0, 2.0e7},
                                   {GNSS_TYPE_QZSS, 192, QZSS_SIGNAL_TYPE_L1CA, 0, 3.7e7},
                                   {GNSS_TYPE_QZSS, 198, QZSS_SIGNAL_TYPE_L1CA, 0, 3.7e7},
                                   {GNSS_TYPE_SBAS, 139, SBAS_SIGNAL_TYPE_L1CA, 0, 3.6e7},
                                   {GNSS_TYPE_GLO, 25, GLO_SIGNAL_TYPE_L1, 3, 1.9e7},
                                   {GNSS_TYPE_GLO, 6, GLO_SIGNAL_TYPE_L3, 4, 1.9e7},
                                   {GNSS_TYPE_GAL, 11, GAL_SIGNAL_TYPE_E1, 0, 2.4e7},
                                   {GNSS_TYPE_BD2, 16, BD2_SIGNAL_TYPE_B1I, 0, 3.6e7}}},
                      RecordsCase{"a later measurement of the same slot replaces the earlier",
                                  FREQ_MODE_DUAL,
                                  {{GNSS_TYPE_GPS, 12, GPS_SIGNAL_TYPE_L1CA, 0, 2.0e7},
                                   {GNSS_TYPE_GPS, 12, GPS_SIGNAL_TYPE_L1CA, 0, 2.5e7}}}),
    [](const ::testing::TestParamInfo<RecordsCase>& info) {
        // The index is used because googletest allows only letters, digits and underscores in
        // these names, while the case texts contain spaces and commas. Inserting a case renumbers
        // those after it.
        return "case" + std::to_string(info.index);
    });

}  // namespace
