// Placeholder: the real unit replaces this file.
#include "decode_binmsg_internal.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

void extract_gps_subframe_msg(const U08* buf, U16 len, S16* enable_put_p, S16* gnss_type_p, S16* svid_p) {}
void extract_glonass_string_msg(const U08* buf, U16 len, S16* enable_put_p, S16* gnss_type_p, S16* slot_p) {}
void extract_bd2_d1_subframe_msg(const U08* buf, U16 len, S16* enable_put_p, S16* gnss_type_p, S16* svid_p) {}
void extract_bd2_d2_subframe_msg(const U08* buf, U16 len, S16* enable_put_p, S16* gnss_type_p, S16* svid_p) {}
