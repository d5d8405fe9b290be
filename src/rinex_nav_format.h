// Fixed-width number fields and FILE*-level writers of the RINEX navigation file. Shared between
// the files of the rinex unit and its tests only.
#pragma once

#include <cstdio>

#include "data_type.h"

// Each routine writes exactly its width in characters and a NUL, for every double: exponents
// always carry a sign and two digits. A value whose written exponent would exceed +99 is
// written as the largest field of its sign, one below -99 as the zero field; NaN and
// infinities are written as "NaN", "Inf" or "-Inf" right-aligned in the field.
constexpr int D19_12_WIDTH = 19;  // record numbers: " d.dddddddddddde+XX"
constexpr int D12_04_WIDTH = 12;  // ionosphere coefficients: "   .dddde+XX"
constexpr int D17_10_WIDTH = 17;  // UTC a0: "  .ddddddddddE+XX"
constexpr int D16_09_WIDTH = 16;  // UTC a1: "  .dddddddddE+XX"

void D19_12_format(double x, char* str);  // str: room for 20
void D12_04_format(double x, char* out);  // out: room for 13
void D17_10_format(double x, char* str);  // str: room for 20
void D16_09_format(double x, char* str);  // str: room for 20

// The navigation header and the three record writers on a given stream; the public
// RINEX_put_nav_* functions call them with the navigation file.
void rinex_write_nav_header(std::FILE* fp_nav);
void rinex_write_nav_body(std::FILE* fp_nav, U08 prn, U08 gnss_type);
void rinex_write_glonav_body(std::FILE* fp_nav, U08 slot);
void rinex_write_bd2nav_body(std::FILE* fp_nav, U08 svid);
