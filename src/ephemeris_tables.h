// Constant tables of the ephemeris unit, shared by its decoders.
#pragma once

#include <array>

#include "data_type.h"

// pi as the broadcast interface documents define it for semicircle conversions.
constexpr D64 EPH_PI = 3.1415926535898;

// Nominal range accuracy in metres by the 4-bit URA (GPS/QZSS) or URAI (BeiDou) index.
// clang-format off
constexpr std::array<D64, 16> Sv_accuracy_table = {
    2.4, 3.4, 4.85, 6.85, 9.65, 13.65, 24.0, 48.0,
    96.0, 192.0, 384.0, 768.0, 1536.0, 3072.0, 6144.0, 6144.0};

// GLONASS frequency channel number by slot (index slot - 1).
constexpr std::array<S16, 24> K_num_table = {
     1, -4,  5,  6,  1, -4,  5,  6,
    -2, -7,  0, -1, -2, -7,  0, -1,
     4, -3,  3,  2,  4, -3,  3,  2};

// GLONASS accuracy F_T in metres by the 4-bit code of string 4; -1 marks the unused code 15.
constexpr std::array<F32, 16> FT_table = {
     1.0F,  2.0F,  2.5F,   4.0F,   5.0F,   7.0F,  10.0F, 12.0F,
    14.0F, 16.0F, 32.0F,  64.0F, 128.0F, 256.0F, 512.0F, -1.0F};
// clang-format on
