// Bit fields of GLONASS strings (ICD bit numbering, sign and magnitude) and of 30-bit BeiDou
// navigation words (bit 1 transmitted first, two's complement), on hand-built words.
#include "word_extract.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using GloString = std::array<U32, 3>;

// GLONASS string 1 with tk = 13 h 27 min 30 s (1719 in bits 76..65), P1 = 2 (bits 78..77) and
// Xn = -12345.5 km (sign 1, magnitude 12345.5 * 2^11 = 0x181CC00 in bits 35..9).
constexpr GloString GLO_STRING_1 = {0x000026B7U, 0x00000005U, 0x81CC0000U};

// A 5-bit field at string bits 36..40 (element 1, bits 3..7), as the accelerations sit.
constexpr GloString glo_5_bits_at_36(U32 field) {
    return {0U, field << 3, 0U};
}

// A 32-bit field at string bits 38..69 (tau_c of string 5): element 1 bits 5..31 and element 0
// bits 0..4. The neighbouring bits are set so that a field that spills over shows it.
constexpr GloString glo_32_bits_at_38(U32 field) {
    return {(field >> 27) | 0xFFE0U, (field << 5) | 0x1FU, 0xFFFFFF00U};
}

struct GloCase {
    std::string name;
    GloString string;
    S32 start_pos;
    S32 nbits;
    U32 want_unsigned;
    S32 want_signed;
};

void PrintTo(const GloCase& c, std::ostream* os) {
    *os << c.name;
}

class GloStringField : public testing::TestWithParam<GloCase> {};

TEST_P(GloStringField, UnsignedAndSignMagnitude) {
    const GloCase& c = GetParam();
    EXPECT_EQ(WORDEXTR_glo_str_extract_unsigned_bits(c.string.data(), c.start_pos, c.nbits),
              c.want_unsigned);
    EXPECT_EQ(WORDEXTR_glo_str_extract_signed_bits(c.string.data(), c.start_pos, c.nbits),
              c.want_signed);
}

INSTANTIATE_TEST_SUITE_P(
    WordExtract, GloStringField,
    testing::Values(
        // Worked example: tk, P1 and Xn of one string 1.
        GloCase{"tk_1719", GLO_STRING_1, 65, 12, 1719U, 1719},
        GloCase{"P1_2", GLO_STRING_1, 77, 2, 2U, 0},
        GloCase{"Xn_across_elements", GLO_STRING_1, 9, 27, 0x0581CC00U, -25283584},
        // Sign and magnitude, not two's complement.
        GloCase{"five_bits_10011", glo_5_bits_at_36(0x13U), 36, 5, 0x13U, -3},
        GloCase{"five_bits_sign_only_is_zero", glo_5_bits_at_36(0x10U), 36, 5, 0x10U, 0},
        GloCase{"five_bits_01111", glo_5_bits_at_36(0x0FU), 36, 5, 0x0FU, 15},
        GloCase{"five_bits_10001", glo_5_bits_at_36(0x11U), 36, 5, 0x11U, -1},
        // 32 bits across elements 1 and 0, returned whole.
        GloCase{"tau_c_minus_half_second", glo_32_bits_at_38(0xC0000000U), 38, 32, 0xC0000000U,
                -1073741824},
        GloCase{"thirty_two_bits_positive", glo_32_bits_at_38(0x7FFFFFFFU), 38, 32, 0x7FFFFFFFU,
                0x7FFFFFFF},
        GloCase{"thirty_two_bits_pattern", glo_32_bits_at_38(0x12345678U), 38, 32, 0x12345678U,
                0x12345678},
        // A field that ends exactly at an element boundary does not reach into the next one.
        GloCase{"top_of_element_1", GloString{0xFFFFU, 0x80000000U, 0U}, 64, 1, 1U, 0},
        GloCase{"bottom_of_element_0", GloString{0x0001U, 0x80000000U, 0U}, 65, 1, 1U, 0},
        // Bit 9 is the lowest carried bit; the check-bit positions 7..0 of element 2 are not read.
        GloCase{"lowest_carried_bit", GloString{0U, 0U, 0x000001FFU}, 9, 3, 1U, 1}),
    [](const testing::TestParamInfo<GloCase>& info) { return info.param.name; });

// Words of the BeiDou worked examples.
constexpr U32 D1_SF1_WORD1 = 0x38901540U;  // preamble 0x712, Rev 0, FraID 1, SOW high 0x54
constexpr U32 D1_SF1_WORD2 = 0x19391200U;  // SOW low 0x64E, SatH1 0, AODC 17, URAI 2
constexpr U32 D1_SF5_WORD2 = 0x19382B00U;  // SOW low 0x64E, Pnum 10, dtLS high bits 11
constexpr U32 D1_SF5_WORD3 = 0x3D050C00U;  // dtLS low bits 111101, then 5 and 12

struct Bd2Case {
    std::string name;
    U32 word;
    S32 start_pos;
    S32 nbits;
    U32 want_unsigned;
    S32 want_signed;
};

