// Decoded broadcast ephemerides, one record per satellite, and the GPS/QZSS decoder of
// subframes 1 to 3 (IS-GPS-200 layout, which QZSS uses unchanged).
#include "ephemeris.h"

#include <cstring>

#include "const.h"
#include "ephemeris_internal.h"
#include "ephemeris_tables.h"
#include "obs.h"
#include "week_rollover.h"

namespace {

// The GEO satellites broadcast D2 and have their records in the D2 table, the others D1.
constexpr SV_SET_T BD2_GEO_SV = Constellation_table[GNSS_TYPE_BD2].nav_geo;

EPH_T GPSeph[GPS_NSAT];
EPH_T QZSSeph[QZSS_NSAT];
GLOEPH_T Gloeph[GLO_NSAT];
BD2EPH_T Bd2d1eph[BD2_NSAT];
BD2EPH_T Bd2d2eph[BD2_NSAT];

// Scale factors of the orbit fields as the broadcast decoders have always used them: decimal
// approximations of the powers of two, and pi applied in a second step.
constexpr D64 SCALE_2_M5 = 0.03125;
constexpr D64 SCALE_2_M19 = 1.0 / 524288.0;
constexpr D64 SCALE_2_M29 = 1.8626451492309e-09;
constexpr D64 SCALE_2_M31 = 4.6566128730773e-10;
constexpr D64 SCALE_2_M33 = 1.1641532182693e-10;
constexpr D64 SCALE_2_M43 = 1.1368683772161e-13;
constexpr D64 SCALE_2_M43_PI = 3.5715773419606577e-13;  // for delta n and IDOT, pi included
// The clock fields use exact powers of two.
constexpr D64 CLK_2_M31 = 1.0 / 2147483648.0;
constexpr D64 CLK_2_M43 = CLK_2_M31 / 4096.0;
constexpr D64 CLK_2_M55 = CLK_2_M43 / 4096.0;

// A field of the 30-bit GPS/QZSS word: data bits first_bit.. of word `word` (1..10). A field
// that continues into another word takes its low `low_nbits` bits from data bits 1.. of
// `low_word`; nbits is the width of the whole field. The value is raw times scale, times pi
// for the semicircle quantities.
struct GPS_FIELD_T {
    U08 word;
    U08 first_bit;
    U08 nbits;
    bool is_signed;
    U08 low_word;
    U08 low_nbits;
    D64 scale;
    bool semicircles;
};

constexpr bool U = false;
constexpr bool S = true;
constexpr bool PI = true;
constexpr bool NO_PI = false;

// clang-format off
//                                       word bit width sign  low word/bits  scale      pi
// Subframe 1
constexpr GPS_FIELD_T SF1_TOW        = {2,   1,  17,  U,    0,  0,  1.0,            NO_PI};
constexpr GPS_FIELD_T SF1_WN         = {3,   1,  10,  U,    0,  0,  1.0,            NO_PI};
constexpr GPS_FIELD_T SF1_CODES_L2   = {3,   11, 2,   U,    0,  0,  1.0,            NO_PI};
constexpr GPS_FIELD_T SF1_URA        = {3,   13, 4,   U,    0,  0,  1.0,            NO_PI};
constexpr GPS_FIELD_T SF1_HEALTH     = {3,   17, 6,   U,    0,  0,  1.0,            NO_PI};
constexpr GPS_FIELD_T SF1_IODC       = {3,   23, 10,  U,    8,  8,  1.0,            NO_PI};
constexpr GPS_FIELD_T SF1_L2P        = {4,   1,  1,   U,    0,  0,  1.0,            NO_PI};
constexpr GPS_FIELD_T SF1_TGD        = {7,   17, 8,   S,    0,  0,  CLK_2_M31,      NO_PI};
constexpr GPS_FIELD_T SF1_TOC        = {8,   9,  16,  U,    0,  0,  16.0,           NO_PI};
constexpr GPS_FIELD_T SF1_AF2        = {9,   1,  8,   S,    0,  0,  CLK_2_M55,      NO_PI};
constexpr GPS_FIELD_T SF1_AF1        = {9,   9,  16,  S,    0,  0,  CLK_2_M43,      NO_PI};
constexpr GPS_FIELD_T SF1_AF0        = {10,  1,  22,  S,    0,  0,  CLK_2_M31,      NO_PI};
// Subframe 2
constexpr GPS_FIELD_T SF2_IODE       = {3,   1,  8,   U,    0,  0,  1.0,            NO_PI};
constexpr GPS_FIELD_T SF2_CRS        = {3,   9,  16,  S,    0,  0,  SCALE_2_M5,     NO_PI};
constexpr GPS_FIELD_T SF2_DELTA_N    = {4,   1,  16,  S,    0,  0,  SCALE_2_M43_PI, NO_PI};
constexpr GPS_FIELD_T SF2_M0         = {4,   17, 32,  S,    5,  24, SCALE_2_M31,    PI};
constexpr GPS_FIELD_T SF2_CUC        = {6,   1,  16,  S,    0,  0,  SCALE_2_M29,    NO_PI};
constexpr GPS_FIELD_T SF2_E          = {6,   17, 32,  U,    7,  24, SCALE_2_M33,    NO_PI};
constexpr GPS_FIELD_T SF2_CUS        = {8,   1,  16,  S,    0,  0,  SCALE_2_M29,    NO_PI};
constexpr GPS_FIELD_T SF2_SQRT_A     = {8,   17, 32,  U,    9,  24, SCALE_2_M19,    NO_PI};
constexpr GPS_FIELD_T SF2_TOE        = {10,  1,  16,  U,    0,  0,  16.0,           NO_PI};
constexpr GPS_FIELD_T SF2_FIT        = {10,  17, 1,   U,    0,  0,  1.0,            NO_PI};
constexpr GPS_FIELD_T SF2_AODO       = {10,  18, 5,   U,    0,  0,  900.0,          NO_PI};
// Subframe 3
constexpr GPS_FIELD_T SF3_CIC        = {3,   1,  16,  S,    0,  0,  SCALE_2_M29,    NO_PI};
constexpr GPS_FIELD_T SF3_OMEGA_0    = {3,   17, 32,  S,    4,  24, SCALE_2_M31,    PI};
constexpr GPS_FIELD_T SF3_CIS        = {5,   1,  16,  S,    0,  0,  SCALE_2_M29,    NO_PI};
constexpr GPS_FIELD_T SF3_I0         = {5,   17, 32,  S,    6,  24, SCALE_2_M31,    PI};
constexpr GPS_FIELD_T SF3_CRC        = {7,   1,  16,  S,    0,  0,  SCALE_2_M5,     NO_PI};
constexpr GPS_FIELD_T SF3_OMEGA      = {7,   17, 32,  S,    8,  24, SCALE_2_M31,    PI};
constexpr GPS_FIELD_T SF3_OMEGA_DOT  = {9,   1,  24,  S,    0,  0,  SCALE_2_M43,    PI};
constexpr GPS_FIELD_T SF3_IDOT       = {10,  9,  14,  S,    0,  0,  SCALE_2_M43_PI, NO_PI};
// clang-format on

constexpr S32 TOW_COUNT_SECONDS = 6;
constexpr S32 HALF_WEEK_SECONDS = 302400;
constexpr S32 GPS_WEEK_MODULUS = 1024;

// Data bits first..first+nbits-1 of a word held with data bit 1 at U32 bit 29.
U32 word_bits(U32 word, S32 first_bit, S32 nbits) {
    return (word << (first_bit + 1)) >> (32 - nbits);
}

// The raw field of one subframe (words 1..10 at sf[0..9]), two's complement when signed.
S32 field_raw(const U32* sf, const GPS_FIELD_T& f) {
    const S32 high_nbits = f.nbits - f.low_nbits;
    U32 raw = word_bits(sf[f.word - 1], f.first_bit, high_nbits);
    if (f.low_nbits > 0) {
        raw = (raw << f.low_nbits) | word_bits(sf[f.low_word - 1], 1, f.low_nbits);
    }
    if (f.is_signed && f.nbits < 32 && (raw & (1U << (f.nbits - 1))) != 0) {
        raw |= ~((1U << f.nbits) - 1U);
    }
    return static_cast<S32>(raw);
}

U32 field_unsigned(const U32* sf, const GPS_FIELD_T& f) {
    return static_cast<U32>(field_raw(sf, f));
}

// The field in physical units.
D64 field_value(const U32* sf, const GPS_FIELD_T& f) {
    const D64 raw =
        f.is_signed ? static_cast<D64>(field_raw(sf, f)) : static_cast<D64>(field_unsigned(sf, f));
    const D64 value = raw * f.scale;
    return f.semicircles ? value * EPH_PI : value;
}

// A whole-number field scaled by an integer factor (times of week, AODO).
S32 field_integer(const U32* sf, const GPS_FIELD_T& f) {
    return static_cast<S32>(field_unsigned(sf, f)) * static_cast<S32>(f.scale);
}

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

