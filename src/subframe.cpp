// Collection of navigation words per satellite: GPS/QZSS subframes 1-3, GLONASS strings 1-5,
// BeiDou D1 subframes 1-3 and D2 subframe-1 pages 1-10. A complete set is decoded and reported
// as new when its issue of data (IODE/IODC, tb, toe) changed. GPS/QZSS subframe 4 page 18 and
// BeiDou D1 subframe 5 page 10 go straight to the navigation parameter store.
//
// Every entry point checks its satellite and subframe numbers against its tables first, so a
// number the log should not contain is turned away before any table is touched.
#include "subframe.h"

#include <cstring>

#include "const.h"
#include "ephemeris.h"
#include "nav.h"
#include "obs.h"
#include "time_convert.h"
#include "week_rollover.h"
#include "word_extract.h"

namespace {

// The satellites each collector takes (internal numbers, the table rows they address).
constexpr SV_SET_T GPS_NAV_SV = Constellation_table[GNSS_TYPE_GPS].nav;
constexpr SV_SET_T QZSS_NAV_SV = Constellation_table[GNSS_TYPE_QZSS].nav;
constexpr SV_SET_T GLO_NAV_SV = Constellation_table[GNSS_TYPE_GLO].nav;
constexpr SV_SET_T BD2_D1_SV = Constellation_table[GNSS_TYPE_BD2].nav;
constexpr SV_SET_T BD2_D2_SV = Constellation_table[GNSS_TYPE_BD2].nav_geo;

constexpr int SF_WORDS = 10;    // words of a GPS/QZSS or BeiDou D1 subframe
constexpr int SF_GROUPS = 5;    // subframe groups per row
constexpr int STR_WORDS = 3;    // elements of a GLONASS string
constexpr int STR_GROUPS = 15;  // string groups per row
constexpr int GLO_NSTRINGS = 5;
constexpr int D2_PAGE_WORDS = 5;
constexpr int D2_NPAGES = 10;
constexpr int D2_ROW_WORDS = 100;

constexpr U08 SF123_COMPLETE = 0x07;
constexpr U08 STR12345_COMPLETE = 0x1F;

constexpr S32 SECONDS_PER_HOUR = 3600;

// One constellation's GPS-layout collector state (GPS and QZSS have one each).
struct GPS_COLLECTOR_T {
    U32 (*subframe)[SF_GROUPS * SF_WORDS];
    U08* flag;
    S16* iode;
    S16* iodc;
    SV_SET_T sv;
    S16 gnss_type;
};

U32 Gps_subframe[GPS_NSAT][SF_GROUPS * SF_WORDS];
U08 Gps_subframe_flag[GPS_NSAT];
S16 Gps_iode[GPS_NSAT];
S16 Gps_iodc[GPS_NSAT];
U32 Qzss_subframe[QZSS_NSAT][SF_GROUPS * SF_WORDS];
U08 Qzss_subframe_flag[QZSS_NSAT];
S16 Qzss_iode[QZSS_NSAT];
S16 Qzss_iodc[QZSS_NSAT];
U32 Glonass_subframe[GLO_NSAT][STR_GROUPS][STR_WORDS];
U08 Glonass_subframe_flag[GLO_NSAT];
S32 Glonass_tb[GLO_NSAT];
U32 Bd2_d1_subframe[BD2_NSAT][SF_GROUPS * SF_WORDS];
U08 Bd2_d1_subframe_flag[BD2_NSAT];
S32 Bd2_d1_toe[BD2_NSAT];
U32 Bd2_d2_subframe[BD2_NSAT][D2_ROW_WORDS];
S16 Bd2_d2_subframe_pnum_flag[BD2_NSAT][D2_NPAGES];
S32 Bd2_d2_toe[BD2_NSAT];
U32 Bd2_d2_last_how;

const GPS_COLLECTOR_T Gps_collector = {Gps_subframe, Gps_subframe_flag, Gps_iode,
                                       Gps_iodc,     GPS_NAV_SV,        GNSS_TYPE_GPS};
const GPS_COLLECTOR_T Qzss_collector = {Qzss_subframe, Qzss_subframe_flag, Qzss_iode,
                                        Qzss_iodc,     QZSS_NAV_SV,        GNSS_TYPE_QZSS};

using enum NAV_WORDS_T;
using enum NAV_SIGN_T;

// The issue of data each subframe carries, 8 bits from data bit 1 of one word: the low byte of
// IODC (subframe 1 word 8) and IODE (subframe 2 word 3, subframe 3 word 10). A set is one issue
// only when all three agree (IS-GPS-200); after lost subframes, subframes 1-2 of one issue and
// subframe 3 of the next would join orbit terms two hours apart.
// Subframe s word w of a row is word 10 (s - 1) + w.
// clang-format off
constexpr NAV_FIELD_T SF1_IODC_LOW = {GPS, {8,                 1, 8}, {}, U, 1.0};
constexpr NAV_FIELD_T SF2_IODE     = {GPS, {SF_WORDS + 3,      1, 8}, {}, U, 1.0};
constexpr NAV_FIELD_T SF3_IODE     = {GPS, {2 * SF_WORDS + 10, 1, 8}, {}, U, 1.0};
// clang-format on

bool is_one_issue(const U32* sf123) {
    const U32 iodc_low = WORDEXTR_extract_bits(sf123, SF1_IODC_LOW);
    const U32 iode_2 = WORDEXTR_extract_bits(sf123, SF2_IODE);
    const U32 iode_3 = WORDEXTR_extract_bits(sf123, SF3_IODE);
    return iode_2 == iodc_low && iode_3 == iodc_low;
}

S16 collect_gps_layout_subframe123(const GPS_COLLECTOR_T& c, U08 prn, U08 sfid, const U32* dws_p) {
    if (!c.sv.contains(prn) || sfid < 1 || sfid > 3) {
        return 0;
    }
    const int i = prn - 1;
    EPH_T* eph = Eph_gps_qzss_get_reference(c.gnss_type, prn);
    std::memcpy(&c.subframe[i][(sfid - 1) * SF_WORDS], dws_p, SF_WORDS * sizeof(U32));
    c.flag[i] = static_cast<U08>(c.flag[i] | (1U << (sfid - 1)));
    if (sfid != 3 || (c.flag[i] & SF123_COMPLETE) != SF123_COMPLETE) {
        return 0;
    }
    c.flag[i] = 0;
    if (!is_one_issue(c.subframe[i])) {
        return 0;
    }
    if (Eph_gps_qzss_update(c.subframe[i], eph) != 0 &&
        (eph->IODE != c.iode[i] || eph->IODC != c.iodc[i])) {
        c.iode[i] = eph->IODE;
        c.iodc[i] = eph->IODC;
        return 1;
    }
    return 0;
}

// GPS/QZSS subframe 4 page 18 (SV ID 56): ionosphere, UTC and leap seconds, in the IS-GPS-200
// layout.
// clang-format off
// Columns: words, {word, first bit, width}, the low part of a split field or {}, sign, scale.
constexpr NAV_FIELD_T SF4_DATA_ID    = {GPS, {3, 1,  2},  {},        U, 1.0};
constexpr NAV_FIELD_T SF4_SV_ID      = {GPS, {3, 3,  6},  {},        U, 1.0};
constexpr NAV_FIELD_T SF4_ALPHA0     = {GPS, {3, 9,  8},  {},        S, WORDEXTR_pow2(-30)};
constexpr NAV_FIELD_T SF4_ALPHA1     = {GPS, {3, 17, 8},  {},        S, WORDEXTR_pow2(-27)};
constexpr NAV_FIELD_T SF4_ALPHA2     = {GPS, {4, 1,  8},  {},        S, WORDEXTR_pow2(-24)};
constexpr NAV_FIELD_T SF4_ALPHA3     = {GPS, {4, 9,  8},  {},        S, WORDEXTR_pow2(-24)};
constexpr NAV_FIELD_T SF4_BETA0      = {GPS, {4, 17, 8},  {},        S, WORDEXTR_pow2(11)};
constexpr NAV_FIELD_T SF4_BETA1      = {GPS, {5, 1,  8},  {},        S, WORDEXTR_pow2(14)};
constexpr NAV_FIELD_T SF4_BETA2      = {GPS, {5, 9,  8},  {},        S, WORDEXTR_pow2(16)};
constexpr NAV_FIELD_T SF4_BETA3      = {GPS, {5, 17, 8},  {},        S, WORDEXTR_pow2(16)};
constexpr NAV_FIELD_T SF4_A1         = {GPS, {6, 1,  24}, {},        S, WORDEXTR_pow2(-50)};
constexpr NAV_FIELD_T SF4_A0         = {GPS, {7, 1,  24}, {8, 1, 8}, S, WORDEXTR_pow2(-30)};
constexpr NAV_FIELD_T SF4_TOT        = {GPS, {8, 9,  8},  {},        U, WORDEXTR_pow2(12)};
constexpr NAV_FIELD_T SF4_WNT        = {GPS, {8, 17, 8},  {},        U, 1.0};
constexpr NAV_FIELD_T SF4_DELTA_T_LS = {GPS, {9, 1,  8},  {},        S, 1.0};
constexpr NAV_FIELD_T SF4_WN_LSF     = {GPS, {9, 9,  8},  {},        U, 1.0};
constexpr NAV_FIELD_T SF4_DN         = {GPS, {9, 17, 8},  {},        U, 1.0};
constexpr NAV_FIELD_T SF4_DELTA_T_LSF = {GPS, {10, 1, 8}, {},        S, 1.0};
// The TOW count of the handover word: the start of the next subframe in units of 6 s.
constexpr NAV_FIELD_T HOW_TOW_COUNT  = {GPS, {2, 1,  17}, {},        U, 1.0};

// BeiDou D1 subframe 5 page 10 (UTC and leap seconds), and the page number of subframe 5. The
// reference time and week sit where the ICD puts dtLSF and WNLSF; they are passed on as found.
constexpr NAV_FIELD_T SF5_PNUM       = {BD2_D1, {2, 14, 7},  {},         U, 1.0};
constexpr NAV_FIELD_T SF5_DELTA_T_LS = {BD2_D1, {2, 21, 2},  {3, 1, 6},  S, 1.0};
constexpr NAV_FIELD_T SF5_REF_TIME   = {BD2_D1, {3, 7,  8},  {},         S, 1.0};
constexpr NAV_FIELD_T SF5_REF_WEEK   = {BD2_D1, {3, 15, 8},  {},         U, 1.0};
constexpr NAV_FIELD_T SF5_A0UTC      = {BD2_D1, {4, 1,  22}, {5, 1, 10}, S, WORDEXTR_pow2(-30)};
constexpr NAV_FIELD_T SF5_A1UTC      = {BD2_D1, {5, 11, 12}, {6, 1, 12}, S, WORDEXTR_pow2(-50)};
constexpr NAV_FIELD_T SF5_DN         = {BD2_D1, {6, 13, 8},  {},         U, 1.0};
// The SOW of a D1 subframe (its start in BeiDou time), across words 1 and 2.
constexpr NAV_FIELD_T D1_SOW         = {BD2_D1, {1, 19, 8},  {2, 1, 12}, U, 1.0};

// BeiDou D2 subframe 1: the 20-bit SOW of a page, across words 1 and 2.
constexpr NAV_FIELD_T D2_SOW = {BD2_D2, {1, 19, 8}, {2, 1, 12}, U, 1.0};
// clang-format on

constexpr U32 PAGE_18_SV_ID = 56;
constexpr U32 DATA_ID_GPS_ON_QZSS = 0;  // GPS parameters relayed by a QZSS satellite
constexpr U32 DATA_ID_QZSS = 3;
constexpr U32 DATA_ID_GPS = 1;

constexpr S32 WNT_MODULUS = 256;
constexpr S32 WNT_BASE_WEEK = 1536;  // reference week before any receiver week is known

// The 8-bit WNt made a full week: nearest the receiver's week once one is known.
S16 full_wnt(U32 wnt) {
    if (Obs_has_meas_time() != 0) {
        S32 receiver_wn = 0;
        D64 tow = 0.0;
        U16 period = 0;
        Obs_get_meas_time(&receiver_wn, &tow, &period);
        return static_cast<S16>(
            resolve_week_near_receiver(static_cast<S32>(wnt), WNT_MODULUS, receiver_wn));
    }
    return static_cast<S16>(static_cast<S32>(wnt) + WNT_BASE_WEEK);
}

constexpr S32 WEEK_SECONDS = 604800;
constexpr S32 HALF_WEEK_SECONDS = 302400;
constexpr S32 GPS_SUBFRAME_SECONDS = 6;
constexpr S32 BDT_MINUS_GPS_SECONDS = -14;
constexpr S32 BDT_WEEK_OFFSET = 1356;  // GPS week of the BeiDou time origin

// The week of a time of week heard now: the receiver's week, one more or less when the time of
// week lies more than half a week from the receiver's (a message sent across the week's end).
// Without a receiver time yet, the fallback week.
S16 week_of_tow_heard_now(D64 tow, S32 shift_seconds, S16 fallback_week) {
    if (Obs_has_meas_time() == 0) {
        return fallback_week;
    }
    S32 receiver_wn = 0;
    D64 receiver_tow = 0.0;
    U16 period = 0;
    Obs_get_meas_time(&receiver_wn, &receiver_tow, &period);
    receiver_tow += shift_seconds;
    if (receiver_tow < 0.0) {
        receiver_tow += WEEK_SECONDS;
        --receiver_wn;
    }
    if (tow - receiver_tow > HALF_WEEK_SECONDS) {
        --receiver_wn;
    } else if (receiver_tow - tow > HALF_WEEK_SECONDS) {
        ++receiver_wn;
    }
    return static_cast<S16>(receiver_wn);
}

// The week number of an 8-bit broadcast week nearest to a full week.
S16 full_week_near(U32 truncated, S16 near_week) {
    return static_cast<S16>(
        resolve_week_near_receiver(static_cast<S32>(truncated), WNT_MODULUS, near_week));
}

// BeiDou D1 subframe 5 page 10.
constexpr U32 D1_UTC_PAGE = 10;
constexpr S16 D1_UTC_REF_WEEK_OFFSET = 1356;
constexpr S32 D1_SUBFRAME_5 = 5;

}  // namespace

