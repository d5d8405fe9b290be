// Navigation fields read through one descriptor and one extractor: GLONASS strings (ICD bit
// numbering, sign and magnitude) and 30-bit GPS/QZSS and BeiDou words (bit 1 transmitted first,
// two's complement), with split fields, runs that continue into the next word, and scales, on
// hand-built words.
#include "word_extract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using enum NAV_WORDS_T;
using enum NAV_SIGN_T;

// GLONASS string 1 with tk = 13 h 27 min 30 s (1719 in bits 76..65), P1 = 2 (bits 78..77) and
// Xn = -12345.5 km (sign 1, magnitude 12345.5 * 2^11 = 0x181CC00 in bits 35..9).
const std::vector<U32> GLO_STRING_1 = {0x000026B7U, 0x00000005U, 0x81CC0000U};

// A 5-bit field at string bits 36..40 (element 1, bits 3..7), as the accelerations sit.
std::vector<U32> glo_5_bits_at_36(U32 field) {
    return {0U, field << 3, 0U};
}

// A 32-bit field at string bits 38..69 (tau_c of string 5): element 1 bits 5..31 and element 0
// bits 0..4. The neighbouring bits are set so that a field that spills over shows it.
std::vector<U32> glo_32_bits_at_38(U32 field) {
    return {(field >> 27) | 0xFFE0U, (field << 5) | 0x1FU, 0xFFFFFF00U};
}

// Words of the BeiDou worked examples.
constexpr U32 D1_SF1_WORD1 = 0x38901540U;  // preamble 0x712, Rev 0, FraID 1, SOW high 0x54
constexpr U32 D1_SF1_WORD2 = 0x19391200U;  // SOW low 0x64E, SatH1 0, AODC 17, URAI 2
constexpr U32 D1_SF5_WORD2 = 0x19382B00U;  // SOW low 0x64E, Pnum 10, dtLS high bits 11
constexpr U32 D1_SF5_WORD3 = 0x3D050C00U;  // dtLS low bits 111101, then 5 and 12

// GPS data bits (24 of them) as the message decoder stores a word.
constexpr U32 gps_word(U32 data_bits) {
    return data_bits << 6;
}

struct FieldCase {
    std::string name;
    std::vector<U32> words;
    NAV_FIELD_T field;
    U32 want_bits;
    S32 want_signed;
    D64 want_value;
};

void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

class NavField : public testing::TestWithParam<FieldCase> {};

TEST_P(NavField, BitsNumberAndValue) {
    const FieldCase& c = GetParam();
    EXPECT_EQ(WORDEXTR_extract_bits(c.words.data(), c.field), c.want_bits);
    EXPECT_EQ(WORDEXTR_extract_signed(c.words.data(), c.field), c.want_signed);
    EXPECT_EQ(WORDEXTR_extract_value(c.words.data(), c.field), c.want_value);
}

