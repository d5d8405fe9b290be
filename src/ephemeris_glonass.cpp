// GLONASS ephemeris from the immediate-information strings 1 to 5 of one satellite (GLONASS
// ICD bit numbering; signed quantities are sign and magnitude).
#include <array>

#include "ephemeris.h"
#include "ephemeris_tables.h"
#include "word_extract.h"

namespace {

// Exact powers of two of the ICD's scale factors.
constexpr D64 P2_M11 = 1.0 / 2048.0;
constexpr D64 P2_M20 = 1.0 / 1048576.0;
constexpr D64 P2_M30 = P2_M20 / 1024.0;
constexpr D64 P2_M31 = P2_M30 / 2.0;
constexpr D64 P2_M40 = P2_M30 / 1024.0;

constexpr bool U = false;  // unsigned
constexpr bool SM = true;  // sign and magnitude

// A field of bits first_bit .. first_bit + nbits - 1 of string `string` (1..5).
struct GLO_FIELD_T {
    S32 string;
    S32 first_bit;
    S32 nbits;
    bool sign_magnitude;
    D64 scale;
};

//                                   string  bits   width  sign  scale
constexpr GLO_FIELD_T STR1_TK = {1, 65, 12, U, 1.0};
constexpr GLO_FIELD_T STR1_P1 = {1, 77, 2, U, 1.0};
constexpr GLO_FIELD_T STR1_XN = {1, 9, 27, SM, P2_M11};
constexpr GLO_FIELD_T STR1_DXN = {1, 41, 24, SM, P2_M20};
constexpr GLO_FIELD_T STR1_DDXN = {1, 36, 5, SM, P2_M30};
constexpr GLO_FIELD_T STR2_BN = {2, 78, 3, U, 1.0};
constexpr GLO_FIELD_T STR2_P2 = {2, 77, 1, U, 1.0};
constexpr GLO_FIELD_T STR2_TB = {2, 70, 7, U, 1.0};
constexpr GLO_FIELD_T STR2_YN = {2, 9, 27, SM, P2_M11};
constexpr GLO_FIELD_T STR2_DYN = {2, 41, 24, SM, P2_M20};
constexpr GLO_FIELD_T STR2_DDYN = {2, 36, 5, SM, P2_M30};
constexpr GLO_FIELD_T STR3_P3 = {3, 80, 1, U, 1.0};
constexpr GLO_FIELD_T STR3_GAMMA_N = {3, 69, 11, SM, P2_M40};
constexpr GLO_FIELD_T STR3_P = {3, 66, 2, U, 1.0};
constexpr GLO_FIELD_T STR3_LN = {3, 65, 1, U, 1.0};
constexpr GLO_FIELD_T STR3_ZN = {3, 9, 27, SM, P2_M11};
constexpr GLO_FIELD_T STR3_DZN = {3, 41, 24, SM, P2_M20};
constexpr GLO_FIELD_T STR3_DDZN = {3, 36, 5, SM, P2_M30};
constexpr GLO_FIELD_T STR4_TAU_N = {4, 59, 22, SM, P2_M30};
constexpr GLO_FIELD_T STR4_DELTA_TAU_N = {4, 54, 5, SM, P2_M30};
constexpr GLO_FIELD_T STR4_EN = {4, 49, 5, U, 1.0};
constexpr GLO_FIELD_T STR4_P4 = {4, 34, 1, U, 1.0};
constexpr GLO_FIELD_T STR4_FT = {4, 30, 4, U, 1.0};
constexpr GLO_FIELD_T STR4_NT = {4, 16, 11, U, 1.0};
constexpr GLO_FIELD_T STR4_N = {4, 11, 5, U, 1.0};
constexpr GLO_FIELD_T STR4_M = {4, 9, 2, U, 1.0};
constexpr GLO_FIELD_T STR5_N4 = {5, 32, 5, U, 1.0};
constexpr GLO_FIELD_T STR5_TAU_C = {5, 38, 32, SM, P2_M31};

constexpr S32 SECONDS_PER_HOUR = 3600;
constexpr S32 SECONDS_PER_HALF_MINUTE = 30;
constexpr S32 TB_INTERVAL_SECONDS = 15 * 60;

U32 field_unsigned(const U32 (*string_p)[3], const GLO_FIELD_T& f) {
    return WORDEXTR_glo_str_extract_unsigned_bits(string_p[f.string - 1], f.first_bit, f.nbits);
}

D64 field_scaled(const U32 (*string_p)[3], const GLO_FIELD_T& f) {
    const D64 raw = f.sign_magnitude ? static_cast<D64>(WORDEXTR_glo_str_extract_signed_bits(
                                           string_p[f.string - 1], f.first_bit, f.nbits))
                                     : static_cast<D64>(field_unsigned(string_p, f));
    return raw * f.scale;
}

F32 field_f32(const U32 (*string_p)[3], const GLO_FIELD_T& f) {
    return static_cast<F32>(field_scaled(string_p, f));
}

// tk: 5-bit hours, 6-bit minutes and the 30-second flag; the last two read together count
// half minutes.
S32 frame_time_of_day(U32 tk) {
    return static_cast<S32>((tk >> 7) & 31U) * SECONDS_PER_HOUR +
           static_cast<S32>(tk & 127U) * SECONDS_PER_HALF_MINUTE;
}

// The channel number belongs to the slot broadcast in string 4; a slot number outside 1..24 has
// no channel, and gets 0.
S08 channel_of_slot(U32 n) {
    if (n < 1 || n > K_num_table.size()) {
        return 0;
    }
    return static_cast<S08>(K_num_table[n - 1]);
}

}  // namespace

