// Observation store: the measurements of the epoch being assembled, one record per satellite of
// each constellation with room for two frequencies; the receiver's satellite numbering; the
// GLONASS slot-to-frequency-number table; the epoch time with its issue of data, the first and
// last written epoch, the gap report and the last receiver position.
#include "obs.h"

#include <array>
#include <bit>
#include <cstdio>

#include "signals.h"

namespace {

constexpr int NUM_FREQ = OBS_NUM_FREQ;

struct SLOT_K_NUM_T {
    S16 has_slot;
    S16 k_num;
};

constexpr int NUM_GPS_SV = GPS_NSAT;
constexpr int NUM_QZSS_SV = QZSS_NSAT;
constexpr int NUM_SBAS_SV = SBAS_NSAT;
constexpr int NUM_GLO_SLOT = GLO_NSAT;
constexpr int NUM_BD2_SV = BD2_NSAT;
// Galileo is kept in all-signals mode only.
constexpr int NUM_GAL_SV = Constellation_table[GNSS_TYPE_GAL].nsat;

constexpr int MASK_BITS = 8 * sizeof(OBS_SV_MASK_T);
static_assert(NUM_GPS_SV <= MASK_BITS && NUM_QZSS_SV <= MASK_BITS && NUM_SBAS_SV <= MASK_BITS &&
                  NUM_GLO_SLOT <= MASK_BITS && NUM_BD2_SV <= MASK_BITS && NUM_GAL_SV <= MASK_BITS,
              "a measurement mask holds one bit per satellite");

// The receiver's combined satellite numbering of 0xDD and the shift to each own number.
struct CombinedRange {
    S16 first;
    S16 last;
    S16 gnss_type;
    S16 to_own;  // added to the combined number
};
constexpr std::array<CombinedRange, 5> COMBINED_NUMBERING = {{
    {1, 32, GNSS_TYPE_GPS, 0},
    {33, 51, GNSS_TYPE_SBAS, 87},
    {65, 88, GNSS_TYPE_GLO, -64},
    {193, 197, GNSS_TYPE_QZSS, 0},
    {201, 215, GNSS_TYPE_BD2, -200},
}};

constexpr bool combined_numbering_lies_in_own_ranges() {
    for (const CombinedRange& r : COMBINED_NUMBERING) {
        const SV_RANGE_T own = Constellation_of(r.gnss_type).own;
        if (!own.contains(r.first + r.to_own) || !own.contains(r.last + r.to_own)) {
            return false;
        }
    }
    return true;
}
static_assert(combined_numbering_lies_in_own_ranges(),
              "every combined number of 0xDD maps onto an own number the store keeps");

// The same numbering as a table over every number a 0xDD record can carry (one byte): each
// record is classified with one lookup instead of a search through the ranges.
struct CombinedNumber {
    S16 gnss_type;  // GNSS_TYPE_NONE outside every range
    S16 to_own;
};
constexpr std::size_t COMBINED_NUMBERS = 256;
constexpr auto COMBINED_BY_NUMBER = [] {
    std::array<CombinedNumber, COMBINED_NUMBERS> t{};
    for (CombinedNumber& c : t) {
        c = {GNSS_TYPE_NONE, 0};
    }
    for (const CombinedRange& r : COMBINED_NUMBERING) {
        for (S16 n = r.first; n <= r.last; ++n) {
            t[static_cast<std::size_t>(n)] = {r.gnss_type, r.to_own};
        }
    }
    return t;
}();
static_assert(COMBINED_NUMBERING.back().last < static_cast<S16>(COMBINED_NUMBERS));

// The range of a combined number, as the table or (for a number no record carries) the search
// finds it.
CombinedNumber combined_number(S16 ori_svid) {
    if (ori_svid >= 0 && ori_svid < static_cast<S16>(COMBINED_NUMBERS)) [[likely]] {
        return COMBINED_BY_NUMBER[static_cast<std::size_t>(ori_svid)];
    }
    return {GNSS_TYPE_NONE, 0};
}

constexpr S16 NO_ISSUE_OF_DATA = -1;

constexpr const char* MSG_INVALID_INDEX = "Access invalid measurement array index! index = %d\n";
constexpr const char* MSG_MEAS_LOST =
    ">>Measurement lost. Last tow = %f, tow = %f, UTC: %02d:%02d:%2.2f\n\n";

constexpr D64 SECONDS_PER_WEEK = 604800.0;

// Part of the state that Obs_init leaves alone as well: all of it is zero at program start.
struct ObsState {
    std::array<OBS_DATA_T, NUM_GPS_SV> Gps_obs_data_array;
    std::array<OBS_DATA_T, NUM_QZSS_SV> Qzss_obs_data_array;
    std::array<OBS_DATA_T, NUM_SBAS_SV> Sbas_obs_data_array;
    std::array<OBS_DATA_T, NUM_GLO_SLOT> Glo_obs_data_array;
    std::array<OBS_DATA_T, NUM_BD2_SV> Bd2_obs_data_array;
    std::array<OBS_DATA_T, NUM_GAL_SV> Gal_obs_data_array;
    // The slots beyond the first two of the same satellites, used in all-signals mode only.
    std::array<OBS_EXTRA_SLOTS_T, NUM_GPS_SV> Gps_extra_slots;
    std::array<OBS_EXTRA_SLOTS_T, NUM_QZSS_SV> Qzss_extra_slots;
    std::array<OBS_EXTRA_SLOTS_T, NUM_SBAS_SV> Sbas_extra_slots;
    std::array<OBS_EXTRA_SLOTS_T, NUM_GLO_SLOT> Glo_extra_slots;
    std::array<OBS_EXTRA_SLOTS_T, NUM_BD2_SV> Bd2_extra_slots;
    std::array<OBS_EXTRA_SLOTS_T, NUM_GAL_SV> Gal_extra_slots;
    // Gal_obs_data_array in all-signals mode, null in the others (Galileo is not stored then).
    OBS_DATA_T* Gal_records;
    std::array<SLOT_K_NUM_T, NUM_GLO_SLOT> Slot_k_num_table;
    // Per frequency slot and constellation, bit n - 1 set when satellite n has a measurement on
    // that slot in the store: the record writer visits the measured satellites without looking
    // at every record, and leaves out those measured only on a slot their line does not print.
    std::array<std::array<OBS_SV_MASK_T, GNSS_NTYPE>, OBS_NUM_SLOTS> Meas_mask;