void PrintTo(const Bd2Case& c, std::ostream* os) {
    *os << c.name;
}

class Bd2WordField : public testing::TestWithParam<Bd2Case> {};

TEST_P(Bd2WordField, UnsignedAndTwosComplement) {
    const Bd2Case& c = GetParam();
    EXPECT_EQ(WORDEXTR_bd2_extract_unsigned_bits(c.word, c.start_pos, c.nbits), c.want_unsigned);
    EXPECT_EQ(WORDEXTR_bd2_extract_signed_bits(c.word, c.start_pos, c.nbits), c.want_signed);
    // Bits 31 and 30 and the parity positions never reach a field.
    const U32 noisy = c.word | 0xC0000000U | (c.start_pos + c.nbits - 1 <= 22 ? 0xFFU : 0x0FU);
    EXPECT_EQ(WORDEXTR_bd2_extract_unsigned_bits(noisy, c.start_pos, c.nbits), c.want_unsigned);
    EXPECT_EQ(WORDEXTR_bd2_extract_signed_bits(noisy, c.start_pos, c.nbits), c.want_signed);
}

INSTANTIATE_TEST_SUITE_P(
    WordExtract, Bd2WordField,
    testing::Values(Bd2Case{"preamble", D1_SF1_WORD1, 1, 11, 0x712U, -238},
                    Bd2Case{"rev", D1_SF1_WORD1, 12, 4, 0U, 0},
                    Bd2Case{"fraid", D1_SF1_WORD1, 16, 3, 1U, 1},
                    Bd2Case{"sow_high", D1_SF1_WORD1, 19, 8, 0x54U, 0x54},
                    Bd2Case{"sow_low", D1_SF1_WORD2, 1, 12, 0x64EU, 0x64E},
                    Bd2Case{"sath1", D1_SF1_WORD2, 13, 1, 0U, 0},
                    Bd2Case{"aodc_17", D1_SF1_WORD2, 14, 5, 17U, -15},
                    Bd2Case{"urai_2", D1_SF1_WORD2, 19, 4, 2U, 2},
                    Bd2Case{"pnum_10", D1_SF5_WORD2, 14, 7, 10U, 10},
                    Bd2Case{"all_ones_ten_bits", 0x003FF000U, 9, 10, 0x3FFU, -1},
                    Bd2Case{"last_info_bit", 0x00000100U, 22, 1, 1U, -1}),
    [](const testing::TestParamInfo<Bd2Case>& info) { return info.param.name; });

struct Bd2TwoWordCase {
    std::string name;
    U32 first_word;
    U32 second_word;
    S32 is_word1;
    S32 start_pos;
    S32 nbits;
    U32 want_unsigned;
    S32 want_signed;
};

void PrintTo(const Bd2TwoWordCase& c, std::ostream* os) {
    *os << c.name;
}

class Bd2TwoWordField : public testing::TestWithParam<Bd2TwoWordCase> {};

TEST_P(Bd2TwoWordField, JoinsTheSplitField) {
    const Bd2TwoWordCase& c = GetParam();
    EXPECT_EQ(WORDEXTR_bd2_extract_unsigned_bits_from_words(c.first_word, c.second_word, c.is_word1,
                                                            c.start_pos, c.nbits),
              c.want_unsigned);
    EXPECT_EQ(WORDEXTR_bd2_extract_signed_bits_from_words(c.first_word, c.second_word, c.is_word1,
                                                          c.start_pos, c.nbits),
              c.want_signed);
}

INSTANTIATE_TEST_SUITE_P(
    WordExtract, Bd2TwoWordField,
    testing::Values(
        // SOW of subframe 1: 8 bits at the end of word 1, 12 at the start of word 2.
        Bd2TwoWordCase{"sow_345678", D1_SF1_WORD1, D1_SF1_WORD2, 1, 19, 20, 345678U, 345678},
        // dtLS of subframe 5 page 10: 2 bits of word 2, 6 bits of word 3.
        Bd2TwoWordCase{"delta_t_ls_minus_3", D1_SF5_WORD2, D1_SF5_WORD3, 0, 21, 8, 0xFDU, -3},
        // 22 bits of a word 2..10 and the first 10 bits of the next.
        Bd2TwoWordCase{"thirty_two_bits_from_bit_1", 0x2AAAAA00U, 0x3FF55500U, 0, 1, 32,
                       0xAAAAABFFU, static_cast<S32>(0xAAAAABFFU)},
        Bd2TwoWordCase{"thirty_two_bits_positive", 0x15555500U, 0x00155500U, 0, 1, 32, 0x55555401U,
                       0x55555401},
        // The word-1 boundary is bit 26, not 22: a field in bits 19..26 stays in word 1.
        Bd2TwoWordCase{"word1_field_ends_at_26", D1_SF1_WORD1, 0xFFFFFF00U, 1, 19, 8, 0x54U, 0x54},
        // A beta0-like field: 6 bits ending word 6 (all ones) and 2 bits starting word 7.
        Bd2TwoWordCase{"minus_one_split_6_2", 0x00003F00U, 0x30000000U, 0, 17, 8, 0xFFU, -1}),
    [](const testing::TestParamInfo<Bd2TwoWordCase>& info) { return info.param.name; });

