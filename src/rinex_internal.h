// Shared between the files of the rinex unit only.
#pragma once

#include <cstdio>

#include "data_type.h"

// The open output streams (null when not open).
std::FILE* rinex_obs_stream();
std::FILE* rinex_nav_stream();
// Records that a write, seek or close of an output file failed.
void rinex_note_write_error();

// Creation stamp "YYYYMMDD HHMMSS UTC " (exactly 20 characters) into date_str (room for 21).
void get_create_utc_time(char* date_str);
// Reads the fields of a C-library calendar text ("Www Mmm dd hh:mm:ss yyyy\n").
void convert_creation_time(const char* buf, UTC_TIME_T* utc_p);

// Forgets what the observation header writer remembers between its two writes.
void rinex_obs_reset();
