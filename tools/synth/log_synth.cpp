/*
 * Simulates a fixed receiver and writes the log it would have produced from broadcast ephemerides.
 * The navigation files are merged, one record per satellite is chosen and kept as a track, and for
 * each epoch model_pseudorange supplies the ranges from which phase and Doppler follow.
 * Measurements, optional channel status, receiver state and navigation messages then go to the
 * frame writer in that order. Tracks carry lock state and ambiguities from epoch to epoch. All
 * random values come from one generator, so adding, removing or reordering a draw changes
 * everything drawn after it.
 */
#include "log_synth.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

#include "nav_messages.h"

namespace synth {
namespace {

constexpr double GPS_L1_HZ = 1575.42e6;
constexpr double BDS_B1I_HZ = 1561.098e6;
constexpr double BDS_B2I_HZ = 1207.14e6;
constexpr double GLO_L1_HZ = 1602.0e6;
constexpr double GLO_L1_STEP_HZ = 0.5625e6;
// BeiDou time runs 14 s behind GPS time: add this to go from GPS to BeiDou time, subtract it to go
// back.
constexpr double BDT_MINUS_GPST = -14.0;
constexpr double PI = 3.14159265358979323846;
constexpr double DOPPLER_STEP = 0.05;       // s, central difference of the pseudorange
constexpr std::size_t MAX_E5_RECORDS = 64;  // 14 + 31 n must fit the receiver's 2000-byte frame
// 3 + 23 * 86 = 1981 payload bytes; one more record would make 2004.
constexpr std::size_t MAX_DD_RECORDS = 86;
constexpr std::size_t MAX_DE_RECORDS = 95;

// Normal deviates from the raw mt19937 stream (whose sequence the standard fixes), so that a
// seed gives the same log with every standard library.
class Noise {
  public:
    explicit Noise(std::uint32_t seed) : gen_(seed) {}
    // The half-step offset keeps the result strictly between 0 and 1, so the logarithm in normal()
    // stays finite.
    double uniform() { return (static_cast<double>(gen_()) + 0.5) / 4294967296.0; }
    // Box-Muller transform: two uniform values give two independent normal ones, and the second is
    // kept for the next call.
    double normal() {
        if (has_spare_) {
            has_spare_ = false;
            return spare_;
        }
        // Separate declarators are evaluated left to right, so u1 takes the earlier draw with any
        // compiler. As arguments of one call their order would be unspecified.
        const double u1 = uniform(), u2 = uniform();
        const double r = std::sqrt(-2.0 * std::log(u1));
        spare_ = r * std::sin(2 * PI * u2);
        has_spare_ = true;
        return r * std::cos(2 * PI * u2);
    }
    std::uint32_t bits() { return gen_(); }

