// The RINEX version the output files are written in. RINEX 3.02 is the default; the other
// versions are chosen on the command line and each has writers of its own.
#pragma once

#include "data_type.h"

enum RINEX_VERSION_T : U08 {
    RINEX_VERSION_302 = 0,
    RINEX_VERSION_305 = 1,
    RINEX_VERSION_400 = 2,
    // The version that older processing software still reads alone.
    RINEX_VERSION_211 = 3,
};

void RINEX_set_version(RINEX_VERSION_T version);
RINEX_VERSION_T RINEX_get_version();
// Back to RINEX 3.02, as at program start.
void RINEX_reset_version();
