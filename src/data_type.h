// Basic number types and the small records shared by every unit of the converter.
#pragma once

#include <cstdint>

using U08 = std::uint8_t;
using S08 = std::int8_t;
using U16 = std::uint16_t;
using S16 = std::int16_t;
using U32 = std::uint32_t;
using S32 = std::int32_t;
using F32 = float;
using D64 = double;

// Calendar date and time in whatever time scale it was converted in (GPS time for the
// observation epochs, BeiDou time or UTC for some navigation epochs). sec carries the fraction.
struct UTC_TIME_T {
    S16 year;
    S16 month;
    S16 day;
    S16 day_of_year;
    S16 hour;
    S16 minute;
    D64 sec;
};

// Earth-centred, Earth-fixed position, metres.
struct POS_T {
    D64 px;
    D64 py;
    D64 pz;
};

// Earth-centred, Earth-fixed velocity, metres per second.
struct VEL_T {
    F32 vx;
    F32 vy;
    F32 vz;
};
