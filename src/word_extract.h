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

// The bits of the field, the high part first, as an unsigned number. A part outside the stored
// bits (no bits, more than 32 together, bits the layout does not carry) reads as 0.
U32 WORDEXTR_extract_bits(const U32* words, const NAV_FIELD_T& field);
// The field read as its sign says (an unsigned field of 32 bits keeps its bit pattern).
S32 WORDEXTR_extract_signed(const U32* words, const NAV_FIELD_T& field);
// The field as a number (signed or not, as its sign says) times its scale.
D64 WORDEXTR_extract_value(const U32* words, const NAV_FIELD_T& field);
