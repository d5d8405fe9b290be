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

// Information bits of the first word of a subframe and of every later word.
constexpr S32 WORD1_INFO_BITS = 26;
constexpr S32 WORD_INFO_BITS = 22;

// The copy of the last subframe-1 page set of one GEO satellite.
struct BD2_D2_EPH_DOUBLE_CHECK_T {
    S08 has_init_eph;  // not used: Bd2_d2_eph_double_check_flag says whether `words` is filled
    U32 words[D2_PAGES][D2_WORDS_PER_PAGE];
};

BD2_D2_EPH_DOUBLE_CHECK_T Bd2_d2_eph_double_check[D2_NGEO];
U16 Bd2_d2_eph_double_check_flag[D2_NGEO];

// Scale factors: exact powers of two, pi for the semicircle quantities, and the TGD step of
// 0.1 ns as the nearest single-precision number.
constexpr D64 p2(S32 n) {
    D64 v = 1.0;
    for (S32 k = 0; k < n; ++k) {
        v *= 2.0;
    }
    for (S32 k = 0; k > n; --k) {
        v /= 2.0;
    }
    return v;
}
constexpr F32 TGD_SCALE = 1.0e-10F;
constexpr S32 TIME_SCALE_2_3 = 8;

constexpr bool U = false;  // unsigned
constexpr bool S = true;   // two's complement

// A field that starts at bit first_bit of word `word` (1..10, or 1..5 of a D2 page) and runs
// for nbits, continuing into the next word when it passes that word's information bits.
struct BD2_FIELD_T {
    S32 word;
    S32 first_bit;
    S32 nbits;
    bool is_signed;
};

// D1 subframe 1                       word bit width sign
constexpr BD2_FIELD_T D1_SF1_SOW = {1, 19, 20, U};
constexpr BD2_FIELD_T D1_SF1_SATH1 = {2, 13, 1, U};
constexpr BD2_FIELD_T D1_SF1_AODC = {2, 14, 5, U};
constexpr BD2_FIELD_T D1_SF1_URAI = {2, 19, 4, U};
constexpr BD2_FIELD_T D1_SF1_WN = {3, 1, 13, U};
constexpr BD2_FIELD_T D1_SF1_TOC = {3, 14, 17, U};
constexpr BD2_FIELD_T D1_SF1_TGD1 = {4, 9, 10, S};
constexpr BD2_FIELD_T D1_SF1_TGD2 = {4, 19, 10, S};
constexpr BD2_FIELD_T D1_SF1_ALPHA0 = {5, 7, 8, S};
constexpr BD2_FIELD_T D1_SF1_ALPHA1 = {5, 15, 8, S};
constexpr BD2_FIELD_T D1_SF1_ALPHA2 = {6, 1, 8, S};
constexpr BD2_FIELD_T D1_SF1_ALPHA3 = {6, 9, 8, S};
constexpr BD2_FIELD_T D1_SF1_BETA0 = {6, 17, 8, S};
constexpr BD2_FIELD_T D1_SF1_BETA1 = {7, 3, 8, S};
constexpr BD2_FIELD_T D1_SF1_BETA2 = {7, 11, 8, S};
constexpr BD2_FIELD_T D1_SF1_BETA3 = {7, 19, 8, S};
constexpr BD2_FIELD_T D1_SF1_A2 = {8, 5, 11, S};
constexpr BD2_FIELD_T D1_SF1_A0 = {8, 16, 24, S};
constexpr BD2_FIELD_T D1_SF1_A1 = {9, 18, 22, S};
constexpr BD2_FIELD_T D1_SF1_AODE = {10, 18, 5, U};
// D1 subframe 2
constexpr BD2_FIELD_T D1_SF2_DELTA_N = {2, 13, 16, S};
constexpr BD2_FIELD_T D1_SF2_CUC = {3, 7, 18, S};
constexpr BD2_FIELD_T D1_SF2_M0 = {4, 3, 32, S};
constexpr BD2_FIELD_T D1_SF2_E = {5, 13, 32, U};
constexpr BD2_FIELD_T D1_SF2_CUS = {7, 1, 18, S};
constexpr BD2_FIELD_T D1_SF2_CRC = {7, 19, 18, S};
constexpr BD2_FIELD_T D1_SF2_CRS = {8, 15, 18, S};
constexpr BD2_FIELD_T D1_SF2_SQRT_A = {9, 11, 32, U};
constexpr BD2_FIELD_T D1_SF2_TOE_HIGH = {10, 21, 2, U};
// D1 subframe 3
constexpr BD2_FIELD_T D1_SF3_TOE_LOW = {2, 13, 15, U};
constexpr BD2_FIELD_T D1_SF3_I0 = {3, 6, 32, S};
constexpr BD2_FIELD_T D1_SF3_CIC = {4, 16, 18, S};
constexpr BD2_FIELD_T D1_SF3_OMEGA_DOT = {5, 12, 24, S};
constexpr BD2_FIELD_T D1_SF3_CIS = {6, 14, 18, S};
constexpr BD2_FIELD_T D1_SF3_IDOT = {7, 10, 14, S};
constexpr BD2_FIELD_T D1_SF3_OMEGA_0 = {8, 2, 32, S};
constexpr BD2_FIELD_T D1_SF3_OMEGA = {9, 12, 32, S};

