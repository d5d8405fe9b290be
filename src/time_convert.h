// Conversions between GPS, BeiDou and GLONASS time and calendar dates.
#pragma once

#include "data_type.h"

// GPS week and time of week (seconds) to calendar date and time, leap_sec subtracted (not at
// week 0). With leap_sec 0 the result is the GPS-time calendar.
void TCVT_convert_gps_to_utc_time_by_default_parameters(S32 wn, D64 tow, S16 leap_sec,
                                                        UTC_TIME_T* utc_time_p);
// BeiDou week and seconds of week to the week counted from the GPS origin; the seconds are
// not shifted between the two time scales.
void TCVT_convert_bd_to_gps_time(S16 bd_wn, D64 bd_sow, S16* wn_p, D64* tow_p);
// GLONASS four-year interval, day in interval and Moscow time of day to UTC calendar
// (day_of_year is left untouched).
void TCVT_convert_glo_time_to_utc(S16 N4, U16 NT, S32 tb, UTC_TIME_T* utc_p);
// GLONASS interval, day and time of day to GPS week and time of week; 0 and 0.0 for
// arguments outside their valid ranges.
void TCVT_convert_glonass_to_gps_tow(S16 N4, U16 NT, S32 tod, S16 leap_sec, S16* wn_p, D64* tow_p);

// The day of the year (1 to 366) of a calendar date of the Gregorian calendar; 0 for a month
// outside 1-12.
S16 TCVT_day_of_year(const UTC_TIME_T& t);
