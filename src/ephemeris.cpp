// Decoded broadcast ephemerides, one record per satellite, and the GPS/QZSS decoder of
// subframes 1 to 3 (IS-GPS-200 layout, which QZSS uses unchanged).
#include "ephemeris.h"

#include <cstring>

#include "const.h"
#include "ephemeris_internal.h"
#include "ephemeris_tables.h"
#include "obs.h"
#include "week_rollover.h"
#include "word_extract.h"

namespace {

// The GEO satellites broadcast D2 and have their records in the D2 table, the others D1.
constexpr SV_SET_T BD2_GEO_SV = Constellation_table[GNSS_TYPE_BD2].nav_geo;

EPH_T GPSeph[GPS_NSAT];
EPH_T QZSSeph[QZSS_NSAT];
GLOEPH_T Gloeph[GLO_NSAT];
BD2EPH_T Bd2d1eph[BD2_NSAT];
BD2EPH_T Bd2d2eph[BD2_NSAT];

// Scale factors of the orbit fields as the broadcast decoders have always used them: decimal
// approximations of the powers of two. M0, Omega0, i0, omega and Omega dot are semicircles: pi is
// applied in a second step, by the decoder.
constexpr D64 SCALE_2_M29 = 1.8626451492309e-09;
constexpr D64 SCALE_2_M31 = 4.6566128730773e-10;
constexpr D64 SCALE_2_M33 = 1.1641532182693e-10;
constexpr D64 SCALE_2_M43 = 1.1368683772161e-13;
constexpr D64 SCALE_2_M43_PI = 3.5715773419606577e-13;  // for delta n and IDOT, pi included
// The clock fields, sqrt(A), Crs and Crc use exact powers of two.
constexpr D64 CLK_2_M31 = WORDEXTR_pow2(-31);
constexpr D64 CLK_2_M43 = WORDEXTR_pow2(-43);
constexpr D64 CLK_2_M55 = WORDEXTR_pow2(-55);
constexpr D64 SCALE_2_M5 = WORDEXTR_pow2(-5);
constexpr D64 SCALE_2_M19 = WORDEXTR_pow2(-19);

constexpr S32 TOW_COUNT_SECONDS = 6;
constexpr S32 TIME_SCALE_2_4 = 16;
constexpr S32 AODO_SECONDS = 900;

using enum NAV_WORDS_T;
using enum NAV_SIGN_T;

// Subframes 1 to 3 as IS-GPS-200 lays them out: word, data bits, and for a field split over two
// words the low part.
// clang-format off
// Columns: words, {word, first bit, width}, the low part of a split field or {}, sign, scale.
constexpr NAV_FIELD_T SF1_TOW       = {GPS, {2,  1,  17}, {},         U, TOW_COUNT_SECONDS};
constexpr NAV_FIELD_T SF1_WN        = {GPS, {3,  1,  10}, {},         U, 1.0};
constexpr NAV_FIELD_T SF1_CODES_L2  = {GPS, {3,  11, 2},  {},         U, 1.0};
constexpr NAV_FIELD_T SF1_URA       = {GPS, {3,  13, 4},  {},         U, 1.0};
constexpr NAV_FIELD_T SF1_HEALTH    = {GPS, {3,  17, 6},  {},         U, 1.0};
constexpr NAV_FIELD_T SF1_IODC      = {GPS, {3,  23, 2},  {8, 1, 8},  U, 1.0};
constexpr NAV_FIELD_T SF1_L2P       = {GPS, {4,  1,  1},  {},         U, 1.0};
constexpr NAV_FIELD_T SF1_TGD       = {GPS, {7,  17, 8},  {},         S, CLK_2_M31};
constexpr NAV_FIELD_T SF1_TOC       = {GPS, {8,  9,  16}, {},         U, TIME_SCALE_2_4};
constexpr NAV_FIELD_T SF1_AF2       = {GPS, {9,  1,  8},  {},         S, CLK_2_M55};
constexpr NAV_FIELD_T SF1_AF1       = {GPS, {9,  9,  16}, {},         S, CLK_2_M43};
constexpr NAV_FIELD_T SF1_AF0       = {GPS, {10, 1,  22}, {},         S, CLK_2_M31};

constexpr NAV_FIELD_T SF2_IODE      = {GPS, {3,  1,  8},  {},         U, 1.0};
constexpr NAV_FIELD_T SF2_CRS       = {GPS, {3,  9,  16}, {},         S, SCALE_2_M5};
constexpr NAV_FIELD_T SF2_DELTA_N   = {GPS, {4,  1,  16}, {},         S, SCALE_2_M43_PI};
constexpr NAV_FIELD_T SF2_M0        = {GPS, {4,  17, 8},  {5, 1, 24}, S, SCALE_2_M31};
constexpr NAV_FIELD_T SF2_CUC       = {GPS, {6,  1,  16}, {},         S, SCALE_2_M29};
constexpr NAV_FIELD_T SF2_E         = {GPS, {6,  17, 8},  {7, 1, 24}, U, SCALE_2_M33};
constexpr NAV_FIELD_T SF2_CUS       = {GPS, {8,  1,  16}, {},         S, SCALE_2_M29};
constexpr NAV_FIELD_T SF2_SQRT_A    = {GPS, {8,  17, 8},  {9, 1, 24}, U, SCALE_2_M19};
constexpr NAV_FIELD_T SF2_TOE       = {GPS, {10, 1,  16}, {},         U, TIME_SCALE_2_4};
constexpr NAV_FIELD_T SF2_FIT       = {GPS, {10, 17, 1},  {},         U, 1.0};
constexpr NAV_FIELD_T SF2_AODO      = {GPS, {10, 18, 5},  {},         U, AODO_SECONDS};

constexpr NAV_FIELD_T SF3_CIC       = {GPS, {3,  1,  16}, {},         S, SCALE_2_M29};
constexpr NAV_FIELD_T SF3_OMEGA_0   = {GPS, {3,  17, 8},  {4, 1, 24}, S, SCALE_2_M31};
constexpr NAV_FIELD_T SF3_CIS       = {GPS, {5,  1,  16}, {},         S, SCALE_2_M29};
constexpr NAV_FIELD_T SF3_I0        = {GPS, {5,  17, 8},  {6, 1, 24}, S, SCALE_2_M31};
constexpr NAV_FIELD_T SF3_CRC       = {GPS, {7,  1,  16}, {},         S, SCALE_2_M5};
constexpr NAV_FIELD_T SF3_OMEGA     = {GPS, {7,  17, 8},  {8, 1, 24}, S, SCALE_2_M31};
constexpr NAV_FIELD_T SF3_OMEGA_DOT = {GPS, {9,  1,  24}, {},         S, SCALE_2_M43};
constexpr NAV_FIELD_T SF3_IDOT      = {GPS, {10, 9,  14}, {},         S, SCALE_2_M43_PI};
// clang-format on

constexpr S32 HALF_WEEK_SECONDS = 302400;
constexpr S32 GPS_WEEK_MODULUS = 1024;

// The 10-bit broadcast week moved to the week of toc, then made a full week: the one nearest the
// receiver's week once a measurement time is known, 1024..2047 before that.
S16 full_gps_week(S32 broadcast_wn, S32 toc, S32 start_tow) {
    S32 wn = broadcast_wn;
    if (toc - start_tow < -HALF_WEEK_SECONDS) {
        ++wn;
    } else if (toc - start_tow > HALF_WEEK_SECONDS) {
        --wn;
    }
    if (wn < 0) {
        wn += GPS_WEEK_MODULUS;
    } else if (wn > GPS_WEEK_MODULUS - 1) {
        wn -= GPS_WEEK_MODULUS;
    }
    if (Obs_has_meas_time() != 0) {
        S32 receiver_wn = 0;
        D64 tow = 0.0;
        U16 period = 0;
        Obs_get_meas_time(&receiver_wn, &tow, &period);
        return static_cast<S16>(resolve_week_near_receiver(wn, GPS_WEEK_MODULUS, receiver_wn));
    }
    return static_cast<S16>((wn % GPS_WEEK_MODULUS) + GPS_WEEK_MODULUS);
}

}  // namespace

