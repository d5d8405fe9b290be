// Fixed-width number fields and FILE*-level writers of the RINEX navigation file. Shared between
// the files of the rinex unit and its tests only.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "data_type.h"
#include "rinex_nav_record.h"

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

// The number fields of RINEX 3.05 and 4.00 as their documents write them (Fortran 1P scaling:
// one digit before the point, upper-case E), same widths.
void E19_12_format(double x, char* str);  // " d.ddddddddddddE+XX", zero " 0.000000000000E+00"
void E12_04_format(double x, char* out);  // "  d.ddddE+XX"
void E17_10_format(double x, char* str);  // " d.ddddddddddE+XX"
void E16_09_format(double x, char* str);  // " d.dddddddddE+XX"

// The navigation header and the three record writers on a given stream, in the RINEX version
// chosen; the public RINEX_put_nav_* functions call them with the navigation file. The first
// header written into an empty file is the provisional one; a later one replaces it, and the
// records move when the final header needs more room.
void rinex_write_nav_header(std::FILE* fp_nav);
void rinex_write_nav_body(std::FILE* fp_nav, U08 prn, U08 gnss_type);
void rinex_write_glonav_body(std::FILE* fp_nav, U08 slot);
void rinex_write_bd2nav_body(std::FILE* fp_nav, U08 svid);
// RINEX 4.00: the ionosphere and time-system records of the parameter sets that changed since
// the last call; nothing in the other versions.
void rinex_write_nav_parameters(std::FILE* fp_nav);

// ---- The writers of each version ----

// Writes a navigation header into fp. The first header of an empty file is the provisional
// one, written where the stream stands; a later one replaces it at the start, the records moved
// forward by the lines it adds (lines only ever come in addition: every parameter the
// provisional header had stays delivered, and every field keeps its width). *header_len holds
// the length of the header the file has.
void rinex_nav_put_header_in_place(std::FILE* fp, const std::string& h, long* header_len);
// An integer right-aligned in exactly `width` characters, '*' when too wide.
void rinex_nav_int_field(long value, int width, char* out);
// The RINEX VERSION / TYPE line's system field of the selection ("M: Mixed", "G: GPS", ...),
// null when nothing is selected.
const char* rinex_nav_system_field();

// RINEX 3.02, the program's historical file.
void rinex_nav_302_header(std::FILE* fp);
void rinex_nav_302_record(std::FILE* fp, const NAV_RECORD_T& rec);

// RINEX 3.05: the header as text, the records; the lines after the record's first line are the
// same in 4.00.
std::string rinex_nav_305_header();
void rinex_nav_305_record(std::FILE* fp, const NAV_RECORD_T& rec);
// The header lines the later versions share: PGM / RUN BY / DATE with the program's version,
// LEAP SECONDS when the log delivered them, and the three-letter time-system field.
void rinex_nav_std_program_lines(std::string& h);
void rinex_nav_std_leap_line(std::string& h);
// One line of four standard fields after four blanks; a field flagged blank is 19 blanks. Only
// the first count fields are written.
void rinex_nav_std_orbit_line(std::FILE* fp, const D64* values, int count, U08 blank_mask);
// "yyyy mm dd hh mm ss" of a week and time of week (GPS-origin weeks, no leap seconds), into out
// with room for EPOCH_TEXT_SIZE.
constexpr std::size_t EPOCH_TEXT_SIZE = 32;
void rinex_nav_std_epoch(S16 week, D64 tow, char* out);

// RINEX 4.00.
std::string rinex_nav_400_header();
void rinex_nav_400_record(std::FILE* fp, const NAV_RECORD_T& rec);
void rinex_nav_400_parameters(std::FILE* fp);
void rinex_nav_400_reset();

// Forgets which parameter records were written and where the header lies, as at program start.
void RINEX_nav_reset();
