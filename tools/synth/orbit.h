// Satellite positions and clock offsets from broadcast ephemerides: the IS-GPS-200 Keplerian
// algorithm for GPS and QZSS, the same with the CGCS2000 constants for BeiDou MEO/IGSO, the
// BeiDou GEO rotation for PRN 1 to 5, and an RK4 integration of the GLONASS equations of motion
// (PZ-90, J2, Earth rotation and the broadcast luni-solar accelerations).
#pragma once

#include "rinex_nav_reader.h"

namespace synth {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

struct SatPosClock {
    Vec3 pos;      // Earth-fixed position at the requested time, metres
    double clock;  // satellite clock minus its system time, seconds, relativistic term included,
                   // group delay not included
};

constexpr double SPEED_OF_LIGHT = 299792458.0;
constexpr double OMEGA_E_WGS84 = 7.2921151467e-5;  // rad/s
constexpr double SECONDS_PER_WEEK = 604800.0;

// Calendar date and time to seconds since 1980-01-06 00:00 on the same time scale. Since GPS
// and BeiDou weeks both begin on a Sunday at 00:00, the result modulo one week is the seconds
// of week of GPS time (for a GPS calendar) or of BeiDou time (for a BeiDou calendar).
double seconds_since_gps_origin(const NavEpoch& t);

// Seconds of week of a calendar epoch (see above).
double seconds_of_week(const NavEpoch& t);

// GPS, QZSS, BeiDou. t_sow: seconds of week of the satellite's own system time (GPS time, or
// BeiDou time for sys 'C'); the week crossover relative to toe is handled.
SatPosClock kepler_position(const KeplerRecord& r, double t_sow);

// GLONASS. dt: seconds from the record's reference time tb to the requested instant.
SatPosClock glonass_position(const GlonassRecord& r, double dt);

// True for BeiDou PRN 1..5 and 59..63, the geostationary satellites.
bool is_beidou_geo(const KeplerRecord& r);

// Geodetic latitude, longitude (radians) and height (metres) to ECEF on WGS-84, and the
// elevation and azimuth (radians) of a satellite seen from a receiver.
Vec3 geodetic_to_ecef(double lat, double lon, double height);
void elevation_azimuth(const Vec3& receiver, const Vec3& satellite, double* elevation,
                       double* azimuth);

}  // namespace synth
