// A Compact RINEX restorer for the tests, written from the format's description apart from the
// program's encoder: it turns a compact file back into the observation file in the layout the
// converter writes, so that a round trip can be compared byte for byte. Compact RINEX 3.0 gives
// the RINEX 3 or 4 file (RINEX 3.02 epoch lines of 56 columns, the clock offset field blank when
// there is none, later versions' epoch lines ending after their last field; satellite lines of
// 16 columns per type, values "%14.3f", fewer decimals for a value too wide for the field).
// Compact RINEX 1.0 gives the RINEX 2 file (epoch lines of 32 columns and up to twelve
// satellites, continuation lines of the list after 32 blanks, the clock offset F12.9 in columns
// 69-80 when there is one; five fields of 16 columns a line, the blank ones included).
#pragma once

#include <string>
#include <string_view>

namespace vtx_test {

// Restores crx into *rinex; false with *error (the line and what is wrong) when crx is not a
// compact file this restorer can read.
bool crx_restore(std::string_view crx, std::string* rinex, std::string* error);

}  // namespace vtx_test
