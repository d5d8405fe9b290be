// BeiDou ephemerides: the D1 message of the MEO and IGSO satellites (subframes 1 to 3) and the
// D2 message of the GEO satellites (subframe 1, pages 1 to 10), with the D2 double check that
// takes a changed GEO ephemeris only once it has been received twice in the same form.
#include <array>
#include <cstring>

#include "const.h"
#include "ephemeris.h"
#include "ephemeris_internal.h"
#include "ephemeris_tables.h"
#include "word_extract.h"

namespace {

constexpr S32 D1_WORDS_PER_SUBFRAME = 10;
constexpr S32 D2_WORDS_PER_PAGE = 5;
constexpr S32 D2_PAGES = 10;
// The GEO satellites, which broadcast D2; the double check keeps one copy for each.
constexpr SV_SET_T D2_GEO_SV = Constellation_table[GNSS_TYPE_BD2].nav_geo;
constexpr S32 D2_NGEO = D2_GEO_SV.size();

// The copy of the last subframe-1 page set of one GEO satellite.
struct BD2_D2_EPH_DOUBLE_CHECK_T {
    S08 has_init_eph;  // not used: Bd2_d2_eph_double_check_flag says whether `words` is filled
    U32 words[D2_PAGES][D2_WORDS_PER_PAGE];
};

BD2_D2_EPH_DOUBLE_CHECK_T Bd2_d2_eph_double_check[D2_NGEO];
U16 Bd2_d2_eph_double_check_flag[D2_NGEO];

// Scale factors: exact powers of two (the semicircle quantities delta n, M0, i0, Omega dot,
// IDOT, Omega0 and omega are then multiplied by pi), and the TGD step of 0.1 ns as the nearest
// single-precision number.
constexpr D64 TGD_SCALE = static_cast<D64>(1.0e-10F);
constexpr D64 P2_3 = WORDEXTR_pow2(3);
constexpr D64 P2_M6 = WORDEXTR_pow2(-6);
constexpr D64 P2_M19 = WORDEXTR_pow2(-19);
constexpr D64 P2_M24 = WORDEXTR_pow2(-24);
constexpr D64 P2_M27 = WORDEXTR_pow2(-27);
constexpr D64 P2_M30 = WORDEXTR_pow2(-30);
constexpr D64 P2_M31 = WORDEXTR_pow2(-31);
constexpr D64 P2_M33 = WORDEXTR_pow2(-33);
constexpr D64 P2_M43 = WORDEXTR_pow2(-43);
constexpr D64 P2_M50 = WORDEXTR_pow2(-50);
constexpr D64 P2_M66 = WORDEXTR_pow2(-66);

using enum NAV_WORDS_T;
using enum NAV_SIGN_T;

// D1 subframes 1 to 3 as the BeiDou ICD lays them out, one after another in the satellite's
// row: subframe s word w is word SFs + w. A field that ends one word and starts the next has
// its part in the next word as low part.
constexpr U08 SF1 = 0;
constexpr U08 SF2 = D1_WORDS_PER_SUBFRAME;
constexpr U08 SF3 = 2 * D1_WORDS_PER_SUBFRAME;

// clang-format off
// Columns: words, {word, first bit, width}, the low part of a split field or {}, sign, scale.
constexpr NAV_FIELD_T D1_SOW       = {BD2_D1, {SF1 + 1,  19, 8},  {SF1 + 2,  1,  12}, U, 1.0};
constexpr NAV_FIELD_T D1_SATH1     = {BD2_D1, {SF1 + 2,  13, 1},  {},                 U, 1.0};
constexpr NAV_FIELD_T D1_AODC      = {BD2_D1, {SF1 + 2,  14, 5},  {},                 U, 1.0};
constexpr NAV_FIELD_T D1_URAI      = {BD2_D1, {SF1 + 2,  19, 4},  {},                 U, 1.0};
constexpr NAV_FIELD_T D1_WN        = {BD2_D1, {SF1 + 3,  1,  13}, {},                 U, 1.0};
constexpr NAV_FIELD_T D1_TOC       = {BD2_D1, {SF1 + 3,  14, 9},  {SF1 + 4,  1,  8},  U, P2_3};
constexpr NAV_FIELD_T D1_TGD1      = {BD2_D1, {SF1 + 4,  9,  10}, {},                 S, TGD_SCALE};
constexpr NAV_FIELD_T D1_TGD2      = {BD2_D1, {SF1 + 4,  19, 4},  {SF1 + 5,  1,  6},  S, TGD_SCALE};
constexpr NAV_FIELD_T D1_ALPHA0    = {BD2_D1, {SF1 + 5,  7,  8},  {},                 S, P2_M30};
constexpr NAV_FIELD_T D1_ALPHA1    = {BD2_D1, {SF1 + 5,  15, 8},  {},                 S, P2_M27};
constexpr NAV_FIELD_T D1_ALPHA2    = {BD2_D1, {SF1 + 6,  1,  8},  {},                 S, P2_M24};
constexpr NAV_FIELD_T D1_ALPHA3    = {BD2_D1, {SF1 + 6,  9,  8},  {},                 S, P2_M24};
constexpr NAV_FIELD_T D1_BETA0     = {BD2_D1, {SF1 + 6,  17, 6},  {SF1 + 7,  1,  2},  S, 1 << 11};
constexpr NAV_FIELD_T D1_BETA1     = {BD2_D1, {SF1 + 7,  3,  8},  {},                 S, 1 << 14};
constexpr NAV_FIELD_T D1_BETA2     = {BD2_D1, {SF1 + 7,  11, 8},  {},                 S, 1 << 16};
constexpr NAV_FIELD_T D1_BETA3     = {BD2_D1, {SF1 + 7,  19, 4},  {SF1 + 8,  1,  4},  S, 1 << 16};
constexpr NAV_FIELD_T D1_A2        = {BD2_D1, {SF1 + 8,  5,  11}, {},                 S, P2_M66};
constexpr NAV_FIELD_T D1_A0        = {BD2_D1, {SF1 + 8,  16, 7},  {SF1 + 9,  1,  17}, S, P2_M33};
constexpr NAV_FIELD_T D1_A1        = {BD2_D1, {SF1 + 9,  18, 5},  {SF1 + 10, 1,  17}, S, P2_M50};
constexpr NAV_FIELD_T D1_AODE      = {BD2_D1, {SF1 + 10, 18, 5},  {},                 U, 1.0};

constexpr NAV_FIELD_T D1_DELTA_N   = {BD2_D1, {SF2 + 2,  13, 10}, {SF2 + 3,  1,  6},  S, P2_M43};
constexpr NAV_FIELD_T D1_CUC       = {BD2_D1, {SF2 + 3,  7,  16}, {SF2 + 4,  1,  2},  S, P2_M31};
constexpr NAV_FIELD_T D1_M0        = {BD2_D1, {SF2 + 4,  3,  20}, {SF2 + 5,  1,  12}, S, P2_M31};
constexpr NAV_FIELD_T D1_E         = {BD2_D1, {SF2 + 5,  13, 10}, {SF2 + 6,  1,  22}, U, P2_M33};
constexpr NAV_FIELD_T D1_CUS       = {BD2_D1, {SF2 + 7,  1,  18}, {},                 S, P2_M31};
constexpr NAV_FIELD_T D1_CRC       = {BD2_D1, {SF2 + 7,  19, 4},  {SF2 + 8,  1,  14}, S, P2_M6};
constexpr NAV_FIELD_T D1_CRS       = {BD2_D1, {SF2 + 8,  15, 8},  {SF2 + 9,  1,  10}, S, P2_M6};
constexpr NAV_FIELD_T D1_SQRT_A    = {BD2_D1, {SF2 + 9,  11, 12}, {SF2 + 10, 1,  20}, U, P2_M19};
// toe: its high 2 bits end subframe 2, its low 15 bits (w2 b13..22 + w3 b1..5) start subframe 3.
constexpr NAV_FIELD_T D1_TOE       = {BD2_D1, {SF2 + 10, 21, 2},  {SF3 + 2,  13, 15}, U, P2_3};

constexpr NAV_FIELD_T D1_I0        = {BD2_D1, {SF3 + 3,  6,  17}, {SF3 + 4,  1,  15}, S, P2_M31};
constexpr NAV_FIELD_T D1_CIC       = {BD2_D1, {SF3 + 4,  16, 7},  {SF3 + 5,  1,  11}, S, P2_M31};
constexpr NAV_FIELD_T D1_OMEGA_DOT = {BD2_D1, {SF3 + 5,  12, 11}, {SF3 + 6,  1,  13}, S, P2_M43};
constexpr NAV_FIELD_T D1_CIS       = {BD2_D1, {SF3 + 6,  14, 9},  {SF3 + 7,  1,  9},  S, P2_M31};
constexpr NAV_FIELD_T D1_IDOT      = {BD2_D1, {SF3 + 7,  10, 13}, {SF3 + 8,  1,  1},  S, P2_M43};
constexpr NAV_FIELD_T D1_OMEGA_0   = {BD2_D1, {SF3 + 8,  2,  21}, {SF3 + 9,  1,  11}, S, P2_M31};
constexpr NAV_FIELD_T D1_OMEGA     = {BD2_D1, {SF3 + 9,  12, 11}, {SF3 + 10, 1,  21}, S, P2_M31};
// clang-format on

// D2 subframe 1, pages 1 to 10, held one after another: page p word w is word PGp + w. Most
// quantities are split between the end of one page and the start of the next; a high or low
// part that reaches the end of its word continues in the next word of its page.
constexpr U08 PG1 = 0;
constexpr U08 PG3 = 2 * D2_WORDS_PER_PAGE;
constexpr U08 PG4 = 3 * D2_WORDS_PER_PAGE;
constexpr U08 PG5 = 4 * D2_WORDS_PER_PAGE;
constexpr U08 PG6 = 5 * D2_WORDS_PER_PAGE;
constexpr U08 PG7 = 6 * D2_WORDS_PER_PAGE;
constexpr U08 PG8 = 7 * D2_WORDS_PER_PAGE;
constexpr U08 PG9 = 8 * D2_WORDS_PER_PAGE;
constexpr U08 PG10 = 9 * D2_WORDS_PER_PAGE;

// clang-format off
// Columns: words, {word, first bit, width}, the low part of a split field or {}, sign, scale.
constexpr NAV_FIELD_T D2_SATH1     = {BD2_D2, {PG1 + 2,  17, 1},  {},                 U, 1.0};
constexpr NAV_FIELD_T D2_AODC      = {BD2_D2, {PG1 + 2,  18, 5},  {},                 U, 1.0};
constexpr NAV_FIELD_T D2_URAI      = {BD2_D2, {PG1 + 3,  1,  4},  {},                 U, 1.0};
constexpr NAV_FIELD_T D2_WN        = {BD2_D2, {PG1 + 3,  5,  13}, {},                 U, 1.0};
constexpr NAV_FIELD_T D2_TOC       = {BD2_D2, {PG1 + 3,  18, 5},  {PG1 + 4,  1,  12}, U, P2_3};
constexpr NAV_FIELD_T D2_TGD1      = {BD2_D2, {PG1 + 4,  13, 10}, {},                 S, TGD_SCALE};
constexpr NAV_FIELD_T D2_TGD2      = {BD2_D2, {PG1 + 5,  1,  10}, {},                 S, TGD_SCALE};
constexpr NAV_FIELD_T D2_A0        = {BD2_D2, {PG3 + 4,  11, 12}, {PG3 + 5,  1,  12}, S, P2_M33};
constexpr NAV_FIELD_T D2_A1        = {BD2_D2, {PG3 + 5,  13, 4},  {PG4 + 2,  17, 18}, S, P2_M50};
constexpr NAV_FIELD_T D2_A2        = {BD2_D2, {PG4 + 3,  13, 10}, {PG4 + 4,  1,  1},  S, P2_M66};
constexpr NAV_FIELD_T D2_AODE      = {BD2_D2, {PG4 + 4,  2,  5},  {},                 U, 1.0};
constexpr NAV_FIELD_T D2_DELTA_N   = {BD2_D2, {PG4 + 4,  7,  16}, {},                 S, P2_M43};
constexpr NAV_FIELD_T D2_CUC       = {BD2_D2, {PG4 + 5,  1,  14}, {PG5 + 2,  17, 4},  S, P2_M31};
constexpr NAV_FIELD_T D2_M0        = {BD2_D2, {PG5 + 2,  21, 24}, {PG5 + 4,  1,  8},  S, P2_M31};
constexpr NAV_FIELD_T D2_CUS       = {BD2_D2, {PG5 + 4,  9,  14}, {PG5 + 5,  1,  4},  S, P2_M31};
constexpr NAV_FIELD_T D2_E         = {BD2_D2, {PG5 + 5,  5,  10}, {PG6 + 2,  17, 22}, U, P2_M33};
constexpr NAV_FIELD_T D2_SQRT_A    = {BD2_D2, {PG6 + 3,  17, 28}, {PG6 + 5,  1,  4},  U, P2_M19};
constexpr NAV_FIELD_T D2_CIC       = {BD2_D2, {PG6 + 5,  5,  10}, {PG7 + 2,  17, 8},  S, P2_M31};
constexpr NAV_FIELD_T D2_CIS       = {BD2_D2, {PG7 + 3,  3,  18}, {},                 S, P2_M31};
constexpr NAV_FIELD_T D2_TOE       = {BD2_D2, {PG7 + 3,  21, 2},  {PG7 + 4,  1,  15}, U, P2_3};
constexpr NAV_FIELD_T D2_I0        = {BD2_D2, {PG7 + 4,  16, 21}, {PG8 + 2,  17, 11}, S, P2_M31};
constexpr NAV_FIELD_T D2_CRC       = {BD2_D2, {PG8 + 3,  6,  17}, {PG8 + 4,  1,  1},  S, P2_M6};
constexpr NAV_FIELD_T D2_CRS       = {BD2_D2, {PG8 + 4,  2,  18}, {},                 S, P2_M6};
constexpr NAV_FIELD_T D2_OMEGA_DOT = {BD2_D2, {PG8 + 4,  20, 19}, {PG9 + 2,  17, 5},  S, P2_M43};
constexpr NAV_FIELD_T D2_OMEGA_0   = {BD2_D2, {PG9 + 2,  22, 23}, {PG9 + 4,  1,  9},  S, P2_M31};
constexpr NAV_FIELD_T D2_OMEGA     = {BD2_D2, {PG9 + 4,  10, 27}, {PG10 + 2, 17, 5},  S, P2_M31};
constexpr NAV_FIELD_T D2_IDOT      = {BD2_D2, {PG10 + 2, 22, 1},  {PG10 + 3, 1,  13}, S, P2_M43};
// clang-format on

// Where one BeiDou message puts the ephemeris quantities that both messages broadcast.
struct BD2_LAYOUT_T {
    NAV_FIELD_T sath1, aodc, urai, wn, toc, tgd1, tgd2, a0, a1, a2, aode;
    NAV_FIELD_T delta_n, cuc, m0, e, cus, crc, crs, sqrt_a, toe;
    NAV_FIELD_T i0, cic, omega_dot, cis, idot, omega_0, omega;
};

constexpr BD2_LAYOUT_T D1_LAYOUT = {
    D1_SATH1,  D1_AODC, D1_URAI,    D1_WN,  D1_TOC,       D1_TGD1, D1_TGD2, D1_A0,      D1_A1,
    D1_A2,     D1_AODE, D1_DELTA_N, D1_CUC, D1_M0,        D1_E,    D1_CUS,  D1_CRC,     D1_CRS,
    D1_SQRT_A, D1_TOE,  D1_I0,      D1_CIC, D1_OMEGA_DOT, D1_CIS,  D1_IDOT, D1_OMEGA_0, D1_OMEGA};
constexpr BD2_LAYOUT_T D2_LAYOUT = {
    D2_SATH1,  D2_AODC, D2_URAI,    D2_WN,  D2_TOC,       D2_TGD1, D2_TGD2, D2_A0,      D2_A1,
    D2_A2,     D2_AODE, D2_DELTA_N, D2_CUC, D2_M0,        D2_E,    D2_CUS,  D2_CRC,     D2_CRS,
    D2_SQRT_A, D2_TOE,  D2_I0,      D2_CIC, D2_OMEGA_DOT, D2_CIS,  D2_IDOT, D2_OMEGA_0, D2_OMEGA};

D64 accuracy_of(U32 urai) {
    return Sv_accuracy_table[urai & 15U];
}

// What both BeiDou messages broadcast for one ephemeris, already scaled.
struct BD2_DECODED_T {
    U32 sath1;
    U32 aodc;
    U32 urai;
    U32 wn;
    S32 toc;
    S32 toe;
    F32 tgd1;
    F32 tgd2;
    F32 a0;
    F32 a1;
    F32 a2;
    U32 aode;
    D64 delta_n;
    D64 cuc;
    D64 m0;
    D64 e;
    D64 cus;
    D64 crc;
    D64 crs;
    D64 sqrt_a;
    D64 i0;
    D64 cic;
    D64 omega_dot;
    D64 cis;
    D64 idot;
    D64 omega_0;
    D64 omega;
};

// The record fields that the D1 and D2 decoders fill alike.
void store_ephemeris(const BD2_DECODED_T& d, BD2EPH_T* eph) {
    eph->M0 = d.m0;
    eph->e = d.e;
    eph->sqrt_A = d.sqrt_a;
    eph->Omega_0 = d.omega_0;
    eph->i0 = d.i0;
    eph->omega = d.omega;
    eph->Omega_dot = d.omega_dot;
    eph->A = d.sqrt_a * d.sqrt_a;
    eph->prn = eph->bd2_svid;
    eph->IODC = static_cast<S16>(d.aodc);
    eph->IODE = static_cast<S16>(d.aode);
    eph->WN = static_cast<S16>(d.wn);
    eph->AODO = 0;
    eph->Crs = d.crs;
    eph->Cuc = d.cuc;
    eph->Cus = d.cus;
    eph->Cic = d.cic;
    eph->Cis = d.cis;
    eph->Crc = d.crc;
    eph->IDOT = d.idot;
    eph->delta_n = d.delta_n;
    eph->TGD1 = d.tgd1;
    eph->TGD2 = d.tgd2;
    eph->af0 = d.a0;
    eph->af1 = d.a1;
    eph->af2 = d.a2;
    eph->toc = d.toc;
    eph->toe = d.toe;
    eph->URA = static_cast<U08>(d.urai);
    eph->health = static_cast<U08>(d.sath1);
}

// How the quantities are held: raw bits, whole numbers, doubles, single precision (computed
// in double, then held as F32), semicircles turned into radians.
[[gnu::always_inline]] inline U32 bits(const U32* words, const NAV_FIELD_T& f) {
    return WORDEXTR_extract_bits(words, f);
}
[[gnu::always_inline]] inline S32 whole(const U32* words, const NAV_FIELD_T& f) {
    return static_cast<S32>(WORDEXTR_extract_value(words, f));
}
[[gnu::always_inline]] inline D64 value(const U32* words, const NAV_FIELD_T& f) {
    return WORDEXTR_extract_value(words, f);
}
[[gnu::always_inline]] inline F32 single(const U32* words, const NAV_FIELD_T& f) {
    return static_cast<F32>(WORDEXTR_extract_value(words, f));
}
[[gnu::always_inline]] inline D64 semicircles(const U32* words, const NAV_FIELD_T& f) {
    return WORDEXTR_extract_value(words, f) * EPH_PI;
}

// The quantities of one message, scaled. Single-precision quantities are computed in double
// and held as F32; the harmonic corrections pass through F32 too before they are widened.
template <const BD2_LAYOUT_T& l>
BD2_DECODED_T decode_ephemeris(const U32* words) {
    BD2_DECODED_T d{};
    d.sath1 = bits(words, l.sath1);
    d.aodc = bits(words, l.aodc);
    d.urai = bits(words, l.urai);
    d.wn = bits(words, l.wn);
    d.toc = whole(words, l.toc);
    d.toe = whole(words, l.toe);
    d.tgd1 = single(words, l.tgd1);
    d.tgd2 = single(words, l.tgd2);
    d.a0 = single(words, l.a0);
    d.a1 = single(words, l.a1);
    d.a2 = single(words, l.a2);
    d.aode = bits(words, l.aode);
    d.delta_n = semicircles(words, l.delta_n);
    d.cuc = single(words, l.cuc);
    d.m0 = semicircles(words, l.m0);
    d.e = value(words, l.e);
    d.cus = single(words, l.cus);
    d.crc = single(words, l.crc);
    d.crs = single(words, l.crs);
    d.sqrt_a = value(words, l.sqrt_a);
    d.i0 = semicircles(words, l.i0);
    d.cic = single(words, l.cic);
    d.omega_dot = semicircles(words, l.omega_dot);
    d.cis = single(words, l.cis);
    d.idot = semicircles(words, l.idot);
    d.omega_0 = semicircles(words, l.omega_0);
    d.omega = semicircles(words, l.omega);
    return d;
}

// dws_p: words 1..5 of pages 1..10, page 1 first.
S16 bd2_eph_double_check(S16 svid, const U32* dws_p) {
    const int geo = D2_GEO_SV.index_of(svid);
    if (geo < 0) {
        return 0;
    }
    BD2_D2_EPH_DOUBLE_CHECK_T& copy = Bd2_d2_eph_double_check[geo];
    S16 data_is_the_same = 1;
    if (Bd2_d2_eph_double_check_flag[geo] == 0) {
        // The first set of a satellite has nothing to be compared with.
        Bd2_d2_eph_double_check_flag[geo] = 1;
    } else {
        // Words 1 and 2 carry the SOW, which changes with every page; the ephemeris lies in
        // words 3 to 5.
        for (S32 p = 0; p < D2_PAGES; ++p) {
            for (S32 w = 2; w < D2_WORDS_PER_PAGE; ++w) {
                if (dws_p[p * D2_WORDS_PER_PAGE + w] != copy.words[p][w]) {
                    data_is_the_same = 0;
                }
            }
        }
    }
    std::memcpy(copy.words, dws_p, sizeof copy.words);
    return data_is_the_same;
}

}  // namespace