// GLONASS strings: the lowest bit addresses the field, signed means sign and magnitude.
INSTANTIATE_TEST_SUITE_P(
    GloStrings, NavField,
    testing::Values(
        // Worked example: tk, P1 and Xn of one string 1.
        FieldCase{"tk_1719", GLO_STRING_1, {GLO, {1, 65, 12}, {}, U, 1.0}, 1719U, 1719, 1719.0},
        FieldCase{"P1_2", GLO_STRING_1, {GLO, {1, 77, 2}, {}, U, 1.0}, 2U, 2, 2.0},
        FieldCase{"Xn_across_elements",
                  GLO_STRING_1,
                  {GLO, {1, 9, 27}, {}, SM, WORDEXTR_pow2(-11)},
                  0x0581CC00U,
                  -25283584,
                  -12345.5},
        // Sign and magnitude, not two's complement.
        FieldCase{"five_bits_10011",
                  glo_5_bits_at_36(0x13U),
                  {GLO, {1, 36, 5}, {}, SM, 1.0},
                  0x13U,
                  -3,
                  -3.0},
        FieldCase{"five_bits_sign_only_is_zero",
                  glo_5_bits_at_36(0x10U),
                  {GLO, {1, 36, 5}, {}, SM, 1.0},
                  0x10U,
                  0,
                  0.0},
        FieldCase{"five_bits_01111",
                  glo_5_bits_at_36(0x0FU),
                  {GLO, {1, 36, 5}, {}, SM, 1.0},
                  0x0FU,
                  15,
                  15.0},
        FieldCase{"ddXn_10001",
                  glo_5_bits_at_36(0x11U),
                  {GLO, {1, 36, 5}, {}, SM, WORDEXTR_pow2(-30)},
                  0x11U,
                  -1,
                  -WORDEXTR_pow2(-30)},
        // The same bits read unsigned are the plain number.
        FieldCase{"five_bits_10011_unsigned",
                  glo_5_bits_at_36(0x13U),
                  {GLO, {1, 36, 5}, {}, U, 1.0},
                  0x13U,
                  0x13,
                  19.0},
        // 32 bits across elements 1 and 0, returned whole.
        FieldCase{"tau_c_minus_half_second",
                  glo_32_bits_at_38(0xC0000000U),
                  {GLO, {1, 38, 32}, {}, SM, WORDEXTR_pow2(-31)},
                  0xC0000000U,
                  -1073741824,
                  -0.5},
        FieldCase{"thirty_two_bits_pattern",
                  glo_32_bits_at_38(0x12345678U),
                  {GLO, {1, 38, 32}, {}, SM, 1.0},
                  0x12345678U,
                  0x12345678,
                  305419896.0},
        // A field that ends exactly at an element boundary does not reach into the next one.
        FieldCase{"top_of_element_1",
                  {0xFFFFU, 0x80000000U, 0U},
                  {GLO, {1, 64, 1}, {}, U, 1.0},
                  1U,
                  1,
                  1.0},
        FieldCase{"bottom_of_element_0",
                  {0x0001U, 0x80000000U, 0U},
                  {GLO, {1, 65, 1}, {}, U, 1.0},
                  1U,
                  1,
                  1.0},
        // Bit 9 is the lowest carried bit; the check-bit positions 7..0 of element 2 are not read.
        FieldCase{
            "lowest_carried_bit", {0U, 0U, 0x000001FFU}, {GLO, {1, 9, 3}, {}, U, 1.0}, 1U, 1, 1.0},
        // The string number picks three elements further on.
        FieldCase{"string_3",
                  {0U, 0U, 0U, 0U, 0U, 0U, 0x000026B7U, 0U, 0U},
                  {GLO, {3, 65, 12}, {}, U, 900.0},
                  1719U,
                  1719,
                  1719.0 * 900.0}),
    [](const testing::TestParamInfo<FieldCase>& info) { return info.param.name; });

