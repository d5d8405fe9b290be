#include "word_extract.h"

namespace {

constexpr S32 U32_BITS = 32;

// Information bits of the 30-bit words: every GPS/QZSS word; word 1 of a BeiDou subframe or
// page, which adds the 4 bits of its second, short parity group; the later BeiDou words.
constexpr S32 GPS_DATA_BITS = 24;
constexpr S32 BD2_WORD1_INFO_BITS = 26;
constexpr S32 BD2_WORD_INFO_BITS = 22;
constexpr S32 BD2_SUBFRAME_WORDS = 10;
constexpr S32 BD2_PAGE_WORDS = 5;
// Word bit 1 sits at U32 bit 29, so a left shift by first_bit + 1 puts a run at the top.
constexpr S32 WORD_TOP_SHIFT = 1;

// GLONASS: elements per string, and the highest string bit the three elements could hold.
constexpr S32 GLO_STRING_ELEMENTS = 3;
constexpr S32 GLO_STRING_TOP_BIT = 96;

U32 low_bits(U32 value, S32 nbits) {
    return nbits >= U32_BITS ? value : value & ((U32{1} << nbits) - 1U);
}

// Information bits of word `word` (1-based) in a layout of 30-bit words.
S32 info_bits(NAV_WORDS_T words, S32 word) {
    switch (words) {
        case NAV_WORDS_T::GPS:
            return GPS_DATA_BITS;
        case NAV_WORDS_T::BD2_D1:
            return (word - 1) % BD2_SUBFRAME_WORDS == 0 ? BD2_WORD1_INFO_BITS : BD2_WORD_INFO_BITS;
        case NAV_WORDS_T::BD2_D2:
            return (word - 1) % BD2_PAGE_WORDS == 0 ? BD2_WORD1_INFO_BITS : BD2_WORD_INFO_BITS;
        case NAV_WORDS_T::GLO:
            break;
    }
    return 0;
}

// Runs the decoders never ask for (no bits, more than 32, or outside the stored bits) read as
// 0 instead of shifting out of range or reading words that are not there.
bool is_stored_run(NAV_WORDS_T words, const NAV_BITS_T& run) {
    if (run.word < 1 || run.first_bit < 1 || run.nbits < 1 || run.nbits > U32_BITS) {
        return false;
    }
    if (words == NAV_WORDS_T::GLO) {
        return run.first_bit <= GLO_STRING_TOP_BIT;
    }
    const S32 info = info_bits(words, run.word);
    const S32 in_next_word = run.first_bit - 1 + run.nbits - info;
    return run.first_bit <= info && in_next_word <= info_bits(words, run.word + 1);
}

bool is_stored_field(const NAV_FIELD_T& f) {
    if (!is_stored_run(f.words, f.high) || f.high.nbits + f.low.nbits > U32_BITS) {
        return false;
    }
    return f.low.nbits == 0 || is_stored_run(f.words, f.low);
}

// A run of 30-bit-word bits. The ICD splits a field at a word end: its most significant bits end
// one word, its least significant bits begin the next.
U32 word_run(const U32* words, NAV_WORDS_T layout, const NAV_BITS_T& run) {
    const S32 first = run.first_bit;
    const S32 info = info_bits(layout, run.word);
    const U32 word = words[run.word - 1];
    if (first - 1 + run.nbits <= info) {
        return (word << (first + WORD_TOP_SHIFT)) >> (U32_BITS - run.nbits);
    }
    const S32 nbits_of_1st_word = info + 1 - first;
    const S32 nbits_of_2nd_word = run.nbits - nbits_of_1st_word;
    const U32 high = (word << (first + WORD_TOP_SHIFT)) >> (U32_BITS - nbits_of_1st_word);
    const U32 low = (words[run.word] << (1 + WORD_TOP_SHIFT)) >> (U32_BITS - nbits_of_2nd_word);
    return (high << nbits_of_2nd_word) | low;
}

// A run of GLONASS string bits, its lowest bit first_bit as the least significant.
U32 string_run(const U32* strings, const NAV_BITS_T& run) {
    // String bit k lies in element 2 - (k - 1) / 32 at bit (k - 1) mod 32; element 0 holds the
    // most significant string bits.
    const U32* string = strings + static_cast<S32>(GLO_STRING_ELEMENTS * (run.word - 1));
    const S32 bit_ndx = (run.first_bit - 1) % U32_BITS;
    const S32 word_ndx = GLO_STRING_ELEMENTS - 1 - ((run.first_bit - 1) / U32_BITS);
    U32 data = string[word_ndx] >> bit_ndx;
    if (run.nbits + bit_ndx > U32_BITS && word_ndx > 0 && bit_ndx > 0) {
        data |= string[word_ndx - 1] << (U32_BITS - bit_ndx);
    }
    return low_bits(data, run.nbits);
}

U32 run_bits(const U32* words, NAV_WORDS_T layout, const NAV_BITS_T& run) {
    return layout == NAV_WORDS_T::GLO ? string_run(words, run) : word_run(words, layout, run);
}

}  // namespace

U32 WORDEXTR_extract_bits(const U32* words, const NAV_FIELD_T& field) {
    if (!is_stored_field(field)) {
        return 0;
    }
    U32 bits = run_bits(words, field.words, field.high);
    if (field.low.nbits > 0) {
        bits = (bits << field.low.nbits) | run_bits(words, field.words, field.low);
    }
    return bits;
}

S32 WORDEXTR_extract_signed(const U32* words, const NAV_FIELD_T& field) {
    const U32 bits = WORDEXTR_extract_bits(words, field);
    if (bits == 0U) {
        return 0;
    }
    const S32 nbits = field.high.nbits + field.low.nbits;
    switch (field.sign) {
        case NAV_SIGN_T::S: {
            const S32 above = U32_BITS - nbits;
            return static_cast<S32>(bits << above) >> above;
        }
        case NAV_SIGN_T::SM: {
            // GLONASS signed quantities: the top bit is the sign; a lone sign bit reads 0.
            const U32 sign_bit = U32{1} << (nbits - 1);
            return (bits & sign_bit) != 0U ? -static_cast<S32>(bits ^ sign_bit)
                                           : static_cast<S32>(bits);
        }
        case NAV_SIGN_T::U:
            break;
    }
    return static_cast<S32>(bits);
}

D64 WORDEXTR_extract_value(const U32* words, const NAV_FIELD_T& field) {
    const D64 number = field.sign == NAV_SIGN_T::U
                           ? static_cast<D64>(WORDEXTR_extract_bits(words, field))
                           : static_cast<D64>(WORDEXTR_extract_signed(words, field));
    return number * field.scale;
}
