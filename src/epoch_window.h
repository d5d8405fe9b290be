// Which measurement epochs the observation file gets (the time window and the interval of the
// command line) and the times its header gives as TIME OF FIRST OBS and TIME OF LAST OBS.
#pragma once

#include "data_type.h"

// 1 when the epoch of the store's measurement time, utc_time its GPS-time calendar form, lies
// inside the window (edges included) and its time of week is a multiple of the interval
// (within 1 ms); 1 for every epoch when the command line chose neither.
S16 Epoch_is_selected(const UTC_TIME_T& utc_time);

// The first and the last epoch written. A file that received no epoch record gets the first and
// the last measurement time the log delivered, or the window's edges where the command line gave
// them; only a log without any measurement time leaves both zero.
void Epoch_get_header_span(UTC_TIME_T* first_p, UTC_TIME_T* last_p);
