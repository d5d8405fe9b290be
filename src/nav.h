// Navigation parameter store: leap seconds, UTC polynomial, ionosphere coefficients per
// constellation and the GLONASS time-scale correction tau_c. The last set received wins.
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

// Back to the initial values of program start.
void Nav_reset();