S16 Eph_bd2_d1_update(const U32* subframe_p, BD2EPH_T* bd2d1eph, F32* bd2_a, S32* bd2_b) {
    const U32* row = subframe_p;
    const BD2_DECODED_T d = decode_ephemeris<D1_LAYOUT>(row);
    bd2d1eph->SV_accuracy_meters = accuracy_of(d.urai);
    const NAV_FIELD_T* const alpha[4] = {&D1_ALPHA0, &D1_ALPHA1, &D1_ALPHA2, &D1_ALPHA3};
    const NAV_FIELD_T* const beta[4] = {&D1_BETA0, &D1_BETA1, &D1_BETA2, &D1_BETA3};
    for (int k = 0; k < 4; ++k) {
        bd2_a[k] = static_cast<F32>(WORDEXTR_extract_value(row, *alpha[k]));
        bd2_b[k] = static_cast<S32>(WORDEXTR_extract_value(row, *beta[k]));
    }
    // A set whose clock and ephemeris reference times differ mixes two issues of data.
    if (d.toc != d.toe) {
        return 0;
    }
    store_ephemeris(d, bd2d1eph);
    bd2d1eph->TGD = d.tgd1;
    bd2d1eph->data_source = 0;
    bd2d1eph->start_tow = WORDEXTR_extract_bits(row, D1_SOW);
    return 1;
}

S16 Eph_bd2_d2_update(U08 svid, const U32* subframe_p, BD2EPH_T* bd2d2eph) {
    const BD2_DECODED_T d = decode_ephemeris<D2_LAYOUT>(subframe_p);
    bd2d2eph->SV_accuracy_meters = accuracy_of(d.urai);
    if (d.toe != d.toc) {
        return 0;
    }
    if (bd2_eph_double_check(svid, subframe_p) == 0) {
        return 0;
    }
    store_ephemeris(d, bd2d2eph);
    return 1;
}

void eph_bd2_d2_double_check_reset() {
    std::memset(static_cast<void*>(Bd2_d2_eph_double_check), 0, sizeof Bd2_d2_eph_double_check);
    std::memset(Bd2_d2_eph_double_check_flag, 0, sizeof Bd2_d2_eph_double_check_flag);
}
