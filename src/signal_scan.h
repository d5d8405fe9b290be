// First pass over the raw log in all-signals mode: which signals of which constellations the
// log's measurements carry, known before the observation header is written. It reads the frames'
// ids and the heads of the extended measurement records (constellation, signal, satellite), and
// decodes nothing else.
#pragma once

#include "data_type.h"

// The framing of the raw log (the first pass, in the main unit) hands over each frame that
// passed its checks: the payload with its id at offset 0.
void Signal_scan_frame(const U08* buf, U16 len);

// The measurement kind the log's first accepted measurement message fixes (OBS_TYPE_*).
S16 Signal_scan_meas_type();
// Bit n set: signal type n of the constellation occurs in a measurement the store keeps.
U08 Signal_scan_present(S16 gnss_type);
// Measurement time messages (0xDC) seen, for the epoch limit of the conversion.
S32 Signal_scan_number_of_epoch();

// Forgets everything found, as at program start.
void Signal_scan_reset();
