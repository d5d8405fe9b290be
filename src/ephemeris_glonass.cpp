// GLONASS ephemeris from the immediate-information strings 1 to 5 of one satellite (GLONASS
// ICD bit numbering; signed quantities are sign and magnitude).
#include <array>
#include <cstddef>

#include "ephemeris.h"
#include "ephemeris_tables.h"
#include "word_extract.h"

namespace {

using enum NAV_WORDS_T;
using enum NAV_SIGN_T;

// Strings 1 to 5 as the GLONASS ICD lays them out: string, lowest bit, width.
// clang-format off
// Columns: words, {string, lowest bit, width}, no low part, sign, scale.
constexpr NAV_FIELD_T STR1_TK          = {GLO, {1, 65, 12}, {}, U,  1.0};
constexpr NAV_FIELD_T STR1_P1          = {GLO, {1, 77, 2},  {}, U,  1.0};
constexpr NAV_FIELD_T STR1_XN          = {GLO, {1, 9,  27}, {}, SM, WORDEXTR_pow2(-11)};
constexpr NAV_FIELD_T STR1_DXN         = {GLO, {1, 41, 24}, {}, SM, WORDEXTR_pow2(-20)};
constexpr NAV_FIELD_T STR1_DDXN        = {GLO, {1, 36, 5},  {}, SM, WORDEXTR_pow2(-30)};
constexpr NAV_FIELD_T STR2_BN          = {GLO, {2, 78, 3},  {}, U,  1.0};
constexpr NAV_FIELD_T STR2_P2          = {GLO, {2, 77, 1},  {}, U,  1.0};
constexpr NAV_FIELD_T STR2_TB          = {GLO, {2, 70, 7},  {}, U,  15 * 60};
constexpr NAV_FIELD_T STR2_YN          = {GLO, {2, 9,  27}, {}, SM, WORDEXTR_pow2(-11)};
constexpr NAV_FIELD_T STR2_DYN         = {GLO, {2, 41, 24}, {}, SM, WORDEXTR_pow2(-20)};
constexpr NAV_FIELD_T STR2_DDYN        = {GLO, {2, 36, 5},  {}, SM, WORDEXTR_pow2(-30)};
constexpr NAV_FIELD_T STR3_P3          = {GLO, {3, 80, 1},  {}, U,  1.0};
constexpr NAV_FIELD_T STR3_GAMMA_N     = {GLO, {3, 69, 11}, {}, SM, WORDEXTR_pow2(-40)};
constexpr NAV_FIELD_T STR3_P           = {GLO, {3, 66, 2},  {}, U,  1.0};
constexpr NAV_FIELD_T STR3_LN          = {GLO, {3, 65, 1},  {}, U,  1.0};
constexpr NAV_FIELD_T STR3_ZN          = {GLO, {3, 9,  27}, {}, SM, WORDEXTR_pow2(-11)};
constexpr NAV_FIELD_T STR3_DZN         = {GLO, {3, 41, 24}, {}, SM, WORDEXTR_pow2(-20)};
constexpr NAV_FIELD_T STR3_DDZN        = {GLO, {3, 36, 5},  {}, SM, WORDEXTR_pow2(-30)};
constexpr NAV_FIELD_T STR4_TAU_N       = {GLO, {4, 59, 22}, {}, SM, WORDEXTR_pow2(-30)};
constexpr NAV_FIELD_T STR4_DELTA_TAU_N = {GLO, {4, 54, 5},  {}, SM, WORDEXTR_pow2(-30)};
constexpr NAV_FIELD_T STR4_EN          = {GLO, {4, 49, 5},  {}, U,  1.0};
constexpr NAV_FIELD_T STR4_P4          = {GLO, {4, 34, 1},  {}, U,  1.0};
constexpr NAV_FIELD_T STR4_FT          = {GLO, {4, 30, 4},  {}, U,  1.0};
constexpr NAV_FIELD_T STR4_NT          = {GLO, {4, 16, 11}, {}, U,  1.0};
constexpr NAV_FIELD_T STR4_N           = {GLO, {4, 11, 5},  {}, U,  1.0};
constexpr NAV_FIELD_T STR4_M           = {GLO, {4, 9,  2},  {}, U,  1.0};
constexpr NAV_FIELD_T STR5_N4          = {GLO, {5, 32, 5},  {}, U,  1.0};
constexpr NAV_FIELD_T STR5_TAU_C       = {GLO, {5, 38, 32}, {}, SM, WORDEXTR_pow2(-31)};
constexpr NAV_FIELD_T STR5_LN          = {GLO, {5, 9,  1},  {}, U,  1.0};
// clang-format on

constexpr S32 GLO_NSTRINGS = 5;
constexpr S32 GLO_STRING_ELEMENTS = 3;

constexpr S32 SECONDS_PER_HOUR = 3600;
constexpr S32 SECONDS_PER_HALF_MINUTE = 30;

// tk: 5-bit hours, 6-bit minutes and the 30-second flag; the last two read together count
// half minutes.
S32 frame_time_of_day(U32 tk) {
    // For 01:02:30 tk is (1 << 7) | (2 << 1) | 1 = 133. The hours give 133 >> 7 = 1, so 3600 s;
    // the low seven bits give 5 half minutes, so 150 s; the sum is 3750 s.
    return static_cast<S32>((tk >> 7) & 31U) * SECONDS_PER_HOUR +
           static_cast<S32>(tk & 127U) * SECONDS_PER_HALF_MINUTE;
}

// The channel number belongs to the slot broadcast in string 4; a slot number outside 1..24 has
// no channel, and gets 0.
S08 channel_of_slot(U32 n) {
    // The 5-bit slot field can hold 0 to 31, so both ends need the test; as n is unsigned, n - 1
    // would wrap for slot 0. The result 0 is also a real GLONASS channel, so only the slot number
    // tells the two cases apart.
    if (n < 1 || n > K_num_table.size()) {
        return 0;
    }
    return static_cast<S08>(K_num_table[n - 1]);
}

// The dates a set can carry: day NT 1 to 1461 of the four-year interval, tb index 1 to 95 of the
// day (15-minute units), and an interval N4 from 1 on.
constexpr U32 NT_LAST_DAY = 1461;
constexpr U32 TB_LAST_INDEX = 95;

// The fields address strings 1 to 5 of one run of elements.
using GloStrings = std::array<U32, GLO_NSTRINGS * GLO_STRING_ELEMENTS>;
GloStrings run_of_strings(const U32 (*string_p)[3]) {
    GloStrings str{};
    std::size_t k = 0;
    for (S32 s = 0; s < GLO_NSTRINGS; ++s) {
        for (S32 e = 0; e < GLO_STRING_ELEMENTS; ++e) {
            str[k++] = string_p[s][e];
        }
    }
    return str;
}

}  // namespace

