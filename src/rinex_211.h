// What the RINEX 2.11 writers of the rinex unit share: the one notice that BeiDou and QZSS are
// left out, the file names of RINEX 2, and the navigation writer the navigation file hands its
// header and records to. RINEX 2.11 knows GPS, GLONASS, SBAS and Galileo observations, GPS and
// GLONASS navigation files (types N and G, one file each), and no BeiDou or QZSS at all.
#pragma once

#include <cstdio>
#include <string>

#include "data_type.h"
#include "rinex_nav_record.h"

// Data of a constellation 2.11 does not define was met and left out: one line on standard error,
// the first time in a run.
void rinex_211_note_left_out();

// ---- Names ----

// The suffix of a RINEX 2 file of the year (two digits) and the file type letter: "26o".
std::string RINEX_211_suffix(int year, char type);
// The short name of the RINEX 2 convention, "ssssdddf.yyt": the station (its four characters,
// in lower case), the day of year of the first epoch, the file sequence character (the hour
// letter a to x for a file within one hour, 0 for a longer one) and the suffix.
std::string RINEX_211_short_name(const char* station, const UTC_TIME_T& first, D64 span, char type);
// The short name of the file of a period (-split) of period seconds starting at start: a daily
// file "ssssddd0.yyt", a file of an hour or more "ssssdddh.yyt" (h the letter of the period's
// first hour), a shorter one "ssssdddhmm.yyt" (the high-rate files' convention: the hour letter
// and the period's starting minute).
std::string RINEX_211_period_name(const char* station, const UTC_TIME_T& start, S32 period,
                                  char type);

// ---- Navigation files (rinex_nav_211.cpp) ----

// The headers of the GPS file (into gps, when open) and of the GLONASS file (into glonass, when
// open). The first header written into an empty file is the provisional one; a later one
// replaces it, the records moved forward when the final header holds more lines.
void rinex_nav_211_headers(std::FILE* gps, std::FILE* glonass);
// A record into its file: GPS records into the GPS file, GLONASS records into the GLONASS file,
// any other left out (with the notice).
void rinex_nav_211_record(std::FILE* gps, std::FILE* glonass, const NAV_RECORD_T& rec);

// Forgets the notice and where the headers lie, as at program start.
void RINEX_211_reset();
