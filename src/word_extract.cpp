// The navigation word layouts and their extractor are defined in word_extract.h (constexpr and
// inlined, so that every decoder gets them folded for its constant fields); this unit checks
// the kinds of field the decoders use at compile time.
#include "word_extract.h"

namespace {

// A split 32-bit field of GPS words and a D2 run that continues into the next word.
constexpr U32 M0_WORDS[2] = {0x00007FU << 6, 0xFFFFFFU << 6};
static_assert(WORDEXTR_extract_signed(
                  M0_WORDS, {NAV_WORDS_T::GPS, {1, 17, 8}, {2, 1, 24}, NAV_SIGN_T::S, 1.0}) ==
              0x7FFFFFFF);
constexpr U32 SOW_WORDS[2] = {0x38901540U, 0x19391200U};
static_assert(WORDEXTR_extract_bits(SOW_WORDS,
                                    {NAV_WORDS_T::BD2_D2, {1, 19, 20}, {}, NAV_SIGN_T::U, 1.0}) ==
              345678U);

}  // namespace
