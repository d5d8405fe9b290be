// Bit fields of navigation words: GLONASS strings (ICD bit numbering, sign and magnitude) and
// 30-bit navigation words of BeiDou, GPS and QZSS (bit 1 transmitted first, two's complement).
#pragma once

#include "data_type.h"

U32 WORDEXTR_glo_str_extract_unsigned_bits(const U32* string, S32 start_pos, S32 nbits);
S32 WORDEXTR_glo_str_extract_signed_bits(const U32* string, S32 start_pos, S32 nbits);
U32 WORDEXTR_bd2_extract_unsigned_bits(U32 word, S32 start_pos, S32 nbits);
S32 WORDEXTR_bd2_extract_signed_bits(U32 word, S32 start_pos, S32 nbits);
U32 WORDEXTR_bd2_extract_unsigned_bits_from_words(U32 first_word, U32 second_word, S32 is_word1,
                                                  S32 start_pos, S32 nbits);
S32 WORDEXTR_bd2_extract_signed_bits_from_words(U32 first_word, U32 second_word, S32 is_word1,
                                                S32 start_pos, S32 nbits);
