// Placeholder: the real unit replaces this file.
#include "rinex.h"
#include "rinex_internal.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

void RINEX_put_obs_header() {}
void RINEX_put_obs_body() {}
void rinex_obs_reset() {}