    S16 Meas_type;
    S16 Meas_version;
    U08 Meas_indicator;
    S16 Freq_mode;
    S16 Issue_of_data_meas;

    S16 Issue_of_data_time;
    D64 Tow;
    S32 Wn;
    S16 Period;
    S16 Is_tow_and_wn_update;
    D64 Last_tow;
    S32 Last_wn;
    UTC_TIME_T Utc_time;
    UTC_TIME_T Utc_time_start;
    UTC_TIME_T Utc_time_end;
    S16 Has_start_utc_time;
    POS_T Rcv_pos;
    // The first measurement time of the run, for a header whose file received no epoch.
    UTC_TIME_T Utc_time_first_meas;
    S16 Has_meas_utc_time;
};

ObsState S{};

// The records of one constellation as a bounded view.
struct ObsArray {
    OBS_DATA_T* data;
    int size;
};

[[gnu::always_inline]] inline ObsArray obs_array_of(S16 gnss_type) {
    switch (gnss_type) {
        case GNSS_TYPE_GPS:
            return {S.Gps_obs_data_array.data(), NUM_GPS_SV};
        case GNSS_TYPE_QZSS:
            return {S.Qzss_obs_data_array.data(), NUM_QZSS_SV};
        case GNSS_TYPE_SBAS:
            return {S.Sbas_obs_data_array.data(), NUM_SBAS_SV};
        case GNSS_TYPE_GLO:
            return {S.Glo_obs_data_array.data(), NUM_GLO_SLOT};
        case GNSS_TYPE_BD2:
            return {S.Bd2_obs_data_array.data(), NUM_BD2_SV};
        case GNSS_TYPE_GAL:
            return {S.Gal_records, S.Gal_records != nullptr ? NUM_GAL_SV : 0};
        default:
            return {nullptr, 0};
    }
}

// The extra slots of a constellation's records; null where obs_array_of has no records.
OBS_EXTRA_SLOTS_T* extra_slots_of(S16 gnss_type) {
    switch (gnss_type) {
        case GNSS_TYPE_GPS:
            return S.Gps_extra_slots.data();
        case GNSS_TYPE_QZSS:
            return S.Qzss_extra_slots.data();
        case GNSS_TYPE_SBAS:
            return S.Sbas_extra_slots.data();
        case GNSS_TYPE_GLO:
            return S.Glo_extra_slots.data();
        case GNSS_TYPE_BD2:
            return S.Bd2_extra_slots.data();
        case GNSS_TYPE_GAL:
            return S.Gal_records != nullptr ? S.Gal_extra_slots.data() : nullptr;
        default:
            return nullptr;
    }
}

// The record of an internal number; null for no constellation, Galileo outside all-signals
// mode, or a number outside the array.
OBS_DATA_T* get_obs_data_reference(S16 gnss_type, S16 svid) {
    const ObsArray a = obs_array_of(gnss_type);
    if (a.data == nullptr || svid < 1 || svid > a.size) {
        return nullptr;
    }
    return &a.data[svid - 1];
}

S16 classify_combined_svid(S16 ori_svid) {
    return combined_number(ori_svid).gnss_type;
}

S16 convert_meas_svid_to_internal_svid(S16 gnss_type, S16 svid) {
    return static_cast<S16>(svid - Constellation_of(gnss_type).internal_offset);
}

// Which signal of each constellation goes on which frequency slot; -1: the signal is not kept.
constexpr int convert_signal_type_to_freq_idx(S16 gnss_type, U08 signal_type) {
    switch (gnss_type) {
        case GNSS_TYPE_GPS:
            return signal_type == GPS_SIGNAL_TYPE_L1CA  ? 0
                   : signal_type == GPS_SIGNAL_TYPE_L2C ? 1
                                                        : -1;
        case GNSS_TYPE_QZSS:
            return signal_type == QZSS_SIGNAL_TYPE_L1CA  ? 0
                   : signal_type == QZSS_SIGNAL_TYPE_L2C ? 1
                                                         : -1;
        case GNSS_TYPE_SBAS:
            return signal_type == SBAS_SIGNAL_TYPE_L1CA ? 0 : -1;
        case GNSS_TYPE_GLO:
            return signal_type == GLO_SIGNAL_TYPE_L1   ? 0
                   : signal_type == GLO_SIGNAL_TYPE_L2 ? 1
                                                       : -1;
        case GNSS_TYPE_BD2:
            return signal_type == BD2_SIGNAL_TYPE_B1I   ? 0
                   : signal_type == BD2_SIGNAL_TYPE_B2I ? 1
                                                        : -1;
        default:
            return -1;
    }
}

// The slot of a signal: its frequency slot, or in all-signals mode the signal type itself.
template <bool ALL_SIGNALS>
constexpr int slot_of_signal(S16 gnss_type, U08 signal_type) {
    if constexpr (ALL_SIGNALS) {
        return signal_type < gnss_signal_count(gnss_type) ? signal_type : -1;
    } else {
        return convert_signal_type_to_freq_idx(gnss_type, signal_type);
    }
}

// The record slot that the copying readout hands out as frequency slot f.
int slot_of_freq(S16 gnss_type, int f) {
    if (S.Freq_mode != FREQ_MODE_ALL_SIGNALS || f == 0) {
        return f;
    }
    return gnss_type >= 0 && gnss_type < GNSS_NTYPE
               ? GNSS_SIGNALS[static_cast<std::size_t>(gnss_type)].second_freq
               : -1;
}

bool has_valid_slot(const OBS_DATA_T& rec) {
    for (const U08 v : rec.valid) {
        if (v != 0) {
            return true;
        }
    }
    return false;
}

bool is_stored_constellation(S16 gnss_type) {
    return obs_array_of(gnss_type).data != nullptr;
}

bool is_glonass_slot(S16 slot) {
    return slot >= 1 && slot <= NUM_GLO_SLOT;
}

}  // namespace

