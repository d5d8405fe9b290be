/*
 * Computes a receiver position from one epoch of pseudoranges and broadcast ephemerides.
 * solve_epoch picks the nearest usable record for each satellite, evaluates it at the signal's
 * transmission time, corrects the pseudorange by the satellite clock, and then iterates a
 * least-squares fix of three coordinates and a clock term. Times travel through it as seconds
 * since 1980-01-06 on the GPS scale; satellite() shifts them to the time scale of the record
 * before it calls the Kepler or GLONASS model. Nothing is kept between calls.
 */
#include "spp.h"

#include <cmath>

namespace spp {
namespace {

constexpr double C_LIGHT = 299792458.0;
constexpr double WEEK = 604800.0;
constexpr double GPS_MU = 3.986005e14;
constexpr double GPS_OMEGA_E = 7.2921151467e-5;
constexpr double BDS_MU = 3.986004418e14;
constexpr double BDS_OMEGA_E = 7.292115e-5;
constexpr double GLO_MU = 398600.44e9;
constexpr double GLO_RE = 6378136.0;
constexpr double GLO_C20 = -1082.62575e-6;
constexpr double GLO_OMEGA_E = 7.292115e-5;
constexpr double GLO_H = 10.0;  // seconds per integration step
constexpr double BDT_BEHIND_GPST = 14.0;
constexpr int BDT_WEEK_OFFSET = 1356;
constexpr double DEG = 3.14159265358979323846 / 180.0;

// Brings a time difference to within half a week of zero, so that a week rollover does not matter:
// second 100 of a new week minus a toe of 604000 is -603900, which becomes 900.
double wrap_half_week(double dt) {
    while (dt > WEEK / 2)
        dt -= WEEK;
    while (dt < -WEEK / 2)
        dt += WEEK;
    return dt;
}

// floor rather than truncation keeps the result from 0 up to, but not including, a full week for
// negative times too.
double seconds_of_week(double t) {
    return t - WEEK * std::floor(t / WEEK);
}

// Derivatives of the GLONASS state (position, velocity) in the Earth-fixed PZ-90 frame.
void glonass_rates(const double s[6], const double lunisolar[3], double d[6]) {
    const double r = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    const double mu_r3 = GLO_MU / (r * r * r);
    const double rho2 = (GLO_RE / r) * (GLO_RE / r);
    const double zr2 = (s[2] / r) * (s[2] / r);
    const double k = 1.5 * GLO_C20 * mu_r3 * rho2;
    const double w = GLO_OMEGA_E;
    d[0] = s[3];
    d[1] = s[4];
    d[2] = s[5];
    // In the rotating frame the x and y accelerations gain a centrifugal term w * w * s and a
    // Coriolis term 2 * w * v; z lies along the rotation axis and has neither. k scales the
    // oblateness term.
    d[3] = -mu_r3 * s[0] + k * s[0] * (1 - 5 * zr2) + w * w * s[0] + 2 * w * s[4] + lunisolar[0];
    d[4] = -mu_r3 * s[1] + k * s[1] * (1 - 5 * zr2) + w * w * s[1] - 2 * w * s[3] + lunisolar[1];
    d[5] = -mu_r3 * s[2] + k * s[2] * (3 - 5 * zr2) + lunisolar[2];
}

// Solves the n x n system a x = b in place (partial pivoting); false when singular.
bool solve_linear(double a[4][4], double b[4], int n) {
    for (int c = 0; c < n; ++c) {
        // The largest remaining entry of the column becomes the pivot; if even that is near zero,
        // the equations leave an unknown undetermined.
        int piv = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[piv][c]))
                piv = r;
        if (std::fabs(a[piv][c]) < 1e-20)
            return false;
        for (int j = 0; j < n; ++j)
            std::swap(a[c][j], a[piv][j]);
        std::swap(b[c], b[piv]);
        for (int r = c + 1; r < n; ++r) {
            const double f = a[r][c] / a[c][c];
            for (int j = c; j < n; ++j)
                a[r][j] -= f * a[c][j];
            b[r] -= f * b[c];
        }
    }
    for (int r = n - 1; r >= 0; --r) {
        for (int j = r + 1; j < n; ++j)
            b[r] -= a[r][j] * b[j];
        b[r] /= a[r][r];
    }
    return true;
}