// BeiDou words: the worked examples, split fields and the 26-bit word 1.
INSTANTIATE_TEST_SUITE_P(
    Bd2Words, NavField,
    testing::Values(
        FieldCase{"preamble_twos_complement",
                  {D1_SF1_WORD1},
                  {BD2_D1, {1, 1, 11}, {}, S, 1.0},
                  0x712U,
                  -238,
                  -238.0},
        FieldCase{"fraid", {D1_SF1_WORD1}, {BD2_D1, {1, 16, 3}, {}, U, 1.0}, 1U, 1, 1.0},
        FieldCase{"aodc_17",
                  {D1_SF1_WORD1, D1_SF1_WORD2},
                  {BD2_D1, {2, 14, 5}, {}, U, 1.0},
                  17U,
                  17,
                  17.0},
        FieldCase{"aodc_17_read_signed",
                  {D1_SF1_WORD1, D1_SF1_WORD2},
                  {BD2_D1, {2, 14, 5}, {}, S, 1.0},
                  17U,
                  -15,
                  -15.0},
        FieldCase{"pnum_10", {0U, D1_SF5_WORD2}, {BD2_D1, {2, 14, 7}, {}, U, 1.0}, 10U, 10, 10.0},
        FieldCase{
            "last_info_bit", {0U, 0x00000100U}, {BD2_D1, {2, 22, 1}, {}, S, 1.0}, 1U, -1, -1.0},
        // SOW: 8 bits ending word 1 (bits 19..26), 12 starting word 2, as two parts ...
        FieldCase{"sow_two_parts",
                  {D1_SF1_WORD1, D1_SF1_WORD2},
                  {BD2_D1, {1, 19, 8}, {2, 1, 12}, U, 1.0},
                  345678U,
                  345678,
                  345678.0},
        // ... or as one run that continues past bit 26 of word 1.
        FieldCase{"sow_one_run_past_bit_26",
                  {D1_SF1_WORD1, D1_SF1_WORD2},
                  {BD2_D1, {1, 19, 20}, {}, U, 1.0},
                  345678U,
                  345678,
                  345678.0},
        // The word-1 boundary is bit 26, not 22: bits 19..26 stay in word 1.
        FieldCase{"word1_field_ends_at_26",
                  {D1_SF1_WORD1, 0x3FFFFF00U},
                  {BD2_D1, {1, 19, 8}, {}, U, 1.0},
                  0x54U,
                  0x54,
                  84.0},
        // dtLS of subframe 5 page 10: 2 bits of word 2, 6 bits of word 3, signed across both.
        FieldCase{"delta_t_ls_minus_3",
                  {0U, D1_SF5_WORD2, D1_SF5_WORD3},
                  {BD2_D1, {2, 21, 2}, {3, 1, 6}, S, 1.0},
                  0xFDU,
                  -3,
                  -3.0},
        // A beta0-like field: 6 bits ending word 6 (all ones) and 2 bits starting word 7.
        FieldCase{"beta0_minus_one_times_2048",
                  {0U, 0x00003F00U, 0x30000000U},
                  {BD2_D1, {2, 17, 6}, {3, 1, 2}, S, WORDEXTR_pow2(11)},
                  0xFFU,
                  -1,
                  -2048.0},
        // 32 bits from bit 1 of a word 2..10: its 22 information bits and 10 of the next word.
        FieldCase{"thirty_two_bits_from_bit_1",
                  {0U, 0x2AAAAA00U, 0x3FF55500U},
                  {BD2_D1, {2, 1, 32}, {}, S, 1.0},
                  0xAAAAABFFU,
                  static_cast<S32>(0xAAAAABFFU),
                  static_cast<D64>(static_cast<S32>(0xAAAAABFFU))},
        FieldCase{"thirty_two_bits_unsigned",
                  {0U, 0x2AAAAA00U, 0x3FF55500U},
                  {BD2_D1, {2, 1, 32}, {}, U, WORDEXTR_pow2(-33)},
                  0xAAAAABFFU,
                  static_cast<S32>(0xAAAAABFFU),
                  static_cast<D64>(0xAAAAABFFU) * WORDEXTR_pow2(-33)},
        // D2 a1: high part 1111 (page 3 word 5 bits 13..16), low part all zeros (page 4 word 2
        // bits 17..22 and word 3 bits 1..12): the 22-bit value -262144.
        FieldCase{"d2_a1_joined_across_pages",
                  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0003C000U, 0, 0, 0},
                  {BD2_D2, {15, 13, 4}, {17, 17, 18}, S, WORDEXTR_pow2(-50)},
                  0x3C0000U,
                  -262144,
                  -262144.0 * WORDEXTR_pow2(-50)},
        // D2 pages: word 1 of every page has 26 information bits (page 2 word 1 is word 6).
        FieldCase{"d2_page2_word1_ends_at_26",
                  {0, 0, 0, 0, 0, D1_SF1_WORD1, 0x3FFFFF00U},
                  {BD2_D2, {6, 19, 8}, {}, U, 1.0},
                  0x54U,
                  0x54,
                  84.0},
        FieldCase{"d2_page2_word2_ends_at_22",
                  {0, 0, 0, 0, 0, 0, 0x00000F00U, 0x3C000000U},
                  {BD2_D2, {7, 19, 8}, {}, U, 1.0},
                  0xFFU,
                  255,
                  255.0}),
    [](const testing::TestParamInfo<FieldCase>& info) { return info.param.name; });