// ---- Measurement store ----

void Obs_init(S16 freq_mode) {
    for (SLOT_K_NUM_T& s : S.Slot_k_num_table) {
        s.has_slot = 0;
    }
    S.Issue_of_data_time = NO_ISSUE_OF_DATA;
    S.Tow = 0.0;
    S.Wn = 0;
    S.Period = 0;
    S.Is_tow_and_wn_update = 0;
    S.Has_start_utc_time = 0;
    S.Has_meas_utc_time = 0;
    S.Meas_indicator = 0;
    S.Freq_mode = freq_mode;
    S.Gal_records = freq_mode == FREQ_MODE_ALL_SIGNALS ? S.Gal_obs_data_array.data() : nullptr;
    S.Meas_type = OBS_TYPE_NONE;
    S.Meas_version = 0;
    Obs_reset_all_measurement();
}

namespace {

// Satellites with a measurement on any slot of the record: the two frequency slots, or in
// all-signals mode every signal's.
OBS_SV_MASK_T measured_mask(S16 gnss_type) {
    const auto t = static_cast<std::size_t>(gnss_type);
    OBS_SV_MASK_T m = S.Meas_mask[0][t] | S.Meas_mask[1][t];
    if (S.Freq_mode == FREQ_MODE_ALL_SIGNALS) [[unlikely]] {
        for (std::size_t f = NUM_FREQ; f < S.Meas_mask.size(); ++f) {
            m |= S.Meas_mask[f][t];
        }
    }
    return m;
}

// Only the records in the mask can hold a measurement.
template <std::size_t N>
void clear_valid_flags(std::array<OBS_DATA_T, N>& records, S16 type) {
    for (OBS_SV_MASK_T mask = measured_mask(type); mask != 0; mask &= mask - 1) {
        records[std::countr_zero(mask)].valid = {};
    }
}

}  // namespace

