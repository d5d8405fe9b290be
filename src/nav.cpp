// Navigation parameter store: one copy per constellation of the leap-second count, the UTC
// polynomial and the Klobuchar coefficients, plus GLONASS tau_c. The last set received wins;
// nothing is checked or averaged.
#include "nav.h"

#include <array>

namespace {

// GPS time minus UTC in force since 2017-01-01; a log without subframe 4 page 18 still gets
// the current count in its LEAP SECONDS line.
constexpr S16 INIT_GPS_DELTA_T_LS = 18;
// What constellations without a leap-second entry of their own read.
constexpr S16 DEFAULT_DELTA_T_LS = 18;

struct UTC_PARAM_T {
    D64 a0;
    D64 a1;
    S32 tot;
    S16 wnt;
};

struct ION_PARAM_T {
    std::array<F32, 4> a;
    std::array<S32, 4> b;
};

S16 GPS_Delta_t_ls = INIT_GPS_DELTA_T_LS;
S16 QZSS_Delta_t_ls = 0;
S16 BD2_Delta_t_ls = 0;
UTC_PARAM_T GPS_Utc = {};
UTC_PARAM_T QZSS_Utc = {};
UTC_PARAM_T BD2_Utc = {};
D64 Glo_tau_c = 0.0;
ION_PARAM_T GPS_Ion_param = {};
ION_PARAM_T QZSS_Ion_param = {};
ION_PARAM_T BD2_Ion_param = {};
// Bit GNSS_TYPE_* set once the log delivered that constellation's leap-second count.
unsigned Delta_t_ls_delivered = 0;

S16* delta_t_ls_entry(S16 gnss_type) {
    switch (gnss_type) {
        case GNSS_TYPE_GPS:
            return &GPS_Delta_t_ls;
        case GNSS_TYPE_QZSS:
            return &QZSS_Delta_t_ls;
        case GNSS_TYPE_BD2:
            return &BD2_Delta_t_ls;
        default:
            return nullptr;
    }
}

UTC_PARAM_T* utc_entry(S16 gnss_type) {
    switch (gnss_type) {
        case GNSS_TYPE_GPS:
            return &GPS_Utc;
        case GNSS_TYPE_QZSS:
            return &QZSS_Utc;
        case GNSS_TYPE_BD2:
            return &BD2_Utc;
        default:
            return nullptr;
    }
}

ION_PARAM_T* iono_entry(S16 gnss_type) {
    switch (gnss_type) {
        case GNSS_TYPE_GPS:
            return &GPS_Ion_param;
        case GNSS_TYPE_QZSS:
            return &QZSS_Ion_param;
        case GNSS_TYPE_BD2:
            return &BD2_Ion_param;
        default:
            return nullptr;
    }
}

}  // namespace

void Nav_set_delta_t_ls(S16 gnss_type, S16 delta_t_ls) {
    if (S16* entry = delta_t_ls_entry(gnss_type)) {
        *entry = delta_t_ls;
        Delta_t_ls_delivered |= 1U << static_cast<unsigned>(gnss_type);
    }
}

S16 Nav_get_delta_t_ls(S16 gnss_type) {
    const S16* entry = delta_t_ls_entry(gnss_type);
    return entry != nullptr ? *entry : DEFAULT_DELTA_T_LS;
}

void Nav_set_utc_parameter(S16 gnss_type, D64 utc_a0, D64 utc_a1, S32 ref_tow, S16 ref_wn) {
    if (UTC_PARAM_T* entry = utc_entry(gnss_type)) {
        *entry = {utc_a0, utc_a1, ref_tow, ref_wn};
    }
}

S16 Nav_get_utc_parameter(S16 gnss_type, D64* utc_a0_p, D64* utc_a1_p, S32* ref_tow_p,
                          S16* ref_wn_p) {
    const UTC_PARAM_T* entry = utc_entry(gnss_type);
    if (entry == nullptr) {
        return 0;
    }
    *utc_a0_p = entry->a0;
    *utc_a1_p = entry->a1;
    *ref_tow_p = entry->tot;
    *ref_wn_p = entry->wnt;
    return 1;
}

void Nav_set_glonass_tau_c_parameter(D64 glo_tau_c) {
    Glo_tau_c = glo_tau_c;
}

void Nav_get_glonass_tau_c_parameter(D64* glo_tau_c_p) {
    *glo_tau_c_p = Glo_tau_c;
}

void Nav_set_iono_parameter(S16 gnss_type, const F32* a, const S32* b) {
    if (ION_PARAM_T* entry = iono_entry(gnss_type)) {
        for (std::size_t i = 0; i < 4; ++i) {
            entry->a[i] = a[i];
            entry->b[i] = b[i];
        }
    }
}

S16 Nav_get_iono_parameter(S16 gnss_type, F32* a, S32* b) {
    const ION_PARAM_T* entry = iono_entry(gnss_type);
    if (entry == nullptr) {
        return 0;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        a[i] = entry->a[i];
        b[i] = entry->b[i];
    }
    return 1;
}

void Nav_reset() {
    GPS_Delta_t_ls = INIT_GPS_DELTA_T_LS;
    QZSS_Delta_t_ls = 0;
    BD2_Delta_t_ls = 0;
    GPS_Utc = {};
    QZSS_Utc = {};
    BD2_Utc = {};
    Glo_tau_c = 0.0;
    GPS_Ion_param = {};
    QZSS_Ion_param = {};
    BD2_Ion_param = {};
    Delta_t_ls_delivered = 0;
}

S16 Nav_has_delta_t_ls(S16 gnss_type) {
    return static_cast<S16>(delta_t_ls_entry(gnss_type) != nullptr &&
                            (Delta_t_ls_delivered >> static_cast<unsigned>(gnss_type) & 1U) != 0);
}
