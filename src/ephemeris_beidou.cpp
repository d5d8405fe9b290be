// Placeholder: the real unit replaces this file.
#include "ephemeris.h"
#include "ephemeris_internal.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

S16 Eph_bd2_d1_update(const U32* subframe_p, BD2EPH_T* bd2d1eph, F32* bd2_a, S32* bd2_b) { return {}; }
S16 Eph_bd2_d2_update(U08 svid, const U32* subframe_p, BD2EPH_T* bd2d2eph) { return {}; }
void eph_bd2_d2_double_check_reset() {}
