/*
 * Turns broadcast ephemeris records into Earth-fixed positions and clock offsets, and turns
 * positions into the angles a receiver sees. Kepler records go through a formula evaluated at a
 * second of the week, while GLONASS records are integrated numerically from their reference time.
 * The calendar helpers give seconds on one continuous scale, and kepler_position uses them for the
 * clock reference epoch. Nothing is kept between calls, so a result depends on the arguments
 * alone.
 */
#include "orbit.h"

#include <cmath>

namespace synth {
namespace {

constexpr double GM_GPS = 3.986005e14;        // IS-GPS-200, m^3/s^2
constexpr double GM_BDS = 3.986004418e14;     // CGCS2000
constexpr double OMEGA_E_BDS = 7.2921150e-5;  // CGCS2000, rad/s
constexpr double PI = 3.1415926535898;        // the value the interface documents fix
constexpr double GEO_TILT = -5.0 * PI / 180.0;

// PZ-90 constants of the GLONASS interface document.
constexpr double GM_GLO = 3.9860044e14;
constexpr double AE_GLO = 6378136.0;
constexpr double J2_GLO = 1.0826257e-3;
constexpr double OMEGA_E_GLO = 7.292115e-5;
constexpr double GLO_STEP = 30.0;  // seconds per RK4 step

constexpr double WGS84_A = 6378137.0;
constexpr double WGS84_F = 1.0 / 298.257223563;

long days_from_civil(int y, int m, int d) {
    // Days since 1970-01-01 of a proleptic Gregorian date.
    y -= m <= 2;
    // The year runs from March so that a leap day falls at its end. Subtracting 399 from a
    // negative year makes the truncating division round down. For 1980-01-06, y is 1979, era 4,
    // yoe 379, doy 311 and doe 138737, which gives day 3657.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct GloState {
    double p[3];
    double v[3];
};

// Accelerations in the rotating Earth-fixed frame: central gravity, the J2 flattening term, the
// centrifugal and Coriolis parts, and the broadcast acceleration. The z component has no rotation
// terms because z is the spin axis.
void glo_derivative(const GloState& s, const double acc[3], GloState* d) {
    const double x = s.p[0], y = s.p[1], z = s.p[2];
    const double r2 = x * x + y * y + z * z;
    const double r = std::sqrt(r2);
    const double gm_r3 = GM_GLO / (r2 * r);
    const double j2_term = 1.5 * J2_GLO * GM_GLO * AE_GLO * AE_GLO / (r2 * r2 * r);
    const double z2_r2 = z * z / r2;
    const double w2 = OMEGA_E_GLO * OMEGA_E_GLO;
    d->p[0] = s.v[0];
    d->p[1] = s.v[1];
    d->p[2] = s.v[2];
    d->v[0] = -gm_r3 * x - j2_term * x * (1.0 - 5.0 * z2_r2) + w2 * x + 2.0 * OMEGA_E_GLO * s.v[1] +
              acc[0];
    d->v[1] = -gm_r3 * y - j2_term * y * (1.0 - 5.0 * z2_r2) + w2 * y - 2.0 * OMEGA_E_GLO * s.v[0] +
              acc[1];
    d->v[2] = -gm_r3 * z - j2_term * z * (3.0 - 5.0 * z2_r2) + acc[2];
}

GloState glo_add(const GloState& s, const GloState& d, double h) {
    GloState out;
    for (int k = 0; k < 3; ++k) {
        out.p[k] = s.p[k] + h * d.p[k];
        out.v[k] = s.v[k] + h * d.v[k];
    }
    return out;
}

// Classic fourth-order Runge-Kutta step with weights 1, 2, 2, 1. *s changes only after all four
// slopes are known, since each trial state starts from the old one. A negative h steps backwards.
void glo_rk4_step(GloState* s, const double acc[3], double h) {
    GloState k1, k2, k3, k4;
    glo_derivative(*s, acc, &k1);
    glo_derivative(glo_add(*s, k1, h / 2), acc, &k2);
    glo_derivative(glo_add(*s, k2, h / 2), acc, &k3);
    glo_derivative(glo_add(*s, k3, h), acc, &k4);
    for (int k = 0; k < 3; ++k) {
        s->p[k] += h / 6 * (k1.p[k] + 2 * k2.p[k] + 2 * k3.p[k] + k4.p[k]);
        s->v[k] += h / 6 * (k1.v[k] + 2 * k2.v[k] + 2 * k3.v[k] + k4.v[k]);
    }
}

}  // namespace

double seconds_since_gps_origin(const NavEpoch& t) {
    const long days = days_from_civil(t.year, t.month, t.day) - days_from_civil(1980, 1, 6);
    return static_cast<double>(days) * 86400.0 + t.hour * 3600.0 + t.minute * 60.0 + t.second;
}

// fmod keeps the sign of its first argument, so the result lies in [0, 604800) only for epochs
// from 1980-01-06 on.
double seconds_of_week(const NavEpoch& t) {
    return std::fmod(seconds_since_gps_origin(t), SECONDS_PER_WEEK);
}

bool is_beidou_geo(const KeplerRecord& r) {
    return r.sys == 'C' && ((r.prn >= 1 && r.prn <= 5) || (r.prn >= 59 && r.prn <= 63));
}

SatPosClock kepler_position(const KeplerRecord& r, double t_sow) {
    const bool bds = r.sys == 'C';
    const double gm = bds ? GM_BDS : GM_GPS;
    const double we = bds ? OMEGA_E_BDS : OMEGA_E_WGS84;
    const double a = r.sqrt_a * r.sqrt_a;
    double tk = t_sow - r.toe;
    // Takes the nearer side of the week boundary: toe 0 with t_sow 604770 gives 604770, which is
    // above 302400 and becomes -30 s.
    if (tk > SECONDS_PER_WEEK / 2)
        tk -= SECONDS_PER_WEEK;
    if (tk < -SECONDS_PER_WEEK / 2)
        tk += SECONDS_PER_WEEK;
    const double n = std::sqrt(gm / (a * a * a)) + r.delta_n;
    const double mk = r.m0 + n * tk;
    // Solves Kepler's equation by fixed-point iteration; each pass scales the error by at most
    // about e. The cap of 30 ends the loop when rounding keeps the change above 1e-15.
    double ek = mk;
    for (int it = 0; it < 30; ++it) {
        const double next = mk + r.e * std::sin(ek);
        if (std::fabs(next - ek) < 1e-15) {
            ek = next;
            break;
        }
        ek = next;
    }
    const double vk = std::atan2(std::sqrt(1.0 - r.e * r.e) * std::sin(ek), std::cos(ek) - r.e);
    const double phik = vk + r.omega;
    const double s2 = std::sin(2 * phik), c2 = std::cos(2 * phik);
    const double uk = phik + r.cus * s2 + r.cuc * c2;
    const double rk = a * (1.0 - r.e * std::cos(ek)) + r.crs * s2 + r.crc * c2;
    const double ik = r.i0 + r.idot * tk + r.cis * s2 + r.cic * c2;
    const double xp = rk * std::cos(uk);
    const double yp = rk * std::sin(uk);

    SatPosClock out;
    if (is_beidou_geo(r)) {
        // Positions in the inertial-aligned frame of toe, then the fixed 5-degree tilt and the
        // Earth rotation since toe.
        const double om = r.omega0 + r.omega_dot * tk - we * r.toe;
        const double xg = xp * std::cos(om) - yp * std::cos(ik) * std::sin(om);
        const double yg = xp * std::sin(om) + yp * std::cos(ik) * std::cos(om);
        const double zg = yp * std::sin(ik);
        const double ct = std::cos(GEO_TILT), st = std::sin(GEO_TILT);
        const double y1 = yg * ct + zg * st;
        const double z1 = -yg * st + zg * ct;
        const double rot = we * tk;
        out.pos.x = xg * std::cos(rot) + y1 * std::sin(rot);
        out.pos.y = -xg * std::sin(rot) + y1 * std::cos(rot);
        out.pos.z = z1;
    } else {
        // Here the Earth rotation during tk is folded into the node angle. The geostationary
        // branch cannot do so, because its tilt has to come between the two rotations.
        const double om = r.omega0 + (r.omega_dot - we) * tk - we * r.toe;
        out.pos.x = xp * std::cos(om) - yp * std::cos(ik) * std::sin(om);
        out.pos.y = xp * std::sin(om) + yp * std::cos(ik) * std::cos(om);
        out.pos.z = yp * std::sin(ik);
    }

    // The relativistic term follows the eccentric anomaly: with e 0.01, sqrt_a 5153.7 and sin(ek)
    // 1 it is about -2.3e-8 s, or 7 m of range.
    const double f_rel = -2.0 * std::sqrt(gm) / (SPEED_OF_LIGHT * SPEED_OF_LIGHT);
    double dtc = t_sow - seconds_of_week(r.toc_epoch);
    if (dtc > SECONDS_PER_WEEK / 2)
        dtc -= SECONDS_PER_WEEK;
    if (dtc < -SECONDS_PER_WEEK / 2)
        dtc += SECONDS_PER_WEEK;
    out.clock = r.af0 + r.af1 * dtc + r.af2 * dtc * dtc + f_rel * r.e * r.sqrt_a * std::sin(ek);
    return out;
}

SatPosClock glonass_position(const GlonassRecord& r, double dt) {
    GloState s{{r.x * 1e3, r.y * 1e3, r.z * 1e3}, {r.vx * 1e3, r.vy * 1e3, r.vz * 1e3}};
    const double acc[3] = {r.ax * 1e3, r.ay * 1e3, r.az * 1e3};
    double remaining = dt;
    // Takes whole 30-s steps, then the rest: dt 75 runs as 30, 30 and 15, and dt -40 as -30 and
    // -10. The broadcast accelerations stay constant throughout.
    while (std::fabs(remaining) > 1e-9) {
        double h = std::fabs(remaining) > GLO_STEP ? std::copysign(GLO_STEP, remaining) : remaining;
        glo_rk4_step(&s, acc, h);
        remaining -= h;
    }
    SatPosClock out;
    out.pos = {s.p[0], s.p[1], s.p[2]};
    // clock_bias already is -tau_n, so it is added.
    out.clock = r.clock_bias + r.gamma_n * dt;
    return out;
}

Vec3 geodetic_to_ecef(double lat, double lon, double height) {
    // The factor 1 - e2 flattens the ellipsoid along z: at height 0 the pole lies about 6356752 m
    // from the centre, the equator 6378137 m.
    const double e2 = WGS84_F * (2 - WGS84_F);
    const double n = WGS84_A / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
    return {(n + height) * std::cos(lat) * std::cos(lon),
            (n + height) * std::cos(lat) * std::sin(lon), (n * (1 - e2) + height) * std::sin(lat)};
}

void elevation_azimuth(const Vec3& receiver, const Vec3& satellite, double* elevation,
                       double* azimuth) {
    const double p = std::hypot(receiver.x, receiver.y);
    const double lon = std::atan2(receiver.y, receiver.x);
    // Geocentric latitude is close enough for an elevation mask and a C/N0 model.
    const double lat = std::atan2(receiver.z, p);
    const double dx = satellite.x - receiver.x, dy = satellite.y - receiver.y,
                 dz = satellite.z - receiver.z;
    const double e = -std::sin(lon) * dx + std::cos(lon) * dy;
    const double n = -std::sin(lat) * std::cos(lon) * dx - std::sin(lat) * std::sin(lon) * dy +
                     std::cos(lat) * dz;
    const double u = std::cos(lat) * std::cos(lon) * dx + std::cos(lat) * std::sin(lon) * dy +
                     std::sin(lat) * dz;
    *elevation = std::atan2(u, std::hypot(e, n));
    *azimuth = std::atan2(e, n);
    // atan2 gives -pi/2 for a satellite due west; a full turn more makes it 3*pi/2, so azimuth
    // counts clockwise from north without negative values.
    if (*azimuth < 0)
        *azimuth += 2 * PI;
}

}  // namespace synth