// GPS/QZSS words: 24 data bits each; the split fields of IS-GPS-200.
INSTANTIATE_TEST_SUITE_P(
    GpsWords, NavField,
    testing::Values(
        // Subframe 2 word 10 with toe = 7200 s (raw 450), fit interval flag 1 and AODO raw 3.
        FieldCase{"toe_7200", {0x0070A300U}, {GPS, {1, 1, 16}, {}, U, 16.0}, 450U, 450, 7200.0},
        FieldCase{"fit_interval_flag", {0x0070A300U}, {GPS, {1, 17, 1}, {}, U, 1.0}, 1U, 1, 1.0},
        FieldCase{"aodo_2700", {0x0070A300U}, {GPS, {1, 18, 5}, {}, U, 900.0}, 3U, 3, 2700.0},
        // Bits 17..24 end a GPS word; they do not continue into the next one.
        FieldCase{"bits_17_to_24_stay",
                  {gps_word(0x0000FFU), gps_word(0xFFFFFFU)},
                  {GPS, {1, 17, 8}, {}, S, WORDEXTR_pow2(-31)},
                  0xFFU,
                  -1,
                  -WORDEXTR_pow2(-31)},
        // M0: 8 bits of word 4 followed by 24 of word 5.
        FieldCase{"m0_largest",
                  {gps_word(0x00007FU), gps_word(0xFFFFFFU)},
                  {GPS, {1, 17, 8}, {2, 1, 24}, S, 1.0},
                  0x7FFFFFFFU,
                  0x7FFFFFFF,
                  2147483647.0},
        FieldCase{"m0_most_negative",
                  {gps_word(0x000080U), gps_word(0x000000U)},
                  {GPS, {1, 17, 8}, {2, 1, 24}, S, 1.0},
                  0x80000000U,
                  static_cast<S32>(0x80000000U),
                  -2147483648.0},
        // IODC: 2 bits ending word 3, 8 bits starting word 8 (not the next word).
        FieldCase{"iodc_261",
                  {gps_word(0x000001U), 0U, 0U, 0U, 0U, gps_word(0x050000U)},
                  {GPS, {1, 23, 2}, {6, 1, 8}, U, 1.0},
                  261U,
                  261,
                  261.0},
        // A0 of subframe 4 page 18: 24 bits of word 7 and 8 of word 8, -1 times 2^-30.
        FieldCase{"a0_minus_one",
                  {gps_word(0xFFFFFFU), gps_word(0xFF0000U)},
                  {GPS, {1, 1, 24}, {2, 1, 8}, S, WORDEXTR_pow2(-30)},
                  0xFFFFFFFFU,
                  -1,
                  -WORDEXTR_pow2(-30)}),
    [](const testing::TestParamInfo<FieldCase>& info) { return info.param.name; });

TEST(WordExtract, PowersOfTwoAreExact) {
    EXPECT_EQ(WORDEXTR_pow2(0), 1.0);
    EXPECT_EQ(WORDEXTR_pow2(11), 2048.0);
    EXPECT_EQ(WORDEXTR_pow2(-5), 0.03125);
    EXPECT_EQ(WORDEXTR_pow2(-31), 1.0 / 2147483648.0);
    EXPECT_EQ(WORDEXTR_pow2(-66), 1.0 / 2147483648.0 / 2147483648.0 / 16.0);
    static_assert(WORDEXTR_pow2(-19) * 524288.0 == 1.0);
}