void Obs_reset_all_measurement() {
    clear_valid_flags(S.Gps_obs_data_array, GNSS_TYPE_GPS);
    clear_valid_flags(S.Qzss_obs_data_array, GNSS_TYPE_QZSS);
    clear_valid_flags(S.Sbas_obs_data_array, GNSS_TYPE_SBAS);
    clear_valid_flags(S.Glo_obs_data_array, GNSS_TYPE_GLO);
    clear_valid_flags(S.Bd2_obs_data_array, GNSS_TYPE_BD2);
    clear_valid_flags(S.Gal_obs_data_array, GNSS_TYPE_GAL);  // empty outside all-signals mode
    for (auto& slot_masks : S.Meas_mask) {
        slot_masks.fill(0);
    }
    S.Issue_of_data_meas = NO_ISSUE_OF_DATA;
}

S16 Obs_get_freq_mode() {
    return S.Freq_mode;
}

S16 Obs_set_and_check_meas_type(S16 meas_type) {
    if (S.Meas_type != OBS_TYPE_NONE && S.Meas_type != meas_type) {
        return 0;
    }
    S.Meas_type = meas_type;
    return 1;
}

void Obs_set_meas_version(S16 version) {
    S.Meas_version = version;
}

void Obs_set_meas_indicator(U08 meas_indicator) {
    S.Meas_indicator = meas_indicator;
}

void Obs_set_measurement(U08 iod, S16 svid, S16 k_num, S16 gnss_type, U08 signal_type, S16 cn0,
                         U08 lli, U08 /*li*/, D64 pr, D64 carr_phase, F32 doppler, U08 /*pr_std*/,
                         U08 /*carr_phase_std*/, U08 /*doppler_std*/) {
    OBS_MEAS_T meas{};
    meas.values.pr = pr;
    meas.values.carr_phase = carr_phase;
    meas.values.doppler = doppler;
    meas.svid = svid;
    meas.k_num = k_num;
    meas.gnss_type = gnss_type;
    meas.values.cn0 = cn0;
    meas.values.signal_type = signal_type;
    meas.values.lli = lli;
    Obs_set_measurement_record(iod, meas);
}