struct Candidate {
    const NavRecord* rec;
    double pr;
};

// Reference time of a record on the GPS time scale, seconds since 1980-01-06.
double record_time_gps(const NavRecord& r, int leap) {
    if (r.sys == 'R')
        return seconds_since_1980_jan_6(r.epoch) + leap;
    // BeiDou weeks count from 2006-01-01, which is GPS week 1356, and BeiDou time runs 14 s behind
    // GPS time.
    if (r.sys == 'C')
        return (r.v[kep::WEEK] + BDT_WEEK_OFFSET) * WEEK + r.v[kep::TOE] + BDT_BEHIND_GPST;
    return r.v[kep::WEEK] * WEEK + r.v[kep::TOE];
}

// Picks the record whose reference time is closest to t on either side; on a tie the first in the
// file wins. Records too short for the fields read later are skipped, though a Kepler record may
// lack the fit interval. A closest record four hours or more away counts as none.
const NavRecord* find_record(const NavFileData& nav, char sys, int prn, double t, int leap) {
    const NavRecord* best = nullptr;
    double best_gap = 1e300;
    for (const NavRecord& r : nav.records) {
        if (r.sys != sys || r.prn != prn)
            continue;
        if ((sys == 'R' && r.v.size() < glo::COUNT) || (sys != 'R' && r.v.size() < kep::FIT))
            continue;
        const double gap = std::fabs(record_time_gps(r, leap) - t);
        if (gap < best_gap) {
            best_gap = gap;
            best = &r;
        }
    }
    return best_gap < 4 * 3600 ? best : nullptr;
}

// Satellite position and clock at the GPS-scale time t (seconds since 1980-01-06).
SatClock satellite(const NavRecord& r, double t, int leap) {
    // Both sides of this difference are UTC, hence the leap seconds come off t.
    if (r.sys == 'R')
        return glonass_sat(r, t - leap - seconds_since_1980_jan_6(r.epoch));
    const double t_sys = r.sys == 'C' ? t - BDT_BEHIND_GPST : t;
    return kepler_sat(r, seconds_of_week(t_sys));
}

double group_delay(const NavRecord& r) {
    return r.sys == 'R' ? 0.0 : r.v[kep::TGD];
}

}  // namespace

