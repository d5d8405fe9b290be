// Bit fields of navigation words. Every decoder describes its message as a table of NAV_FIELD_T
// (one line per field, as the interface documents list them) and reads each field with the
// one extractor below.
//
// Stored layouts:
// - 30-bit navigation words of GPS, QZSS and BeiDou: one U32 per word, word bit k (k = 1 is
//   transmitted first) at U32 bit 30 - k; bits 31 and 30 and the parity positions are zero.
//   GPS/QZSS words carry data bits 1..24, a BeiDou word 1 of a subframe or page bits 1..26, the
//   later BeiDou words bits 1..22. Signed fields are two's complement.
// - GLONASS strings: three U32 elements per string, string bit k (ICD numbering, bits 80..9
//   carried) in element 2 - (k - 1) / 32 at bit (k - 1) mod 32. Signed fields are sign and
//   magnitude.
#pragma once

#include <cstdint>

#include "data_type.h"

// The words a field is cut from: where bit 1 lies and where a run of bits continues. A
// decoder's table says `using enum NAV_WORDS_T;` and names them as they are.
enum class NAV_WORDS_T : U08 {
    GPS,     // a GPS/QZSS subframe: words 1..10, 24 data bits each
    BD2_D1,  // BeiDou D1 subframes in turn, ten words each: word 1 of each with 26 information
             // bits, the others with 22
    BD2_D2,  // BeiDou D2 pages in turn, five words each, laid out as the D1 subframes
    GLO,     // GLONASS strings in turn, three elements each
};

// How the bits of a field read as a number: U unsigned, S two's complement, SM sign and
// magnitude.
enum class NAV_SIGN_T : U08 { U, S, SM };

// One run of bits. In 30-bit words: `nbits` bits from bit `first_bit` of word `word` (1 is the
// first word handed to the extractor; D2 page p word w is word 5 (p - 1) + w), continuing at bit
// 1 of the next word once the run passes its word's information bits. In GLONASS strings: string
// `word`, bits `first_bit` .. `first_bit` + `nbits` - 1, `first_bit` the lowest (ICD numbering).
struct NAV_BITS_T {
    U08 word;
    U08 first_bit;
    U08 nbits;  // 0: no bits
};

// A navigation field: its bits (or the high part of a field the message splits), the low part
// of a split field, how it reads as a number and the scale to its physical unit.
struct NAV_FIELD_T {
    NAV_WORDS_T words;
    NAV_BITS_T high;
    NAV_BITS_T low;  // {} when the field is not split
    NAV_SIGN_T sign;
    D64 scale;
};

// 2^n, exactly, for the scale factors of the interface documents.
constexpr D64 WORDEXTR_pow2(S32 n) {
    D64 value = 1.0;
    for (S32 k = 0; k < n; ++k) {
        value *= 2.0;
    }
    for (S32 k = 0; k > n; --k) {
        value /= 2.0;
    }
    return value;
}

