// The epochs of the observation file: the window and the interval chosen on the command line,
// the loss of lock carried over the epochs the interval leaves out, and the first and last
// observation time and the interval its header announces.
#include "epoch_window.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "const.h"
#include "epoch_satellites.h"
#include "obs.h"
#include "rinex_split.h"
#include "run_options.h"

namespace {

// The receiver's times are whole milliseconds; a window edge given in milliseconds matches an
// epoch at that time whatever the rounding of the calendar seconds.
constexpr D64 EDGE_TOLERANCE = 0.0005;
constexpr D64 MS_PER_SECOND = 1000.0;
// Satellites a constellation's records can hold: one bit each in a measurement mask.
constexpr std::size_t MAX_SATELLITES = 64;

struct WindowState {
    bool in_window;          // the epoch last given to Epoch_is_selected lay inside the window
    std::int64_t period_ms;  // longest measurement period inside the window
    // Bit s set: a loss of lock on slot s of that satellite waits for its next written epoch.
    std::array<std::array<U08, MAX_SATELLITES>, GNSS_NTYPE> carried;
};
WindowState W{};

bool on_interval(std::int64_t gps_ms, std::int64_t interval_ms) {
    return (gps_ms % interval_ms + interval_ms) % interval_ms == 0;
}

// Calls fn(gnss_type, svid, slot, values) for every measurement the store holds for this epoch.
template <typename Fn>
void for_each_measurement(Fn&& fn) {
    for (S16 type = GNSS_TYPE_NONE + 1; type < GNSS_NTYPE; ++type) {
        const OBS_DATA_T* records = Obs_get_measurement_records(type);
        const OBS_EXTRA_SLOTS_T* extra = Obs_get_extra_slot_records(type);
        if (records == nullptr) {
            continue;
        }
        for (OBS_SV_MASK_T mask = Obs_get_measurement_mask(type); mask != 0; mask &= mask - 1) {
            const auto index = static_cast<std::size_t>(std::countr_zero(mask));
            const OBS_DATA_T& rec = records[index];
            for (int slot = 0; slot < OBS_NUM_SLOTS; ++slot) {
                if (rec.valid[static_cast<std::size_t>(slot)] == 0 ||
                    (slot >= OBS_NUM_FREQ && extra == nullptr)) {
                    continue;
                }
                const OBS_EXTRA_SLOTS_T none{};
                fn(type, index, slot,
                   obs_slot_values(rec, extra != nullptr ? extra[index] : none, slot));
            }
        }
    }
}

}  // namespace

S16 Epoch_is_selected(const UTC_TIME_T& utc_time) {
    W.in_window = false;
    UTC_TIME_T start{};
    UTC_TIME_T end{};
    const S16 has_start = Opt_get_start(&start);
    const S16 has_end = Opt_get_end(&end);
    if (has_start != 0 || has_end != 0) {
        const D64 t = Opt_calendar_seconds(utc_time);
        if ((has_start != 0 && t < Opt_calendar_seconds(start) - EDGE_TOLERANCE) ||
            (has_end != 0 && t > Opt_calendar_seconds(end) + EDGE_TOLERANCE)) {
            return 0;
        }
    }
    W.in_window = true;
    std::int64_t interval_ms = 0;
    if (Opt_get_interval_ms(&interval_ms) != 0) {
        S32 wn = 0;
        D64 tow = 0.0;
        U16 period = 0;
        Obs_get_meas_time(&wn, &tow, &period);
        W.period_ms = std::max<std::int64_t>(W.period_ms, period);
        if (!on_interval(Epoch_gps_ms(wn, tow), interval_ms)) {
            return 0;
        }
    }
    return 1;
}

void Epoch_carry_loss_of_lock(S16 written) {
    std::int64_t interval_ms = 0;
    if (Opt_get_interval_ms(&interval_ms) == 0) {
        return;
    }
    if (written != 0) {
        for_each_measurement([](S16 type, std::size_t index, int slot, const OBS_VALUES_T&) {
            U08& waiting = W.carried[static_cast<std::size_t>(type)][index];
            const auto bit = static_cast<U08>(1U << static_cast<unsigned>(slot));
            if ((waiting & bit) != 0) {
                Obs_set_loss_of_lock(type, static_cast<S16>(index + 1), slot);
                waiting = static_cast<U08>(waiting & ~bit);
            }
        });
        return;
    }
    if (!W.in_window) {
        return;
    }
    for_each_measurement([](S16 type, std::size_t index, int slot, const OBS_VALUES_T& v) {
        if (v.lli != 0) {
            U08& waiting = W.carried[static_cast<std::size_t>(type)][index];
            waiting = static_cast<U08>(waiting | 1U << static_cast<unsigned>(slot));
        }
    });
}

S16 Epoch_get_header_interval(D64* seconds_p) {
    std::int64_t interval_ms = 0;
    if (Opt_get_interval_ms(&interval_ms) == 0) {
        return 0;
    }
    *seconds_p = static_cast<D64>(std::max(interval_ms, W.period_ms)) / MS_PER_SECOND;
    return 1;
}

void Epoch_reset() {
    W = WindowState{};
}

void Epoch_get_header_span(UTC_TIME_T* first_p, UTC_TIME_T* last_p) {
    // With -split each file's own epochs.
    if (RINEX_split_file_span(first_p, last_p) != 0) {
        return;
    }
    if (Obs_has_start_utc_time() != 0) {
        Obs_get_start_utc_time(first_p);
        Obs_get_end_utc_time(last_p);
        return;
    }
    *first_p = UTC_TIME_T{};
    *last_p = UTC_TIME_T{};
    // Zeros are no date a strict reader takes: they stay only when the log gave no time at all.
    UTC_TIME_T first{};
    if (Obs_get_first_meas_utc_time(&first) == 0) {
        return;
    }
    UTC_TIME_T last{};
    Obs_get_utc_time(&last);
    UTC_TIME_T edge{};
    const S16 has_start = Opt_get_start(&edge);
    if (has_start != 0) {
        first = edge;
    }
    if (Opt_get_end(&edge) != 0) {
        last = edge;
    }
    // One edge beyond the log's times (a start after its last time, an end before its first):
    // both lines carry that edge, so that the first is never after the last.
    if (Opt_calendar_seconds(first) > Opt_calendar_seconds(last)) {
        if (has_start != 0) {
            last = first;
        } else {
            first = last;
        }
    }
    *first_p = first;
    *last_p = last;
}
