// One epoch of the observation file as data, apart from how a RINEX version writes it: the time,
// the epoch flag and, per constellation, the satellites that get a line with the store's records
// of their signals (read in place: the store holds them until the epoch has been written).
#pragma once

#include <array>

#include "const.h"
#include "data_type.h"
#include "obs.h"

struct OBS_EPOCH_T {
    UTC_TIME_T time;  // GPS time
    U08 flag;         // epoch flag: 0, an epoch of observations
    S16 freq_mode;    // which signals the lines carry (FREQ_MODE_*)
    S16 nsat;         // satellite lines of the record
    // Per constellation (GNSS_TYPE_*): bit n - 1 set for satellite n with a line, and the
    // records and extra slots of the constellation's satellites, satellite n at index n - 1
    // (null for a constellation without a line).
    std::array<OBS_SV_MASK_T, GNSS_NTYPE> lined;
    // Per constellation, the satellites of the store measured on its frequency slot 1 (the
    // second frequency; in all-signals mode the second signal type), lined or not.
    std::array<OBS_SV_MASK_T, GNSS_NTYPE> second_slot;
    std::array<const OBS_DATA_T*, GNSS_NTYPE> records;
    std::array<const OBS_EXTRA_SLOTS_T*, GNSS_NTYPE> extra;
};
