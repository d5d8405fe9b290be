// The satellites of the epoch being emitted, as the observation summary and the tracking plot
// read them from the store: the constellations in the order of the observation file, their
// signals by name, and a walk over the measured satellites of one constellation.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "const.h"
#include "data_type.h"
#include "obs.h"
#include "rinex.h"
#include "time_convert.h"

// Signal-type enumerators of any one constellation (QZSS has the most, five).
constexpr std::size_t EPOCH_SIGNAL_TYPES = 8;
// Every constellation counts its signal types from its first signal (L1 C/A, L1, E1, B1I): the
// signal whose C/N0 the summary and the plot show.
constexpr U08 EPOCH_FIRST_SIGNAL = 0;

struct EPOCH_CONSTELLATION_T {
    S16 gnss_type;
    char letter;  // the observation file's system letter
    // Name of each signal-type enumerator; null past the last one.
    std::array<const char*, EPOCH_SIGNAL_TYPES> signal_names;
    // The signals the store keeps, always listed by the summary even when none arrived; any other
    // signal the store hands out is listed once it has been seen.
    std::array<U08, EPOCH_SIGNAL_TYPES> kept_signals;
    std::size_t kept_count;
};

// In the order of the observation file's records: the constellation values in numeric order.
// Galileo has no records in the store yet: its satellites never appear.
constexpr std::array<EPOCH_CONSTELLATION_T, 6> EPOCH_CONSTELLATIONS = {{
    {GNSS_TYPE_GPS,
     'G',
     {"L1CA", "L1C", "L2C", "L5"},
     {GPS_SIGNAL_TYPE_L1CA, GPS_SIGNAL_TYPE_L2C},
     2},
    {GNSS_TYPE_GLO, 'R', {"L1", "L2", "L3"}, {GLO_SIGNAL_TYPE_L1, GLO_SIGNAL_TYPE_L2}, 2},
    {GNSS_TYPE_GAL, 'E', {"E1", "E5A", "E5B", "E6"}, {GAL_SIGNAL_TYPE_E1}, 1},
    {GNSS_TYPE_BD2, 'C', {"B1I", "B2I", "B3I"}, {BD2_SIGNAL_TYPE_B1I, BD2_SIGNAL_TYPE_B2I}, 2},
    {GNSS_TYPE_QZSS,
     'J',
     {"L1CA", "L1C", "L2C", "L5", "LEX"},
     {QZSS_SIGNAL_TYPE_L1CA, QZSS_SIGNAL_TYPE_L2C},
     2},
    {GNSS_TYPE_SBAS, 'S', {"L1CA"}, {SBAS_SIGNAL_TYPE_L1CA}, 1},
}};

// Milliseconds since the GPS origin of a GPS week and time of week: exact for the receiver's
// times, which come in whole milliseconds.
constexpr std::int64_t EPOCH_MS_PER_WEEK = 604800000;
inline std::int64_t Epoch_gps_ms(S32 wn, D64 tow) {
    const D64 ms = tow * 1000.0;
    return static_cast<std::int64_t>(wn) * EPOCH_MS_PER_WEEK +
           static_cast<std::int64_t>(ms < 0.0 ? ms - 0.5 : ms + 0.5);
}

// The GPS-time calendar date and time of milliseconds since the GPS origin.
inline UTC_TIME_T Epoch_calendar(std::int64_t gps_ms) {
    std::int64_t week = gps_ms / EPOCH_MS_PER_WEEK;
    if (gps_ms < 0 && gps_ms % EPOCH_MS_PER_WEEK != 0) {
        --week;
    }
    UTC_TIME_T t{};
    TCVT_convert_gps_to_utc_time_by_default_parameters(
        static_cast<S32>(week), static_cast<D64>(gps_ms - week * EPOCH_MS_PER_WEEK) / 1000.0, 0,
        &t);
    return t;
}

// Satellites of a constellation that the observation file gets: selected, and kept by the store.
inline bool Epoch_is_written(S16 gnss_type) {
    return RINEX_is_able_to_output_measurement(gnss_type) != 0 &&
           Obs_get_measurement_records(gnss_type) != nullptr;
}

// Satellites of the constellation that the summary and the plot keep a place for: its table
// size (Galileo's records exist in all-signals mode only, but its place is kept from the start).
inline std::size_t Epoch_satellite_places(S16 gnss_type) {
    return static_cast<std::size_t>(std::max<S16>(Constellation_of(gnss_type).nsat, 0));
}

// The satellites of a constellation that have a line in this epoch's record, as the record writer
// chooses them: those measured on the first frequency, and in dual-frequency mode for BeiDou and
// in all-signals mode for every constellation those measured on any signal.
inline OBS_SV_MASK_T Epoch_lined_satellites(S16 gnss_type) {
    const S16 mode = Obs_get_freq_mode();
    return mode == FREQ_MODE_L1_ONLY || (mode == FREQ_MODE_DUAL && gnss_type != GNSS_TYPE_BD2)
               ? Obs_get_first_slot_mask(gnss_type)
               : Obs_get_measurement_mask(gnss_type);
}

// One satellite of the epoch: its record and its extra slots (all-signals mode), if any.
struct EPOCH_SATELLITE_T {
    S16 svid;
    const OBS_DATA_T* rec;
    const OBS_EXTRA_SLOTS_T* extra;
};

// Calls fn(values) for every signal of the satellite measured in this epoch.
template <class Fn>
void Epoch_for_each_signal(const EPOCH_SATELLITE_T& sat, Fn&& fn) {
    for (int s = 0; s < OBS_NUM_SLOTS; ++s) {
        if (sat.rec->valid[static_cast<std::size_t>(s)] == 0) {
            continue;
        }
        if (s < OBS_NUM_FREQ) {
            fn(sat.rec->slot[static_cast<std::size_t>(s)]);
        } else if (sat.extra != nullptr) {
            fn(sat.extra->slot[static_cast<std::size_t>(s - OBS_NUM_FREQ)]);
        }
    }
}

// Calls fn(satellite) for every satellite of the constellation with a line in this epoch's
// record, by ascending internal number (the order of the observation file).
template <class Fn>
void Epoch_for_each_satellite(S16 gnss_type, Fn&& fn) {
    const OBS_DATA_T* records = Obs_get_measurement_records(gnss_type);
    if (records == nullptr) {
        return;
    }
    const OBS_EXTRA_SLOTS_T* extra = Obs_get_extra_slot_records(gnss_type);
    for (OBS_SV_MASK_T mask = Epoch_lined_satellites(gnss_type); mask != 0; mask &= mask - 1) {
        const int index = std::countr_zero(mask);
        fn(EPOCH_SATELLITE_T{static_cast<S16>(index + 1), &records[index],
                             extra != nullptr ? &extra[index] : nullptr});
    }
}
