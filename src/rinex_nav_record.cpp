// Navigation records from the ephemeris tables.
#include "rinex_nav_record.h"

#include "const.h"
#include "obs.h"

// Turns the current table ephemeris of one satellite into a self-contained navigation record. Each
// builder looks up the entry first and returns false with the caller's record untouched if there
// is none; otherwise it clears the whole record, then copies the values in. A separate helper
// shifts a transmission time into the week of toc.
bool Nav_record_gps_qzss(U08 gnss_type, U08 prn, NAV_RECORD_T* rec) {
    const EPH_T* eph = Eph_gps_qzss_get_reference(gnss_type, prn);
    if (eph == nullptr) {
        return false;
    }
    // Every type other than QZSS is labelled GPS, in both message and letter.
    const bool qzss = gnss_type == GNSS_TYPE_QZSS;
    *rec = {};
    rec->message = qzss ? NavMessage::QZSS_LNAV : NavMessage::GPS_LNAV;
    rec->system = Constellation_table[qzss ? GNSS_TYPE_QZSS : GNSS_TYPE_GPS].letter;
    rec->number = prn;
    rec->kepler = *eph;
    return true;
}

bool Nav_record_glonass(U08 slot, NAV_RECORD_T* rec) {
    const GLOEPH_T* glo = Eph_glonass_get_reference(slot);
    if (glo == nullptr) {
        return false;
    }
    *rec = {};
    rec->message = NavMessage::GLONASS_FDMA;
    rec->system = Constellation_table[GNSS_TYPE_GLO].letter;
    rec->number = slot;
    rec->glonass = *glo;
    rec->glonass_channel =
        Obs_has_slot(slot) != 0 ? Obs_get_k_num(slot) : static_cast<D64>(glo->k_num);
    return true;
}

bool Nav_record_beidou(U08 svid, NAV_RECORD_T* rec) {
    const BD2EPH_T* bd2 = Eph_beidou_get_reference(svid);
    if (bd2 == nullptr) {
        return false;
    }
    constexpr CONSTELLATION_T BDS = Constellation_table[GNSS_TYPE_BD2];
    *rec = {};
    // The satellite number alone decides between D2 and D1, not the ephemeris content.
    rec->message = BDS.nav_geo.contains(svid) ? NavMessage::BEIDOU_D2 : NavMessage::BEIDOU_D1;
    rec->system = BDS.letter;
    rec->number = svid;
    rec->kepler = *bd2;
    return true;
}

D64 Nav_transmission_time_in_toc_week(S32 toc, U32 start_tow) {
    constexpr S32 HALF_WEEK_SECONDS = 302400;
    constexpr D64 WEEK_SECONDS = 604800.0;
    // The cast keeps the subtraction signed, as start_tow may exceed toc. With toc 0 and start_tow
    // 604000 the difference is -604000, giving -800; toc 600000 and start_tow 100 give 604900.
    // Exactly half a week leaves start_tow unchanged.
    const S32 toc_minus_transmission = toc - static_cast<S32>(start_tow);
    if (toc_minus_transmission < -HALF_WEEK_SECONDS) {
        return static_cast<D64>(start_tow) - WEEK_SECONDS;
    }
    if (toc_minus_transmission > HALF_WEEK_SECONDS) {
        return static_cast<D64>(start_tow) + WEEK_SECONDS;
    }
    return static_cast<D64>(start_tow);
}
