// Placeholder: the real unit replaces this file.
#include "ephemeris.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

EPH_T* Eph_gps_qzss_get_reference(S16 gnss_type, S16 prn) { return {}; }
GLOEPH_T* Eph_glonass_get_reference(S16 slot) { return {}; }
BD2EPH_T* Eph_beidou_get_reference(S16 prn) { return {}; }
S16 Eph_gps_qzss_update(const U32* subframe_p, EPH_T* eph) { return {}; }
void Eph_reset() {}