  private:
    std::mt19937 gen_;
    double spare_ = 0;
    bool has_spare_ = false;
};

double gps_seconds(const NavEpoch& t) {
    return seconds_since_gps_origin(t);
}

// Seconds of week in 0..604800. Rounding down instead of towards zero keeps negative times in
// range too: -14 gives 604786.
double sow_of(double t) {
    return t - std::floor(t / SECONDS_PER_WEEK) * SECONDS_PER_WEEK;
}

// Broadcast reference of a record on the GPS time scale, seconds since the GPS origin.
double record_reference_gps(const KeplerRecord& r) {
    // The epoch is in the system's own time, so a BeiDou record of 01:00:00 refers to 01:00:14 GPS
    // time.
    return gps_seconds(r.toc_epoch) - (r.sys == 'C' ? BDT_MINUS_GPST : 0.0);
}

// Start of broadcast of a record on the GPS time scale (0 when the file gives none).
double record_transmission_gps(const KeplerRecord& r) {
    if (r.t_transmit == 0 || r.week == 0)
        return 0;
    // BeiDou week 0 is GPS week 1356, so BeiDou week 897 is GPS week 2253; the 14 s are then added
    // on top.
    if (r.sys == 'C')
        return (r.week + 1356) * SECONDS_PER_WEEK + r.t_transmit - BDT_MINUS_GPST;
    return r.week * SECONDS_PER_WEEK + r.t_transmit;
}

// Turns the axes, not the point, about the Earth's spin axis. This expresses a position given in
// the Earth-fixed frame of transmission in the frame of reception.
Vec3 rotate_earth(const Vec3& p, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {c * p.x + s * p.y, -s * p.x + c * p.y, p.z};
}

double distance(const Vec3& a, const Vec3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                     (a.z - b.z) * (a.z - b.z));
}

int leap_seconds_of(const NavFile& nav) {
    // Without a header entry, 18 s is used, the GPS-UTC difference in force since 2017.
    return nav.header.has_leap_seconds ? nav.header.leap_seconds : 18;
}

// Satellite position and clock at true GPS time t.
SatPosClock satellite_at(const NavFile& nav, const SynthSatellite& sat, double t) {
    if (sat.sys == 'R') {
        const GlonassRecord& r = nav.glonass[sat.record];
        // GLONASS records are stamped in UTC, so the leap seconds come off before the distance to
        // the record's epoch is formed.
        const double t_utc = t - leap_seconds_of(nav);
        return glonass_position(r, t_utc - gps_seconds(r.epoch));
    }
    const KeplerRecord& r = nav.kepler[sat.record];
    const double t_sys = sat.sys == 'C' ? t + BDT_MINUS_GPST : t;
    return kepler_position(r, sow_of(t_sys));
}

double group_delay(const NavFile& nav, const SynthSatellite& sat, int signal) {
    if (sat.sys == 'R')
        return 0.0;
    const KeplerRecord& r = nav.kepler[sat.record];
    if (sat.sys == 'C')
        return signal == 1 ? r.iodc : r.tgd;  // TGD2 sits where GPS has IODC
    return r.tgd;
}

bool system_selected(const SynthConfig& cfg, char sys) {
    return cfg.systems.find(sys) != std::string::npos;
}

// Highest satellite number to try. The smaller limits, 5 for QZSS and 15 for BeiDou, match those
// in has_combined_svid; 0 for an unknown system makes the caller's loop run zero times.
int max_number(char sys, bool todays_sky) {
    switch (sys) {
        case 'G':
            return 32;
        case 'J':
            return todays_sky ? 10 : 5;
        case 'R':
            return 24;
        case 'C':
            return todays_sky ? 63 : 15;
        default:
            return 0;
    }
}

// The receiver's combined numbering (0xDD, 0xDE) ends at QZSS 197 and BeiDou 215.
bool has_combined_svid(const SynthSatellite& s) {
    return (s.sys != 'C' || s.prn <= 15) && (s.sys != 'J' || s.prn <= 5);
}

// The ephemeris a satellite broadcasts at time t: the one whose broadcast began last before t;
// without transmission times, the one whose reference time is nearest.
bool choose_kepler(const NavFile& nav, char sys, int prn, double t, std::size_t* chosen) {
    bool found = false;
    // Both start beyond any real value, so the first usable record is accepted.
    double best_tx = -1e300, best_gap = 1e300;
    for (std::size_t k = 0; k < nav.kepler.size(); ++k) {
        const KeplerRecord& r = nav.kepler[k];
        if (r.sys != sys || r.prn != prn || r.health != 0 || r.sqrt_a == 0)
            continue;
        const double gap = std::fabs(record_reference_gps(r) - t);
        // Records more than four hours from their reference time are not considered, even if their
        // broadcast had begun.
        if (gap > 4 * 3600)
            continue;
        const double tx = record_transmission_gps(r);
        // A record already on the air wins over one that is merely near: at 10:00, one sent from
        // 09:30 beats one sent from 08:00, whichever reference time is closer. Finding such a
        // record replaces any nearest-in-time choice made so far and, by raising best_tx, shuts
        // that branch for the rest of the loop. Records with an unknown or future start go to the
        // nearest-in-time branch.
        if (tx > 0 && tx <= t) {
            if (tx > best_tx) {
                best_tx = tx;
                *chosen = k;
                found = true;
            }
        } else if (best_tx < -1e299 && gap < best_gap) {
            best_gap = gap;
            *chosen = k;
            found = true;
        }
    }
    return found;
}

bool choose_glonass(const NavFile& nav, int slot, double t_gps, std::size_t* chosen) {
    bool found = false;
    double best_gap = 1e300;
    const double t_utc = t_gps - leap_seconds_of(nav);
    for (std::size_t k = 0; k < nav.glonass.size(); ++k) {
        const GlonassRecord& r = nav.glonass[k];
        if (r.slot != slot || r.health != 0)
            continue;
        const double gap = std::fabs(gps_seconds(r.epoch) - t_utc);
        // Nearest epoch within half an hour; of two equally near records the earlier one in the
        // list stays.
        if (gap <= 1800 && gap < best_gap) {
            best_gap = gap;
            *chosen = k;
            found = true;
        }
    }
    return found;
}

// GPS 3 stays 3, GLONASS 3 becomes 67, QZSS 1 becomes 193 and BeiDou 5 becomes 205. For the 0xDD
// and 0xDE records the callers filter with has_combined_svid first, since high BeiDou numbers
// would not fit the byte.
U08 combined_svid(const SynthSatellite& s) {
    switch (s.sys) {
        case 'G':
            return static_cast<U08>(s.prn);
        case 'R':
            return static_cast<U08>(s.prn + 64);
        case 'J':
            return static_cast<U08>(s.prn + 192);
        case 'C':
            return static_cast<U08>(s.prn + 200);
        default:
            return 0;
    }
}

U08 ext_gnss_code(char sys) {
    switch (sys) {
        case 'G':
            return 0;
        case 'R':
            return 2;
        case 'J':
            return 4;
        case 'C':
            return 5;
        default:
            return 15;
    }
}

U08 ext_svid(const SynthSatellite& s) {
    // QZSS keeps its 193-based numbers here; the other systems use their own plain number, because
    // the record carries the system code separately.
    return s.sys == 'J' ? combined_svid(s) : static_cast<U08>(s.prn);
}

// Dilution of precision from unit line-of-sight vectors: GDOP, PDOP, HDOP, VDOP, TDOP.
void dops_of(const std::vector<Vec3>& los, const Vec3& rx, F32 out[5]) {
    // Zeros are set first so that the early returns below report zero for all five values.
    for (int k = 0; k < 5; ++k)
        out[k] = 0;
    // Position and clock are four unknowns, so fewer than four satellites give no solution.
    if (los.size() < 4)
        return;
    double n[4][4] = {};
    for (const Vec3& u : los) {
        // The last column stands for the receiver clock, which affects all ranges equally.
        const double row[4] = {u.x, u.y, u.z, 1.0};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                n[i][j] += row[i] * row[j];
    }
    // Gauss-Jordan inverse of the 4x4 normal matrix.
    double inv[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int c = 0; c < 4; ++c) {
        // Picks the largest remaining entry of the column as pivot, which limits rounding errors
        // and avoids dividing by zero when the diagonal entry happens to vanish.
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(n[r][c]) > std::fabs(n[p][c]))
                p = r;
        // A vanishing pivot means the satellite geometry cannot separate the unknowns; the outputs
        // stay zero.
        if (std::fabs(n[p][c]) < 1e-12)
            return;
        for (int j = 0; j < 4; ++j) {
            std::swap(n[c][j], n[p][j]);
            std::swap(inv[c][j], inv[p][j]);
        }
        // Saved first, because the loop overwrites n[c][c] with 1 while it is still needed as
        // divisor. The factor f below is saved for the same reason.
        const double d = n[c][c];
        for (int j = 0; j < 4; ++j) {
            n[c][j] /= d;
            inv[c][j] /= d;
        }
        for (int r = 0; r < 4; ++r) {
            if (r == c)
                continue;
            const double f = n[r][c];
            for (int j = 0; j < 4; ++j) {
                n[r][j] -= f * n[c][j];
                inv[r][j] -= f * inv[c][j];
            }
        }
    }
    // Vertical variance along the local up direction.
    const double rn = std::sqrt(rx.x * rx.x + rx.y * rx.y + rx.z * rx.z);
    const double up[3] = {rx.x / rn, rx.y / rn, rx.z / rn};
    double vv = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            vv += up[i] * inv[i][j] * up[j];
    // Position variance splits into vertical and horizontal parts: with PDOP 2.0 and VDOP 1.6,
    // HDOP is sqrt(4.00 - 2.56) = 1.2. The lower bound of 0 in the two roots below keeps rounding
    // from producing NaN.
    const double pp = inv[0][0] + inv[1][1] + inv[2][2];
    out[0] = static_cast<F32>(std::sqrt(pp + inv[3][3]));
    out[1] = static_cast<F32>(std::sqrt(pp));
    out[2] = static_cast<F32>(std::sqrt(std::max(0.0, pp - vv)));
    out[3] = static_cast<F32>(std::sqrt(std::max(0.0, vv)));
    out[4] = static_cast<F32>(std::sqrt(inv[3][3]));
}