void SF_init() {
    for (int i = 0; i < GPS_NSAT; ++i) {
        Gps_iode[i] = -1;
        Gps_iodc[i] = -1;
    }
    for (int i = 0; i < QZSS_NSAT; ++i) {
        Qzss_iode[i] = -1;
        Qzss_iodc[i] = -1;
    }
    for (S32& tb : Glonass_tb) {
        tb = -1;
    }
    for (int i = 0; i < BD2_NSAT; ++i) {
        Bd2_d1_toe[i] = -1;
        Bd2_d2_toe[i] = -1;
    }
    Bd2_d2_last_how = 0;
}

S16 SF_gps_collect_subframe123(U08 prn, U08 sfid, const U32* dws_p) {
    return collect_gps_layout_subframe123(Gps_collector, prn, sfid, dws_p);
}

S16 SF_qzss_collect_subframe123(U08 prn, U08 sfid, const U32* dws_p) {
    return collect_gps_layout_subframe123(Qzss_collector, prn, sfid, dws_p);
}

S16 SF_gps_qzss_update_subframe4(S16 is_signal_from_qzss, const U32* subframe4, U08 sv) {
    const U32 data_id = WORDEXTR_extract_bits(subframe4, SF4_DATA_ID);
    if (WORDEXTR_extract_bits(subframe4, SF4_SV_ID) != PAGE_18_SV_ID) {
        return 0;
    }
    S16 gnss_type = GNSS_TYPE_NONE;
    if (is_signal_from_qzss != 0) {
        if (data_id == DATA_ID_GPS_ON_QZSS) {
            gnss_type = GNSS_TYPE_GPS;
        } else if (data_id == DATA_ID_QZSS) {
            gnss_type = GNSS_TYPE_QZSS;
        }
    } else if (data_id == DATA_ID_GPS) {
        gnss_type = GNSS_TYPE_GPS;
    }
    if (gnss_type == GNSS_TYPE_NONE) {
        return 0;
    }

    const F32 a[4] = {
        static_cast<F32>(WORDEXTR_extract_value(subframe4, SF4_ALPHA0)),
        static_cast<F32>(WORDEXTR_extract_value(subframe4, SF4_ALPHA1)),
        static_cast<F32>(WORDEXTR_extract_value(subframe4, SF4_ALPHA2)),
        static_cast<F32>(WORDEXTR_extract_value(subframe4, SF4_ALPHA3)),
    };
    const S32 b[4] = {
        static_cast<S32>(WORDEXTR_extract_value(subframe4, SF4_BETA0)),
        static_cast<S32>(WORDEXTR_extract_value(subframe4, SF4_BETA1)),
        static_cast<S32>(WORDEXTR_extract_value(subframe4, SF4_BETA2)),
        static_cast<S32>(WORDEXTR_extract_value(subframe4, SF4_BETA3)),
    };
    const D64 utc_a1 = WORDEXTR_extract_value(subframe4, SF4_A1);
    const D64 utc_a0 = WORDEXTR_extract_value(subframe4, SF4_A0);
    const auto tot = static_cast<S32>(WORDEXTR_extract_value(subframe4, SF4_TOT));
    const S16 wnt = full_wnt(WORDEXTR_extract_bits(subframe4, SF4_WNT));
    const auto delta_t_ls = static_cast<S16>(WORDEXTR_extract_signed(subframe4, SF4_DELTA_T_LS));

    Nav_set_iono_parameter(gnss_type, a, b);
    Nav_set_utc_parameter(gnss_type, utc_a0, utc_a1, tot, wnt);
    Nav_set_delta_t_ls(gnss_type, delta_t_ls);
    const NAV_LEAP_EVENT_T event = {
        static_cast<S16>(WORDEXTR_extract_signed(subframe4, SF4_DELTA_T_LSF)),
        full_week_near(WORDEXTR_extract_bits(subframe4, SF4_WN_LSF), wnt),
        static_cast<S16>(WORDEXTR_extract_bits(subframe4, SF4_DN))};
    Nav_set_leap_event(gnss_type, event);

    // The subframe started one subframe before the time its handover word counts to.
    S32 start =
        static_cast<S32>(WORDEXTR_extract_bits(subframe4, HOW_TOW_COUNT)) * GPS_SUBFRAME_SECONDS -
        GPS_SUBFRAME_SECONDS;
    if (start < 0) {
        start += WEEK_SECONDS;
    }
    const auto tow = static_cast<D64>(start);
    const S16 week = week_of_tow_heard_now(tow, 0, wnt);
    const char letter =
        Constellation_table[is_signal_from_qzss != 0 ? GNSS_TYPE_QZSS : GNSS_TYPE_GPS].letter;
    for (const NAV_PARAM_T kind : {NAV_PARAM_IONO, NAV_PARAM_UTC, NAV_PARAM_LEAP}) {
        Nav_set_delivery_source(gnss_type, kind, letter, sv, week, tow);
    }
    return 1;
}

