// RINEX 3.02 output: the two output files, the constellation switches, the observation header
// and epoch records, the navigation header and records.
#pragma once

#include <string>

#include "const.h"
#include "data_type.h"

// Output files (rinex.cpp). The names: the log's file name with its extension replaced by obs
// and nav (a name without one gets .obs and .nav), beside the log or in the output folder; the
// log "-" (standard input) gives stdin.obs and stdin.nav; a name given on the command line
// gives NAME.obs and NAME.nav.
void RINXE_get_output_names(const char* input, std::string* obs_p, std::string* nav_p);
// 1 when neither name is the log itself (by spelling or through a link); else 0 and a message.
S16 RINXE_check_output_names(const char* input);
// Creates both files, each under a temporary name beside its final one (output_staging.h): 1
// when both are open; 0 and a message on standard output and one with the system's reason on
// standard error otherwise.
S16 RINXE_init(const char* input);
S16 RINXE_rewinding();  // 1 on success, 0 when a stream could not be repositioned
S16 RINXE_close();      // 1 when every write, seek and close succeeded
// 1 once any write, seek or close of an output file has failed in this run.
S16 RINEX_has_write_error();
// One line on standard error for each file whose writing failed, with the system's reason.
void RINEX_report_write_errors();
void RINEX_set_output_measurement(S16 gnss_type);
S16 RINEX_is_able_to_output_measurement(S16 gnss_type);
S16 RINEX_is_gnss_mixed_mode();
S16 RINEX_get_sys_type();

// Observation file (rinex_obs.cpp).
void RINEX_put_obs_header();
void RINEX_put_obs_body();
// 1 when the epoch held in the store gives the record at least one satellite line: a satellite
// of a selected constellation with a measurement of a signal its line prints. An epoch without
// one is not written (an epoch record of no satellite carries nothing, and strict readers
// refuse it).
S16 RINEX_has_obs_body_line();

// Navigation file (rinex_nav.cpp).
void RINEX_put_nav_header();
void RINEX_put_nav_body(U08 prn, U08 gnss_type);
void RINEX_put_glonav_body(U08 slot);
void RINEX_put_bd2nav_body(U08 svid);
// RINEX 4.00: the ionosphere and time-system records of the parameter sets the log changed since
// the last call (after each navigation message); nothing in the other versions.
void RINEX_put_nav_parameters();

// Closes any open stream and clears every switch and flag, as at program start.
void RINEX_reset();