// A satellite with its chosen record and the state that must survive from one epoch to the next.
// sat.record is an index into the merged record lists, so those must not change once tracks exist.
struct Track {
    SynthSatellite sat;
    // One whole-cycle offset per signal, index 0 for the main one and 1 for B2I. It stays constant
    // for the run, so the phase is continuous between epochs.
    double ambiguity[2] = {0, 0};  // cycles
    bool locked = false;
    int locked_epochs = 0;
};

// One satellite and signal at one epoch, before it is put into a message format: range in metres,
// phase in cycles, Doppler in Hz, angles in radians. track indexes the track list.
struct EpochMeas {
    std::size_t track;
    int signal;
    double pr, phase, doppler, elevation, azimuth;
    U08 cn0;
    bool lost;
};

}  // namespace

double receiver_clock_offset(const SynthConfig& cfg, double t_rx) {
    // Linear clock model in seconds: a bias of 1 ms and a drift of 1e-7 give 1.01 ms after 100 s.
    // Time is counted from the configured start.
    return cfg.clock_bias_s + cfg.clock_drift * (t_rx - gps_seconds(cfg.start));
}

double carrier_wavelength(char sys, int freq_num, int signal) {
    switch (sys) {
        case 'R':
            // GLONASS satellites differ in carrier frequency: number -7 gives 1602 - 7 * 0.5625 =
            // 1598.0625 MHz.
            return SPEED_OF_LIGHT / (GLO_L1_HZ + freq_num * GLO_L1_STEP_HZ);
        case 'C':
            return SPEED_OF_LIGHT / (signal == 1 ? BDS_B2I_HZ : BDS_B1I_HZ);
        default:
            return SPEED_OF_LIGHT / GPS_L1_HZ;
    }
}