S16 SF_glonass_collect_string(U08 slot, U08 strid, const U32* dws_p) {
    if (!GLO_NAV_SV.contains(slot) || strid < 1 || strid > GLO_NSTRINGS) {
        return 0;
    }
    const int i = slot - 1;
    GLOEPH_T* gloeph = Eph_glonass_get_reference(slot);
    std::memcpy(Glonass_subframe[i][strid - 1], dws_p, STR_WORDS * sizeof(U32));
    Glonass_subframe_flag[i] = static_cast<U08>(Glonass_subframe_flag[i] | (1U << (strid - 1)));
    if (strid != GLO_NSTRINGS ||
        (Glonass_subframe_flag[i] & STR12345_COMPLETE) != STR12345_COMPLETE) {
        return 0;
    }
    // Every record is made of strings received since the previous decode: a frame that lost a
    // string yields none, rather than joining a string of an older frame.
    Glonass_subframe_flag[i] = 0;
    // A set with a day, time or interval that does not exist (bit errors the string checks let
    // through) gives no record, and nothing of it is taken.
    if (Eph_glonass_has_possible_dates(Glonass_subframe[i]) == 0) {
        return 0;
    }
    D64 tau_c = 0.0;
    const S16 ok = Eph_glonass_update(Glonass_subframe[i], gloeph, &tau_c);
    Nav_set_glonass_tau_c_parameter(tau_c);
    // Sent with the frame: its time tk on the day NT, as a time of the UTC week.
    S16 frame_wn = 0;
    D64 frame_tow = 0.0;
    TCVT_convert_glonass_to_gps_tow(static_cast<S16>(gloeph->N4), gloeph->NT, gloeph->tod, 0,
                                    &frame_wn, &frame_tow);
    Nav_set_delivery_source(GNSS_TYPE_GLO, NAV_PARAM_UTC, Constellation_table[GNSS_TYPE_GLO].letter,
                            slot, frame_wn, frame_tow);
    if (ok != 0 && gloeph->tb != Glonass_tb[i]) {
        Glonass_tb[i] = gloeph->tb;
        return 1;
    }
    return 0;
}