namespace {

// Marks the record of an internal number as measured on the frequency slot of its signal and
// returns that slot, for the values (f below 0: the signal is not kept; null then and for a
// number outside the array).
template <bool ALL_SIGNALS, std::size_t N>
[[gnu::always_inline]] inline OBS_VALUES_T* keep_measurement(
    std::array<OBS_DATA_T, N>& records, std::array<OBS_EXTRA_SLOTS_T, N>& extra_slots, S16 type,
    S16 internal_svid, int f) {
    if (internal_svid < 1) [[unlikely]] {
        std::printf(MSG_INVALID_INDEX, internal_svid - 1);
        return nullptr;
    }
    if (internal_svid > static_cast<S16>(N) || f < 0) {
        return nullptr;  // beyond the constellation's array, or a signal not kept
    }
    const auto index = static_cast<std::size_t>(internal_svid - 1);
    OBS_DATA_T& rec = records[index];
    const auto fi = static_cast<std::size_t>(f);
    rec.valid[fi] = 1;
    S.Meas_mask[fi][static_cast<std::size_t>(type)] |= OBS_SV_MASK_T{1} << index;
    if constexpr (ALL_SIGNALS) {
        if (f >= NUM_FREQ) {
            return &extra_slots[index].slot[fi - NUM_FREQ];
        }
    }
    return &rec.slot[fi];
}

// The numbering of the satellite a measurement names: the constellation's own numbers, or the
// combined numbers of 0xDD.
enum class Numbering { OWN, COMBINED };

// The store's path in; all-signals mode keeps every signal on a slot of its own, and Galileo.
template <bool ALL_SIGNALS, Numbering NUMBERING>
[[gnu::always_inline]] inline OBS_VALUES_T* set_measurement_slot(U08 iod, S16 svid, S16 k_num,
                                                                 S16 gnss_type, U08 signal_type) {
    S16 own_svid = svid;
    S16 type = gnss_type;
    if constexpr (NUMBERING == Numbering::COMBINED) {
        const CombinedNumber c = combined_number(svid);
        type = c.gnss_type;
        if (type != GNSS_TYPE_NONE) {
            own_svid = static_cast<S16>(svid + c.to_own);
        }
    }

    // Every measurement of the epoch marks the store, kept or not: the epoch counts as received.
    S.Issue_of_data_meas = iod;

    // One switch on the constellation; each case knows its array, numbering and signals.
    switch (type) {
        case GNSS_TYPE_GPS:
            return keep_measurement<ALL_SIGNALS>(
                S.Gps_obs_data_array, S.Gps_extra_slots, GNSS_TYPE_GPS, own_svid,
                slot_of_signal<ALL_SIGNALS>(GNSS_TYPE_GPS, signal_type));
        case GNSS_TYPE_QZSS:
            return keep_measurement<ALL_SIGNALS>(
                S.Qzss_obs_data_array, S.Qzss_extra_slots, GNSS_TYPE_QZSS,
                convert_meas_svid_to_internal_svid(GNSS_TYPE_QZSS, own_svid),
                slot_of_signal<ALL_SIGNALS>(GNSS_TYPE_QZSS, signal_type));
        case GNSS_TYPE_SBAS:
            return keep_measurement<ALL_SIGNALS>(
                S.Sbas_obs_data_array, S.Sbas_extra_slots, GNSS_TYPE_SBAS,
                convert_meas_svid_to_internal_svid(GNSS_TYPE_SBAS, own_svid),
                slot_of_signal<ALL_SIGNALS>(GNSS_TYPE_SBAS, signal_type));
        case GNSS_TYPE_GLO:
            // Extended measurements carry the slot's frequency number whatever their signal, so
            // a slot is known even when none of its signals is kept.
            if (NUMBERING == Numbering::OWN && S.Meas_type == OBS_TYPE_EXTENDED &&
                is_glonass_slot(own_svid)) {
                SLOT_K_NUM_T& slot = S.Slot_k_num_table[static_cast<std::size_t>(own_svid - 1)];
                slot.k_num = k_num;
                slot.has_slot = 1;
            }
            return keep_measurement<ALL_SIGNALS>(
                S.Glo_obs_data_array, S.Glo_extra_slots, GNSS_TYPE_GLO, own_svid,
                slot_of_signal<ALL_SIGNALS>(GNSS_TYPE_GLO, signal_type));
        case GNSS_TYPE_BD2:
            return keep_measurement<ALL_SIGNALS>(
                S.Bd2_obs_data_array, S.Bd2_extra_slots, GNSS_TYPE_BD2, own_svid,
                slot_of_signal<ALL_SIGNALS>(GNSS_TYPE_BD2, signal_type));
        case GNSS_TYPE_GAL:
            if constexpr (!ALL_SIGNALS) {
                return nullptr;
            }
            return keep_measurement<ALL_SIGNALS>(
                S.Gal_obs_data_array, S.Gal_extra_slots, GNSS_TYPE_GAL, own_svid,
                slot_of_signal<ALL_SIGNALS>(GNSS_TYPE_GAL, signal_type));
        default:
            return nullptr;  // not a stored constellation
    }
}

}  // namespace