bool model_pseudorange(const SynthConfig& cfg, const NavFile& nav, const SynthSatellite& sat,
                       const Vec3& receiver, double t_rx, int signal, double* pr,
                       double* elevation) {
    const double b = receiver_clock_offset(cfg, t_rx);
    // t_rx is what the receiver clock shows; taking off its offset gives true GPS time, at which
    // the geometry must be evaluated.
    const double t = t_rx - b;
    // A starting guess near the travel time from a medium Earth orbit; the loop corrects it for
    // other orbits.
    double tau = 0.075;
    SatPosClock s;
    Vec3 at_rx;
    // Travel time depends on where the satellite was at transmission, which depends on travel
    // time. A round shrinks the error by about the ratio of satellite speed to light speed, so six
    // are ample.
    for (int it = 0; it < 6; ++it) {
        s = satellite_at(nav, sat, t - tau);
        // The Earth turns while the signal travels. Over 75 ms that is about 5.5e-6 rad, some 145
        // m at a GPS orbit, so leaving it out would be visible in the range.
        at_rx = rotate_earth(s.pos, OMEGA_E_WGS84 * tau);
        tau = distance(at_rx, receiver) / SPEED_OF_LIGHT;
    }
    // On failure neither pr nor elevation has been written, so the caller must not read them.
    if (!std::isfinite(tau))
        return false;
    // Geometric range. The line below adds the clock terms in metres: a receiver clock that is
    // ahead lengthens the pseudorange, a satellite clock that is ahead shortens it, by about 300 m
    // per microsecond.
    const double rho = tau * SPEED_OF_LIGHT;
    *pr = rho + SPEED_OF_LIGHT * (b - s.clock + group_delay(nav, sat, signal));
    double az;
    elevation_azimuth(receiver, at_rx, elevation, &az);
    return true;
}

