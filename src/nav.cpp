// Navigation parameter store: one copy per constellation of the leap-second count, the UTC
// polynomial and the Klobuchar coefficients, plus GLONASS tau_c. The last set received wins;
// nothing is checked or averaged. What the log delivered is kept per constellation and kind: the
// RINEX 3.05 header writes only the lines of parameters that came, and RINEX 4.00 writes a
// record each time a set changes.
#include "nav.h"

#include <array>

namespace {

// GPS time minus UTC in force since 2017-01-01; a log without subframe 4 page 18 still gets
// the current count in its LEAP SECONDS line.
constexpr S16 INIT_GPS_DELTA_T_LS = 18;
// What constellations without a leap-second entry of their own read.
constexpr S16 DEFAULT_DELTA_T_LS = 18;

// The setter compares all four fields exactly, so a set counts as changed when any one of them
// differs; there is no tolerance.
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

// Only GPS starts at a usable count. QZSS and BeiDou read 0 until a set arrives, because the
// default of 18 applies only to constellations without an entry.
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
// Per constellation (GPS, QZSS, BeiDou, GLONASS) and kind.
constexpr std::size_t DELIVERY_SYSTEMS = 4;
std::array<std::array<NAV_DELIVERY_T, NAV_PARAM_KINDS>, DELIVERY_SYSTEMS> Delivery = {};
// Indexed by delivery_index like Delivery, but one entry shorter: GLONASS, index 3, has no leap
// event.
std::array<NAV_LEAP_EVENT_T, 3> Leap_event = {};  // GPS, QZSS, BeiDou

// GLONASS must stay last, since Leap_event uses the same indices and holds only the first three.
// -1 stands for a constellation the store does not track.
int delivery_index(S16 gnss_type) {
    switch (gnss_type) {
        case GNSS_TYPE_GPS:
            return 0;
        case GNSS_TYPE_QZSS:
            return 1;
        case GNSS_TYPE_BD2:
            return 2;
        case GNSS_TYPE_GLO:
            return 3;
        default:
            return -1;
    }
}

// Both indices are checked here, so callers need only test for null. GLONASS passes for every
// kind, though its one setter notes only NAV_PARAM_UTC.
NAV_DELIVERY_T* delivery_entry(S16 gnss_type, NAV_PARAM_T kind) {
    const int i = delivery_index(gnss_type);
    if (i < 0 || kind >= NAV_PARAM_KINDS) {
        return nullptr;
    }
    return &Delivery[static_cast<std::size_t>(i)][kind];
}

// A set arrived; changed tells whether its values differ from the ones held.
void note_delivery(S16 gnss_type, NAV_PARAM_T kind, bool changed) {
    if (NAV_DELIVERY_T* d = delivery_entry(gnss_type, kind)) {
        // The first set counts even when it equals the initial value. A first GPS count of 18
        // matches the 18 already held, yet changes becomes 1; a repeated 18 leaves it at 1, and a
        // 19 makes it 2.
        if (d->delivered == 0 || changed) {
            ++d->changes;
        }
        d->delivered = 1;
    }
}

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
        // The comparison needs the old value, so the delivery is noted before the entry is
        // overwritten. The other setters keep the same order.
        note_delivery(gnss_type, NAV_PARAM_LEAP, *entry != delta_t_ls);
        *entry = delta_t_ls;
    }
}

S16 Nav_get_delta_t_ls(S16 gnss_type) {
    const S16* entry = delta_t_ls_entry(gnss_type);
    return entry != nullptr ? *entry : DEFAULT_DELTA_T_LS;
}

void Nav_set_utc_parameter(S16 gnss_type, D64 utc_a0, D64 utc_a1, S32 ref_tow, S16 ref_wn) {
    if (UTC_PARAM_T* entry = utc_entry(gnss_type)) {
        const bool changed = entry->a0 != utc_a0 || entry->a1 != utc_a1 || entry->tot != ref_tow ||
                             entry->wnt != ref_wn;
        note_delivery(gnss_type, NAV_PARAM_UTC, changed);
        *entry = {utc_a0, utc_a1, ref_tow, ref_wn};
    }
}

// Returns 1 for GPS, QZSS and BeiDou even before any set arrived, and the values are then all
// zero; Nav_get_delivery tells the two cases apart. On 0 the outputs are left untouched.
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
    // GLONASS has no polynomial here, so tau_c is recorded as its UTC kind.
    note_delivery(GNSS_TYPE_GLO, NAV_PARAM_UTC, Glo_tau_c != glo_tau_c);
    Glo_tau_c = glo_tau_c;
}

void Nav_get_glonass_tau_c_parameter(D64* glo_tau_c_p) {
    *glo_tau_c_p = Glo_tau_c;
}

void Nav_set_iono_parameter(S16 gnss_type, const F32* a, const S32* b) {
    if (ION_PARAM_T* entry = iono_entry(gnss_type)) {
        bool changed = false;
        // All eight coefficients are compared before the second loop copies any, so a difference
        // in a single one marks the whole set as changed. Both arrays must hold four values.
        for (std::size_t i = 0; i < 4; ++i) {
            changed = changed || entry->a[i] != a[i] || entry->b[i] != b[i];
        }
        note_delivery(gnss_type, NAV_PARAM_IONO, changed);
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

S16 Nav_has_delta_t_ls(S16 gnss_type) {
    const NAV_DELIVERY_T* d = delivery_entry(gnss_type, NAV_PARAM_LEAP);
    return static_cast<S16>(d != nullptr && d->delivered != 0);
}

// The pointer leads into the store itself: later sets show through it, and Nav_reset clears what
// it points to.
const NAV_DELIVERY_T* Nav_get_delivery(S16 gnss_type, NAV_PARAM_T kind) {
    return delivery_entry(gnss_type, kind);
}

// Changes neither delivered nor the change count, so it belongs after the setter that notes the
// set. A repeat with equal values still moves the source to the latest broadcaster.
void Nav_set_delivery_source(S16 gnss_type, NAV_PARAM_T kind, char system, U08 number, S16 week,
                             D64 tow) {
    if (NAV_DELIVERY_T* d = delivery_entry(gnss_type, kind)) {
        d->system = system;
        d->number = number;
        d->week = week;
        d->tow = tow;
    }
}

void Nav_set_leap_event(S16 gnss_type, const NAV_LEAP_EVENT_T& event) {
    const int i = delivery_index(gnss_type);
    // The upper bound turns away GLONASS, whose index 3 is valid for Delivery but lies past the
    // end of Leap_event.
    if (i < 0 || i >= static_cast<int>(Leap_event.size())) {
        return;
    }
    NAV_LEAP_EVENT_T& held = Leap_event[static_cast<std::size_t>(i)];
    const bool changed =
        held.delta_t_lsf != event.delta_t_lsf || held.wn_lsf != event.wn_lsf || held.dn != event.dn;
    // The event and the plain leap-second count share one kind, so both advance the same change
    // counter.
    note_delivery(gnss_type, NAV_PARAM_LEAP, changed);
    held = event;
}

// An entry that never received an event still returns 1, with all fields zero.
S16 Nav_get_leap_event(S16 gnss_type, NAV_LEAP_EVENT_T* event_p) {
    const int i = delivery_index(gnss_type);
    if (i < 0 || i >= static_cast<int>(Leap_event.size())) {
        return 0;
    }
    *event_p = Leap_event[static_cast<std::size_t>(i)];
    return 1;
}

// Clearing Delivery along with the values makes the next set of each kind count as a first one
// again. A new store variable must be reset here too, or it would carry over into the next run.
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
    Delivery = {};
    Leap_event = {};
}
