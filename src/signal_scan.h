// First pass over the raw log in all-signals mode: which signals of which constellations the
// log's measurements carry, known before the observation header is written. It reads the frames'
// ids and the heads of the extended measurement records (constellation, signal, satellite), and
// decodes nothing else.
#pragma once

#include <cstdint>

#include "data_type.h"

// The framing of the raw log (the first pass, in the main unit) hands over each frame that
// passed its checks: the payload with its id at offset 0.
void Signal_scan_frame(const U08* buf, U16 len);

// The measurement kind the log's first accepted measurement message fixes (OBS_TYPE_*).
S16 Signal_scan_meas_type();
// Bit n set: signal type n of the constellation occurs in a measurement the store keeps.
U08 Signal_scan_present(S16 gnss_type);
// Measurement time messages (0xDC) seen.
S32 Signal_scan_number_of_epoch();
// The same as they count toward the epoch limit: only in a log whose measurements are not
// extended ones (0 once the first measurement message was a 0xE5).
S32 Signal_scan_number_of_limited_epoch();
// The bytes of the log the first pass read, for the conversion to read the same ones; 0 from
// Signal_scan_has_extent when no first pass kept them.
void Signal_scan_set_extent(std::uint64_t bytes);
S16 Signal_scan_has_extent();
std::uint64_t Signal_scan_extent();

// Forgets everything found, as at program start.
void Signal_scan_reset();
