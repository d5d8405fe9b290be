// Enumerations shared by all units: constellations, signal types per constellation, the
// observation frequency mode and the RINEX satellite system of a run.
#pragma once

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