bool synthesise_log(const SynthConfig& cfg, FrameWriter& out, SynthResult* result,
                    std::string* error) {
    SynthResult& res = *result;
    // Clears whatever an earlier run left in the result, as the records below are appended.
    res = SynthResult();
    for (const std::string& path : cfg.nav_files) {
        NavFile f;
        if (!read_rinex_nav(path, &f, error))
            return false;
        // The header, and with it the leap seconds, comes from the first file that has records;
        // later headers are ignored.
        if (res.nav.kepler.empty() && res.nav.glonass.empty())
            res.nav.header = f.header;
        res.nav.kepler.insert(res.nav.kepler.end(), f.kepler.begin(), f.kepler.end());
        res.nav.glonass.insert(res.nav.glonass.end(), f.glonass.begin(), f.glonass.end());
    }
    const NavFile& nav = res.nav;
    res.receiver = geodetic_to_ecef(cfg.lat_deg * PI / 180, cfg.lon_deg * PI / 180, cfg.height_m);
    const double t0 = gps_seconds(cfg.start);
    res.gps_week = static_cast<int>(std::floor(t0 / SECONDS_PER_WEEK));
    // Whole periods only: 320 s at 1000 ms give epochs 0..319, so none falls on the end time
    // itself.
    const int n_epochs = static_cast<int>(std::floor(cfg.duration_s * 1000.0 / cfg.period_ms));
    const double period = cfg.period_ms / 1000.0;
    // A GLONASS record serves the whole run. Choosing it for the middle keeps the span to either
    // end short, whereas Kepler records are chosen for the start.
    const double t_mid = t0 + cfg.duration_s / 2;
    Noise noise(cfg.seed);

    std::vector<Track> tracks;
    // The order is fixed here and does not follow cfg.systems, so "GRC" and "CRG" give the same
    // tracks and random draws.
    for (char sys : std::string("GRCJ")) {
        if (!system_selected(cfg, sys))
            continue;
        for (int prn = 1; prn <= max_number(sys, cfg.todays_sky); ++prn) {
            Track tr;
            tr.sat.sys = sys;
            tr.sat.prn = prn;
            bool ok = sys == 'R' ? choose_glonass(nav, prn, t_mid, &tr.sat.record)
                                 : choose_kepler(nav, sys, prn, t0, &tr.sat.record);
            if (!ok)
                continue;
            if (sys == 'R')
                tr.sat.freq_num = static_cast<int>(nav.glonass[tr.sat.record].freq_num);
            // A whole number in -1000000..999999. Both signals get a draw even where the second is
            // not used, so the random sequence does not depend on the signal settings.
            tr.ambiguity[0] = std::floor(noise.uniform() * 2e6) - 1e6;
            tr.ambiguity[1] = std::floor(noise.uniform() * 2e6) - 1e6;
            tracks.push_back(tr);
        }
    }
    if (tracks.empty()) {
        *error = "no ephemeris of the selected systems covers the chosen time";
        return false;
    }

    NavMessageSchedule schedule(nav, cfg, res.gps_week);
    std::vector<EpochMeas> meas;
    std::vector<ExtMeasRecord> e5;
    std::vector<RawMeasRecord> dd;
    std::vector<SvChStatusRecord> de;
    std::vector<Vec3> los;
    std::vector<std::pair<std::size_t, double>> visible;  // track, signal travel time
    const double mask = cfg.mask_deg * PI / 180;

    for (int k = 0; k < n_epochs; ++k) {
        // Each epoch is computed from the start in integer milliseconds, so no rounding error
        // builds up over a long log.
        const std::int64_t t_ms =
            static_cast<std::int64_t>(std::llround(t0 * 1000.0)) + std::int64_t{k} * cfg.period_ms;
        const double t_rx = static_cast<double>(t_ms) / 1000.0;
        // Wraps after 256 epochs. The messages of one epoch carry the same value, which ties them
        // together.
        const U08 iod = static_cast<U08>(k & 0xFF);
        // Split per epoch, so a log that crosses the end of the week goes to the next week number
        // with tow_ms back near 0.
        const U16 wn = static_cast<U16>(t_ms / 604800000);
        const U32 tow_ms = static_cast<U32>(t_ms % 604800000);
        meas.clear();
        visible.clear();
        los.clear();
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            Track& tr = tracks[i];
            double pr0, el;
            // The order of the tests matters: el is unset when the model fails, and the short
            // circuit then skips the comparison. Dropping the lock here makes the satellite's next
            // visible epoch report loss of lock.
            if (!model_pseudorange(cfg, nav, tr.sat, res.receiver, t_rx, 0, &pr0, &el) ||
                el < mask) {
                tr.locked = false;
                continue;
            }
            // The noise-free pseudorange over the speed of light is receiver clock time minus
            // satellite clock time, so it includes both clock offsets and not just the flight
            // time.
            visible.push_back({i, pr0 / SPEED_OF_LIGHT});
            // Set on the first epoch of every visible stretch, including the first one in the log.
            const bool lost = !tr.locked;
            tr.locked = true;
            ++tr.locked_epochs;
            ++tr.sat.epochs;
            // The 0xDD record has no signal code, so the second BeiDou signal can be told apart
            // only in the extended format.
            const int n_signals =
                (tr.sat.sys == 'C' && cfg.beidou_b2i && cfg.meas == MeasKind::EXTENDED) ? 2 : 1;
            for (int sig = 0; sig < n_signals; ++sig) {
                double pr = pr0, dummy, p_plus, p_minus;
                if (sig == 1)
                    model_pseudorange(cfg, nav, tr.sat, res.receiver, t_rx, 1, &pr, &dummy);
                // Both neighbouring ranges include the clocks, so the Doppler derived from them
                // contains receiver and satellite clock drift as well as motion.
                model_pseudorange(cfg, nav, tr.sat, res.receiver, t_rx + DOPPLER_STEP, sig, &p_plus,
                                  &dummy);
                model_pseudorange(cfg, nav, tr.sat, res.receiver, t_rx - DOPPLER_STEP, sig,
                                  &p_minus, &dummy);
                const double lambda = carrier_wavelength(tr.sat.sys, tr.sat.freq_num, sig);
                EpochMeas m;
                m.track = i;
                m.signal = sig;
                m.pr = pr + cfg.pr_noise_m * noise.normal();
                // Built from the noise-free range so that code noise does not leak into the phase,
                // which gets its own, separately scaled noise.
                m.phase = pr / lambda + tr.ambiguity[sig] + cfg.phase_noise_cycles * noise.normal();
                // The minus sign makes an approaching satellite positive: a range 50 m shorter
                // over the 0.1 s span is 500 m/s, or about 2627 Hz at the GPS wavelength of 0.1903
                // m.
                m.doppler = -(p_plus - p_minus) / (2 * DOPPLER_STEP) / lambda;
                m.elevation = el;
                double az;
                SatPosClock s = satellite_at(nav, tr.sat, t_rx - pr0 / SPEED_OF_LIGHT);
                elevation_azimuth(res.receiver, s.pos, &dummy, &az);
                m.azimuth = az;
                // Signal strength rises from 28 at the horizon to 50 overhead, before noise: 30
                // degrees gives 39. The second signal is 2 lower.
                const double cn0 =
                    28.0 + 22.0 * std::sin(el) - (sig == 1 ? 2.0 : 0.0) + noise.normal();
                m.cn0 = static_cast<U08>(std::clamp(std::lround(cn0), 20L, 54L));
                m.lost = lost;
                meas.push_back(m);
                // One direction per satellite, as a second signal from the same place adds nothing
                // to the geometry.
                if (sig == 0) {
                    const double d = distance(s.pos, res.receiver);
                    los.push_back({(res.receiver.x - s.pos.x) / d, (res.receiver.y - s.pos.y) / d,
                                   (res.receiver.z - s.pos.z) / d});
                }
            }
        }

        if (cfg.meas == MeasKind::EXTENDED) {
            e5.clear();
            for (const EpochMeas& m : meas) {
                // Measurements beyond the limit are dropped in track order, so QZSS, whose tracks
                // come last, loses out first.
                if (e5.size() == MAX_E5_RECORDS)
                    break;
                const Track& tr = tracks[m.track];
                ExtMeasRecord r;
                r.gnss_code = ext_gnss_code(tr.sat.sys);
                r.signal_code = m.signal == 1 ? 4 : 0;
                r.svid = ext_svid(tr.sat);
                r.k_num = static_cast<S08>(tr.sat.sys == 'R' ? tr.sat.freq_num : 0);
                // One step per ten tracked epochs, held at 15 because the field has four bits: 37
                // epochs give 3.
                r.lock_time_indicator = static_cast<U08>(std::min(15, tr.locked_epochs / 10));
                r.cn0 = m.cn0;
                r.pr = m.pr;
                r.carrier_cycle = m.phase;
                r.doppler_in_hz = static_cast<F32>(m.doppler);
                r.pr_std = 2;
                r.carrier_cycle_std = 1;
                r.doppler_std = 1;
                r.ch_indicator = m.lost ? 0x0008 : 0x0000;
                e5.push_back(r);
            }
            ExtMeasHead head;
            head.iod = iod;
            head.wn = wn;
            head.tow_ms = tow_ms;
            head.period_ms = static_cast<U16>(cfg.period_ms);
            write_ext_meas(out, head, e5.data(), e5.size());
        } else {
            // Sent ahead of the 0xDD message, which has no time of its own and refers to this one
            // through iod.
            write_meas_time(out, iod, wn, static_cast<S32>(tow_ms),
                            static_cast<U16>(cfg.period_ms));
            dd.clear();
            for (const EpochMeas& m : meas) {
                if (dd.size() == MAX_DD_RECORDS)
                    break;
                const Track& tr = tracks[m.track];
                if (!has_combined_svid(tr.sat))
                    continue;
                RawMeasRecord r;
                r.svid = combined_svid(tr.sat);
                r.cn0 = m.cn0;
                r.pr = m.pr;
                r.carrier_cycle = m.phase;
                r.doppler_in_hz = static_cast<F32>(m.doppler);
                r.indicator = m.lost ? 0x08 : 0x00;
                dd.push_back(r);
            }
            write_raw_meas(out, iod, dd.data(), dd.size());
        }

        if (cfg.sv_status) {
            de.clear();
            for (const EpochMeas& m : meas) {
                // One status entry per satellite, taken from its main signal; the second signal is
                // skipped.
                if (m.signal != 0 || de.size() == MAX_DE_RECORDS)
                    continue;
                const Track& tr = tracks[m.track];
                if (!has_combined_svid(tr.sat))
                    continue;
                SvChStatusRecord r;
                r.channel = static_cast<U08>(de.size());
                r.svid = combined_svid(tr.sat);
                r.sv_status = 0x07;
                r.ura_index = 1;
                r.cn0 = static_cast<S08>(m.cn0);
                r.elevation = static_cast<S16>(std::lround(m.elevation * 180 / PI));
                r.azimuth = static_cast<S16>(std::lround(m.azimuth * 180 / PI));
                r.ch_status = 0x1F;
                de.push_back(r);
            }
            write_sv_ch_status(out, iod, de.data(), de.size());
        }

        RcvrNavState st;
        st.iod = iod;
        st.fix_mode = 3;
        st.wn = wn;
        st.tow = tow_ms / 1000.0;
        // The state holds the exact simulated position without noise; the velocity fields keep
        // their zero defaults because the receiver does not move.
        st.px = res.receiver.x;
        st.py = res.receiver.y;
        st.pz = res.receiver.z;
        // Converted from seconds to metres; the drift below becomes metres per second.
        st.clock_bias = receiver_clock_offset(cfg, t_rx) * SPEED_OF_LIGHT;
        st.clock_drift = static_cast<F32>(cfg.clock_drift * SPEED_OF_LIGHT);
        dops_of(los, res.receiver, st.dops);
        write_rcvr_nav_state(out, st);

        // Navigation data whose transmission ended, as received, since the previous epoch.
        for (const auto& [i, tau] : visible) {
            Track& tr = tracks[i];
            // The field encoders throw when a value does not fit. That ends the run with an error
            // naming the satellite, while frames written up to then stay in the output.
            try {
                // The window covers the one period that ends at this epoch, so the windows of
                // successive epochs adjoin. A satellite below the mask is not in visible and gets
                // no messages for that period.
                tr.sat.nav_messages +=
                    schedule.write_received(out, tr.sat, tau, t_rx - period, t_rx);
            } catch (const std::out_of_range& e) {
                *error = std::string("ephemeris of ") + tr.sat.sys + std::to_string(tr.sat.prn) +
                         " does not fit its broadcast fields: " + e.what();
                return false;
            }
        }
        ++res.epochs;
    }
    // Copied after the loop so that the epoch and message counters are final; satellites that
    // stayed out of view are left out.
    for (const Track& tr : tracks)
        if (tr.sat.epochs > 0)
            res.satellites.push_back(tr.sat);
    // The flush must come before ok(), because a write error shows up only once the buffered bytes
    // reach the sink.
    out.flush();
    res.bytes = out.bytes_total();
    if (!out.ok()) {
        *error = "write error";
        return false;
    }
    return true;
}

}  // namespace synth
