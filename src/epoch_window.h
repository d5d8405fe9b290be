// Which measurement epochs the observation file gets (the time window and the interval of the
// command line), the loss of lock of the epochs the interval leaves out, and the times and the
// interval its header gives.
#pragma once

#include "data_type.h"

// 1 when the epoch of the store's measurement time, utc_time its GPS-time calendar form, lies
// inside the window (edges included) and its GPS time counted from the start of GPS time (week
// and time of week, in milliseconds) is a multiple of the interval; 1 for every epoch when the
// command line chose neither. Counting from the start of GPS time rather than of each week keeps
// the steps regular across a week start for an interval that does not divide a week.
S16 Epoch_is_selected(const UTC_TIME_T& utc_time);

// After Epoch_is_selected, once the run knows whether the epoch in the store is written: with an
// interval, a loss of lock of an epoch inside the window that is not written is kept for its
// satellite and signal, and an epoch that is written gets every loss of lock kept for the
// satellites and signals it holds (so that a cycle slip between two written epochs is never
// hidden). Epochs outside the window neither give nor take a flag.
void Epoch_carry_loss_of_lock(S16 written);

// The first and the last epoch written. A file that received no epoch record gets the first and
// the last measurement time the log delivered, or the window's edges where the command line gave
// them; only a log without any measurement time leaves both zero.
void Epoch_get_header_span(UTC_TIME_T* first_p, UTC_TIME_T* last_p);

// The INTERVAL of the header in seconds: the larger of the interval chosen and the longest
// measurement period of the epochs inside the window (an interval below the log's period gives
// epochs at the log's rate). 0 when the command line chose no interval.
S16 Epoch_get_header_interval(D64* seconds_p);

// Forgets the flags kept and the periods seen, as at program start.
void Epoch_reset();
