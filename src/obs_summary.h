// Observation summary ("-summary"): what the observation file received, per constellation and
// per satellite, and the gaps between epochs, printed after the parse statistics.
#pragma once

#include "data_type.h"

// Switches the summary on for this run; before the log is read (the tables are sized here, so
// nothing is allocated while the log is converted).
void Summary_enable();
S16 Summary_is_enabled();
// One complete epoch, read from the store before it is emptied: counted when it is written to
// the observation file; gap_reported is the result of its gap check (a gap the console
// reported, listed whether or not the epoch is written).
void Summary_add_epoch(bool written, S16 gap_reported);
// The summary, on standard output: a blank line, then the tables; nothing when it is off.
void Summary_print();
// Back to the state at program start (switched off, nothing counted).
void Summary_reset();
