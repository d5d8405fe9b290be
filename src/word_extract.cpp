#include "word_extract.h"

namespace {

// Information bits in the first word of a BeiDou subframe and in each later word.
constexpr S32 BD2_WORD1_INFO_BITS = 26;
constexpr S32 BD2_WORD_INFO_BITS = 22;

// Bits carried by a GLONASS string: 9..96 of the three elements (80..9 hold data).
constexpr S32 GLO_STRING_TOP_BIT = 96;

U32 low_bits(U32 value, S32 nbits) {
    return nbits >= 32 ? value : value & ((U32{1} << nbits) - 1U);
}

// Fields the decoders never ask for (no bits, more than 32, or outside the stored bits) read
// as 0 instead of shifting out of range or reading outside the string.
bool is_glo_field(S32 start_pos, S32 nbits) {
    return nbits >= 1 && nbits <= 32 && start_pos >= 1 && start_pos <= GLO_STRING_TOP_BIT;
}

bool is_bd2_field(S32 start_pos, S32 nbits) {
    return nbits >= 1 && nbits <= 32 && start_pos >= 1 && start_pos <= 30;
}

}  // namespace

U32 WORDEXTR_glo_str_extract_unsigned_bits(const U32* string, S32 start_pos, S32 nbits) {
    // String bit k lies in element 2 - (k - 1) / 32 at bit (k - 1) mod 32; element 0 holds the
    // most significant string bits.
    if (!is_glo_field(start_pos, nbits)) {
        return 0;
    }
    const S32 bit_ndx = (start_pos - 1) % 32;
    const S32 word_ndx = 2 - ((start_pos - 1) >> 5);
    U32 data = string[word_ndx] >> bit_ndx;
    if (nbits + bit_ndx > 32 && word_ndx > 0 && bit_ndx > 0) {
        data |= string[word_ndx - 1] << (32 - bit_ndx);
    }
    return low_bits(data, nbits);
}

S32 WORDEXTR_glo_str_extract_signed_bits(const U32* string, S32 start_pos, S32 nbits) {
    // GLONASS signed quantities are sign and magnitude: the top bit is the sign.
    if (!is_glo_field(start_pos, nbits)) {
        return 0;
    }
    const U32 data = WORDEXTR_glo_str_extract_unsigned_bits(string, start_pos, nbits);
    const U32 test_bit = U32{1} << (nbits - 1);
    if ((data & test_bit) != 0U) {
        return -static_cast<S32>(data ^ test_bit);
    }
    return static_cast<S32>(data);
}

U32 WORDEXTR_bd2_extract_unsigned_bits(U32 word, S32 start_pos, S32 nbits) {
    // Word bit k (k = 1 transmitted first) sits at U32 bit 30 - k.
    if (!is_bd2_field(start_pos, nbits)) {
        return 0;
    }
    return (word << (start_pos + 1)) >> (32 - nbits);
}

S32 WORDEXTR_bd2_extract_signed_bits(U32 word, S32 start_pos, S32 nbits) {
    if (!is_bd2_field(start_pos, nbits)) {
        return 0;
    }
    return static_cast<S32>(word << (start_pos + 1)) >> (32 - nbits);
}

U32 WORDEXTR_bd2_extract_unsigned_bits_from_words(U32 first_word, U32 second_word, S32 is_word1,
                                                  S32 start_pos, S32 nbits) {
    const S32 max_nbits_of_1st_word = is_word1 == 1 ? BD2_WORD1_INFO_BITS : BD2_WORD_INFO_BITS;
    if (start_pos - 1 + nbits <= max_nbits_of_1st_word) {
        return WORDEXTR_bd2_extract_unsigned_bits(first_word, start_pos, nbits);
    }
    if (!is_bd2_field(start_pos, nbits) || start_pos > max_nbits_of_1st_word ||
        nbits - (max_nbits_of_1st_word + 1 - start_pos) > BD2_WORD_INFO_BITS) {
        return 0;
    }
    // The ICD splits the field: its most significant bits end the first word, its least
    // significant bits begin the next one.
    const S32 nbits_of_1st_word = max_nbits_of_1st_word + 1 - start_pos;
    const S32 nbits_of_2nd_word = nbits - nbits_of_1st_word;
    const U32 high = ((first_word << (start_pos + 1)) >> (32 - nbits_of_1st_word));
    const U32 tmp = high << nbits_of_2nd_word;
    const U32 tmp2 = (second_word << 2) >> (32 - nbits_of_2nd_word);
    return tmp | tmp2;
}

S32 WORDEXTR_bd2_extract_signed_bits_from_words(U32 first_word, U32 second_word, S32 is_word1,
                                                S32 start_pos, S32 nbits) {
    if (!is_bd2_field(start_pos, nbits)) {
        return 0;
    }
    const U32 tmp = WORDEXTR_bd2_extract_unsigned_bits_from_words(first_word, second_word, is_word1,
                                                                  start_pos, nbits);
    return static_cast<S32>(tmp << (32 - nbits)) >> (32 - nbits);
}