S16 SF_bd2_d1_collect_subframe123(U08 svid, U08 sfid, const U32* dws_p) {
    if (!BD2_D1_SV.contains(svid) || sfid < 1 || sfid > 3) {
        return 0;
    }
    const int i = svid - 1;
    BD2EPH_T* eph = Eph_beidou_get_reference(svid);
    std::memcpy(&Bd2_d1_subframe[i][(sfid - 1) * SF_WORDS], dws_p, SF_WORDS * sizeof(U32));
    Bd2_d1_subframe_flag[i] = static_cast<U08>(Bd2_d1_subframe_flag[i] | (1U << (sfid - 1)));
    if (sfid != 3 || (Bd2_d1_subframe_flag[i] & SF123_COMPLETE) != SF123_COMPLETE) {
        return 0;
    }
    // As for GLONASS, a record is made of subframes received since the previous decode. The
    // subframe 5 bit stays: it takes no part in a set.
    Bd2_d1_subframe_flag[i] = static_cast<U08>(Bd2_d1_subframe_flag[i] & ~SF123_COMPLETE);
    F32 a[4] = {};
    S32 b[4] = {};
    const S16 ok = Eph_bd2_d1_update(Bd2_d1_subframe[i], eph, a, b);
    Nav_set_iono_parameter(GNSS_TYPE_BD2, a, b);
    // The coefficients come in subframe 1, sent at its SOW in the week of the ephemeris.
    S16 iono_wn = 0;
    D64 iono_tow = 0.0;
    TCVT_convert_bd_to_gps_time(eph->WN,
                                static_cast<D64>(WORDEXTR_extract_bits(Bd2_d1_subframe[i], D1_SOW)),
                                &iono_wn, &iono_tow);
    Nav_set_delivery_source(GNSS_TYPE_BD2, NAV_PARAM_IONO,
                            Constellation_table[GNSS_TYPE_BD2].letter, svid, iono_wn, iono_tow);
    if (ok != 0 && eph->toe != Bd2_d1_toe[i]) {
        Bd2_d1_toe[i] = eph->toe;
        return 1;
    }
    return 0;
}

