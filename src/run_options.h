// The option words that take a value: the folder the two files go to, the epochs the
// observation file gets (a time window and an interval) and the observation header fields that
// processing services ask for (marker, observer and agency, receiver, antenna and its offsets,
// position, comments). Every value is checked as it is taken, before any file is opened.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "data_type.h"

// Takes the value that follows an option word on the command line (null when the word is the
// last argument). Returns 1 when the value is accepted; otherwise prints one line on standard
// error naming the option and the problem and returns 0. A value given again replaces the
// earlier one, except for -comment, whose values add one line each.
S16 Opt_take_out_dir(const char* value);
S16 Opt_take_out_name(const char* value);
S16 Opt_take_start(const char* value);
S16 Opt_take_end(const char* value);
S16 Opt_take_interval(const char* value);
S16 Opt_take_marker(const char* value);
S16 Opt_take_marker_number(const char* value);
S16 Opt_take_marker_type(const char* value);
S16 Opt_take_observer(const char* value);
S16 Opt_take_agency(const char* value);
S16 Opt_take_receiver(const char* value);
S16 Opt_take_antenna(const char* value);
S16 Opt_take_antenna_delta(const char* value);
S16 Opt_take_position(const char* value);
S16 Opt_take_comment(const char* value);
// -rinex VERSION: 3.02 (the default), 3.05, 4.00 or 2.11; sets the version the writers read
// (rinex_version.h).
S16 Opt_take_rinex(const char* value);

// Checks what only the values together can show (a start after the end), once every option has
// been taken; reports like the take functions.
S16 Opt_check_combination();

// The help text's lines for these options, printed after the lines of the other options.
constexpr std::array<const char*, 19> OPT_HELP_LINES = {
    "\t-out_dir DIR - write both files into the folder DIR (created if missing, not its parents).",
    "\t-out_name NAME - name both files NAME.obs and NAME.nav.",
    "\t-start TIME - write no epoch before TIME (GPS time YYYY-MM-DDTHH:MM:SS[.fff]).",
    "\t-end TIME - write no epoch after TIME (GPS time YYYY-MM-DDTHH:MM:SS[.fff]).",
    "\t-interval SEC - write only the epochs whose GPS time is a multiple of SEC seconds (whole "
    "milliseconds).",
    "\t-marker NAME - MARKER NAME (up to 60 characters).",
    "\t-marker_number NUMBER - MARKER NUMBER (up to 20 characters).",
    "\t-marker_type TYPE - MARKER TYPE, such as GEODETIC (up to 20 characters).",
    "\t-observer NAME - OBSERVER (up to 20 characters).",
    "\t-agency NAME - AGENCY (up to 40 characters).",
    "\t-receiver NUMBER/TYPE/VERSION - REC # / TYPE / VERS (up to 20 characters each).",
    "\t-antenna NUMBER/TYPE - ANT # / TYPE (up to 20 characters each).",
    "\t-antenna_delta H/E/N - ANTENNA: DELTA H/E/N in metres.",
    "\t-position X/Y/Z - APPROX POSITION XYZ in metres (Earth-centred).",
    "\t-comment TEXT - one COMMENT line (up to 60 characters); may be given more than once.",
    "\t-rinex VERSION - write RINEX 3.02 (the default), 3.05, 4.00 or 2.11.",
    "\t-long_names ID - standard long file names for the station ID (such as REYK00ISL).",
    "\t-split PERIOD - one file pair per period of GPS time: 15m, 30m, 1h, 2h, 3h, 6h, 12h or 1d.",
    "",
};

// Header text fields that the options fill.
enum : int {
    OPT_MARKER_NAME = 0,
    OPT_MARKER_NUMBER,
    OPT_MARKER_TYPE,
    OPT_OBSERVER,
    OPT_AGENCY,
    OPT_REC_NUMBER,
    OPT_REC_TYPE,
    OPT_REC_VERSION,
    OPT_ANT_NUMBER,
    OPT_ANT_TYPE,
    OPT_TEXT_FIELDS,
};

// The text given for a header field, null when the command line did not give it. Every text
// fits its field and holds printable ASCII characters only.
const char* Opt_get_header_text(int field);
// Each returns 1 and fills its output when the command line gave the value, else 0.
S16 Opt_get_position(POS_T* pos_p);                    // metres, Earth-centred
S16 Opt_get_antenna_delta(std::array<D64, 3>* hen_p);  // height, east, north in metres
S16 Opt_get_interval_ms(std::int64_t* interval_ms_p);  // milliseconds, 1 to 999999999
S16 Opt_get_start(UTC_TIME_T* start_p);                // GPS time
S16 Opt_get_end(UTC_TIME_T* end_p);
// The COMMENT lines in the order given.
std::size_t Opt_get_comment_count();
const char* Opt_get_comment(std::size_t index);
// The folder both output files go to, null when the command line named none. It exists, or
// can be created in an existing folder.
const char* Opt_get_out_dir();
// The name both output files get before their .obs and .nav, null when the command line gave
// none.
const char* Opt_get_out_name();

// Seconds of a calendar date and time counted from a fixed day, for comparing two times of the
// same time scale.
D64 Opt_calendar_seconds(const UTC_TIME_T& t);

// Forgets every value taken, as at program start.
void Opt_reset();