OBS_VALUES_T* Obs_set_measurement_slot(U08 iod, S16 svid, S16 k_num, S16 gnss_type,
                                       U08 signal_type) {
    if (S.Meas_type == OBS_TYPE_ORIGINAL) {
        return S.Freq_mode == FREQ_MODE_ALL_SIGNALS
                   ? set_measurement_slot<true, Numbering::COMBINED>(iod, svid, k_num, gnss_type,
                                                                     signal_type)
                   : set_measurement_slot<false, Numbering::COMBINED>(iod, svid, k_num, gnss_type,
                                                                      signal_type);
    }
    return S.Freq_mode == FREQ_MODE_ALL_SIGNALS ? set_measurement_slot<true, Numbering::OWN>(
                                                      iod, svid, k_num, gnss_type, signal_type)
                                                : set_measurement_slot<false, Numbering::OWN>(
                                                      iod, svid, k_num, gnss_type, signal_type);
}

OBS_VALUES_T* Obs_set_frequency_slot(U08 iod, S16 svid, S16 k_num, S16 gnss_type, U08 signal_type) {
    return set_measurement_slot<false, Numbering::OWN>(iod, svid, k_num, gnss_type, signal_type);
}

OBS_VALUES_T* Obs_set_signal_slot(U08 iod, S16 svid, S16 k_num, S16 gnss_type, U08 signal_type) {
    return set_measurement_slot<true, Numbering::OWN>(iod, svid, k_num, gnss_type, signal_type);
}

void Obs_set_measurement_record(U08 iod, const OBS_MEAS_T& meas) {
    OBS_VALUES_T* values = Obs_set_measurement_slot(iod, meas.svid, meas.k_num, meas.gnss_type,
                                                    meas.values.signal_type);
    if (values != nullptr) {
        *values = meas.values;
    }
}

S16 Obs_get_measurement(S16 gnss_type, S16 svid, U08* signal_type, S16* cn0, U08* lli, D64* pr,
                        D64* carr_phase, F32* doppler) {
    const OBS_DATA_T* rec = get_obs_data_reference(gnss_type, svid);
    if (rec == nullptr || !has_valid_slot(*rec)) {
        return 0;
    }
    const int nfreq =
        S.Freq_mode == FREQ_MODE_DUAL || S.Freq_mode == FREQ_MODE_ALL_SIGNALS ? NUM_FREQ : 1;
    for (int f = 0; f < nfreq; ++f) {
        const int slot = slot_of_freq(gnss_type, f);
        if (slot < 0 || rec->valid[static_cast<std::size_t>(slot)] == 0) {
            continue;
        }
        const OBS_VALUES_T& v = obs_slot_values(*rec, extra_slots_of(gnss_type)[svid - 1], slot);
        signal_type[f] = v.signal_type;
        cn0[f] = v.cn0;
        lli[f] = v.lli;
        pr[f] = v.pr;
        carr_phase[f] = v.carr_phase;
        doppler[f] = v.doppler;
    }
    return 1;
}

S16 Obs_get_measurement_number(S16 gnss_type) {
    return static_cast<S16>(Obs_mask_count(Obs_get_measurement_mask(gnss_type)));
}