EPH_T* Eph_gps_qzss_get_reference(S16 gnss_type, S16 prn) {
    if (gnss_type == GNSS_TYPE_GPS && prn >= 1 && prn <= GPS_NSAT) {
        return &GPSeph[prn - 1];
    }
    if (gnss_type == GNSS_TYPE_QZSS && prn >= 1 && prn <= QZSS_NSAT) {
        return &QZSSeph[prn - 1];
    }
    return nullptr;
}

GLOEPH_T* Eph_glonass_get_reference(S16 slot) {
    if (slot < 1 || slot > GLO_NSAT) {
        return nullptr;
    }
    return &Gloeph[slot - 1];
}

BD2EPH_T* Eph_beidou_get_reference(S16 prn) {
    if (prn < 1 || prn > BD2_NSAT) {
        return nullptr;
    }
    return BD2_GEO_SV.contains(prn) ? &Bd2d2eph[prn - 1] : &Bd2d1eph[prn - 1];
}

S16 Eph_gps_qzss_update(const U32* subframe_p, EPH_T* eph) {
    const U32* sf1 = subframe_p;
    const U32* sf2 = subframe_p + 10;
    const U32* sf3 = subframe_p + 20;

    eph->start_tow = static_cast<U32>(static_cast<S32>(WORDEXTR_extract_value(sf1, SF1_TOW)));
    eph->codes_on_L2 = static_cast<U08>(WORDEXTR_extract_bits(sf1, SF1_CODES_L2));
    eph->SV_accuracy_meters = Sv_accuracy_table[WORDEXTR_extract_bits(sf1, SF1_URA)];
    eph->health = static_cast<U08>(WORDEXTR_extract_bits(sf1, SF1_HEALTH));
    eph->IODC = static_cast<S16>(WORDEXTR_extract_bits(sf1, SF1_IODC));
    eph->L2_P_data_flag = static_cast<U08>(WORDEXTR_extract_bits(sf1, SF1_L2P));
    eph->TGD = static_cast<F32>(WORDEXTR_extract_value(sf1, SF1_TGD));
    eph->toc = static_cast<S32>(WORDEXTR_extract_value(sf1, SF1_TOC));
    eph->af2 = static_cast<F32>(WORDEXTR_extract_value(sf1, SF1_AF2));
    eph->af1 = static_cast<F32>(WORDEXTR_extract_value(sf1, SF1_AF1));
    eph->af0 = static_cast<F32>(WORDEXTR_extract_value(sf1, SF1_AF0));
    eph->WN = full_gps_week(static_cast<S32>(WORDEXTR_extract_bits(sf1, SF1_WN)), eph->toc,
                            static_cast<S32>(eph->start_tow));

    eph->IODE = static_cast<S16>(WORDEXTR_extract_bits(sf2, SF2_IODE));
    eph->Crs = WORDEXTR_extract_value(sf2, SF2_CRS);
    eph->delta_n = WORDEXTR_extract_value(sf2, SF2_DELTA_N);
    eph->M0 = WORDEXTR_extract_value(sf2, SF2_M0) * EPH_PI;
    eph->Cuc = WORDEXTR_extract_value(sf2, SF2_CUC);
    eph->e = WORDEXTR_extract_value(sf2, SF2_E);
    eph->Cus = WORDEXTR_extract_value(sf2, SF2_CUS);
    eph->sqrt_A = WORDEXTR_extract_value(sf2, SF2_SQRT_A);
    eph->toe = static_cast<S32>(WORDEXTR_extract_value(sf2, SF2_TOE));
    eph->fit_interval = WORDEXTR_extract_bits(sf2, SF2_FIT) != 0 ? 6 : 4;
    eph->AODO = static_cast<U16>(static_cast<S32>(WORDEXTR_extract_value(sf2, SF2_AODO)));

    eph->Cic = WORDEXTR_extract_value(sf3, SF3_CIC);
    eph->Omega_0 = WORDEXTR_extract_value(sf3, SF3_OMEGA_0) * EPH_PI;
    eph->Cis = WORDEXTR_extract_value(sf3, SF3_CIS);
    eph->i0 = WORDEXTR_extract_value(sf3, SF3_I0) * EPH_PI;
    eph->Crc = WORDEXTR_extract_value(sf3, SF3_CRC);
    eph->omega = WORDEXTR_extract_value(sf3, SF3_OMEGA) * EPH_PI;
    eph->Omega_dot = WORDEXTR_extract_value(sf3, SF3_OMEGA_DOT) * EPH_PI;
    eph->IDOT = WORDEXTR_extract_value(sf3, SF3_IDOT);

    // Subframes 1 and 2 belong to one issue of data when IODE is the low byte of IODC.
    return (eph->IODE == (eph->IODC & 0xFF)) ? 1 : 0;
}

void Eph_reset() {
    std::memset(GPSeph, 0, sizeof GPSeph);
    std::memset(QZSSeph, 0, sizeof QZSSeph);
    std::memset(static_cast<void*>(Gloeph), 0, sizeof Gloeph);
    std::memset(static_cast<void*>(Bd2d1eph), 0, sizeof Bd2d1eph);
    std::memset(static_cast<void*>(Bd2d2eph), 0, sizeof Bd2d2eph);
    eph_bd2_d2_double_check_reset();
}
