// Placeholder: the real unit replaces this file.
#include "time_convert.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

void TCVT_convert_gps_to_utc_time_by_default_parameters(S16 wn, D64 tow, S16 leap_sec, UTC_TIME_T* utc_time_p) {}
void TCVT_convert_bd_to_gps_time(S16 bd_wn, D64 bd_sow, S16* wn_p, D64* tow_p) {}
void TCVT_convert_glo_time_to_utc(S16 N4, U16 NT, S32 tb, UTC_TIME_T* utc_p) {}
void TCVT_convert_glonass_to_gps_tow(S16 N4, U16 NT, S32 tod, S16 leap_sec, S16* wn_p, D64* tow_p) {}
