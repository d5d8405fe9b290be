// Navigation parameter store: leap seconds, UTC polynomial, ionosphere coefficients per
// constellation and the GLONASS time-scale correction tau_c. The last set received wins. Beside
// the values the store keeps what the log delivered: whether a set came at all, which satellite
// broadcast the latest one and when, and how often the values changed.
#pragma once

#include "const.h"
#include "data_type.h"

void Nav_set_delta_t_ls(S16 gnss_type, S16 delta_t_ls);
S16 Nav_get_delta_t_ls(S16 gnss_type);
void Nav_set_utc_parameter(S16 gnss_type, D64 utc_a0, D64 utc_a1, S32 ref_tow, S16 ref_wn);
S16 Nav_get_utc_parameter(S16 gnss_type, D64* utc_a0_p, D64* utc_a1_p, S32* ref_tow_p,
                          S16* ref_wn_p);
void Nav_set_glonass_tau_c_parameter(D64 glo_tau_c);
void Nav_get_glonass_tau_c_parameter(D64* glo_tau_c_p);
void Nav_set_iono_parameter(S16 gnss_type, const F32* a, const S32* b);
S16 Nav_get_iono_parameter(S16 gnss_type, F32* a, S32* b);
// 1 once the log delivered the constellation's leap-second count (before, Nav_get_delta_t_ls
// gives the initial value).
S16 Nav_has_delta_t_ls(S16 gnss_type);

// The parameter sets the store tells apart for what the log delivered.
enum NAV_PARAM_T : U08 {
    NAV_PARAM_IONO = 0,  // Klobuchar coefficients (GPS, QZSS, BeiDou)
    NAV_PARAM_UTC = 1,   // system time to UTC (GPS, QZSS, BeiDou; GLONASS tau_c)
    NAV_PARAM_LEAP = 2,  // leap seconds and the announced leap second (GPS, QZSS, BeiDou)
    NAV_PARAM_KINDS = 3,
};

struct NAV_DELIVERY_T {
    U08 delivered;  // a set came in the log
    U32 changes;    // sets whose values differed from the ones held (the first one counts)
    // The satellite that broadcast the latest set: RINEX letter and number in the file (0 when
    // not known), and the start of that transmission as week counted from the GPS origin and
    // seconds of week, in the time scale of its system's records (GPS time, BeiDou time, UTC for
    // GLONASS).
    char system;
    U08 number;
    S16 week;
    D64 tow;
};
// Null for a constellation or kind the store has no entry for.
const NAV_DELIVERY_T* Nav_get_delivery(S16 gnss_type, NAV_PARAM_T kind);
// The broadcaster and transmission time of the set just stored.
void Nav_set_delivery_source(S16 gnss_type, NAV_PARAM_T kind, char system, U08 number, S16 week,
                             D64 tow);

// The announced leap second: the count after it (delta t_LSF), its week (full, counted like the
// system's own weeks) and day number as the system broadcasts it (GPS 1-7, BeiDou 0-6).
struct NAV_LEAP_EVENT_T {
    S16 delta_t_lsf;
    S16 wn_lsf;
    S16 dn;
};
void Nav_set_leap_event(S16 gnss_type, const NAV_LEAP_EVENT_T& event);
// 0 when the constellation has no entry.
S16 Nav_get_leap_event(S16 gnss_type, NAV_LEAP_EVENT_T* event_p);

// Back to the initial values of program start.
void Nav_reset();
