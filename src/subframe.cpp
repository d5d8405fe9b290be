// Placeholder: the real unit replaces this file.
#include "subframe.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

void SF_init() {}
S16 SF_gps_collect_subframe123(U08 prn, U08 sfid, const U32* dws_p) { return {}; }
S16 SF_qzss_collect_subframe123(U08 prn, U08 sfid, const U32* dws_p) { return {}; }
S16 SF_gps_qzss_update_subframe4(S16 is_signal_from_qzss, const U32* subframe4) { return {}; }
S16 SF_glonass_collect_string(U08 slot, U08 strid, const U32* dws_p) { return {}; }
S16 SF_bd2_d1_collect_subframe123(U08 svid, U08 sfid, const U32* dws_p) { return {}; }
S16 SF_bd2_d1_update_subframe5(U08 svid, U08 sfid, const U32* dws_p) { return {}; }
S16 SF_bd2_d2_collect_subframe1_page1_to_10(U08 svid, U08 sfid, const U32* words, U08 pnum) { return {}; }
void SF_reset() {}
