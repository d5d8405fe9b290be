// Standard long file names (-long_names ID): "ID_R_YYYYDDDHHMM_PPU_FFU_MO.rnx" for the observation
// file and "ID_R_YYYYDDDHHMM_PPU_MN.rnx" for the navigation file, the form archives and processing
// services take: the 9-character station and country code, the data source R (a receiver), the
// start of the first written epoch, the period the file spans, the data frequency and the system
// letter with the kind of data.
#pragma once

#include <string>

#include "data_type.h"

// Takes the value of -long_names: 4 characters of station (capital letters and digits), the
// monument and the receiver digit, an ISO 3166 country code of three capital letters. Returns 1
// when accepted; otherwise prints one line on standard error and returns 0.
S16 RINEX_take_long_names(const char* value);
// -long_names and -out_name both name the files: refused like a value (one line on standard
// error, 0) when both were given.
S16 RINEX_check_long_names(bool out_name_given);
// The ID given, null without -long_names.
const char* RINEX_long_names_id();
// The station (the ID's first four characters), null without -long_names: MARKER NAME unless
// -marker names one.
const char* RINEX_long_names_marker();

// What a name is made of.
struct LONG_NAME_T {
    UTC_TIME_T first;  // the first written epoch, GPS time
    D64 span;          // seconds from the first epoch to one interval past the last
    D64 interval;      // seconds between epochs, 0 when unknown
    char system;       // the one constellation's letter, 'M' for several
};
// The period field "PPU": 15M, 01H, 01D, ... (the smallest unit the span fits in 99 of, rounded
// up), "00U" for an unknown span.
std::string RINEX_long_name_period(D64 span);
// The frequency field "FFU": 01S, 30S, 10Z (10 Hz), 01M, ..., "00U" for an unknown interval.
std::string RINEX_long_name_frequency(D64 interval);
// The whole names, for the ID given.
std::string RINEX_long_name_obs(const LONG_NAME_T& n);
std::string RINEX_long_name_nav(const LONG_NAME_T& n);

// Forgets the ID, as at program start.
void RINEX_reset_long_names();
