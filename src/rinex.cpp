// Placeholder: the real unit replaces this file.
#include "rinex.h"
#include "rinex_internal.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

S16 RINXE_init(const char* input) { return {}; }
S16 RINXE_rewinding() { return {}; }
S16 RINXE_close() { return {}; }
S16 RINEX_has_write_error() { return {}; }
void RINEX_set_output_measurement(S16 gnss_type) {}
S16 RINEX_is_able_to_output_measurement(S16 gnss_type) { return {}; }
S16 RINEX_is_gnss_mixed_mode() { return {}; }
S16 RINEX_get_sys_type() { return {}; }
void RINEX_reset() {}
std::FILE* rinex_obs_stream() { return {}; }
std::FILE* rinex_nav_stream() { return {}; }
void rinex_note_write_error() {}
void get_create_utc_time(char* date_str) {}
void convert_creation_time(const char* buf, UTC_TIME_T* utc_p) {}
