// Collection of GPS/QZSS subframes, GLONASS strings and BeiDou D1 subframes and D2 pages per
// satellite; decides when a new ephemeris is complete.
#pragma once

#include "data_type.h"

void SF_init();
S16 SF_gps_collect_subframe123(U08 prn, U08 sfid, const U32* dws_p);
S16 SF_qzss_collect_subframe123(U08 prn, U08 sfid, const U32* dws_p);
// sv: the broadcasting satellite's number in the file (GPS PRN, QZSS 1..10), 0 when not known.
S16 SF_gps_qzss_update_subframe4(S16 is_signal_from_qzss, const U32* subframe4, U08 sv = 0);
S16 SF_glonass_collect_string(U08 slot, U08 strid, const U32* dws_p);
S16 SF_bd2_d1_collect_subframe123(U08 svid, U08 sfid, const U32* dws_p);
S16 SF_bd2_d1_update_subframe5(U08 svid, U08 sfid, const U32* dws_p);
S16 SF_bd2_d2_collect_subframe1_page1_to_10(U08 svid, U08 sfid, const U32* words, U08 pnum);

// All buffers, flags and tables back to zero, as at program start (SF_init is still needed).
void SF_reset();
