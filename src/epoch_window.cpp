// The epochs of the observation file: the window and the interval chosen on the command line,
// and the first and last observation time its header announces.
#include "epoch_window.h"

#include <cmath>

#include "obs.h"
#include "run_options.h"

namespace {

// The receiver's times are whole milliseconds; a window edge given in milliseconds matches an
// epoch at that time whatever the rounding of the calendar seconds.
constexpr D64 EDGE_TOLERANCE = 0.0005;
// An epoch within this much of a multiple of the interval lies on it.
constexpr D64 INTERVAL_TOLERANCE = 0.001;
// Rounding of the quotient tow / interval, far below a millisecond.
constexpr D64 INTERVAL_ROUNDING = 1e-9;

bool on_interval(D64 tow, D64 interval) {
    const D64 multiple = std::round(tow / interval) * interval;
    return std::fabs(tow - multiple) <= INTERVAL_TOLERANCE + INTERVAL_ROUNDING;
}

}  // namespace

S16 Epoch_is_selected(const UTC_TIME_T& utc_time) {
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
    D64 interval = 0.0;
    if (Opt_get_interval(&interval) != 0) {
        S32 wn = 0;
        D64 tow = 0.0;
        U16 period = 0;
        Obs_get_meas_time(&wn, &tow, &period);
        if (!on_interval(tow, interval)) {
            return 0;
        }
    }
    return 1;
}

void Epoch_get_header_span(UTC_TIME_T* first_p, UTC_TIME_T* last_p) {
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