// The extractor is defined here, in the header, and always inlined, so that a decoder reading
// a field of its constant tables gets the shifts of that one field: the layout, the validity
// checks and the join fold away at compile time.
namespace wordextr_detail {

constexpr S32 U32_BITS = 32;

// Information bits of the 30-bit words: every GPS/QZSS word; word 1 of a BeiDou subframe or
// page, whose first 15 bits carry no parity; the later BeiDou words (two coded halves).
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

[[gnu::always_inline]] constexpr U32 low_bits(U32 value, S32 nbits) {
    return nbits >= U32_BITS ? value : value & ((U32{1} << nbits) - 1U);
}

// Information bits of word `word` (1-based) in a layout of 30-bit words.
[[gnu::always_inline]] constexpr S32 info_bits(NAV_WORDS_T words, S32 word) {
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
[[gnu::always_inline]] constexpr bool is_stored_run(NAV_WORDS_T words, const NAV_BITS_T& run) {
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

[[gnu::always_inline]] constexpr bool is_stored_field(const NAV_FIELD_T& f) {
    if (!is_stored_run(f.words, f.high) || f.high.nbits + f.low.nbits > U32_BITS) {
        return false;
    }
    return f.low.nbits == 0 || is_stored_run(f.words, f.low);
}

// A run of 30-bit-word bits. The ICD splits a field at a word end: its most significant bits end
// one word, its least significant bits begin the next.
[[gnu::always_inline]] constexpr U32 word_run(const U32* words, NAV_WORDS_T layout,
                                              const NAV_BITS_T& run) {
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
[[gnu::always_inline]] constexpr U32 string_run(const U32* strings, const NAV_BITS_T& run) {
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

[[gnu::always_inline]] constexpr U32 run_bits(const U32* words, NAV_WORDS_T layout,
                                              const NAV_BITS_T& run) {
    return layout == NAV_WORDS_T::GLO ? string_run(words, run) : word_run(words, layout, run);
}

// nbits (at most 26) of the big-endian bit string at `bits`, starting at bit `first`. The bytes
// that hold them (at most five) are gathered whole, and the bits before and after cut off.
[[gnu::always_inline]] inline U32 read_bit_string(const U08* bits, S32 first, S32 nbits) {
    if (nbits <= 0) {
        return 0;
    }
    const S32 last = first + nbits - 1;
    std::uint64_t acc = 0;
#pragma GCC unroll 5
    for (S32 b = first / 8; b <= last / 8; ++b) {
        acc = acc << 8 | bits[b];
    }
    const S32 after = 7 - last % 8;
    return static_cast<U32>((acc >> after) & ((std::uint64_t{1} << nbits) - 1));
}

}  // namespace wordextr_detail

// The bits of the field, the high part first, as an unsigned number. A part outside the stored
// bits (no bits, more than 32 together, bits the layout does not carry) reads as 0.
[[gnu::always_inline]] constexpr U32 WORDEXTR_extract_bits(const U32* words,
                                                           const NAV_FIELD_T& field) {
    if (!wordextr_detail::is_stored_field(field)) {
        return 0;
    }
    U32 bits = wordextr_detail::run_bits(words, field.words, field.high);
    if (field.low.nbits > 0) {
        bits = (bits << field.low.nbits) | wordextr_detail::run_bits(words, field.words, field.low);
    }
    return bits;
}

// The field read as its sign says (an unsigned field of 32 bits keeps its bit pattern).
[[gnu::always_inline]] constexpr S32 WORDEXTR_extract_signed(const U32* words,
                                                             const NAV_FIELD_T& field) {
    const U32 bits = WORDEXTR_extract_bits(words, field);
    if (bits == 0U) {
        return 0;
    }
    const S32 nbits = field.high.nbits + field.low.nbits;
    switch (field.sign) {
        case NAV_SIGN_T::S: {
            const S32 above = wordextr_detail::U32_BITS - nbits;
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

// The field as a number (signed or not, as its sign says) times its scale.
[[gnu::always_inline]] constexpr D64 WORDEXTR_extract_value(const U32* words,
                                                            const NAV_FIELD_T& field) {
    const D64 number = field.sign == NAV_SIGN_T::U
                           ? static_cast<D64>(WORDEXTR_extract_bits(words, field))
                           : static_cast<D64>(WORDEXTR_extract_signed(words, field));
    return number * field.scale;
}

// The BeiDou information bits of a message payload (26 of word 1, 22 of each later word, one
// continuous big-endian bit string at `info`) into `nwords` words of the stored layout. No byte
// past the last information bit is read.
[[gnu::always_inline]] inline void WORDEXTR_unpack_bd2_words(const U08* info, S32 nwords,
                                                             U32* words) {
    using wordextr_detail::BD2_WORD1_INFO_BITS;
    using wordextr_detail::BD2_WORD_INFO_BITS;
    constexpr S32 WORD_BITS = 30;  // word bit 1 at U32 bit 29
    S32 bit = 0;
    // Unrolled for the decoders' constant word counts, so that every word's bytes and shifts are
    // known when it is compiled.
#pragma GCC unroll 10
    for (S32 w = 0; w < nwords; ++w) {
        const S32 nbits = w == 0 ? BD2_WORD1_INFO_BITS : BD2_WORD_INFO_BITS;
        words[w] = wordextr_detail::read_bit_string(info, bit, nbits) << (WORD_BITS - nbits);
        bit += nbits;
    }
}
