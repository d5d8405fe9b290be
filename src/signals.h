// The signals of every constellation as the all-signals observation file writes them: the
// RINEX 3.02 band and attribute of each signal type, in the order of the signal enumerations
// (which is the order of the header's type lists), and the signal that stands for the second
// frequency.
#pragma once

#include <array>
#include <cstddef>

#include "const.h"
#include "data_type.h"

// Most signals of one constellation (QZSS: L1 C/A, L1C, L2C, L5, LEX).
constexpr int MAX_SIGNALS_PER_GNSS = 5;

// The pilot or combined component that receivers of this class track on each signal.
struct GnssSignals {
    int count;                                            // signal types 0 to count - 1
    std::array<const char*, MAX_SIGNALS_PER_GNSS> rinex;  // band and attribute ("1C")
    S16 second_freq;                                      // signal of the second frequency, -1 none
};

// Indexed by GNSS_TYPE_*.
// clang-format off
constexpr std::array<GnssSignals, GNSS_NTYPE> GNSS_SIGNALS = {{
    {0, {}, -1},                                                   // none
    {4, {"1C", "1L", "2L", "5Q"}, GPS_SIGNAL_TYPE_L2C},              // GPS L1 C/A, L1C, L2C, L5
    {3, {"1C", "2C", "3Q"}, GLO_SIGNAL_TYPE_L2},                     // GLONASS L1, L2, L3
    {4, {"1C", "5Q", "7Q", "6C"}, GAL_SIGNAL_TYPE_E5A},              // Galileo E1, E5a, E5b, E6
    {3, {"1I", "7I", "6I"}, BD2_SIGNAL_TYPE_B2I},                    // BeiDou B1I, B2I, B3I
    {5, {"1C", "1L", "2L", "5Q", "6L"}, QZSS_SIGNAL_TYPE_L2C},       // QZSS L1 C/A ... LEX
    {1, {"1C"}, -1},                                               // SBAS L1
}};
// clang-format on

constexpr int gnss_signal_count(S16 gnss_type) {
    return gnss_type >= 0 && gnss_type < GNSS_NTYPE
               ? GNSS_SIGNALS[static_cast<std::size_t>(gnss_type)].count
               : 0;
}

// Observation types per signal, in the order the files write them: pseudorange, carrier phase,
// Doppler, signal strength.
constexpr std::array<char, 4> OBS_TYPE_LETTERS = {'C', 'L', 'D', 'S'};
constexpr int OBS_TYPES_PER_SIGNAL = static_cast<int>(OBS_TYPE_LETTERS.size());
