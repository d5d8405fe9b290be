// An independent single-point position solution from a RINEX 3 observation file and a RINEX 3
// navigation file only: broadcast satellite positions (IS-GPS-200 for GPS and QZSS, the BeiDou
// ICD for MEO/IGSO and GEO, the GLONASS ICD equations of motion), satellite clock corrections
// with the relativistic term and the group delay of the signal, the Earth rotation during the
// signal travel, and an iterative least-squares fix of position and one receiver clock.
// No atmosphere model: the tests use it on logs synthesised without atmosphere.
#pragma once

#include <string>
#include <vector>

#include "spp_rinex.h"

namespace spp {

struct Xyz {
    double x = 0, y = 0, z = 0;
};

double norm(const Xyz& a);
Xyz minus(const Xyz& a, const Xyz& b);
// WGS-84 geodetic latitude and longitude in degrees, height in metres, to ECEF metres.
Xyz ecef_from_geodetic(double lat_deg, double lon_deg, double height_m);

struct SatClock {
    Xyz pos;           // ECEF at the transmission time, metres
    double clock = 0;  // seconds, satellite clock minus system time, relativity included
};

// Kepler record (GPS, QZSS, BeiDou) at t seconds of the week of its system time.
SatClock kepler_sat(const NavRecord& r, double t_sow);
// GLONASS record at dt seconds after its reference time.
SatClock glonass_sat(const NavRecord& r, double dt);

struct EpochFix {
    Xyz pos;
    double clock_m = 0;  // receiver clock offset times c
    int satellites = 0;
    double residual_rms = 0;
};

struct SppInput {
    const ObsFile* obs = nullptr;
    const NavFileData* nav = nullptr;
    std::string systems = "GRCJ";
};

// Solves one epoch from the first-frequency pseudoranges (C1C, C1I). False when fewer than
// four satellites have an ephemeris or the iteration does not converge.
bool solve_epoch(const SppInput& in, const ObsEpoch& epoch, EpochFix* fix);

}  // namespace spp