S16 Eph_glonass_has_possible_dates(const U32 (*string_p)[3]) {
    const GloStrings words = run_of_strings(string_p);
    const U32* str = words.data();
    const U32 nt = WORDEXTR_extract_bits(str, STR4_NT);
    const U32 tb = WORDEXTR_extract_bits(str, STR2_TB);
    const U32 n4 = WORDEXTR_extract_bits(str, STR5_N4);
    const bool possible = nt >= 1 && nt <= NT_LAST_DAY && tb >= 1 && tb <= TB_LAST_INDEX && n4 != 0;
    return possible ? S16{1} : S16{0};
}

S16 Eph_glonass_update(const U32 (*string_p)[3], GLOEPH_T* gloeph, D64* glo_tau_c_p) {
    const GloStrings words = run_of_strings(string_p);
    const U32* str = words.data();
    const U32 p1 = WORDEXTR_extract_bits(str, STR1_P1);
    const U32 p2 = WORDEXTR_extract_bits(str, STR2_P2);
    const U32 p3 = WORDEXTR_extract_bits(str, STR3_P3);
    const U32 p4 = WORDEXTR_extract_bits(str, STR4_P4);
    const U32 bn = WORDEXTR_extract_bits(str, STR2_BN);
    const U32 ln = WORDEXTR_extract_bits(str, STR3_LN);
    const U32 n = WORDEXTR_extract_bits(str, STR4_N);

    gloeph->tod = frame_time_of_day(WORDEXTR_extract_bits(str, STR1_TK));
    gloeph->Xn = WORDEXTR_extract_value(str, STR1_XN);
    gloeph->dXn = static_cast<F32>(WORDEXTR_extract_value(str, STR1_DXN));
    gloeph->ddXn = static_cast<F32>(WORDEXTR_extract_value(str, STR1_DDXN));

    gloeph->tb = static_cast<S32>(WORDEXTR_extract_value(str, STR2_TB));
    gloeph->Yn = WORDEXTR_extract_value(str, STR2_YN);
    gloeph->dYn = static_cast<F32>(WORDEXTR_extract_value(str, STR2_DYN));
    gloeph->ddYn = static_cast<F32>(WORDEXTR_extract_value(str, STR2_DDYN));

    gloeph->gamma_n = static_cast<F32>(WORDEXTR_extract_value(str, STR3_GAMMA_N));
    gloeph->P_flag = static_cast<U08>(WORDEXTR_extract_bits(str, STR3_P));
    gloeph->Zn = WORDEXTR_extract_value(str, STR3_ZN);
    gloeph->dZn = static_cast<F32>(WORDEXTR_extract_value(str, STR3_DZN));
    gloeph->ddZn = static_cast<F32>(WORDEXTR_extract_value(str, STR3_DDZN));

    gloeph->tau_n = static_cast<F32>(WORDEXTR_extract_value(str, STR4_TAU_N));
    gloeph->delta_tau_n = static_cast<F32>(WORDEXTR_extract_value(str, STR4_DELTA_TAU_N));
    gloeph->En = static_cast<U08>(WORDEXTR_extract_bits(str, STR4_EN));
    // The unused code 15 (-1 m) ends up as 255, codes 13 and 14 (above 255 m) as 0.
    gloeph->FT_index = static_cast<U08>(WORDEXTR_extract_bits(str, STR4_FT));
    gloeph->FT = static_cast<U08>(static_cast<S16>(FT_table[gloeph->FT_index]));
    gloeph->NT = static_cast<U16>(WORDEXTR_extract_bits(str, STR4_NT));
    gloeph->slot_n = static_cast<S16>(n);
    gloeph->M = static_cast<U08>(WORDEXTR_extract_bits(str, STR4_M));

    gloeph->N4 = static_cast<U16>(WORDEXTR_extract_bits(str, STR5_N4));
    *glo_tau_c_p = WORDEXTR_extract_value(str, STR5_TAU_C);
    gloeph->ln5 = static_cast<U08>(WORDEXTR_extract_bits(str, STR5_LN));

    gloeph->healthy = static_cast<U08>(((bn & 7U) << 1) | (ln & 1U));
    gloeph->p1234 = static_cast<U08>((p1 << 3) | (p2 << 2) | (p3 << 1) | p4);
    gloeph->k_num = channel_of_slot(n);
    gloeph->valid = 1;
    gloeph->rsvd1 = 0;
    gloeph->rsvd2 = 0;
    return 1;
}