TEST(WordExtract, TwoWordFieldInsideTheFirstWordIsTheOneWordField) {
    const std::vector<U32> words = {0x2ABCDE00U, 0x3FFFFF00U, 0x12345600U, 0x00000000U};
    for (U32 first : words) {
        for (S32 start = 1; start <= 22; ++start) {
            for (S32 nbits = 1; start - 1 + nbits <= 22; ++nbits) {
                EXPECT_EQ(WORDEXTR_bd2_extract_unsigned_bits_from_words(first, 0x3FFFFF00U, 0,
                                                                        start, nbits),
                          WORDEXTR_bd2_extract_unsigned_bits(first, start, nbits))
                    << std::hex << first << " start " << std::dec << start << " n " << nbits;
                EXPECT_EQ(WORDEXTR_bd2_extract_signed_bits_from_words(first, 0x3FFFFF00U, 0, start,
                                                                      nbits),
                          WORDEXTR_bd2_extract_signed_bits(first, start, nbits));
            }
        }
    }
}

TEST(WordExtract, SignedAndUnsignedAgreeWhenTheTopBitIsClear) {
    // Every field of a word whose bits are 0 at the field's top agrees in both readings.
    const U32 word = 0x15555500U;  // bits 1..22 alternate 0101...
    for (S32 start = 1; start <= 22; start += 2) {
        for (S32 nbits = 1; start - 1 + nbits <= 22; ++nbits) {
            EXPECT_EQ(static_cast<U32>(WORDEXTR_bd2_extract_signed_bits(word, start, nbits)),
                      WORDEXTR_bd2_extract_unsigned_bits(word, start, nbits));
        }
    }
    const GloString s = {0x00005555U, 0x55555555U, 0x55555500U};
    for (S32 top = 10; top <= 80; top += 2) {  // even string bits are 0
        for (S32 nbits = 1; nbits <= 32 && top - nbits + 1 >= 9; ++nbits) {
            const S32 start = top - nbits + 1;
            EXPECT_EQ(
                static_cast<U32>(WORDEXTR_glo_str_extract_signed_bits(s.data(), start, nbits)),
                WORDEXTR_glo_str_extract_unsigned_bits(s.data(), start, nbits))
                << "start " << start << " n " << nbits;
        }
    }
}

TEST(WordExtract, FieldsOutsideTheStoredBitsReadAsZero) {
    // No decoder asks for these; they must neither shift out of range nor read outside the
    // three elements of a string.
    const GloString s = {0xFFFFFFFFU, 0xFFFFFFFFU, 0xFFFFFFFFU};
    struct Args {
        S32 start_pos;
        S32 nbits;
    };
    for (const Args a : {Args{0, 5}, Args{-3, 5}, Args{97, 1}, Args{200, 8}, Args{9, 0},
                         Args{9, 33}, Args{9, -1}}) {
        EXPECT_EQ(WORDEXTR_glo_str_extract_unsigned_bits(s.data(), a.start_pos, a.nbits), 0U)
            << a.start_pos << " " << a.nbits;
        EXPECT_EQ(WORDEXTR_glo_str_extract_signed_bits(s.data(), a.start_pos, a.nbits), 0);
    }
    // Bits above 96 do not exist: a field reaching past them has only its stored bits.
    EXPECT_EQ(WORDEXTR_glo_str_extract_unsigned_bits(s.data(), 90, 10), 0x7FU);
    for (const Args a : {Args{0, 5}, Args{31, 1}, Args{1, 0}, Args{1, 33}, Args{-1, 4}}) {
        EXPECT_EQ(WORDEXTR_bd2_extract_unsigned_bits(0x3FFFFFFFU, a.start_pos, a.nbits), 0U)
            << a.start_pos << " " << a.nbits;
        EXPECT_EQ(WORDEXTR_bd2_extract_signed_bits(0x3FFFFFFFU, a.start_pos, a.nbits), 0);
        EXPECT_EQ(WORDEXTR_bd2_extract_unsigned_bits_from_words(0x3FFFFFFFU, 0x3FFFFFFFU, 0,
                                                                a.start_pos, a.nbits),
                  0U);
        EXPECT_EQ(WORDEXTR_bd2_extract_signed_bits_from_words(0x3FFFFFFFU, 0x3FFFFFFFU, 0,
                                                              a.start_pos, a.nbits),
                  0);
    }
    // A split field needing more than the 22 information bits of the second word.
    EXPECT_EQ(WORDEXTR_bd2_extract_unsigned_bits_from_words(0x3FFFFFFFU, 0x3FFFFFFFU, 0, 22, 32),
              0U);
    // A field that starts after the first word's information bits.
    EXPECT_EQ(WORDEXTR_bd2_extract_unsigned_bits_from_words(0x3FFFFFFFU, 0x3FFFFFFFU, 0, 25, 8),
              0U);
}

}  // namespace
