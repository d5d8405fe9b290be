// Placeholder: the real unit replaces this file.
#include "obs.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

void Obs_init(S16 freq_mode) {}
void Obs_reset_all_measurement() {}
S16 Obs_get_freq_mode() { return {}; }
S16 Obs_set_and_check_meas_type(S16 meas_type) { return {}; }
void Obs_set_meas_version(S16 version) {}
void Obs_set_meas_indicator(U08 meas_indicator) {}
void Obs_set_measurement(U08 iod, S16 svid, S16 k_num, S16 gnss_type, U08 signal_type, S16 cn0, U08 lli, U08 li, D64 pr, D64 carr_phase, F32 doppler, U08 pr_std, U08 carr_phase_std, U08 doppler_std) {}
S16 Obs_get_measurement(S16 gnss_type, S16 svid, U08* signal_type, S16* cn0, U08* lli, D64* pr, D64* carr_phase, F32* doppler) { return {}; }
S16 Obs_get_measurement_number(S16 gnss_type) { return {}; }
S16 Obs_get_total_nsv(S16 gnss_type) { return {}; }
S16 Obs_convert_svid_to_gnss_type(S16 svid, S16* gnss_type_p) { return {}; }
S16 Obs_convert_internal_svid_to_rinex_svid(S16 gnss_type, S16 svid) { return {}; }
S16 Obs_has_slot(S16 slot) { return {}; }
S16 Obs_get_k_num(S16 slot) { return {}; }
void Obs_set_meas_time(U08 iod, S32 wn, D64 tow, U16 period) {}
void Obs_get_meas_time(S32* wn_p, D64* tow_p, U16* period_p) {}
S16 Obs_has_meas_time() { return {}; }
S16 Obs_is_sync_meas_msg_and_time_msg() { return {}; }
S16 Obs_is_meas_lost() { return {}; }
void Obs_set_utc_time(UTC_TIME_T utc_time) {}
void Obs_get_utc_time(UTC_TIME_T* utc_time_p) {}
void Obs_set_start_utc_time(UTC_TIME_T utc_time) {}
S16 Obs_has_start_utc_time() { return {}; }
void Obs_get_start_utc_time(UTC_TIME_T* utc_time_p) {}
void Obs_set_end_utc_time(UTC_TIME_T utc_time) {}
void Obs_get_end_utc_time(UTC_TIME_T* utc_time_p) {}
void Obs_set_receiver_pos(POS_T pos) {}
void Obs_get_receiver_pos(POS_T* pos_p) {}
void Obs_reset_module() {}