constexpr S32 D1_TOE_LOW_NBITS = 15;

// A D2 quantity: one field of a page, or a high part on one page joined with a low part that
// starts the next page (low.nbits 0 when there is none). The high part carries the sign.
struct D2_FIELD_T {
    S32 high_page;
    BD2_FIELD_T high;
    S32 low_page;
    BD2_FIELD_T low;
};

constexpr BD2_FIELD_T NONE = {0, 0, 0, U};

//                                   page  word bit width sign    page  word bit width
constexpr D2_FIELD_T D2_SATH1 = {1, {2, 17, 1, U}, 0, NONE};
constexpr D2_FIELD_T D2_AODC = {1, {2, 18, 5, U}, 0, NONE};
constexpr D2_FIELD_T D2_URAI = {1, {3, 1, 4, U}, 0, NONE};
constexpr D2_FIELD_T D2_WN = {1, {3, 5, 13, U}, 0, NONE};
constexpr D2_FIELD_T D2_TOC = {1, {3, 18, 17, U}, 0, NONE};
constexpr D2_FIELD_T D2_TGD1 = {1, {4, 13, 10, S}, 0, NONE};
constexpr D2_FIELD_T D2_TGD2 = {1, {5, 1, 10, S}, 0, NONE};
constexpr D2_FIELD_T D2_A0 = {3, {4, 11, 24, S}, 0, NONE};
constexpr D2_FIELD_T D2_A1 = {3, {5, 13, 4, S}, 4, {2, 17, 18, U}};
constexpr D2_FIELD_T D2_A2 = {4, {3, 13, 11, S}, 0, NONE};
constexpr D2_FIELD_T D2_AODE = {4, {4, 2, 5, U}, 0, NONE};
constexpr D2_FIELD_T D2_DELTA_N = {4, {4, 7, 16, S}, 0, NONE};
constexpr D2_FIELD_T D2_CUC = {4, {5, 1, 14, S}, 5, {2, 17, 4, U}};
constexpr D2_FIELD_T D2_M0 = {5, {2, 21, 24, S}, 5, {4, 1, 8, U}};
constexpr D2_FIELD_T D2_CUS = {5, {4, 9, 18, S}, 0, NONE};
constexpr D2_FIELD_T D2_E = {5, {5, 5, 10, U}, 6, {2, 17, 22, U}};
constexpr D2_FIELD_T D2_SQRT_A = {6, {3, 17, 28, U}, 6, {5, 1, 4, U}};
constexpr D2_FIELD_T D2_CIC = {6, {5, 5, 10, S}, 7, {2, 17, 8, U}};
constexpr D2_FIELD_T D2_CIS = {7, {3, 3, 18, S}, 0, NONE};
constexpr D2_FIELD_T D2_TOE = {7, {3, 21, 17, U}, 0, NONE};
constexpr D2_FIELD_T D2_I0 = {7, {4, 16, 21, S}, 8, {2, 17, 11, U}};
constexpr D2_FIELD_T D2_CRC = {8, {3, 6, 18, S}, 0, NONE};
constexpr D2_FIELD_T D2_CRS = {8, {4, 2, 18, S}, 0, NONE};
constexpr D2_FIELD_T D2_OMEGA_DOT = {8, {4, 20, 19, S}, 9, {2, 17, 5, U}};
constexpr D2_FIELD_T D2_OMEGA_0 = {9, {2, 22, 23, S}, 9, {4, 1, 9, U}};
constexpr D2_FIELD_T D2_OMEGA = {9, {4, 10, 27, S}, 10, {2, 17, 5, U}};
constexpr D2_FIELD_T D2_IDOT = {10, {2, 22, 14, S}, 0, NONE};