OBS_SV_MASK_T Obs_get_measurement_mask(S16 gnss_type) {
    return is_stored_constellation(gnss_type) ? measured_mask(gnss_type) : OBS_SV_MASK_T{0};
}

OBS_SV_MASK_T Obs_get_first_slot_mask(S16 gnss_type) {
    return is_stored_constellation(gnss_type) ? S.Meas_mask[0][static_cast<std::size_t>(gnss_type)]
                                              : OBS_SV_MASK_T{0};
}

OBS_SV_MASK_T Obs_get_second_slot_mask(S16 gnss_type) {
    return is_stored_constellation(gnss_type) ? S.Meas_mask[1][static_cast<std::size_t>(gnss_type)]
                                              : OBS_SV_MASK_T{0};
}

const OBS_DATA_T* Obs_get_measurement_records(S16 gnss_type) {
    return obs_array_of(gnss_type).data;
}

const OBS_EXTRA_SLOTS_T* Obs_get_extra_slot_records(S16 gnss_type) {
    return extra_slots_of(gnss_type);
}

void Obs_set_loss_of_lock(S16 gnss_type, S16 svid, int slot) {
    const ObsArray a = obs_array_of(gnss_type);
    if (a.data == nullptr || svid < 1 || svid > a.size || slot < 0 || slot >= OBS_NUM_SLOTS) {
        return;
    }
    const auto index = static_cast<std::size_t>(svid - 1);
    OBS_DATA_T& rec = a.data[index];
    if (rec.valid[static_cast<std::size_t>(slot)] == 0) {
        return;
    }
    if (slot < OBS_NUM_FREQ) {
        rec.slot[static_cast<std::size_t>(slot)].lli = 1;
    } else {
        extra_slots_of(gnss_type)[index].slot[static_cast<std::size_t>(slot - OBS_NUM_FREQ)].lli =
            1;
    }
}

S16 Obs_keeps_signal(S16 gnss_type, S16 svid, U08 signal_type) {
    const S16 internal_svid = convert_meas_svid_to_internal_svid(gnss_type, svid);
    const int size = gnss_type == GNSS_TYPE_GAL ? NUM_GAL_SV : obs_array_of(gnss_type).size;
    const bool kept =
        internal_svid >= 1 && internal_svid <= size && signal_type < gnss_signal_count(gnss_type);
    return kept ? S16{1} : S16{0};
}

S16 Obs_get_total_nsv(S16 gnss_type) {
    return static_cast<S16>(obs_array_of(gnss_type).size);
}

S16 Obs_convert_svid_to_gnss_type(S16 svid, S16* gnss_type_p) {
    if (S.Meas_type != OBS_TYPE_ORIGINAL) {
        return 0;
    }
    *gnss_type_p = classify_combined_svid(svid);
    return 1;
}

S16 Obs_convert_combined_svid(S16 svid, S16* gnss_type_p, S16* own_svid_p) {
    if (S.Meas_type != OBS_TYPE_ORIGINAL) {
        return 0;
    }
    const CombinedNumber c = combined_number(svid);
    *gnss_type_p = c.gnss_type;
    *own_svid_p = static_cast<S16>(svid + c.to_own);
    return 1;
}

S16 Obs_convert_internal_svid_to_rinex_svid(S16 gnss_type, S16 svid) {
    return static_cast<S16>(svid + Constellation_of(gnss_type).rinex_offset);
}

S16 Obs_has_slot(S16 slot) {
    return is_glonass_slot(slot) ? S.Slot_k_num_table[static_cast<std::size_t>(slot - 1)].has_slot
                                 : S16{0};
}

S16 Obs_get_k_num(S16 slot) {
    return is_glonass_slot(slot) ? S.Slot_k_num_table[static_cast<std::size_t>(slot - 1)].k_num
                                 : S16{0};
}

// ---- Epoch time bookkeeping ----

