// BeiDou ephemerides: the D1 message of the MEO and IGSO satellites (subframes 1 to 3) and the
// D2 message of the GEO satellites (subframe 1, pages 1 to 10), with the D2 double check that
// takes a changed GEO ephemeris only once it has been received twice in the same form.
#include <array>
#include <cstring>

#include "ephemeris.h"
#include "ephemeris_internal.h"
#include "ephemeris_tables.h"
#include "word_extract.h"

namespace {

constexpr S32 D1_WORDS_PER_SUBFRAME = 10;
constexpr S32 D2_WORDS_PER_PAGE = 5;
constexpr S32 D2_PAGES = 10;
constexpr S32 D2_NGEO = 5;

// The copy of the last subframe-1 page set of one GEO satellite.
struct BD2_D2_EPH_DOUBLE_CHECK_T {
    S08 has_init_eph;  // not used: Bd2_d2_eph_double_check_flag says whether `words` is filled
    U32 words[D2_PAGES][D2_WORDS_PER_PAGE];
};

BD2_D2_EPH_DOUBLE_CHECK_T Bd2_d2_eph_double_check[D2_NGEO];
U16 Bd2_d2_eph_double_check_flag[D2_NGEO];

// Scale factors: exact powers of two, pi for the semicircle quantities (marked "x pi" below),
// and the TGD step of 0.1 ns as the nearest single-precision number.
constexpr D64 TGD_SCALE = static_cast<D64>(1.0e-10F);
constexpr S32 TIME_SCALE_2_3 = 8;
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

constexpr NAV_WORDS_T D1 = NAV_BD2_SUBFRAME;
constexpr NAV_WORDS_T D2 = NAV_BD2_PAGES;
constexpr NAV_SIGN_T U = NAV_UNSIGNED;
constexpr NAV_SIGN_T S = NAV_TWOS_COMPLEMENT;

// D1 subframes 1 to 3 as the BeiDou ICD lays them out: word, bits, and for a field that ends
// one word and starts the next the part in the next word.
// clang-format off
//                                        words word bit width  low part     sign scale
constexpr NAV_FIELD_T D1_SF1_SOW       = {D1,  {1,  19, 8},    {2, 1, 12},  U,   1.0};
constexpr NAV_FIELD_T D1_SF1_SATH1     = {D1,  {2,  13, 1},    {},          U,   1.0};
constexpr NAV_FIELD_T D1_SF1_AODC      = {D1,  {2,  14, 5},    {},          U,   1.0};
constexpr NAV_FIELD_T D1_SF1_URAI      = {D1,  {2,  19, 4},    {},          U,   1.0};
constexpr NAV_FIELD_T D1_SF1_WN        = {D1,  {3,  1,  13},   {},          U,   1.0};
constexpr NAV_FIELD_T D1_SF1_TOC       = {D1,  {3,  14, 9},    {4, 1, 8},   U,   TIME_SCALE_2_3};
constexpr NAV_FIELD_T D1_SF1_TGD1      = {D1,  {4,  9,  10},   {},          S,   TGD_SCALE};
constexpr NAV_FIELD_T D1_SF1_TGD2      = {D1,  {4,  19, 4},    {5, 1, 6},   S,   TGD_SCALE};
constexpr NAV_FIELD_T D1_SF1_ALPHA0    = {D1,  {5,  7,  8},    {},          S,   P2_M30};
constexpr NAV_FIELD_T D1_SF1_ALPHA1    = {D1,  {5,  15, 8},    {},          S,   P2_M27};
constexpr NAV_FIELD_T D1_SF1_ALPHA2    = {D1,  {6,  1,  8},    {},          S,   P2_M24};
constexpr NAV_FIELD_T D1_SF1_ALPHA3    = {D1,  {6,  9,  8},    {},          S,   P2_M24};
constexpr NAV_FIELD_T D1_SF1_BETA0     = {D1,  {6,  17, 6},    {7, 1, 2},   S,   1 << 11};
constexpr NAV_FIELD_T D1_SF1_BETA1     = {D1,  {7,  3,  8},    {},          S,   1 << 14};
constexpr NAV_FIELD_T D1_SF1_BETA2     = {D1,  {7,  11, 8},    {},          S,   1 << 16};
constexpr NAV_FIELD_T D1_SF1_BETA3     = {D1,  {7,  19, 4},    {8, 1, 4},   S,   1 << 16};
constexpr NAV_FIELD_T D1_SF1_A2        = {D1,  {8,  5,  11},   {},          S,   P2_M66};
constexpr NAV_FIELD_T D1_SF1_A0        = {D1,  {8,  16, 7},    {9, 1, 17},  S,   P2_M33};
constexpr NAV_FIELD_T D1_SF1_A1        = {D1,  {9,  18, 5},    {10, 1, 17}, S,   P2_M50};
constexpr NAV_FIELD_T D1_SF1_AODE      = {D1,  {10, 18, 5},    {},          U,   1.0};

constexpr NAV_FIELD_T D1_SF2_DELTA_N   = {D1,  {2,  13, 10},   {3, 1, 6},   S,   P2_M43};  // x pi
constexpr NAV_FIELD_T D1_SF2_CUC       = {D1,  {3,  7,  16},   {4, 1, 2},   S,   P2_M31};
constexpr NAV_FIELD_T D1_SF2_M0        = {D1,  {4,  3,  20},   {5, 1, 12},  S,   P2_M31};  // x pi
constexpr NAV_FIELD_T D1_SF2_E         = {D1,  {5,  13, 10},   {6, 1, 22},  U,   P2_M33};
constexpr NAV_FIELD_T D1_SF2_CUS       = {D1,  {7,  1,  18},   {},          S,   P2_M31};
constexpr NAV_FIELD_T D1_SF2_CRC       = {D1,  {7,  19, 4},    {8, 1, 14},  S,   P2_M6};
constexpr NAV_FIELD_T D1_SF2_CRS       = {D1,  {8,  15, 8},    {9, 1, 10},  S,   P2_M6};
constexpr NAV_FIELD_T D1_SF2_SQRT_A    = {D1,  {9,  11, 12},   {10, 1, 20}, U,   P2_M19};
constexpr NAV_FIELD_T D1_SF2_TOE_HIGH  = {D1,  {10, 21, 2},    {},          U,   1.0};

constexpr NAV_FIELD_T D1_SF3_TOE_LOW   = {D1,  {2,  13, 10},   {3, 1, 5},   U,   1.0};
constexpr NAV_FIELD_T D1_SF3_I0        = {D1,  {3,  6,  17},   {4, 1, 15},  S,   P2_M31};  // x pi
constexpr NAV_FIELD_T D1_SF3_CIC       = {D1,  {4,  16, 7},    {5, 1, 11},  S,   P2_M31};
constexpr NAV_FIELD_T D1_SF3_OMEGA_DOT = {D1,  {5,  12, 11},   {6, 1, 13},  S,   P2_M43};  // x pi
constexpr NAV_FIELD_T D1_SF3_CIS       = {D1,  {6,  14, 9},    {7, 1, 9},   S,   P2_M31};
constexpr NAV_FIELD_T D1_SF3_IDOT      = {D1,  {7,  10, 13},   {8, 1, 1},   S,   P2_M43};  // x pi
constexpr NAV_FIELD_T D1_SF3_OMEGA_0   = {D1,  {8,  2,  21},   {9, 1, 11},  S,   P2_M31};  // x pi
constexpr NAV_FIELD_T D1_SF3_OMEGA     = {D1,  {9,  12, 11},   {10, 1, 21}, S,   P2_M31};  // x pi
// clang-format on

constexpr S32 D1_TOE_LOW_NBITS = 15;

// D2 subframe 1, pages 1 to 10, held one after another: page p word w is word PAGE_p + w. Most
// quantities are split between the end of one page and the start of the next; a high or low
// part that reaches the end of its word continues in the next word of its page.
constexpr U08 PAGE_1 = 0;
constexpr U08 PAGE_3 = 2 * D2_WORDS_PER_PAGE;
constexpr U08 PAGE_4 = 3 * D2_WORDS_PER_PAGE;
constexpr U08 PAGE_5 = 4 * D2_WORDS_PER_PAGE;
constexpr U08 PAGE_6 = 5 * D2_WORDS_PER_PAGE;
constexpr U08 PAGE_7 = 6 * D2_WORDS_PER_PAGE;
constexpr U08 PAGE_8 = 7 * D2_WORDS_PER_PAGE;
constexpr U08 PAGE_9 = 8 * D2_WORDS_PER_PAGE;
constexpr U08 PAGE_10 = 9 * D2_WORDS_PER_PAGE;

// clang-format off
//                                    words  high: word    bit width  low: word     bit width  sign scale
constexpr NAV_FIELD_T D2_SATH1     = {D2, {PAGE_1 + 2,  17, 1},  {},                   U, 1.0};
constexpr NAV_FIELD_T D2_AODC      = {D2, {PAGE_1 + 2,  18, 5},  {},                   U, 1.0};
constexpr NAV_FIELD_T D2_URAI      = {D2, {PAGE_1 + 3,  1,  4},  {},                   U, 1.0};
constexpr NAV_FIELD_T D2_WN        = {D2, {PAGE_1 + 3,  5,  13}, {},                   U, 1.0};
constexpr NAV_FIELD_T D2_TOC       = {D2, {PAGE_1 + 3,  18, 5},  {PAGE_1 + 4,  1,  12}, U, TIME_SCALE_2_3};
constexpr NAV_FIELD_T D2_TGD1      = {D2, {PAGE_1 + 4,  13, 10}, {},                   S, TGD_SCALE};
constexpr NAV_FIELD_T D2_TGD2      = {D2, {PAGE_1 + 5,  1,  10}, {},                   S, TGD_SCALE};
constexpr NAV_FIELD_T D2_A0        = {D2, {PAGE_3 + 4,  11, 12}, {PAGE_3 + 5,  1,  12}, S, P2_M33};
constexpr NAV_FIELD_T D2_A1        = {D2, {PAGE_3 + 5,  13, 4},  {PAGE_4 + 2,  17, 18}, S, P2_M50};
constexpr NAV_FIELD_T D2_A2        = {D2, {PAGE_4 + 3,  13, 10}, {PAGE_4 + 4,  1,  1},  S, P2_M66};
constexpr NAV_FIELD_T D2_AODE      = {D2, {PAGE_4 + 4,  2,  5},  {},                   U, 1.0};
constexpr NAV_FIELD_T D2_DELTA_N   = {D2, {PAGE_4 + 4,  7,  16}, {},                   S, P2_M43};  // x pi
constexpr NAV_FIELD_T D2_CUC       = {D2, {PAGE_4 + 5,  1,  14}, {PAGE_5 + 2,  17, 4},  S, P2_M31};
constexpr NAV_FIELD_T D2_M0        = {D2, {PAGE_5 + 2,  21, 24}, {PAGE_5 + 4,  1,  8},  S, P2_M31};  // x pi
constexpr NAV_FIELD_T D2_CUS       = {D2, {PAGE_5 + 4,  9,  14}, {PAGE_5 + 5,  1,  4},  S, P2_M31};
constexpr NAV_FIELD_T D2_E         = {D2, {PAGE_5 + 5,  5,  10}, {PAGE_6 + 2,  17, 22}, U, P2_M33};
constexpr NAV_FIELD_T D2_SQRT_A    = {D2, {PAGE_6 + 3,  17, 28}, {PAGE_6 + 5,  1,  4},  U, P2_M19};
constexpr NAV_FIELD_T D2_CIC       = {D2, {PAGE_6 + 5,  5,  10}, {PAGE_7 + 2,  17, 8},  S, P2_M31};
constexpr NAV_FIELD_T D2_CIS       = {D2, {PAGE_7 + 3,  3,  18}, {},                   S, P2_M31};
constexpr NAV_FIELD_T D2_TOE       = {D2, {PAGE_7 + 3,  21, 2},  {PAGE_7 + 4,  1,  15}, U, TIME_SCALE_2_3};
constexpr NAV_FIELD_T D2_I0        = {D2, {PAGE_7 + 4,  16, 21}, {PAGE_8 + 2,  17, 11}, S, P2_M31};  // x pi
constexpr NAV_FIELD_T D2_CRC       = {D2, {PAGE_8 + 3,  6,  17}, {PAGE_8 + 4,  1,  1},  S, P2_M6};
constexpr NAV_FIELD_T D2_CRS       = {D2, {PAGE_8 + 4,  2,  18}, {},                   S, P2_M6};
constexpr NAV_FIELD_T D2_OMEGA_DOT = {D2, {PAGE_8 + 4,  20, 19}, {PAGE_9 + 2,  17, 5},  S, P2_M43};  // x pi
constexpr NAV_FIELD_T D2_OMEGA_0   = {D2, {PAGE_9 + 2,  22, 23}, {PAGE_9 + 4,  1,  9},  S, P2_M31};  // x pi
constexpr NAV_FIELD_T D2_OMEGA     = {D2, {PAGE_9 + 4,  10, 27}, {PAGE_10 + 2, 17, 5},  S, P2_M31};  // x pi
constexpr NAV_FIELD_T D2_IDOT      = {D2, {PAGE_10 + 2, 22, 1},  {PAGE_10 + 3, 1,  13}, S, P2_M43};  // x pi
// clang-format on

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

// dws_p: words 1..5 of pages 1..10, page 1 first.
S16 bd2_eph_double_check(S16 svid, const U32* dws_p) {
    if (svid < 1 || svid > D2_NGEO) {
        return 0;
    }
    BD2_D2_EPH_DOUBLE_CHECK_T& copy = Bd2_d2_eph_double_check[svid - 1];
    S16 data_is_the_same = 1;
    if (Bd2_d2_eph_double_check_flag[svid - 1] == 0) {
        // The first set of a satellite has nothing to be compared with.
        Bd2_d2_eph_double_check_flag[svid - 1] = 1;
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
    const U32* sf1 = subframe_p;
    const U32* sf2 = subframe_p + D1_WORDS_PER_SUBFRAME;
    const U32* sf3 = subframe_p + 2 * D1_WORDS_PER_SUBFRAME;

    BD2_DECODED_T d{};
    const U32 sow = WORDEXTR_extract_bits(sf1, D1_SF1_SOW);
    d.sath1 = WORDEXTR_extract_bits(sf1, D1_SF1_SATH1);
    d.aodc = WORDEXTR_extract_bits(sf1, D1_SF1_AODC);
    d.urai = WORDEXTR_extract_bits(sf1, D1_SF1_URAI);
    bd2d1eph->SV_accuracy_meters = accuracy_of(d.urai);
    d.wn = WORDEXTR_extract_bits(sf1, D1_SF1_WN);
    d.toc = static_cast<S32>(WORDEXTR_extract_value(sf1, D1_SF1_TOC));
    d.tgd1 = static_cast<F32>(WORDEXTR_extract_value(sf1, D1_SF1_TGD1));
    d.tgd2 = static_cast<F32>(WORDEXTR_extract_value(sf1, D1_SF1_TGD2));
    bd2_a[0] = static_cast<F32>(WORDEXTR_extract_value(sf1, D1_SF1_ALPHA0));
    bd2_a[1] = static_cast<F32>(WORDEXTR_extract_value(sf1, D1_SF1_ALPHA1));
    bd2_a[2] = static_cast<F32>(WORDEXTR_extract_value(sf1, D1_SF1_ALPHA2));
    bd2_a[3] = static_cast<F32>(WORDEXTR_extract_value(sf1, D1_SF1_ALPHA3));
    bd2_b[0] = static_cast<S32>(WORDEXTR_extract_value(sf1, D1_SF1_BETA0));
    bd2_b[1] = static_cast<S32>(WORDEXTR_extract_value(sf1, D1_SF1_BETA1));
    bd2_b[2] = static_cast<S32>(WORDEXTR_extract_value(sf1, D1_SF1_BETA2));
    bd2_b[3] = static_cast<S32>(WORDEXTR_extract_value(sf1, D1_SF1_BETA3));
    d.a2 = static_cast<F32>(WORDEXTR_extract_value(sf1, D1_SF1_A2));
    d.a0 = static_cast<F32>(WORDEXTR_extract_value(sf1, D1_SF1_A0));
    d.a1 = static_cast<F32>(WORDEXTR_extract_value(sf1, D1_SF1_A1));
    d.aode = WORDEXTR_extract_bits(sf1, D1_SF1_AODE);

    d.delta_n = WORDEXTR_extract_value(sf2, D1_SF2_DELTA_N) * EPH_PI;
    d.cuc = static_cast<D64>(static_cast<F32>(WORDEXTR_extract_value(sf2, D1_SF2_CUC)));
    d.m0 = WORDEXTR_extract_value(sf2, D1_SF2_M0) * EPH_PI;
    d.e = WORDEXTR_extract_value(sf2, D1_SF2_E);
    d.cus = static_cast<D64>(static_cast<F32>(WORDEXTR_extract_value(sf2, D1_SF2_CUS)));
    d.crc = static_cast<D64>(static_cast<F32>(WORDEXTR_extract_value(sf2, D1_SF2_CRC)));
    d.crs = static_cast<D64>(static_cast<F32>(WORDEXTR_extract_value(sf2, D1_SF2_CRS)));
    d.sqrt_a = WORDEXTR_extract_value(sf2, D1_SF2_SQRT_A);
    const U32 toe_high = WORDEXTR_extract_bits(sf2, D1_SF2_TOE_HIGH);

    const U32 toe_low = WORDEXTR_extract_bits(sf3, D1_SF3_TOE_LOW);
    d.i0 = WORDEXTR_extract_value(sf3, D1_SF3_I0) * EPH_PI;
    d.cic = static_cast<D64>(static_cast<F32>(WORDEXTR_extract_value(sf3, D1_SF3_CIC)));
    d.omega_dot = WORDEXTR_extract_value(sf3, D1_SF3_OMEGA_DOT) * EPH_PI;
    d.cis = static_cast<D64>(static_cast<F32>(WORDEXTR_extract_value(sf3, D1_SF3_CIS)));
    d.idot = WORDEXTR_extract_value(sf3, D1_SF3_IDOT) * EPH_PI;
    d.omega_0 = WORDEXTR_extract_value(sf3, D1_SF3_OMEGA_0) * EPH_PI;
    d.omega = WORDEXTR_extract_value(sf3, D1_SF3_OMEGA) * EPH_PI;

    // toe is split between subframes 2 and 3; a set whose clock and ephemeris reference times
    // differ mixes two issues of data.
    d.toe = static_cast<S32>((toe_high << D1_TOE_LOW_NBITS) | toe_low) * TIME_SCALE_2_3;
    if (d.toc != d.toe) {
        return 0;
    }
    store_ephemeris(d, bd2d1eph);
    bd2d1eph->TGD = d.tgd1;
    bd2d1eph->data_source = 0;
    bd2d1eph->start_tow = sow;
    return 1;
}

S16 Eph_bd2_d2_update(U08 svid, const U32* subframe_p, BD2EPH_T* bd2d2eph) {
    const U32* pages = subframe_p;

    BD2_DECODED_T d{};
    d.sath1 = WORDEXTR_extract_bits(pages, D2_SATH1);
    d.aodc = WORDEXTR_extract_bits(pages, D2_AODC);
    d.urai = WORDEXTR_extract_bits(pages, D2_URAI);
    bd2d2eph->SV_accuracy_meters = accuracy_of(d.urai);
    d.wn = WORDEXTR_extract_bits(pages, D2_WN);
    d.toc = static_cast<S32>(WORDEXTR_extract_value(pages, D2_TOC));
    d.tgd1 = static_cast<F32>(WORDEXTR_extract_value(pages, D2_TGD1));
    d.tgd2 = static_cast<F32>(WORDEXTR_extract_value(pages, D2_TGD2));

    d.a0 = static_cast<F32>(WORDEXTR_extract_value(pages, D2_A0));
    d.a1 = static_cast<F32>(WORDEXTR_extract_value(pages, D2_A1));
    d.a2 = static_cast<F32>(WORDEXTR_extract_value(pages, D2_A2));
    d.aode = WORDEXTR_extract_bits(pages, D2_AODE);
    d.delta_n = WORDEXTR_extract_value(pages, D2_DELTA_N) * EPH_PI;
    d.cuc = static_cast<D64>(static_cast<F32>(WORDEXTR_extract_value(pages, D2_CUC)));
    d.m0 = WORDEXTR_extract_value(pages, D2_M0) * EPH_PI;
    d.cus = static_cast<D64>(static_cast<F32>(WORDEXTR_extract_value(pages, D2_CUS)));
    d.e = WORDEXTR_extract_value(pages, D2_E);
    d.sqrt_a = WORDEXTR_extract_value(pages, D2_SQRT_A);
    d.cic = static_cast<D64>(static_cast<F32>(WORDEXTR_extract_value(pages, D2_CIC)));
    d.cis = static_cast<D64>(static_cast<F32>(WORDEXTR_extract_value(pages, D2_CIS)));
    d.toe = static_cast<S32>(WORDEXTR_extract_value(pages, D2_TOE));
    d.i0 = WORDEXTR_extract_value(pages, D2_I0) * EPH_PI;
    d.crc = static_cast<D64>(static_cast<F32>(WORDEXTR_extract_value(pages, D2_CRC)));
    d.crs = static_cast<D64>(static_cast<F32>(WORDEXTR_extract_value(pages, D2_CRS)));
    d.omega_dot = WORDEXTR_extract_value(pages, D2_OMEGA_DOT) * EPH_PI;
    d.omega_0 = WORDEXTR_extract_value(pages, D2_OMEGA_0) * EPH_PI;
    d.omega = WORDEXTR_extract_value(pages, D2_OMEGA) * EPH_PI;
    d.idot = WORDEXTR_extract_value(pages, D2_IDOT) * EPH_PI;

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