TEST(WordExtract, ParityPositionsAndTopBitsNeverReachAField) {
    // Bits 31 and 30 and the bits after a field up to the parity positions are set; a field that
    // ends at or before the last information bit reads the same as on clean words.
    struct Case {
        NAV_WORDS_T words;
        U32 clean;
        U32 noise;
        NAV_BITS_T bits;
        U32 want;
    };
    for (const Case& c : {Case{GPS, gps_word(0x000001U), 0xC000003FU, {1, 24, 1}, 1U},
                          Case{BD2_D1, 0x00000010U, 0xC000000FU, {1, 26, 1}, 1U},
                          Case{BD2_D1, 0x00000100U, 0xC00000FFU, {1, 22, 1}, 1U},
                          Case{BD2_D2, 0x00000100U, 0xC00000FFU, {2, 22, 1}, 1U}}) {
        const std::vector<U32> clean = {c.clean, c.clean};
        const std::vector<U32> noisy = {c.clean | c.noise, c.clean | c.noise};
        const NAV_FIELD_T f = {c.words, c.bits, {}, U, 1.0};
        EXPECT_EQ(WORDEXTR_extract_bits(clean.data(), f), c.want);
        EXPECT_EQ(WORDEXTR_extract_bits(noisy.data(), f), c.want);
    }
}

TEST(WordExtract, ARunInsideItsWordEqualsTheSplitForm) {
    // A run that fits its word reads as the same bits split into a high and a low part.
    const std::vector<U32> words = {0x2ABCDE00U, 0x3FFFFF00U, 0x12345600U, 0x0F0F0F00U};
    for (S32 w = 2; w <= 3; ++w) {
        for (S32 start = 1; start <= 21; ++start) {
            for (S32 nbits = 2; start - 1 + nbits <= 22; ++nbits) {
                const auto word = static_cast<U08>(w);
                const auto first = static_cast<U08>(start);
                const NAV_FIELD_T whole = {
                    BD2_D1, {word, first, static_cast<U08>(nbits)}, {}, S, 1.0};
                const NAV_FIELD_T split = {
                    BD2_D1,
                    {word, first, 1},
                    {word, static_cast<U08>(start + 1), static_cast<U08>(nbits - 1)},
                    S,
                    1.0};
                EXPECT_EQ(WORDEXTR_extract_signed(words.data(), whole),
                          WORDEXTR_extract_signed(words.data(), split))
                    << "word " << w << " start " << start << " n " << nbits;
            }
        }
    }
}

TEST(WordExtract, SignedAndUnsignedAgreeWhenTheTopBitIsClear) {
    const std::vector<U32> word = {0U, 0x15555500U};  // bits 1..22 of word 2 alternate 0101...
    for (S32 start = 1; start <= 22; start += 2) {
        for (S32 nbits = 1; start - 1 + nbits <= 22; ++nbits) {
            const NAV_BITS_T bits = {2, static_cast<U08>(start), static_cast<U08>(nbits)};
            EXPECT_EQ(
                static_cast<U32>(WORDEXTR_extract_signed(word.data(), {BD2_D1, bits, {}, S, 1.0})),
                WORDEXTR_extract_bits(word.data(), {BD2_D1, bits, {}, U, 1.0}));
        }
    }
    const std::vector<U32> s = {0x00005555U, 0x55555555U, 0x55555500U};
    for (S32 top = 10; top <= 80; top += 2) {  // even string bits are 0
        for (S32 nbits = 1; nbits <= 32 && top - nbits + 1 >= 9; ++nbits) {
            const NAV_BITS_T bits = {1, static_cast<U08>(top - nbits + 1), static_cast<U08>(nbits)};
            EXPECT_EQ(static_cast<U32>(WORDEXTR_extract_signed(s.data(), {GLO, bits, {}, SM, 1.0})),
                      WORDEXTR_extract_bits(s.data(), {GLO, bits, {}, U, 1.0}))
                << "top " << top << " n " << nbits;
        }
    }
}

