// Placeholder: the real unit replaces this file.
#include "nav.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

void Nav_set_delta_t_ls(S16 gnss_type, S16 delta_t_ls) {}
S16 Nav_get_delta_t_ls(S16 gnss_type) { return {}; }
void Nav_set_utc_parameter(S16 gnss_type, D64 utc_a0, D64 utc_a1, S32 ref_tow, S16 ref_wn) {}
S16 Nav_get_utc_parameter(S16 gnss_type, D64* utc_a0_p, D64* utc_a1_p, S32* ref_tow_p, S16* ref_wn_p) { return {}; }
void Nav_set_glonass_tau_c_parameter(D64 glo_tau_c) {}
void Nav_get_glonass_tau_c_parameter(D64* glo_tau_c_p) {}
void Nav_set_iono_parameter(S16 gnss_type, const F32* a, const S32* b) {}
S16 Nav_get_iono_parameter(S16 gnss_type, F32* a, S32* b) { return {}; }
void Nav_reset() {}