double norm(const Xyz& a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

Xyz minus(const Xyz& a, const Xyz& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Xyz ecef_from_geodetic(double lat_deg, double lon_deg, double height_m) {
    const double a = 6378137.0, f = 1 / 298.257223563;
    const double e2 = f * (2 - f);
    const double sl = std::sin(lat_deg * DEG), cl = std::cos(lat_deg * DEG);
    const double n = a / std::sqrt(1 - e2 * sl * sl);
    return {(n + height_m) * cl * std::cos(lon_deg * DEG),
            (n + height_m) * cl * std::sin(lon_deg * DEG), (n * (1 - e2) + height_m) * sl};
}

SatClock kepler_sat(const NavRecord& r, double t_sow) {
    using namespace kep;
    const bool bds = r.sys == 'C';
    const double mu = bds ? BDS_MU : GPS_MU;
    const double we = bds ? BDS_OMEGA_E : GPS_OMEGA_E;
    const double a = r.v[SQRT_A] * r.v[SQRT_A];
    const double e = r.v[E];
    const double tk = wrap_half_week(t_sow - r.v[TOE]);
    const double mean = r.v[M0] + (std::sqrt(mu / (a * a * a)) + r.v[DELTA_N]) * tk;
    double ecc = mean;
    // Newton's method on Kepler's equation ecc - e * sin(ecc) = mean, starting at the mean
    // anomaly.
    for (int i = 0; i < 50; ++i) {
        const double step = (ecc - e * std::sin(ecc) - mean) / (1 - e * std::cos(ecc));
        ecc -= step;
        if (std::fabs(step) < 1e-14)
            break;
    }
    const double nu = std::atan2(std::sqrt(1 - e * e) * std::sin(ecc), std::cos(ecc) - e);
    const double phi = nu + r.v[OMEGA];
    const double du = r.v[CUS] * std::sin(2 * phi) + r.v[CUC] * std::cos(2 * phi);
    const double dr = r.v[CRS] * std::sin(2 * phi) + r.v[CRC] * std::cos(2 * phi);
    const double di = r.v[CIS] * std::sin(2 * phi) + r.v[CIC] * std::cos(2 * phi);
    const double u = phi + du;
    const double rad = a * (1 - e * std::cos(ecc)) + dr;
    const double inc = r.v[I0] + di + r.v[IDOT] * tk;
    const double xo = rad * std::cos(u), yo = rad * std::sin(u);
    SatClock out;
    const bool geo = bds && (r.prn <= 5 || (r.prn >= 59 && r.prn <= 63));
    // For a GEO satellite the Earth rotation over tk is left out of the node here, because the
    // spin below applies it after the tilt.
    const double node = geo ? r.v[OMEGA0] + r.v[OMEGA_DOT] * tk - we * r.v[TOE]
                            : r.v[OMEGA0] + (r.v[OMEGA_DOT] - we) * tk - we * r.v[TOE];
    const Xyz p{xo * std::cos(node) - yo * std::cos(inc) * std::sin(node),
                xo * std::sin(node) + yo * std::cos(inc) * std::cos(node), yo * std::sin(inc)};
    if (geo) {
        // The GEO elements refer to a frame tilted by -5 degrees about X and fixed at toe.
        const double tilt = -5.0 * DEG, spin = we * tk;
        const Xyz q{p.x, std::cos(tilt) * p.y + std::sin(tilt) * p.z,
                    -std::sin(tilt) * p.y + std::cos(tilt) * p.z};
        out.pos = {std::cos(spin) * q.x + std::sin(spin) * q.y,
                   -std::sin(spin) * q.x + std::cos(spin) * q.y, q.z};
    } else {
        out.pos = p;
    }
    // The epoch is in the system's own time, and BeiDou weeks start on the same weekday as GPS
    // weeks, so toc compares directly with t_sow.
    const double toc = seconds_of_week(seconds_since_1980_jan_6(r.epoch));
    const double dtc = wrap_half_week(t_sow - toc);
    const double rel = -2 * std::sqrt(mu) / (C_LIGHT * C_LIGHT) * e * r.v[SQRT_A] * std::sin(ecc);
    out.clock = r.v[AF0] + r.v[AF1] * dtc + r.v[AF2] * dtc * dtc + rel;
    return out;
}

SatClock glonass_sat(const NavRecord& r, double dt) {
    using namespace glo;
    double s[6] = {r.v[X] * 1e3,  r.v[Y] * 1e3,  r.v[Z] * 1e3,
                   r.v[VX] * 1e3, r.v[VY] * 1e3, r.v[VZ] * 1e3};
    const double ls[3] = {r.v[AX] * 1e3, r.v[AY] * 1e3, r.v[AZ] * 1e3};
    // Rounding the step count up and dividing dt by it ends the integration at dt itself,
    // backwards too: dt = -25 gives 3 steps of about -8.33 s.
    const int steps = static_cast<int>(std::ceil(std::fabs(dt) / GLO_H));
    const double h = steps > 0 ? dt / steps : 0.0;
    for (int n = 0; n < steps; ++n) {
        double k1[6], k2[6], k3[6], k4[6], tmp[6];
        // One classical fourth-order Runge-Kutta step; the lunisolar acceleration stays constant
        // over the whole span.
        glonass_rates(s, ls, k1);
        for (int i = 0; i < 6; ++i)
            tmp[i] = s[i] + 0.5 * h * k1[i];
        glonass_rates(tmp, ls, k2);
        for (int i = 0; i < 6; ++i)
            tmp[i] = s[i] + 0.5 * h * k2[i];
        glonass_rates(tmp, ls, k3);
        for (int i = 0; i < 6; ++i)
            tmp[i] = s[i] + h * k3[i];
        glonass_rates(tmp, ls, k4);
        for (int i = 0; i < 6; ++i)
            s[i] += h * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]) / 6;
    }
    SatClock out;
    out.pos = {s[0], s[1], s[2]};
    out.clock = r.v[CLOCK_BIAS] + r.v[GAMMA] * dt;
    return out;
}