S16 SF_bd2_d1_update_subframe5(U08 svid, U08 sfid, const U32* dws_p) {
    if (!BD2_D1_SV.contains(svid) || sfid != D1_SUBFRAME_5) {
        return 0;
    }
    const int i = svid - 1;
    U32* sf5 = &Bd2_d1_subframe[i][(D1_SUBFRAME_5 - 1) * SF_WORDS];
    std::memcpy(sf5, dws_p, SF_WORDS * sizeof(U32));
    Bd2_d1_subframe_flag[i] = static_cast<U08>(Bd2_d1_subframe_flag[i] | (1U << (sfid - 1)));
    if (WORDEXTR_extract_bits(sf5, SF5_PNUM) != D1_UTC_PAGE) {
        return 0;
    }
    const auto delta_t_ls = static_cast<S16>(WORDEXTR_extract_signed(sf5, SF5_DELTA_T_LS));
    const S32 ref_tow = WORDEXTR_extract_signed(sf5, SF5_REF_TIME);
    const auto ref_wn =
        static_cast<S16>(WORDEXTR_extract_bits(sf5, SF5_REF_WEEK) + D1_UTC_REF_WEEK_OFFSET);
    const D64 a0 = WORDEXTR_extract_value(sf5, SF5_A0UTC);
    const D64 a1 = WORDEXTR_extract_value(sf5, SF5_A1UTC);
    Nav_set_delta_t_ls(GNSS_TYPE_BD2, delta_t_ls);
    Nav_set_utc_parameter(GNSS_TYPE_BD2, a0, a1, ref_tow, ref_wn);

    // Sent at the subframe's SOW, a BeiDou time heard in the receiver's week (counted from the
    // GPS origin, BeiDou seconds).
    const auto sow = static_cast<D64>(WORDEXTR_extract_bits(sf5, D1_SOW));
    const S16 week = week_of_tow_heard_now(sow, BDT_MINUS_GPS_SECONDS, 0);
    const auto bdt_week = static_cast<S16>(week - BDT_WEEK_OFFSET);
    const NAV_LEAP_EVENT_T event = {
        static_cast<S16>(ref_tow),
        full_week_near(WORDEXTR_extract_bits(sf5, SF5_REF_WEEK), bdt_week),
        static_cast<S16>(WORDEXTR_extract_bits(sf5, SF5_DN))};
    Nav_set_leap_event(GNSS_TYPE_BD2, event);
    for (const NAV_PARAM_T kind : {NAV_PARAM_UTC, NAV_PARAM_LEAP}) {
        Nav_set_delivery_source(GNSS_TYPE_BD2, kind, Constellation_table[GNSS_TYPE_BD2].letter,
                                svid, week, sow);
    }
    return 1;
}