// The raw field of a group of words (words[0] is word 1). The next word is read only when the
// field runs into it.
U32 field_bits(const U32* words, const BD2_FIELD_T& f, bool is_signed) {
    const S32 is_word1 = f.word == 1 ? 1 : 0;
    const S32 info_bits = is_word1 != 0 ? WORD1_INFO_BITS : WORD_INFO_BITS;
    const U32 first = words[f.word - 1];
    if (f.first_bit - 1 + f.nbits <= info_bits) {
        return is_signed
                   ? static_cast<U32>(WORDEXTR_bd2_extract_signed_bits(first, f.first_bit, f.nbits))
                   : WORDEXTR_bd2_extract_unsigned_bits(first, f.first_bit, f.nbits);
    }
    const U32 second = words[f.word];
    return is_signed ? static_cast<U32>(WORDEXTR_bd2_extract_signed_bits_from_words(
                           first, second, is_word1, f.first_bit, f.nbits))
                     : WORDEXTR_bd2_extract_unsigned_bits_from_words(first, second, is_word1,
                                                                     f.first_bit, f.nbits);
}

U32 d1_unsigned(const U32* sf, const BD2_FIELD_T& f) {
    return field_bits(sf, f, false);
}
S32 d1_signed(const U32* sf, const BD2_FIELD_T& f) {
    return static_cast<S32>(field_bits(sf, f, true));
}
D64 d1_value(const U32* sf, const BD2_FIELD_T& f) {
    return f.is_signed ? static_cast<D64>(d1_signed(sf, f)) : static_cast<D64>(d1_unsigned(sf, f));
}

// pages[p - 1] holds words 1..5 of page p.
const U32* d2_page(const U32* pages, S32 page) {
    return pages + static_cast<std::ptrdiff_t>(page - 1) * D2_WORDS_PER_PAGE;
}

// The joined quantity: (high << width of low) | low, the high part sign-extended when signed.
U32 d2_bits(const U32* pages, const D2_FIELD_T& f) {
    U32 v = field_bits(d2_page(pages, f.high_page), f.high, f.high.is_signed);
    if (f.low.nbits > 0) {
        v = (v << f.low.nbits) | field_bits(d2_page(pages, f.low_page), f.low, false);
    }
    return v;
}
U32 d2_unsigned(const U32* pages, const D2_FIELD_T& f) {
    return d2_bits(pages, f);
}
D64 d2_value(const U32* pages, const D2_FIELD_T& f) {
    const U32 v = d2_bits(pages, f);
    return f.high.is_signed ? static_cast<D64>(static_cast<S32>(v)) : static_cast<D64>(v);
}

// Single-precision quantities are computed in double and held as F32.
F32 as_f32(D64 raw, D64 scale) {
    return static_cast<F32>(raw * scale);
}
F32 tgd(D64 raw) {
    return static_cast<F32>(raw) * TGD_SCALE;
}
D64 semicircles(D64 raw, D64 scale) {
    return raw * scale * EPH_PI;
}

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