bool solve_epoch(const SppInput& in, const ObsEpoch& epoch, EpochFix* fix) {
    const int leap = in.nav->leap_seconds >= 0 ? in.nav->leap_seconds : 18;
    const double t_rx = seconds_since_1980_jan_6(epoch.time);
    std::vector<Xyz> sat_pos;
    std::vector<double> corrected;  // pseudorange plus satellite clock: rho + c * b
    for (const ObsSatellite& s : epoch.satellites) {
        if (in.systems.find(s.sys) == std::string::npos)
            continue;
        double pr;
        // A pseudorange of 0 is treated like a blank one.
        if (!obs_value(*in.obs, s, s.sys == 'C' ? "C1I" : "C1C", &pr) || pr == 0)
            continue;
        const NavRecord* rec = find_record(*in.nav, s.sys, s.prn, t_rx, leap);
        if (rec == nullptr)
            continue;
        // Transmission time on the satellite's clock, then on the system clock.
        const double t_sv = t_rx - pr / C_LIGHT;
        // The clock correction depends on the time it helps to find, so it is computed twice:
        // first at the uncorrected time, then at the corrected one. The position uses the second
        // result.
        double dt_sv = satellite(*rec, t_sv, leap).clock - group_delay(*rec);
        dt_sv = satellite(*rec, t_sv - dt_sv, leap).clock - group_delay(*rec);
        sat_pos.push_back(satellite(*rec, t_sv - dt_sv, leap).pos);
        corrected.push_back(pr + C_LIGHT * dt_sv);
    }
    const std::size_t n = sat_pos.size();
    if (n < 4)
        return false;
    double x[4] = {0, 0, 0, 0};
    // The first pass starts from the Earth's centre with a zero clock offset; each pass rebuilds
    // the normal equations around the current estimate.
    for (int it = 0; it < 20; ++it) {
        double ata[4][4] = {}, atb[4] = {};
        const Xyz rx{x[0], x[1], x[2]};
        double sum2 = 0;
        for (std::size_t k = 0; k < n; ++k) {
            // The satellite position at transmission, seen in the Earth-fixed frame of reception.
            const double travel = norm(minus(sat_pos[k], rx)) / C_LIGHT;
            // The Earth turns while the signal travels: 0.07 s gives about 5.1e-6 rad, or some 136
            // m at a radius of 26560 km.
            const double a = GPS_OMEGA_E * travel;
            const Xyz p{std::cos(a) * sat_pos[k].x + std::sin(a) * sat_pos[k].y,
                        -std::sin(a) * sat_pos[k].x + std::cos(a) * sat_pos[k].y, sat_pos[k].z};
            const Xyz d = minus(p, rx);
            const double rho = norm(d);
            // Partial derivatives of the modelled range: minus the unit vector to the satellite,
            // and 1 for the clock term, which is therefore in metres.
            const double h[4] = {-d.x / rho, -d.y / rho, -d.z / rho, 1.0};
            const double res = corrected[k] - (rho + x[3]);
            sum2 += res * res;
            for (int i = 0; i < 4; ++i) {
                atb[i] += h[i] * res;
                for (int j = 0; j < 4; ++j)
                    ata[i][j] += h[i] * h[j];
            }
        }
        if (!solve_linear(ata, atb, 4))
            return false;
        for (int i = 0; i < 4; ++i)
            x[i] += atb[i];
        // Computed from the residuals before this update, and stored on passes that do not
        // converge as well; the other fields are set only on success.
        fix->residual_rms = std::sqrt(sum2 / static_cast<double>(n));
        if (std::sqrt(atb[0] * atb[0] + atb[1] * atb[1] + atb[2] * atb[2]) < 1e-4) {
            fix->pos = {x[0], x[1], x[2]};
            fix->clock_m = x[3];
            fix->satellites = static_cast<int>(n);
            return true;
        }
    }
    return false;
}

}  // namespace spp