S16 Eph_glonass_update(const U32 (*string_p)[3], GLOEPH_T* gloeph, D64* glo_tau_c_p) {
    const U32 p1 = field_unsigned(string_p, STR1_P1);
    const U32 p2 = field_unsigned(string_p, STR2_P2);
    const U32 p3 = field_unsigned(string_p, STR3_P3);
    const U32 p4 = field_unsigned(string_p, STR4_P4);
    const U32 bn = field_unsigned(string_p, STR2_BN);
    const U32 ln = field_unsigned(string_p, STR3_LN);
    const U32 n = field_unsigned(string_p, STR4_N);

    gloeph->tod = frame_time_of_day(field_unsigned(string_p, STR1_TK));
    gloeph->Xn = field_scaled(string_p, STR1_XN);
    gloeph->dXn = field_f32(string_p, STR1_DXN);
    gloeph->ddXn = field_f32(string_p, STR1_DDXN);

    gloeph->tb = static_cast<S32>(field_unsigned(string_p, STR2_TB)) * TB_INTERVAL_SECONDS;
    gloeph->Yn = field_scaled(string_p, STR2_YN);
    gloeph->dYn = field_f32(string_p, STR2_DYN);
    gloeph->ddYn = field_f32(string_p, STR2_DDYN);

    gloeph->gamma_n = field_f32(string_p, STR3_GAMMA_N);
    gloeph->P_flag = static_cast<U08>(field_unsigned(string_p, STR3_P));
    gloeph->Zn = field_scaled(string_p, STR3_ZN);
    gloeph->dZn = field_f32(string_p, STR3_DZN);
    gloeph->ddZn = field_f32(string_p, STR3_DDZN);

    gloeph->tau_n = field_f32(string_p, STR4_TAU_N);
    gloeph->delta_tau_n = field_f32(string_p, STR4_DELTA_TAU_N);
    gloeph->En = static_cast<U08>(field_unsigned(string_p, STR4_EN));
    // The unused code 15 (-1 m) ends up as 255, codes 13 and 14 (above 255 m) as 0.
    gloeph->FT = static_cast<U08>(static_cast<S16>(FT_table[field_unsigned(string_p, STR4_FT)]));
    gloeph->NT = static_cast<U16>(field_unsigned(string_p, STR4_NT));
    gloeph->slot_n = static_cast<S16>(n);
    gloeph->M = static_cast<U08>(field_unsigned(string_p, STR4_M));

    gloeph->N4 = static_cast<U16>(field_unsigned(string_p, STR5_N4));
    *glo_tau_c_p = field_scaled(string_p, STR5_TAU_C);

    gloeph->healthy = static_cast<U08>(((bn & 7U) << 1) | (ln & 1U));
    gloeph->p1234 = static_cast<U08>((p1 << 3) | (p2 << 2) | (p3 << 1) | p4);
    gloeph->k_num = channel_of_slot(n);
    gloeph->valid = 1;
    gloeph->rsvd1 = 0;
    gloeph->rsvd2 = 0;
    return 1;
}
