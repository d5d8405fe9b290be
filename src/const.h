// Enumerations shared by all units: constellations, signal types per constellation, the
// observation frequency mode and the RINEX satellite system of a run; the satellite numbering of
// each constellation.
#pragma once

#include <array>
#include <initializer_list>

#include "data_type.h"

enum : S16 {
    GNSS_TYPE_NONE = 0,
    GNSS_TYPE_GPS = 1,
    GNSS_TYPE_GLO = 2,
    GNSS_TYPE_GAL = 3,
    GNSS_TYPE_BD2 = 4,
    GNSS_TYPE_QZSS = 5,
    GNSS_TYPE_SBAS = 6,
    GNSS_NTYPE = 7,
};

enum : S16 {
    GPS_SIGNAL_TYPE_L1CA = 0,
    GPS_SIGNAL_TYPE_L1C,
    GPS_SIGNAL_TYPE_L2C,
    GPS_SIGNAL_TYPE_L5,
};

enum : S16 {
    SBAS_SIGNAL_TYPE_L1CA = 0,
};

enum : S16 {
    GLO_SIGNAL_TYPE_L1 = 0,
    GLO_SIGNAL_TYPE_L2,
    GLO_SIGNAL_TYPE_L3,
};

enum : S16 {
    GAL_SIGNAL_TYPE_E1 = 0,
    GAL_SIGNAL_TYPE_E5A,
    GAL_SIGNAL_TYPE_E5B,
    GAL_SIGNAL_TYPE_E6,
};

enum : S16 {
    QZSS_SIGNAL_TYPE_L1CA = 0,
    QZSS_SIGNAL_TYPE_L1C,
    QZSS_SIGNAL_TYPE_L2C,
    QZSS_SIGNAL_TYPE_L5,
    QZSS_SIGNAL_TYPE_LEX,
};

enum : S16 {
    BD2_SIGNAL_TYPE_B1I = 0,
    BD2_SIGNAL_TYPE_B2I,
    BD2_SIGNAL_TYPE_B3I,
};

// Only BeiDou is written on two frequencies (B1I and B2I) in dual mode; all-signals mode writes
// every signal of every constellation, Galileo included.
enum : S16 {
    FREQ_MODE_L1_ONLY = 0,
    FREQ_MODE_DUAL = 1,
    FREQ_MODE_ALL_SIGNALS = 2,
};

enum : S16 {
    RINEX_SYS_GPS = 0,
    RINEX_SYS_QZSS = 1,
    RINEX_SYS_SBAS = 2,
    RINEX_SYS_GLONASS = 3,
    RINEX_SYS_GALILEO = 4,
    RINEX_SYS_BEIDOU = 5,
    RINEX_SYS_ALL = 6,
};

// A range of satellite numbers, first..last; empty when last < first.
struct SV_RANGE_T {
    S16 first;
    S16 last;

    constexpr bool contains(int n) const { return n >= first && n <= last; }
    constexpr int size() const { return last < first ? 0 : last - first + 1; }
};

constexpr SV_RANGE_T NO_SV = {0, -1};

// The satellites of one navigation message, in internal numbers: up to two ranges (BeiDou's GEO
// satellites stand at both ends of its numbering).
struct SV_SET_T {
    SV_RANGE_T low;
    SV_RANGE_T high;

    constexpr bool contains(int n) const { return low.contains(n) || high.contains(n); }
    constexpr int size() const { return low.size() + high.size(); }
    // Position of n among the set's numbers, counted from 0; -1 when n is not in the set.
    constexpr int index_of(int n) const {
        if (low.contains(n)) {
            return n - low.first;
        }
        if (high.contains(n)) {
            return low.size() + n - high.first;
        }
        return -1;
    }
};

constexpr SV_SET_T NO_SV_SET = {NO_SV, NO_SV};

// One constellation's satellite numbering. The own number is the one the constellation gives
// its satellites (PRN, GLONASS slot), as the extended measurements (0xE5) and the GPS/QZSS
// subframes (0xE0) carry it. The internal number counts from 1 and addresses every
// per-satellite table (entry internal - 1): own - internal_offset. The observation file writes
// internal + rinex_offset after the letter.
struct CONSTELLATION_T {
    S16 gnss_type;
    char letter;          // RINEX system letter
    SV_RANGE_T own;       // own numbers kept
    S16 internal_offset;  // internal number = own number - internal_offset
    S16 rinex_offset;     // RINEX number = internal number + rinex_offset
    S16 nsat;             // entries of every per-satellite table: internal numbers 1..nsat
    SV_SET_T nav;         // internal numbers whose navigation data is collected: GPS/QZSS
                          // subframes, GLONASS strings, BeiDou D1 (MEO/IGSO)
    SV_SET_T nav_geo;     // internal numbers of the BeiDou D2 message (GEO satellites)
};

