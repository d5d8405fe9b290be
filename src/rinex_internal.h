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

// Hands the observation stream the records still held back for one large write; whatever
// seeks, rewinds or closes the stream calls this first.
void rinex_obs_write_pending_records();
// Forgets what the observation writer remembers between calls, records held back included.
void rinex_obs_reset();
