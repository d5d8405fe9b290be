// Shared between the files of the rinex unit only.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "data_type.h"
#include "obs.h"
#include "rinex_format.h"
#include "rinex_record_sink.h"
#include "signals.h"

// The observation file, open from RINXE_init to RINXE_close: every write, read and seek of it
// is an operation of its record sink, whose failures count as write errors of the run.
RecordSink& rinex_obs_file();
// The open navigation stream (null when not open).
std::FILE* rinex_nav_stream();
// RINEX 2.11 only: the open stream of the GLONASS navigation file (null otherwise).
std::FILE* rinex_glonass_nav_stream();
// Records that a write, seek or close of a navigation file failed: of the stream fp when given
// (RINEX 2.11's GLONASS file or the navigation file), else of the navigation file.
void rinex_note_write_error(const std::FILE* fp = nullptr);

// ---- Files per period (-split, rinex_split.cpp) ----

// The names the run would give its two files without -split, which name the files of each
// period.
void rinex_split_begin(const std::string& obs_default, const std::string& nav_default);
// Opens the files of a period under these final names (with -crx and -gz their compressed
// forms), each staged: the observation and navigation files, and with RINEX 2.11 (a GLONASS
// navigation name given) the GLONASS navigation file; 1 when all are open, else 0 after the
// messages of a file that cannot be created (a write error of the run).
S16 rinex_open_files(const std::string& obs_name, const std::string& nav_name,
                     const std::string& glonass_nav_name = {});
// Every file of the period at its first byte, for the final headers: 1 on success.
S16 rinex_rewind_files();
// Closes the files of the period (a failure is a write error of the run).
void rinex_close_files();
// Closes the files of the period and removes them: a period that got no written epoch.
void rinex_drop_files();
// The closed pair takes these names (in the folder of the names it was opened under; with -crx and
// -gz their compressed forms).
void rinex_rename_files(const std::string& obs_file_name, const std::string& nav_file_name);
// The type letter of the long names: the one constellation's, M for several.
char rinex_system_letter();

// The interval between the observation file's epochs: -interval, else the log's measurement
// period, else the smallest step between two written epochs (measured in a later version or with
// long names only); 0 while unknown.
D64 rinex_obs_written_interval();
// The first written epoch and the seconds from it to one interval past the last written one
// (measured in a later version or with long names only); 0 when no epoch was written.
S16 rinex_obs_written_span(UTC_TIME_T* first_p, D64* span_p);

// Creation stamp "YYYYMMDD HHMMSS UTC " (exactly 20 characters) into date_str (room for 21).
void get_create_utc_time(char* date_str);
// Reads the fields of a C-library calendar text ("Www Mmm dd hh:mm:ss yyyy\n").
void convert_creation_time(const char* buf, UTC_TIME_T* utc_p);

// ---- All-signals observation file (rinex_obs_signals.cpp) ----

// The constellations' SYS / # / OBS TYPES lines in all-signals mode, in this order: the default
// file's order with Galileo last.
constexpr std::array<S16, 6> SIGNALS_HEADER_ORDER = {GNSS_TYPE_GPS, GNSS_TYPE_QZSS, GNSS_TYPE_SBAS,
                                                     GNSS_TYPE_GLO, GNSS_TYPE_BD2,  GNSS_TYPE_GAL};
constexpr int MAX_OBS_TYPES_PER_GNSS = MAX_SIGNALS_PER_GNSS * OBS_TYPES_PER_SIGNAL;

// The observation types of one constellation in all-signals mode: C, L, D and S of every
// signal the log's measurements carry for it, in signal order; the first signal alone when
// there is none.
struct SIGNAL_OBS_TYPES_T {
    int ntypes;
    U08 listed;  // bit n set: signal type n is listed
    std::array<std::array<char, 4>, MAX_OBS_TYPES_PER_GNSS> types;  // "C1C", NUL-terminated
};
SIGNAL_OBS_TYPES_T rinex_signals_obs_types(S16 gnss_type);
// Its listed field alone.
U08 rinex_signals_listed(S16 gnss_type);

// Longest satellite line of all-signals mode before its newline: letter, number, one 16-column
// field per type; a value being written can take FIXED_FIELD_MAX + 2 characters for a moment.
constexpr std::size_t SIGNALS_LINE_MAX =
    1 + INT_FIELD_MAX + (MAX_OBS_TYPES_PER_GNSS - 1) * 16 + FIXED_FIELD_MAX + 2 + 1;

// One satellite line of all-signals mode: the four fields of every listed signal, 16 blanks each
// for a signal the satellite did not deliver in this epoch. head holds the line's first three
// columns (the system letter and the number in "%2d") in its low bytes, the first in the lowest;
// its fourth byte is written and then overwritten. Returns the position after the newline.
char* rinex_put_signals_line(char* p, std::uint32_t head, const OBS_DATA_T& rec,
                             const OBS_EXTRA_SLOTS_T& extra, U08 listed);
