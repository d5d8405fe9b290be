// Decoded broadcast ephemerides, one record per satellite, and their decoders.
#pragma once

#include "const.h"
#include "data_type.h"

// One GPS or QZSS ephemeris (also the body of a BeiDou one). Values are held already scaled
// to physical units: metres, seconds, radians, radians per second.
struct EPH_T {
    D64 M0;
    D64 e;
    D64 sqrt_A;
    D64 Omega_0;
    D64 i0;
    D64 omega;
    D64 Omega_dot;
    D64 A;  // semi-major axis, metres; BeiDou only
    S16 prn;
    S16 IODC;  // GPS/QZSS 10-bit IODC; BeiDou AODC
    S16 IODE;  // GPS/QZSS 8-bit IODE; BeiDou AODE
    S16 WN;    // GPS/QZSS full GPS week; BeiDou week as broadcast
    S08 valid;
    S08 data_source;
    U16 AODO;
    F32 TGD;
    F32 TGD1;
    F32 TGD2;
    F32 af0;
    F32 af1;
    F32 af2;
    D64 Crs;
    D64 Cuc;
    D64 Cus;
    D64 Cic;
    D64 Cis;
    D64 Crc;
    D64 delta_n;
    D64 IDOT;
    D64 SV_accuracy_meters;
    S32 toc;
    S32 toe;
    U08 URA;  // BeiDou URAI index as broadcast
    U08 health;
    U08 codes_on_L2;
    U08 L2_P_data_flag;
    S08 valid_check;
    S08 valid_check_count;
    U32 start_tow;     // transmission time, seconds of week
    U08 fit_interval;  // hours
};

// A BeiDou ephemeris: the satellite number, then exactly the fields of EPH_T.
struct BD2EPH_HEAD_T {
    S16 bd2_svid;
};
struct BD2EPH_T : BD2EPH_HEAD_T, EPH_T {};

// One GLONASS ephemeris: PZ-90 position in km, velocity in km/s, acceleration in km/s^2.
struct GLOEPH_T {
    D64 Xn;
    D64 Yn;
    D64 Zn;
    F32 dXn;
    F32 dYn;
    F32 dZn;
    F32 ddXn;
    F32 ddYn;
    F32 ddZn;
    F32 gamma_n;
    F32 tau_n;
    F32 delta_tau_n;
    S32 tb;   // seconds of the Moscow day
    U16 NT;   // day within the four-year interval
    S32 tod;  // frame start time tk, seconds of the day
    U08 FT;
    S16 slot_n;
    U08 M;
    U08 healthy;  // bits 3..1 Bn, bit 0 ln
    U08 En;
    U08 p1234;
    U08 P_flag;
    S08 k_num;
    S16 valid;
    U16 rsvd1;
    U32 rsvd2;
    U16 N4;
    U08 FT_index;  // F_T as broadcast (accuracy index, GLONASS-M)
    U08 ln5;       // l_n of string 5 (GLONASS-M)
};

// Record accessors. A satellite number outside the table gives a null pointer.
EPH_T* Eph_gps_qzss_get_reference(S16 gnss_type, S16 prn);  // GPS 1..32, QZSS 1..10
GLOEPH_T* Eph_glonass_get_reference(S16 slot);              // 1..24
// BeiDou 1..63: the GEO satellites (1..5, 59..63) in the D2 table, the others in the D1 table.
BD2EPH_T* Eph_beidou_get_reference(S16 prn);

// Decoders. subframe_p holds the words in the 30-bit layout (GLONASS: three words a string).
S16 Eph_gps_qzss_update(const U32* subframe_p, EPH_T* eph);
S16 Eph_glonass_update(const U32 (*string_p)[3], GLOEPH_T* gloeph, D64* glo_tau_c_p);
// 1 when strings 1 to 5 carry dates that exist: day NT 1 to 1461, tb index 1 to 95, interval N4
// not 0. A set with any other gives no record.
S16 Eph_glonass_has_possible_dates(const U32 (*string_p)[3]);
S16 Eph_bd2_d1_update(const U32* subframe_p, BD2EPH_T* bd2d1eph, F32* bd2_a, S32* bd2_b);
S16 Eph_bd2_d2_update(U08 svid, const U32* subframe_p, BD2EPH_T* bd2d2eph);

// All tables and the D2 double-check state back to zero, as at program start.
void Eph_reset();