// Harmonic corrections pass through single precision like the other F32 quantities.
D64 correction(D64 raw, D64 scale) {
    return static_cast<D64>(as_f32(raw, scale));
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
    const U32* sf1 = subframe_p;
    const U32* sf2 = subframe_p + D1_WORDS_PER_SUBFRAME;
    const U32* sf3 = subframe_p + 2 * D1_WORDS_PER_SUBFRAME;

    BD2_DECODED_T d{};
    const U32 sow = d1_unsigned(sf1, D1_SF1_SOW);
    d.sath1 = d1_unsigned(sf1, D1_SF1_SATH1);
    d.aodc = d1_unsigned(sf1, D1_SF1_AODC);
    d.urai = d1_unsigned(sf1, D1_SF1_URAI);
    bd2d1eph->SV_accuracy_meters = accuracy_of(d.urai);
    d.wn = d1_unsigned(sf1, D1_SF1_WN);
    d.toc = static_cast<S32>(d1_unsigned(sf1, D1_SF1_TOC)) * TIME_SCALE_2_3;
    d.tgd1 = tgd(d1_value(sf1, D1_SF1_TGD1));
    d.tgd2 = tgd(d1_value(sf1, D1_SF1_TGD2));
    bd2_a[0] = as_f32(d1_value(sf1, D1_SF1_ALPHA0), p2(-30));
    bd2_a[1] = as_f32(d1_value(sf1, D1_SF1_ALPHA1), p2(-27));
    bd2_a[2] = as_f32(d1_value(sf1, D1_SF1_ALPHA2), p2(-24));
    bd2_a[3] = as_f32(d1_value(sf1, D1_SF1_ALPHA3), p2(-24));
    bd2_b[0] = d1_signed(sf1, D1_SF1_BETA0) * (S32{1} << 11);
    bd2_b[1] = d1_signed(sf1, D1_SF1_BETA1) * (S32{1} << 14);
    bd2_b[2] = d1_signed(sf1, D1_SF1_BETA2) * (S32{1} << 16);
    bd2_b[3] = d1_signed(sf1, D1_SF1_BETA3) * (S32{1} << 16);
    d.a2 = as_f32(d1_value(sf1, D1_SF1_A2), p2(-66));
    d.a0 = as_f32(d1_value(sf1, D1_SF1_A0), p2(-33));
    d.a1 = as_f32(d1_value(sf1, D1_SF1_A1), p2(-50));
    d.aode = d1_unsigned(sf1, D1_SF1_AODE);

    d.delta_n = semicircles(d1_value(sf2, D1_SF2_DELTA_N), p2(-43));
    d.cuc = correction(d1_value(sf2, D1_SF2_CUC), p2(-31));
    d.m0 = semicircles(d1_value(sf2, D1_SF2_M0), p2(-31));
    d.e = d1_value(sf2, D1_SF2_E) * p2(-33);
    d.cus = correction(d1_value(sf2, D1_SF2_CUS), p2(-31));
    d.crc = correction(d1_value(sf2, D1_SF2_CRC), p2(-6));
    d.crs = correction(d1_value(sf2, D1_SF2_CRS), p2(-6));
    d.sqrt_a = d1_value(sf2, D1_SF2_SQRT_A) * p2(-19);
    const U32 toe_high = d1_unsigned(sf2, D1_SF2_TOE_HIGH);

    const U32 toe_low = d1_unsigned(sf3, D1_SF3_TOE_LOW);
    d.i0 = semicircles(d1_value(sf3, D1_SF3_I0), p2(-31));
    d.cic = correction(d1_value(sf3, D1_SF3_CIC), p2(-31));
    d.omega_dot = semicircles(d1_value(sf3, D1_SF3_OMEGA_DOT), p2(-43));
    d.cis = correction(d1_value(sf3, D1_SF3_CIS), p2(-31));
    d.idot = semicircles(d1_value(sf3, D1_SF3_IDOT), p2(-43));
    d.omega_0 = semicircles(d1_value(sf3, D1_SF3_OMEGA_0), p2(-31));
    d.omega = semicircles(d1_value(sf3, D1_SF3_OMEGA), p2(-31));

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
    d.sath1 = d2_unsigned(pages, D2_SATH1);
    d.aodc = d2_unsigned(pages, D2_AODC);
    d.urai = d2_unsigned(pages, D2_URAI);
    bd2d2eph->SV_accuracy_meters = accuracy_of(d.urai);
    d.wn = d2_unsigned(pages, D2_WN);
    d.toc = static_cast<S32>(d2_unsigned(pages, D2_TOC)) * TIME_SCALE_2_3;
    d.tgd1 = tgd(d2_value(pages, D2_TGD1));
    d.tgd2 = tgd(d2_value(pages, D2_TGD2));

    d.a0 = as_f32(d2_value(pages, D2_A0), p2(-33));
    d.a1 = as_f32(d2_value(pages, D2_A1), p2(-50));
    d.a2 = as_f32(d2_value(pages, D2_A2), p2(-66));
    d.aode = d2_unsigned(pages, D2_AODE);
    d.delta_n = semicircles(d2_value(pages, D2_DELTA_N), p2(-43));
    d.cuc = correction(d2_value(pages, D2_CUC), p2(-31));
    d.m0 = semicircles(d2_value(pages, D2_M0), p2(-31));
    d.cus = correction(d2_value(pages, D2_CUS), p2(-31));
    d.e = d2_value(pages, D2_E) * p2(-33);
    d.sqrt_a = d2_value(pages, D2_SQRT_A) * p2(-19);
    d.cic = correction(d2_value(pages, D2_CIC), p2(-31));
    d.cis = correction(d2_value(pages, D2_CIS), p2(-31));
    d.toe = static_cast<S32>(d2_unsigned(pages, D2_TOE)) * TIME_SCALE_2_3;
    d.i0 = semicircles(d2_value(pages, D2_I0), p2(-31));
    d.crc = correction(d2_value(pages, D2_CRC), p2(-6));
    d.crs = correction(d2_value(pages, D2_CRS), p2(-6));
    d.omega_dot = semicircles(d2_value(pages, D2_OMEGA_DOT), p2(-43));
    d.omega_0 = semicircles(d2_value(pages, D2_OMEGA_0), p2(-31));
    d.omega = semicircles(d2_value(pages, D2_OMEGA), p2(-31));
    d.idot = semicircles(d2_value(pages, D2_IDOT), p2(-43));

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
