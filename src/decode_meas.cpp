// Placeholder: the real unit replaces this file.
#include "decode_binmsg_internal.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

void extract_meas_time_msg(const U08* buf, U16 len) {}
void extract_meas_msg(const U08* buf, U16 len) {}
void extract_extended_meas_msg(const U08* buf, U16 len) {}
void extract_sv_and_ch_state_msg(const U08* buf, U16 len) {}
void extract_rcvr_nav_state_msg(const U08* buf, U16 len) {}
