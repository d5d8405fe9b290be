// Placeholder: the real unit replaces this file.
#include "rinex.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

void RINEX_put_nav_header() {}
void RINEX_put_nav_body(U08 prn, U08 gnss_type) {}
void RINEX_put_glonav_body(U08 slot) {}
void RINEX_put_bd2nav_body(U08 svid) {}