    eph->start_tow = field_unsigned(sf1, SF1_TOW) * TOW_COUNT_SECONDS;
    eph->codes_on_L2 = static_cast<U08>(field_unsigned(sf1, SF1_CODES_L2));
    eph->SV_accuracy_meters = Sv_accuracy_table[field_unsigned(sf1, SF1_URA)];
    eph->health = static_cast<U08>(field_unsigned(sf1, SF1_HEALTH));
    eph->IODC = static_cast<S16>(field_unsigned(sf1, SF1_IODC));
    eph->L2_P_data_flag = static_cast<U08>(field_unsigned(sf1, SF1_L2P));
    eph->TGD = static_cast<F32>(field_value(sf1, SF1_TGD));
    eph->toc = field_integer(sf1, SF1_TOC);
    eph->af2 = static_cast<F32>(field_value(sf1, SF1_AF2));
    eph->af1 = static_cast<F32>(field_value(sf1, SF1_AF1));
    eph->af0 = static_cast<F32>(field_value(sf1, SF1_AF0));
    eph->WN = full_gps_week(static_cast<S32>(field_unsigned(sf1, SF1_WN)), eph->toc,
                            static_cast<S32>(eph->start_tow));

    eph->IODE = static_cast<S16>(field_unsigned(sf2, SF2_IODE));
    eph->Crs = field_value(sf2, SF2_CRS);
    eph->delta_n = field_value(sf2, SF2_DELTA_N);
    eph->M0 = field_value(sf2, SF2_M0);
    eph->Cuc = field_value(sf2, SF2_CUC);
    eph->e = field_value(sf2, SF2_E);
    eph->Cus = field_value(sf2, SF2_CUS);
    eph->sqrt_A = field_value(sf2, SF2_SQRT_A);
    eph->toe = field_integer(sf2, SF2_TOE);
    eph->fit_interval = field_unsigned(sf2, SF2_FIT) != 0 ? 6 : 4;
    eph->AODO = static_cast<U16>(field_integer(sf2, SF2_AODO));

    eph->Cic = field_value(sf3, SF3_CIC);
    eph->Omega_0 = field_value(sf3, SF3_OMEGA_0);
    eph->Cis = field_value(sf3, SF3_CIS);
    eph->i0 = field_value(sf3, SF3_I0);
    eph->Crc = field_value(sf3, SF3_CRC);
    eph->omega = field_value(sf3, SF3_OMEGA);
    eph->Omega_dot = field_value(sf3, SF3_OMEGA_DOT);
    eph->IDOT = field_value(sf3, SF3_IDOT);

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
