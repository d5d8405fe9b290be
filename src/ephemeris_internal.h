// Shared between the files of the ephemeris unit only.
#pragma once

// Clears the BeiDou D2 double-check state (the copy of the last page set per GEO satellite).
void eph_bd2_d2_double_check_reset();
