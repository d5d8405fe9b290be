// Placeholder: the real unit replaces this file.
#include "ephemeris.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

S16 Eph_glonass_update(const U32 (*string_p)[3], GLOEPH_T* gloeph, D64* glo_tau_c_p) { return {}; }
