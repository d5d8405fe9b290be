// Observation store: the measurements of the epoch being assembled, satellite numbering, the
// GLONASS slot table, the epoch time with its issue of data, first and last epoch, gap report
// and receiver position.
#pragma once

#include <array>
#include <cstdint>

#include "const.h"
#include "data_type.h"

// Which measurement message a log uses; the first measurement message of a run decides.
enum : S16 {
    OBS_TYPE_NONE = 0,
    OBS_TYPE_ORIGINAL = 1,  // 0xDC time with 0xDD raw measurements
    OBS_TYPE_EXTENDED = 2,  // 0xE5 extended raw measurements
};

// One bit per satellite of a constellation (internal number n at bit n - 1).
using OBS_SV_MASK_T = std::uint64_t;

// The satellites of a mask. Counted in a few inline steps: the build targets every x86-64
// processor, and without a population-count instruction std::popcount is a call into the
// compiler's support library, made for every constellation of every epoch.
constexpr int Obs_mask_count(OBS_SV_MASK_T mask) {
    mask -= (mask >> 1) & 0x5555555555555555ULL;
    mask = (mask & 0x3333333333333333ULL) + ((mask >> 2) & 0x3333333333333333ULL);
    mask = (mask + (mask >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int>((mask * 0x0101010101010101ULL) >> 56);
}

// Frequency slots of the copying readout (Obs_get_measurement): 0 the first frequency, 1 the
// second.
constexpr int OBS_NUM_FREQ = 2;
// Slots of one satellite's record. In the single- and dual-frequency modes slot 0 holds the
// first frequency and slot 1 the second; in all-signals mode slot n holds signal type n of the
// constellation (QZSS has the most, five).
constexpr int OBS_NUM_SLOTS = 5;
// Valid flags of a record: one per slot, padded to a word so that a reset clears them in one
// store.
constexpr int OBS_NUM_VALID_FLAGS = 8;
static_assert(OBS_NUM_SLOTS <= OBS_NUM_VALID_FLAGS);

// The values of one measurement that the files use.
struct OBS_VALUES_T {
    D64 pr;
    D64 carr_phase;
    F32 doppler;
    S16 cn0;
    U08 lli;
    U08 signal_type;
};

// The store's record of one satellite: a valid flag per slot and the values of the first two
// slots; the values of the slots beyond (all-signals mode only) are kept in OBS_EXTRA_SLOTS_T
// beside it, so that the records the other modes go through stay small (a cache line each, so
// that a record's place is a shift of its index). A slot holds a measurement of this epoch only
// while its valid flag is set; the values of a slot whose flag is clear are left from an earlier
// epoch. The satellite and constellation of a record are its place in the store.
struct alignas(64) OBS_DATA_T {
    std::array<U08, OBS_NUM_VALID_FLAGS> valid;  // flags beyond OBS_NUM_SLOTS stay 0
    std::array<OBS_VALUES_T, OBS_NUM_FREQ> slot;
};
// Slots OBS_NUM_FREQ to OBS_NUM_SLOTS - 1 of the record of the same satellite.
struct OBS_EXTRA_SLOTS_T {
    std::array<OBS_VALUES_T, OBS_NUM_SLOTS - OBS_NUM_FREQ> slot;
};

// The values of slot s of a satellite, from its record and its extra slots.
inline const OBS_VALUES_T& obs_slot_values(const OBS_DATA_T& rec, const OBS_EXTRA_SLOTS_T& extra,
                                           int s) {
    return s < OBS_NUM_FREQ ? rec.slot[static_cast<std::size_t>(s)]
                            : extra.slot[static_cast<std::size_t>(s - OBS_NUM_FREQ)];
}

// One measurement as a decoder hands it to the store: the satellite number and constellation as
// the message gives them, with the values the files use.
struct OBS_MEAS_T {
    OBS_VALUES_T values;
    S16 svid;
    S16 k_num;
    S16 gnss_type;
};

// Measurement store.
void Obs_init(S16 freq_mode);
void Obs_reset_all_measurement();
S16 Obs_get_freq_mode();
S16 Obs_set_and_check_meas_type(S16 meas_type);
void Obs_set_meas_version(S16 version);
void Obs_set_meas_indicator(U08 meas_indicator);
void Obs_set_measurement(U08 iod, S16 svid, S16 k_num, S16 gnss_type, U08 signal_type, S16 cn0,
                         U08 lli, U08 li, D64 pr, D64 carr_phase, F32 doppler, U08 pr_std,
                         U08 carr_phase_std, U08 doppler_std);
// The same for a measurement in one record, the decoders' path: the values the files do not use
// (lock time, deviations) stay with the decoder.
void Obs_set_measurement_record(U08 iod, const OBS_MEAS_T& meas);
// The same for a decoder that writes the values in place: marks the measurement as the calls
// above do and returns the values of its slot, every one of which the caller then sets; null when
// the store does not keep the measurement (a constellation or number outside the store, a signal
// without a slot).
OBS_VALUES_T* Obs_set_measurement_slot(U08 iod, S16 svid, S16 k_num, S16 gnss_type,
                                       U08 signal_type);
// The same for a decoder that knows the mode of the run, asked once per message rather than
// once per measurement, and that names its satellites by their own numbers (0xE5; 0xDD's
// combined numbers converted by Obs_convert_combined_svid): the single- and dual-frequency
// modes' frequency slots, and all-signals mode's slot per signal (Galileo included). The first
// signal of a constellation has slot 0 in every mode.
OBS_VALUES_T* Obs_set_frequency_slot(U08 iod, S16 svid, S16 k_num, S16 gnss_type, U08 signal_type);
OBS_VALUES_T* Obs_set_signal_slot(U08 iod, S16 svid, S16 k_num, S16 gnss_type, U08 signal_type);
// Outputs point to two elements each (frequency slot 0 and 1; in all-signals mode the first
// signal and the signal of the second frequency).
S16 Obs_get_measurement(S16 gnss_type, S16 svid, U08* signal_type, S16* cn0, U08* lli, D64* pr,
                        D64* carr_phase, F32* doppler);
S16 Obs_get_measurement_number(S16 gnss_type);
// Bit n - 1 set for every satellite n of the constellation that Obs_get_measurement gives.
OBS_SV_MASK_T Obs_get_measurement_mask(S16 gnss_type);
// The same for the satellites measured on frequency slot 0 (the first frequency), and on slot 1
// (the second frequency; in all-signals mode the second signal type).
OBS_SV_MASK_T Obs_get_first_slot_mask(S16 gnss_type);
OBS_SV_MASK_T Obs_get_second_slot_mask(S16 gnss_type);
// The records of a constellation, satellite n at index n - 1, without copying: the record
// writer's path. Null for a constellation the store does not keep. Only the records of the
// mask's satellites and their slots with the valid flag set hold this epoch's measurements.
const OBS_DATA_T* Obs_get_measurement_records(S16 gnss_type);
// The extra slots of the same records (all-signals mode), satellite n at index n - 1.
const OBS_EXTRA_SLOTS_T* Obs_get_extra_slot_records(S16 gnss_type);
// Flags a loss of lock on slot `slot` of satellite svid (own number) of this epoch, when that
// slot holds a measurement: a loss of lock in an epoch the file leaves out belongs to the next
// epoch it writes.
void Obs_set_loss_of_lock(S16 gnss_type, S16 svid, int slot);
// 1 when the store keeps an extended measurement of this constellation, own satellite number and
// signal in all-signals mode (whatever the mode of the run); 0 otherwise.
S16 Obs_keeps_signal(S16 gnss_type, S16 svid, U08 signal_type);
S16 Obs_get_total_nsv(S16 gnss_type);
S16 Obs_convert_svid_to_gnss_type(S16 svid, S16* gnss_type_p);
// The same with the satellite's own number beside its constellation (the number itself outside
// every range of the combined numbering).
S16 Obs_convert_combined_svid(S16 svid, S16* gnss_type_p, S16* own_svid_p);
S16 Obs_convert_internal_svid_to_rinex_svid(S16 gnss_type, S16 svid);
S16 Obs_has_slot(S16 slot);
S16 Obs_get_k_num(S16 slot);

// Epoch time bookkeeping.
void Obs_set_meas_time(U08 iod, S32 wn, D64 tow, U16 period);
void Obs_get_meas_time(S32* wn_p, D64* tow_p, U16* period_p);
// The epoch time received before the current one: the gap report compares the two.
void Obs_get_last_meas_time(S32* wn_p, D64* tow_p);
// 1 once a measurement time (0xDC, or the head of an accepted 0xE5) has been decoded in this
// run; the navigation decoders resolve broadcast week numbers against that receiver week.
S16 Obs_has_meas_time();
S16 Obs_is_sync_meas_msg_and_time_msg();
S16 Obs_is_meas_lost();
void Obs_set_utc_time(UTC_TIME_T utc_time);
void Obs_get_utc_time(UTC_TIME_T* utc_time_p);
// The first measurement time set in this run (Obs_get_utc_time gives the last); 0 when none was.
S16 Obs_get_first_meas_utc_time(UTC_TIME_T* utc_time_p);
void Obs_set_start_utc_time(UTC_TIME_T utc_time);
S16 Obs_has_start_utc_time();
void Obs_get_start_utc_time(UTC_TIME_T* utc_time_p);
void Obs_set_end_utc_time(UTC_TIME_T utc_time);
void Obs_get_end_utc_time(UTC_TIME_T* utc_time_p);
void Obs_set_receiver_pos(POS_T pos);
void Obs_get_receiver_pos(POS_T* pos_p);

// Returns the whole module, the state that Obs_init leaves alone included, to its state at
// program start. For tests and for converting several logs in one process.
void Obs_reset_module();