S16 SF_bd2_d2_collect_subframe1_page1_to_10(U08 svid, U08 /*sfid*/, const U32* words, U08 pnum) {
    if (!BD2_D2_SV.contains(svid) || pnum < 1 || pnum > D2_NPAGES) {
        return 0;
    }
    const int i = svid - 1;
    BD2EPH_T* eph = Eph_beidou_get_reference(svid);
    const U32 sow = WORDEXTR_extract_bits(words, D2_SOW);
    const U32 how = sow / SECONDS_PER_HOUR;
    S16* page_flag = Bd2_d2_subframe_pnum_flag[i];
    if (how != Bd2_d2_last_how) {
        for (int p = 0; p < D2_NPAGES; ++p) {
            page_flag[p] = 0;
        }
    }
    Bd2_d2_last_how = how;

    // Pages are taken only as an unbroken run 1, 2, ..., 10.
    if (pnum == 1 || page_flag[pnum - 2] != 0) {
        std::memcpy(&Bd2_d2_subframe[i][(pnum - 1) * D2_PAGE_WORDS], words,
                    D2_PAGE_WORDS * sizeof(U32));
        page_flag[pnum - 1] = 1;
    }
    if (page_flag[D2_NPAGES - 1] == 0) {
        return 0;
    }
    for (int p = 0; p < D2_NPAGES; ++p) {
        page_flag[p] = 0;
    }
    const S16 ok = Eph_bd2_d2_update(svid, Bd2_d2_subframe[i], eph);
    eph->start_tow = sow;
    if (ok != 0 && eph->toe != Bd2_d2_toe[i]) {
        Bd2_d2_toe[i] = eph->toe;
        return 1;
    }
    return 0;
}

