// Files per period (-split PERIOD): one observation file and one navigation file for every period
// of GPS time that holds a written epoch, the periods aligned to the start of the GPS day (hourly
// files start at hh:00:00, daily ones at 00:00:00 GPS time). An epoch at the exact start of a
// period belongs to the new period. Each pair is finished as soon as the log's epochs leave its
// period: the observation header gets that file's first and last epoch and the position known at
// its end, the navigation file opens with the latest ephemeris of every satellite decoded before
// its period and the parameter records of the version, and its header carries the parameters known
// at its end. Every file is staged (output_staging.h) and renamed only when the whole run
// succeeds.
//
// Names: <base>_YYYYDDDHHMM.obs and .nav (the period's start in GPS time; base the name the run
// would give its files without the option), or with -long_names the convention's names with the
// period's start and the file period (_15M_, _01H_, _01D_).
//
// RINEX 2.11 writes three files per period: <base>_YYYYDDDHHMM.yyo, .yyn and .yyg (yy the year of
// the period's start), or with -long_names the short names of RINEX 2: ssssddd0.yyo for a daily
// file, ssssdddh.yyo for a period of an hour or more (h the letter of its first hour) and
// ssssdddhmm.yyo for a shorter one (the hour letter and its starting minute); with -crx the
// observation file is .yyd. The GLONASS navigation file stands alone like the other.
#pragma once

#include <string>

#include "data_type.h"

// Takes the value of -split: 15m, 30m, 1h, 2h, 3h, 6h, 12h or 1d. Returns 1 when accepted;
// otherwise prints one line on standard error and returns 0.
S16 RINEX_take_split(const char* value);
// Seconds of a period, 0 without -split.
S32 RINEX_split_period();

// A measurement time arrived (0xDC, or the first 0xE5 of an epoch), now in the store: a time of
// a later period than the pair open finishes that pair (or removes it, when it got no written
// epoch) and opens the pair of its own, so that what the log delivers from then on belongs to the
// new period.
void RINEX_split_at_log_time();
// Every complete epoch of the log, before it is written (written: whether the observation file
// gets it): an epoch of a later period finishes the pair of the period before (or removes it, when
// it got no written epoch) and opens the pair of its own. An epoch earlier than the period of the
// pair open (a log whose time steps back) stays in that pair.
void RINEX_split_at_epoch(const UTC_TIME_T& utc_time, S16 written);
// A navigation record of this satellite was put out: the files of later periods begin with the
// latest record of every such satellite. sv as the navigation writers take it (GPS and QZSS PRN,
// GLONASS slot, BeiDou number).
void RINEX_split_note_ephemeris(S16 gnss_type, S16 sv);
// The observation header's TIME OF FIRST OBS and TIME OF LAST OBS while a pair is open: the
// first and last written epoch of its file (the epoch that opened it, before any was written).
// 0 when no pair is open.
S16 RINEX_split_file_span(UTC_TIME_T* first_p, UTC_TIME_T* last_p);
// The log has ended: finishes the pair still open.
void RINEX_split_finish();

// The short name of a file of the period starting at start, after the name the run would give
// it without -split: "dir/log.obs" gives "dir/log_YYYYDDDHHMM.obs" (day of year, hour and
// minute of the start, GPS time), which sort in time order.
std::string RINEX_split_name(const std::string& default_name, const UTC_TIME_T& start);

// Forgets the period and every file, as at program start.
void RINEX_reset_split();
