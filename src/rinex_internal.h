// Shared between the files of the rinex unit only.
#pragma once

#include <cstdio>

#include "data_type.h"
#include "rinex_record_sink.h"

// The observation file, open from RINXE_init to RINXE_close: every write, read and seek of it
// is an operation of its record sink, whose failures count as write errors of the run.
RecordSink& rinex_obs_file();
// The open navigation stream (null when not open).
std::FILE* rinex_nav_stream();
// Records that a write, seek or close of the navigation file failed.
void rinex_note_write_error();

// Creation stamp "YYYYMMDD HHMMSS UTC " (exactly 20 characters) into date_str (room for 21).
void get_create_utc_time(char* date_str);
// Reads the fields of a C-library calendar text ("Www Mmm dd hh:mm:ss yyyy\n").
void convert_creation_time(const char* buf, UTC_TIME_T* utc_p);