void Obs_set_meas_time(U08 iod, S32 wn, D64 tow, U16 period) {
    // One epoch can come in several messages of the same time: a repeat of the time while the
    // store holds measurements of its issue of data (the epoch being assembled) keeps the epoch
    // before it for the gap check. All-signals mode has always taken every repeat so, also one
    // after a time message without measurements.
    const bool assembling =
        S.Freq_mode == FREQ_MODE_ALL_SIGNALS || S.Issue_of_data_meas == static_cast<S16>(iod);
    const bool repeat = assembling && S.Is_tow_and_wn_update == 1 && iod == S.Issue_of_data_time &&
                        wn == S.Wn && tow == S.Tow;
    if (S.Is_tow_and_wn_update == 1) {
        if (!repeat) {
            S.Last_tow = S.Tow;
            S.Last_wn = S.Wn;
        }
    } else {
        S.Last_tow = tow;
        S.Last_wn = wn;
        S.Is_tow_and_wn_update = 1;
    }
    S.Issue_of_data_time = iod;
    S.Tow = tow;
    S.Wn = wn;
    S.Period = static_cast<S16>(period);
}

void Obs_get_meas_time(S32* wn_p, D64* tow_p, U16* period_p) {
    *wn_p = S.Wn;
    *tow_p = S.Tow;
    *period_p = static_cast<U16>(S.Period);
}

void Obs_get_last_meas_time(S32* wn_p, D64* tow_p) {
    *wn_p = S.Last_wn;
    *tow_p = S.Last_tow;
}

S16 Obs_has_meas_time() {
    return S.Is_tow_and_wn_update;
}

S16 Obs_is_sync_meas_msg_and_time_msg() {
    if (S.Meas_type != OBS_TYPE_ORIGINAL && S.Meas_type != OBS_TYPE_EXTENDED) {
        return 0;
    }
    // An empty store belongs to no epoch, not even before the first epoch time has arrived
    // (when the time's issue of data is -1 as well): that would be an epoch record without
    // measurements or time.
    if (S.Issue_of_data_meas == NO_ISSUE_OF_DATA) {
        return 0;
    }
    return S.Issue_of_data_meas == S.Issue_of_data_time ? 1 : 0;
}

S16 Obs_is_meas_lost() {
    const S32 week_diff = S.Wn - S.Last_wn;
    const D64 dt = week_diff * SECONDS_PER_WEEK + (S.Tow - S.Last_tow);
    const F32 period_sec = static_cast<F32>(S.Period / 1000.0);
    if (dt > period_sec) {
        std::printf(MSG_MEAS_LOST, S.Last_tow, S.Tow, S.Utc_time.hour, S.Utc_time.minute,
                    S.Utc_time.sec);
        return 1;
    }
    return 0;
}

void Obs_set_utc_time(UTC_TIME_T utc_time) {
    S.Utc_time = utc_time;
    if (S.Has_meas_utc_time == 0) {
        S.Utc_time_first_meas = utc_time;
        S.Has_meas_utc_time = 1;
    }
}
void Obs_get_utc_time(UTC_TIME_T* utc_time_p) {
    *utc_time_p = S.Utc_time;
}

S16 Obs_get_first_meas_utc_time(UTC_TIME_T* utc_time_p) {
    if (S.Has_meas_utc_time == 0) {
        return 0;
    }
    *utc_time_p = S.Utc_time_first_meas;
    return 1;
}

void Obs_set_start_utc_time(UTC_TIME_T utc_time) {
    S.Utc_time_start = utc_time;
    S.Has_start_utc_time = 1;
}
S16 Obs_has_start_utc_time() {
    return S.Has_start_utc_time;
}
void Obs_get_start_utc_time(UTC_TIME_T* utc_time_p) {
    *utc_time_p = S.Utc_time_start;
}

void Obs_set_end_utc_time(UTC_TIME_T utc_time) {
    S.Utc_time_end = utc_time;
}
void Obs_get_end_utc_time(UTC_TIME_T* utc_time_p) {
    *utc_time_p = S.Utc_time_end;
}

void Obs_set_receiver_pos(POS_T pos) {
    S.Rcv_pos = pos;
}
void Obs_get_receiver_pos(POS_T* pos_p) {
    *pos_p = S.Rcv_pos;
}

void Obs_reset_module() {
    S = ObsState{};
}