void SF_reset() {
    std::memset(Gps_subframe, 0, sizeof Gps_subframe);
    std::memset(Gps_subframe_flag, 0, sizeof Gps_subframe_flag);
    std::memset(Gps_iode, 0, sizeof Gps_iode);
    std::memset(Gps_iodc, 0, sizeof Gps_iodc);
    std::memset(Qzss_subframe, 0, sizeof Qzss_subframe);
    std::memset(Qzss_subframe_flag, 0, sizeof Qzss_subframe_flag);
    std::memset(Qzss_iode, 0, sizeof Qzss_iode);
    std::memset(Qzss_iodc, 0, sizeof Qzss_iodc);
    std::memset(Glonass_subframe, 0, sizeof Glonass_subframe);
    std::memset(Glonass_subframe_flag, 0, sizeof Glonass_subframe_flag);
    std::memset(Glonass_tb, 0, sizeof Glonass_tb);
    std::memset(Bd2_d1_subframe, 0, sizeof Bd2_d1_subframe);
    std::memset(Bd2_d1_subframe_flag, 0, sizeof Bd2_d1_subframe_flag);
    std::memset(Bd2_d1_toe, 0, sizeof Bd2_d1_toe);
    std::memset(Bd2_d2_subframe, 0, sizeof Bd2_d2_subframe);
    std::memset(Bd2_d2_subframe_pnum_flag, 0, sizeof Bd2_d2_subframe_pnum_flag);
    std::memset(Bd2_d2_toe, 0, sizeof Bd2_d2_toe);
    Bd2_d2_last_how = 0;
}
