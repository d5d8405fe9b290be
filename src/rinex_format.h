// Fixed-point and integer fields of the observation file, written without the C library's
// formatted output on the common path.
//
// Contract of every routine here: the characters written are byte for byte those that glibc's
// snprintf writes for the printf conversion named beside it, for every argument value:
// - the decimal value is the binary double rounded exactly at the last decimal, an exact tie
//   going to the even digit (glibc in the default rounding mode);
// - a negative value, negative zero included, and a negative value that rounds to zero keep
//   their '-' ("-0.000");
// - the field is right-aligned with blanks to the width and grows past it when the value needs
//   more characters, as printf does (a width is a minimum);
// - values that round up to the next power of ten gain their digit (9.9995 -> "10.000" at three
//   decimals);
// - magnitudes at or above 10^(18 - decimals), infinities and NaN are handed to snprintf itself.
// Nothing is NUL-terminated: each routine returns the position after its last character.
//
// The destination needs room for FIXED_FIELD_MAX characters for the fixed-point fields (the
// longest printf output of a finite double with at most nine decimals) and INT_FIELD_MAX for the
// integer fields, whatever width is asked for, unless the caller knows the value fits its width.
#pragma once

#include "data_type.h"

// Largest number of characters a fixed-point field can take: sign, 309 integer digits, point,
// nine decimals (DBL_MAX printed with "%.9f").
constexpr int FIXED_FIELD_MAX = 1 + 309 + 1 + 9;
// Largest decimals count the fixed-point fields accept.
constexpr int FIXED_FIELD_MAX_DECIMALS = 9;
// Largest number of characters of an integer field of width at most 11: sign and ten digits.
constexpr int INT_FIELD_MAX = 11;

// "%14.3f": pseudorange, carrier phase, Doppler and signal strength of a satellite line.
char* F14_3_format(char* dst, D64 x);
// "%14.3f" followed by the two characters next1 and next2: a field of a satellite line with the
// two columns after it. Needs room for FIXED_FIELD_MAX + 2 characters.
char* F14_3_format_then(char* dst, D64 x, char next1, char next2);
// "%14.3f" of a whole number: signal strength of a satellite line.
char* F14_3_whole_format(char* dst, S32 v);
// "%11.7f": seconds of the epoch line.
char* F11_7_format(char* dst, D64 x);
// "%13.7f": seconds of the observation header's first and last observation times.
char* F13_7_format(char* dst, D64 x);
// "%14.4f": coordinates of the observation header's position lines.
char* F14_4_format(char* dst, D64 x);
// "%*.*f" with width 0 to 99 and decimals 0 to FIXED_FIELD_MAX_DECIMALS.
char* fixed_format(char* dst, D64 x, int width, int decimals);

// "%*d" with width 0 to 11.
char* int_format(char* dst, S32 v, int width);