TEST(WordExtract, FieldsOutsideTheStoredBitsReadAsZero) {
    // No decoder asks for these; they must neither shift out of range nor read words that are
    // not there.
    const std::vector<U32> ones(15, 0xFFFFFFFFU);
    const std::vector<NAV_FIELD_T> fields = {
        {GLO, {1, 0, 5}, {}, SM, 1.0},             // below bit 1
        {GLO, {1, 97, 1}, {}, SM, 1.0},            // above the carried elements
        {GLO, {1, 9, 0}, {}, SM, 1.0},             // no bits
        {GLO, {1, 9, 33}, {}, SM, 1.0},            // more than 32
        {GLO, {0, 9, 5}, {}, SM, 1.0},             // no string 0
        {BD2_D1, {2, 0, 4}, {}, S, 1.0},           // below bit 1
        {BD2_D1, {2, 23, 4}, {}, S, 1.0},          // starts after the information bits
        {BD2_D1, {2, 1, 0}, {}, S, 1.0},           // no bits
        {BD2_D1, {2, 1, 33}, {}, S, 1.0},          // more than 32
        {BD2_D1, {2, 22, 32}, {}, S, 1.0},         // needs 31 bits of the next 22-bit word
        {BD2_D1, {2, 1, 20}, {3, 1, 20}, S, 1.0},  // 40 bits together
        {BD2_D1, {2, 1, 4}, {3, 30, 4}, S, 1.0},   // low part outside its word
        {GPS, {1, 25, 4}, {}, S, 1.0},             // starts in the parity bits
    };
    for (const NAV_FIELD_T& f : fields) {
        EXPECT_EQ(WORDEXTR_extract_bits(ones.data(), f), 0U)
            << int{f.high.word} << " " << int{f.high.first_bit} << " " << int{f.high.nbits};
        EXPECT_EQ(WORDEXTR_extract_signed(ones.data(), f), 0);
        EXPECT_EQ(WORDEXTR_extract_value(ones.data(), f), 0.0);
    }
    // Bits above 96 do not exist: a field reaching past them has only its stored bits.
    EXPECT_EQ(WORDEXTR_extract_bits(ones.data(), {GLO, {1, 90, 10}, {}, U, 1.0}), 0x7FU);
}

TEST(WordExtract, BeidouPayloadUnpacksIntoStoredWords) {
    // A D2 page of five words: the 26 information bits of word 1 and 22 of each later word, one
    // big-endian bit string of 114 bits in 15 bytes. The buffer is exactly that long, so that a
    // read past the last information bit shows under the address sanitizer.
    const std::vector<U32> want = {D1_SF1_WORD1, D1_SF1_WORD2, 0x3FFFFF00U, 0x15555500U,
                                   0x00000100U};
    std::vector<U08> payload(15, 0);
    S32 bit = 0;
    for (size_t w = 0; w < want.size(); ++w) {
        const S32 nbits = w == 0 ? 26 : 22;
        for (S32 k = 0; k < nbits; ++k, ++bit) {
            if (((want[w] >> (29 - k)) & 1U) != 0U) {
                payload[static_cast<size_t>(bit / 8)] |= static_cast<U08>(0x80U >> (bit % 8));
            }
        }
    }
    const auto heap = std::make_unique<U08[]>(payload.size());
    std::copy(payload.begin(), payload.end(), heap.get());
    std::vector<U32> words(want.size(), 0xDEADBEEFU);
    WORDEXTR_unpack_bd2_words(heap.get(), static_cast<S32>(words.size()), words.data());
    EXPECT_EQ(words, want);
    // The fields of the worked example read back from the unpacked words.
    EXPECT_EQ(WORDEXTR_extract_bits(words.data(), {BD2_D2, {1, 19, 8}, {2, 1, 12}, U, 1.0}),
              345678U);
}

}  // namespace