// clang-format off
// Indexed by GNSS_TYPE_*. BeiDou: the GEO satellites C01-C05 and C59-C63 broadcast D2, the
// MEO/IGSO satellites of BeiDou-2 and BeiDou-3 (C06-C58) D1. QZSS J01-J10 are PRN 193-202, SBAS
// S20-S58 PRN 120-158. Galileo is stored and written in all-signals mode only.
//  type            letter own         offset rinex nsat nav                nav_geo
constexpr std::array<CONSTELLATION_T, GNSS_NTYPE> Constellation_table = {{
    {GNSS_TYPE_NONE, ' ', NO_SV,       0,     0,    0,   NO_SV_SET,         NO_SV_SET},
    {GNSS_TYPE_GPS,  'G', {1, 32},     0,     0,    32,  {{1, 32}, NO_SV},  NO_SV_SET},
    {GNSS_TYPE_GLO,  'R', {1, 24},     0,     0,    24,  {{1, 24}, NO_SV},  NO_SV_SET},
    {GNSS_TYPE_GAL,  'E', {1, 36},     0,     0,    36,  NO_SV_SET,         NO_SV_SET},
    {GNSS_TYPE_BD2,  'C', {1, 63},     0,     0,    63,  {{6, 58}, NO_SV},  {{1, 5}, {59, 63}}},
    {GNSS_TYPE_QZSS, 'J', {193, 202},  192,   0,    10,  {{1, 10}, NO_SV},  NO_SV_SET},
    {GNSS_TYPE_SBAS, 'S', {120, 158},  119,   19,   39,  NO_SV_SET,         NO_SV_SET},
}};
// clang-format on

// The row of a constellation; the empty GNSS_TYPE_NONE row for any other value.
constexpr const CONSTELLATION_T& Constellation_of(S16 gnss_type) {
    return gnss_type > GNSS_TYPE_NONE && gnss_type < GNSS_NTYPE
               ? Constellation_table[static_cast<std::size_t>(gnss_type)]
               : Constellation_table[GNSS_TYPE_NONE];
}

// A range inside the internal numbers 1..nsat; an empty range lies anywhere.
constexpr bool range_in_table(SV_RANGE_T r, int nsat) {
    return r.size() == 0 || (r.first >= 1 && r.last <= nsat);
}

// Each row sits at its GNSS_TYPE_*, its own numbers map onto the internal numbers 1..nsat, and
// its navigation sets lie inside them, in ascending order, without a number in both messages.
constexpr bool constellation_table_is_consistent() {
    for (std::size_t t = 0; t < Constellation_table.size(); ++t) {
        const CONSTELLATION_T& c = Constellation_table[t];
        if (c.gnss_type != static_cast<S16>(t) || c.own.size() != c.nsat ||
            (c.nsat != 0 && c.own.first - c.internal_offset != 1)) {
            return false;
        }
        for (const SV_SET_T& set : {c.nav, c.nav_geo}) {
            if (!range_in_table(set.low, c.nsat) || !range_in_table(set.high, c.nsat) ||
                (set.low.size() != 0 && set.high.size() != 0 && set.low.last >= set.high.first)) {
                return false;
            }
        }
        for (int n = 1; n <= c.nsat; ++n) {
            if (c.nav.contains(n) && c.nav_geo.contains(n)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(constellation_table_is_consistent(), "the constellation table contradicts itself");

// Table sizes of the stored constellations.
constexpr int GPS_NSAT = Constellation_table[GNSS_TYPE_GPS].nsat;
constexpr int GLO_NSAT = Constellation_table[GNSS_TYPE_GLO].nsat;
constexpr int BD2_NSAT = Constellation_table[GNSS_TYPE_BD2].nsat;
constexpr int QZSS_NSAT = Constellation_table[GNSS_TYPE_QZSS].nsat;
constexpr int SBAS_NSAT = Constellation_table[GNSS_TYPE_SBAS].nsat;
