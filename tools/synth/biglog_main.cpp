// biglog: writes large receiver logs for throughput and memory benchmarks, fast.
//
// A log holds 10 Hz measurement epochs of about 40 satellites (GPS, GLONASS, BeiDou on B1I and
// B2I, QZSS, SBAS) as extended measurements (0xE5) or as the time and raw measurement pair
// (0xDC + 0xDD), the receiver's status (0xDE) and position (0xDF) once a second, and navigation
// data of every system at its broadcast rate: GPS and QZSS subframes every 6 s (0xE0), GLONASS
// strings every 2 s (0xE1), BeiDou D1 subframes every 6 s (0xE2) and D2 subframes every 0.6 s
// (0xE3). GPS and QZSS ephemerides change every two hours, GLONASS every 30 minutes.
//
// The measurements are not an orbit simulation (log_synth does that): each satellite's range is
// a slow sinusoid, with pseudorange, carrier phase and Doppler consistent with it, a drifting
// receiver clock, a little noise, and a loss of lock on rising and now and then. Satellites
// rise and set in turn; GLONASS visits all 24 slots within six hours unless --glonass-slots
// limits the slots the log ever shows (8 keeps the final observation header as long as the
// provisional one).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "encode_gps.h"
#include "frame_writer.h"

namespace {

using synth::FrameWriter;

constexpr double PI = 3.141592653589793;
constexpr double SPEED_OF_LIGHT = 299792458.0;
constexpr double F_GPS_L1 = 1575.42e6;
constexpr double F_GLO_L1 = 1602.0e6;
constexpr double F_GLO_L1_STEP = 0.5625e6;
constexpr double F_BDS_B1I = 1561.098e6;
constexpr double F_BDS_B2I = 1207.14e6;
constexpr std::int64_t WEEK_MS = 604800000;
constexpr int GPS_UTC_LEAP_SECONDS = 18;
constexpr int BDT_GPS_OFFSET_S = 14;  // BeiDou time = GPS time - 14 s

// Frequency numbers of the GLONASS slots.
constexpr int GLO_K_NUM[24] = {1,  -4, 5, 6,  1, -4, 5, 6, -2, -7, 0, -1,
                               -2, -7, 0, -1, 4, -3, 3, 2, 4,  -3, 3, 2};

// 0xE5 constellation and signal codes.
constexpr U08 CODE_GPS = 0, CODE_SBAS = 1, CODE_GLO = 2, CODE_QZSS = 4, CODE_BDS = 5;
constexpr U08 SIGNAL_B2I = 4;
// Most 0xE5 records a payload of at most 1999 bytes holds.
constexpr std::size_t MAX_RECORDS = (1999 - 14) / 31;

struct Options {
    const char* out = nullptr;
    std::uint64_t size = std::uint64_t{100} << 20;
    bool original = false;  // 0xDC + 0xDD instead of 0xE5
    int glonass_slots = 24;
    int period_ms = 100;
    int wn = 2400;
    std::int64_t start_tow_ms = 518400000;  // Saturday 00:00: a day-long log crosses the week
};

enum class Orbit { MEO, IGSO, GEO };

struct Satellite {
    U08 code;      // 0xE5 constellation code
    U08 svid;      // own number: PRN, slot, QZSS 193.., SBAS 120..
    U08 combined;  // the receiver's combined number (0xDD, 0xDE)
    S08 k_num;
    Orbit orbit;
    double r0, amp, omega, phase0;  // range = r0 + amp * sin(omega t + phase0), metres
    double ambiguity[2];            // cycles
    std::int64_t last_epoch = -2;   // epoch index of the last measurement
};

// Deterministic per-satellite constants and the noise source.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}
double unit(std::uint64_t h) {  // [0, 1)
    return static_cast<double>(h >> 11) * 0x1.0p-53;
}

struct Noise {
    std::uint64_t s = 0x2545F4914F6CDD1DULL;
    double next() {  // roughly normal, sigma 1 (sum of four uniforms)
        double sum = 0;
        for (int i = 0; i < 4; ++i) {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            sum += unit(s);
        }
        return (sum - 2.0) * 1.7320508;
    }
};

Satellite make_satellite(U08 code, U08 svid, U08 combined, S08 k_num, Orbit orbit) {
    const std::uint64_t h = mix((static_cast<std::uint64_t>(code) << 8) | svid);
    Satellite s{};
    s.code = code;
    s.svid = svid;
    s.combined = combined;
    s.k_num = k_num;
    s.orbit = orbit;
    switch (orbit) {
        case Orbit::MEO:
            s.r0 = 2.35e7;
            s.amp = 2.6e6;
            s.omega = 2 * PI / 43082.0;
            break;
        case Orbit::IGSO:
            s.r0 = 3.75e7;
            s.amp = 1.1e6;
            s.omega = 2 * PI / 86164.0;
            break;
        case Orbit::GEO:
            s.r0 = 3.73e7 + 1.5e6 * unit(mix(h));
            s.amp = 2.0e3;
            s.omega = 2 * PI / 86164.0;
            break;
    }
    s.phase0 = 2 * PI * unit(h);
    s.ambiguity[0] = std::floor((unit(mix(h + 1)) - 0.5) * 1.0e9);
    s.ambiguity[1] = std::floor((unit(mix(h + 2)) - 0.5) * 1.0e9);
    return s;
}

// The satellites of the log, in the order the receiver reports them.
struct Sky {
    std::vector<Satellite> gps, glo, bds, qzss, sbas;
};

Sky make_sky() {
    Sky sky;
    for (U08 prn = 1; prn <= 32; ++prn) {
        sky.gps.push_back(make_satellite(CODE_GPS, prn, prn, 0, Orbit::MEO));
    }
    for (U08 slot = 1; slot <= 24; ++slot) {
        sky.glo.push_back(make_satellite(CODE_GLO, slot, static_cast<U08>(slot + 64),
                                         static_cast<S08>(GLO_K_NUM[slot - 1]), Orbit::MEO));
    }
    for (U08 prn = 1; prn <= 15; ++prn) {
        const Orbit orbit = prn <= 5 ? Orbit::GEO : (prn <= 10 ? Orbit::IGSO : Orbit::MEO);
        sky.bds.push_back(make_satellite(CODE_BDS, prn, static_cast<U08>(prn + 200), 0, orbit));
    }
    for (U08 prn = 193; prn <= 195; ++prn) {
        sky.qzss.push_back(make_satellite(CODE_QZSS, prn, prn, 0, Orbit::IGSO));
    }
    for (U08 prn : {120, 127, 137}) {
        sky.sbas.push_back(
            make_satellite(CODE_SBAS, prn, static_cast<U08>(prn - 87), 0, Orbit::GEO));
    }
    return sky;
}

// Which satellites are up at second t of the run: windows that move on one satellite at a
// time, so that every satellite rises and sets.
bool in_window(int index, int count, int visible, double t, double step_s) {
    const int base = static_cast<int>(std::fmod(std::floor(t / step_s), count));
    const int pos = (index - base + count) % count;
    return pos < visible;
}

struct Visible {
    std::vector<Satellite*> gps, glo, bds, qzss, sbas;
};

void select_visible(Sky& sky, const Options& opt, double t, Visible* v) {
    v->gps.clear();
    v->glo.clear();
    v->bds.clear();
    v->qzss.clear();
    v->sbas.clear();
    for (int i = 0; i < 32; ++i) {
        if (in_window(i, 32, 13, t, 1200.0)) {
            v->gps.push_back(&sky.gps[static_cast<std::size_t>(i)]);
        }
    }
    const int slots = opt.glonass_slots;
    for (int i = 0; i < slots; ++i) {
        if (in_window(i, slots, slots < 8 ? slots : 8, t, 900.0)) {
            v->glo.push_back(&sky.glo[static_cast<std::size_t>(i)]);
        }
    }
    for (int i = 0; i < 15; ++i) {
        if (i < 5 || in_window(i - 5, 10, 8, t, 1800.0)) {
            v->bds.push_back(&sky.bds[static_cast<std::size_t>(i)]);
        }
    }
    for (auto& s : sky.qzss) {
        v->qzss.push_back(&s);
    }
    for (auto& s : sky.sbas) {
        v->sbas.push_back(&s);
    }
}

double wavelength(const Satellite& s, int freq) {
    switch (s.code) {
        case CODE_GLO:
            return SPEED_OF_LIGHT / (F_GLO_L1 + s.k_num * F_GLO_L1_STEP);
        case CODE_BDS:
            return SPEED_OF_LIGHT / (freq == 0 ? F_BDS_B1I : F_BDS_B2I);
        default:
            return SPEED_OF_LIGHT / F_GPS_L1;
    }
}

// One satellite's measurement on one frequency at second t of the run.
struct Meas {
    double pr, phase;
    float doppler;
    U08 cn0;
    bool lli;
};

Meas measure(Satellite& s, int freq, double t, std::int64_t epoch, Noise& noise) {
    const double angle = s.omega * t + s.phase0;
    const double range = s.r0 + s.amp * std::sin(angle);
    const double rate = s.amp * s.omega * std::cos(angle);
    const double clock_m = 37474.0 + 0.9 * t;  // receiver clock offset and drift, metres
    const double lambda = wavelength(s, freq);
    // A cycle slip now and then, different for each satellite.
    const std::int64_t slip_period = 36000 + 97 * s.svid;
    const bool slip = epoch % slip_period == static_cast<std::int64_t>(s.svid) * 13;
    if (slip) {
        s.ambiguity[freq] += 17.0;
    }
    Meas m;
    m.pr = range + clock_m + (freq == 0 ? 0.0 : 2.1) + 0.3 * noise.next();
    m.phase = (range + clock_m) / lambda + s.ambiguity[freq] + 0.004 * noise.next();
    m.doppler = static_cast<float>(-(rate + 0.9) / lambda + 0.03 * noise.next());
    // Strongest when closest, as a satellite high in the sky.
    const double closeness = (s.r0 + s.amp - range) / (2 * s.amp + 1.0);
    m.cn0 = static_cast<U08>(30.0 + 19.0 * closeness + (freq == 0 ? 0.0 : -3.0));
    m.lli = slip || s.last_epoch != epoch - 1;
    return m;
}

// ---------------------------------------------------------------------------------------
// Navigation data.

// GPS time of week of second t of the run, and the week.
struct GpsTime {
    int wn;
    double sow;
};

GpsTime gps_time(const Options& opt, std::int64_t run_ms) {
    const std::int64_t total = opt.start_tow_ms + run_ms;
    return {opt.wn + static_cast<int>(total / WEEK_MS),
            static_cast<double>(total % WEEK_MS) / 1000.0};
}

synth::GpsEphemerisValues gps_ephemeris(int prn, int wn, double sow, bool qzss) {
    // A new ephemeris every two hours, valid from the start of the block.
    const double block_start = std::floor(sow / 7200.0) * 7200.0;
    const long block = static_cast<long>(wn) * 84 + static_cast<long>(block_start / 7200.0);
    synth::GpsEphemerisValues v;
    v.week = wn;
    v.toc = block_start;
    v.toe = block_start;
    v.iode = static_cast<int>(block % 255) + 1;
    v.iodc = v.iode;
    v.af0 = (prn % 32 - 16) * 2.1e-5;
    v.af1 = (prn % 7 - 3) * 1.0e-12;
    v.af2 = 0.0;
    v.crs = 30.5 + prn % 32;
    v.delta_n = 4.3e-9;
    v.m0 = -3.0 + 0.19 * (prn % 32);
    v.cuc = 1.2e-6;
    v.e = qzss ? 0.075 : 0.004 + 0.0005 * (prn % 32);
    v.cus = 8.1e-6;
    v.sqrt_a = qzss ? 6493.4 : 5153.6 + 0.01 * (prn % 32);
    v.cic = -7.4e-8;
    v.omega0 = -3.1 + 0.19 * (prn % 32);
    v.cis = 1.1e-7;
    v.i0 = qzss ? 0.71 : 0.95 + 0.001 * (prn % 32);
    v.crc = 210.3 + prn % 32;
    v.omega = 2.9 - 0.18 * (prn % 32);
    v.omega_dot = -8.1e-9;
    v.idot = 2.5e-10;
    v.codes_on_l2 = 1;
    v.tgd = -1.1e-8 + (prn % 32) * 1.0e-10;
    v.transmission_time = std::floor(sow / 30.0) * 30.0;
    return v;
}

synth::GpsIonoUtcValues gps_iono_utc(int wn) {
    synth::GpsIonoUtcValues v;
    v.alpha = {1.1176e-8, 7.4506e-9, -5.9605e-8, -5.9605e-8};
    v.beta = {90112.0, 0.0, -196608.0, -65536.0};
    v.a0 = 1.8626451e-9;
    v.a1 = 8.8817842e-15;
    v.tot = 405504.0;
    v.wnt = wn;
    v.delta_t_ls = GPS_UTC_LEAP_SECONDS;
    v.wn_lsf = 2185;
    v.dn = 7;
    v.delta_t_lsf = GPS_UTC_LEAP_SECONDS;
    return v;
}

// Subframes 4 and 5 other than page 18: telemetry and hand-over words and the page's SV ID.
synth::NavWords gps_filler_subframe(U32 tow_count, int sfid, int sv_id) {
    synth::NavWords w = {};
    synth::put_gps_word_bits(w[0], 1, 8, 0x8B);
    synth::put_gps_word_bits(w[1], 1, 17, tow_count % 100800);
    synth::put_gps_word_bits(w[1], 20, 3, static_cast<U32>(sfid));
    synth::put_gps_word_bits(w[2], 1, 2, 1);
    synth::put_gps_word_bits(w[2], 3, 6, static_cast<U32>(sv_id));
    return w;
}

// The subframe a GPS or QZSS satellite sends in the 6 s starting at sow (a multiple of 6).
synth::NavWords gps_subframe(int prn, int wn, double sow, bool qzss, int* sfid) {
    const long frame = static_cast<long>(sow / 30.0);
    *sfid = static_cast<int>(std::fmod(sow, 30.0) / 6.0) + 1;
    const U32 tow_count = static_cast<U32>(sow / 6.0);
    if (*sfid <= 3) {
        const synth::GpsEphemerisValues v = gps_ephemeris(prn, wn, sow, qzss);
        return *sfid == 1
                   ? synth::encode_gps_subframe1(v)
                   : (*sfid == 2 ? synth::encode_gps_subframe2(v) : synth::encode_gps_subframe3(v));
    }
    const int page = static_cast<int>(frame % 25) + 1;
    if (*sfid == 4 && page == 18) {
        return synth::encode_gps_subframe4_page18(gps_iono_utc(wn), tow_count);
    }
    return gps_filler_subframe(tow_count, *sfid, *sfid == 4 ? 57 : page);
}

// GLONASS string bits n_hi..n_hi-nbits+1 (ICD numbering, 80..9) set to the low bits of raw;
// words as the 0xE1 message carries them.
void put_glo_bits(U32* words, int n_hi, int nbits, std::uint64_t raw) {
    for (int i = 0; i < nbits; ++i) {
        const int n = n_hi - i;
        const U32 bit = static_cast<U32>((raw >> (nbits - 1 - i)) & 1U);
        words[2 - (n - 1) / 32] |= bit << ((n - 1) % 32);
    }
}
// Sign and magnitude, as GLONASS sends signed numbers.
std::uint64_t glo_signed(double value, double lsb, int nbits) {
    const double q = std::round(std::fabs(value) / lsb);
    const double max = std::ldexp(1.0, nbits - 1) - 1.0;
    const auto mag = static_cast<std::uint64_t>(q < max ? q : max);
    return (value < 0 ? (std::uint64_t{1} << (nbits - 1)) : 0) | mag;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
long days_from_civil(int y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153L * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The civil date of a count of days since 1970-01-01.
void civil_from_days(long z, int* y, int* m, int* d) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *y = static_cast<int>(yoe + era * 400 + (*m <= 2 ? 1 : 0));
}

constexpr long GPS_ORIGIN_DAYS = 3657;  // 1980-01-06 in days since 1970-01-01

// String strid (1..15) of a GLONASS slot in the 30 s frame that holds GPS time (wn, sow).
// Strings 1-4 carry an ephemeris on a circular orbit that changes every 30 minutes, string 5
// the day number and time-scale terms, strings 6-15 empty almanac strings.
void glonass_string(int slot, int strid, int wn, double sow, U32* words) {
    words[0] = words[1] = words[2] = 0;
    // Moscow time of the frame start.
    const double gps_s = wn * 604800.0 + std::floor(sow / 30.0) * 30.0;
    const double msk_s = gps_s - GPS_UTC_LEAP_SECONDS + 3 * 3600.0;
    const long day = static_cast<long>(std::floor(msk_s / 86400.0));
    const double tod = msk_s - day * 86400.0;
    const int tb_index = static_cast<int>(tod / 1800.0) * 2 + 1;  // 15-minute units, 1..95
    const double tb_s = tb_index * 900.0;
    const double radius_km = 25510.0;
    const double speed_kms = 3.953;
    const double angle = slot * (PI / 12.0) + tb_s * (2 * PI / 40544.0);
    const double incl = 64.8 * PI / 180.0;
    const double pos[3] = {radius_km * std::cos(angle),
                           radius_km * std::sin(angle) * std::cos(incl),
                           radius_km * std::sin(angle) * std::sin(incl)};
    const double vel[3] = {-speed_kms * std::sin(angle),
                           speed_kms * std::cos(angle) * std::cos(incl),
                           speed_kms * std::cos(angle) * std::sin(incl)};
    if (strid >= 1 && strid <= 3) {
        const int axis = strid - 1;
        if (strid == 1) {
            const int tk_h = static_cast<int>(tod / 3600.0);
            const int tk_m = static_cast<int>((tod - tk_h * 3600.0) / 60.0);
            const int tk_30 = std::fmod(tod, 60.0) >= 30.0 ? 1 : 0;
            put_glo_bits(words, 76, 12,
                         static_cast<std::uint64_t>((tk_h << 7) | (tk_m << 1) | tk_30));
        } else if (strid == 2) {
            put_glo_bits(words, 76, 7, static_cast<std::uint64_t>(tb_index));
        } else {
            put_glo_bits(words, 79, 11,
                         glo_signed(1.8e-12 * (slot % 5 - 2), std::ldexp(1.0, -40), 11));
        }
        put_glo_bits(words, 64, 24, glo_signed(vel[axis], std::ldexp(1.0, -20), 24));
        put_glo_bits(words, 40, 5,
                     glo_signed(axis == 2 ? -2.8e-9 : 1.9e-9, std::ldexp(1.0, -30), 5));
        put_glo_bits(words, 35, 27, glo_signed(pos[axis], std::ldexp(1.0, -11), 27));
    } else if (strid == 4) {
        put_glo_bits(words, 80, 22,
                     glo_signed(-1.2e-5 * (slot % 9 - 4) / 4.0, std::ldexp(1.0, -30), 22));
        put_glo_bits(words, 53, 5, 2);  // age of the data, days
        put_glo_bits(words, 33, 4, 2);  // accuracy index
        // Day within the four-year interval that starts with a leap year, counted from 1.
        const long days = GPS_ORIGIN_DAYS + day;
        int y = 0, m = 0, d = 0;
        civil_from_days(days, &y, &m, &d);
        const int interval_start = y - (y - 1996) % 4;
        put_glo_bits(words, 26, 11,
                     static_cast<std::uint64_t>(days - days_from_civil(interval_start, 1, 1) + 1));
        put_glo_bits(words, 15, 5, static_cast<std::uint64_t>(slot));
        put_glo_bits(words, 10, 2, 1);  // GLONASS-M
    } else if (strid == 5) {
        int y = 0, m = 0, d = 0;
        civil_from_days(GPS_ORIGIN_DAYS + day, &y, &m, &d);
        put_glo_bits(words, 69, 32, glo_signed(-9.3e-9, std::ldexp(1.0, -31), 32));
        put_glo_bits(words, 36, 5, static_cast<std::uint64_t>((y - 1996) / 4 + 1));
        put_glo_bits(words, 31, 22, glo_signed(4.7e-9, std::ldexp(1.0, -30), 22));
    }
}

// BeiDou word bits (1 = first transmitted) in the 30-bit layout of 0xE2/0xE3.
void put_bd_bits(U32& word, int first_bit, int nbits, U32 raw) {
    const int shift = 30 - (first_bit + nbits - 1);
    const U32 mask = ((nbits >= 32 ? 0xFFFFFFFFU : ((1U << nbits) - 1U))) << shift;
    word = (word & ~mask) | ((raw << shift) & mask);
}

// Head of a BeiDou subframe: preamble, subframe id, seconds of week of BeiDou time.
void bd_head(U32* words, int sfid, U32 sow_bdt) {
    put_bd_bits(words[0], 1, 11, 0x712);  // 11100010010
    put_bd_bits(words[0], 16, 3, static_cast<U32>(sfid));
    put_bd_bits(words[0], 19, 8, sow_bdt >> 12);
    put_bd_bits(words[1], 1, 12, sow_bdt & 0xFFF);
}

// ---------------------------------------------------------------------------------------

std::uint64_t parse_size(const char* s) {
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    double mult = 1;
    if (end != nullptr) {
        switch (*end) {
            case 'k':
            case 'K':
                mult = 1024.0;
                break;
            case 'm':
            case 'M':
                mult = 1024.0 * 1024.0;
                break;
            case 'g':
            case 'G':
                mult = 1024.0 * 1024.0 * 1024.0;
                break;
            default:
                break;
        }
    }
    return static_cast<std::uint64_t>(v * mult);
}

constexpr const char* USAGE =
    "usage: biglog [--size N[K|M|G]] [--original] [--glonass-slots N] [--rate HZ] OUTPUT\n"
    "  --size N           stop after the epoch that reaches N bytes (default 100M)\n"
    "  --original         0xDC + 0xDD measurement epochs instead of 0xE5\n"
    "  --glonass-slots N  GLONASS slots the log ever shows, 1 to 24 (default 24)\n"
    "  --rate HZ          measurement epochs per second: 1, 2, 5 or 10 (default 10)\n";

bool parse_options(int argc, char** argv, Options* opt) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--size" && has_value) {
            opt->size = parse_size(argv[++i]);
        } else if (a == "--original") {
            opt->original = true;
        } else if (a == "--glonass-slots" && has_value) {
            opt->glonass_slots = std::atoi(argv[++i]);
            if (opt->glonass_slots < 1 || opt->glonass_slots > 24) {
                return false;
            }
        } else if (a == "--rate" && has_value) {
            const int hz = std::atoi(argv[++i]);
            if (hz != 1 && hz != 2 && hz != 5 && hz != 10) {
                return false;
            }
            opt->period_ms = 1000 / hz;
        } else if (!a.empty() && a[0] != '-' && opt->out == nullptr) {
            opt->out = argv[i];
        } else {
            return false;
        }
    }
    return opt->out != nullptr;
}

struct Counts {
    std::int64_t epochs = 0;
    std::int64_t nav_messages = 0;
    bool glonass_seen[24] = {};
};

void write_epoch_measurements(FrameWriter& w, const Options& opt, Visible& vis, std::int64_t epoch,
                              std::int64_t run_ms, Noise& noise, Counts* counts) {
    const double t = static_cast<double>(run_ms) / 1000.0;
    const GpsTime gt = gps_time(opt, run_ms);
    const U08 iod = static_cast<U08>(epoch);
    const U32 tow_ms = static_cast<U32>((opt.start_tow_ms + run_ms) % WEEK_MS);
    synth::ExtMeasRecord ext[MAX_RECORDS];
    synth::RawMeasRecord raw[MAX_RECORDS];
    std::size_t n = 0;
    auto add = [&](Satellite* s, int freq) {
        if (n >= MAX_RECORDS) {
            return;
        }
        const Meas m = measure(*s, freq, t, epoch, noise);
        if (opt.original) {
            if (freq != 0) {
                return;
            }
            synth::RawMeasRecord& r = raw[n++];
            r.svid = s->combined;
            r.cn0 = m.cn0;
            r.pr = m.pr;
            r.carrier_cycle = m.phase;
            r.doppler_in_hz = m.doppler;
            r.indicator = m.lli ? 0x08 : 0x00;
            return;
        }
        synth::ExtMeasRecord& r = ext[n++];
        r = synth::ExtMeasRecord{};
        r.gnss_code = s->code;
        r.signal_code = freq == 0 ? 0 : SIGNAL_B2I;
        r.svid = s->svid;
        r.k_num = s->k_num;
        r.lock_time_indicator = m.lli ? 0 : 15;
        r.cn0 = m.cn0;
        r.pr = m.pr;
        r.carrier_cycle = m.phase;
        r.doppler_in_hz = m.doppler;
        r.pr_std = 3;
        r.carrier_cycle_std = 2;
        r.doppler_std = 4;
        r.ch_indicator = m.lli ? 0x0008 : 0x0000;
    };
    for (Satellite* s : vis.gps) {
        add(s, 0);
    }
    for (Satellite* s : vis.sbas) {
        add(s, 0);
    }
    for (Satellite* s : vis.glo) {
        add(s, 0);
        counts->glonass_seen[s->svid - 1] = true;
    }
    for (Satellite* s : vis.qzss) {
        add(s, 0);
    }
    for (Satellite* s : vis.bds) {
        add(s, 0);
        add(s, 1);
    }
    for (auto* group : {&vis.gps, &vis.sbas, &vis.glo, &vis.qzss, &vis.bds}) {
        for (Satellite* s : *group) {
            s->last_epoch = epoch;
        }
    }
    if (opt.original) {
        synth::write_meas_time(w, iod, static_cast<U16>(gt.wn), static_cast<S32>(tow_ms),
                               static_cast<U16>(opt.period_ms));
        synth::write_raw_meas(w, iod, raw, n);
    } else {
        synth::ExtMeasHead head;
        head.version = 1;
        head.iod = iod;
        head.wn = static_cast<U16>(gt.wn);
        head.tow_ms = tow_ms;
        head.period_ms = static_cast<U16>(opt.period_ms);
        head.meas_indicator = 0x05;
        synth::write_ext_meas(w, head, ext, n);
    }
}

void write_status(FrameWriter& w, const Options& opt, Visible& vis, std::int64_t epoch,
                  std::int64_t run_ms) {
    const GpsTime gt = gps_time(opt, run_ms);
    synth::SvChStatusRecord rec[MAX_RECORDS];
    std::size_t n = 0;
    for (auto* group : {&vis.gps, &vis.sbas, &vis.glo, &vis.qzss, &vis.bds}) {
        for (Satellite* s : *group) {
            if (n < MAX_RECORDS) {
                synth::SvChStatusRecord& r = rec[n];
                r.channel = static_cast<U08>(n);
                r.svid = s->combined;
                r.sv_status = 7;
                r.ura_index = 1;
                r.cn0 = 42;
                r.elevation = static_cast<S16>(10 + (s->svid * 7) % 80);
                r.azimuth = static_cast<S16>((s->svid * 37) % 360);
                r.ch_status = 0x1F;
                ++n;
            }
        }
    }
    synth::write_sv_ch_status(w, static_cast<U08>(epoch), rec, n);
    synth::RcvrNavState nav;
    nav.iod = static_cast<U08>(epoch);
    nav.fix_mode = 3;
    nav.wn = static_cast<U16>(gt.wn);
    nav.tow = gt.sow;
    const double wander = 0.01 * std::sin(static_cast<double>(run_ms) / 7.0e5);
    nav.px = 4027893.5241 + wander;
    nav.py = 307045.8612 - wander;
    nav.pz = 4919475.1377 + 0.5 * wander;
    nav.clock_bias = 1.25e-4;
    nav.clock_drift = 3.0e-9F;
    nav.dops[0] = 1.4F;
    nav.dops[1] = 0.8F;
    nav.dops[2] = 1.1F;
    nav.dops[3] = 0.7F;
    nav.dops[4] = 0.9F;
    synth::write_rcvr_nav_state(w, nav);
}

void write_navigation(FrameWriter& w, const Options& opt, Visible& vis, std::int64_t run_ms,
                      Counts* counts) {
    const GpsTime gt = gps_time(opt, run_ms);
    const std::int64_t tow_ms = (opt.start_tow_ms + run_ms) % WEEK_MS;
    if (tow_ms % 6000 == 0) {
        for (Satellite* s : vis.gps) {
            int sfid = 0;
            const synth::NavWords words = gps_subframe(s->svid, gt.wn, gt.sow, false, &sfid);
            synth::write_gps_subframe(w, s->svid, static_cast<U08>(sfid), words.data());
            ++counts->nav_messages;
        }
        for (Satellite* s : vis.qzss) {
            int sfid = 0;
            const synth::NavWords words = gps_subframe(s->svid, gt.wn, gt.sow, true, &sfid);
            synth::write_gps_subframe(w, s->svid, static_cast<U08>(sfid), words.data());
            ++counts->nav_messages;
        }
        const U32 sow_bdt =
            static_cast<U32>(std::fmod(gt.sow - BDT_GPS_OFFSET_S + 604800.0, 604800.0));
        const int sfid = static_cast<int>((tow_ms / 6000) % 5) + 1;
        for (Satellite* s : vis.bds) {
            if (s->orbit == Orbit::GEO) {
                continue;
            }
            U32 words[10] = {};
            bd_head(words, sfid, sow_bdt);
            synth::write_bd_d1_subframe(w, s->svid, static_cast<U08>(sfid), words);
            ++counts->nav_messages;
        }
    }
    if (tow_ms % 2000 == 0) {
        const int strid = static_cast<int>((tow_ms / 2000) % 15) + 1;
        for (Satellite* s : vis.glo) {
            U32 words[3];
            glonass_string(s->svid, strid, gt.wn, gt.sow, words);
            synth::write_glonass_string(w, s->svid, static_cast<U08>(strid), words);
            ++counts->nav_messages;
        }
    }
    if (tow_ms % 600 == 0) {
        const int sfid = static_cast<int>((tow_ms / 600) % 5) + 1;
        const int page = static_cast<int>((tow_ms / 3000) % 10) + 1;
        const U32 sow_bdt =
            static_cast<U32>(std::fmod(std::floor(gt.sow) - BDT_GPS_OFFSET_S + 604800.0, 604800.0));
        for (Satellite* s : vis.bds) {
            if (s->orbit != Orbit::GEO) {
                continue;
            }
            U32 words[5] = {};
            bd_head(words, sfid, sow_bdt);
            if (sfid == 1) {
                put_bd_bits(words[1], 13, 4, static_cast<U32>(page));
            }
            synth::write_bd_d2_subframe(w, s->svid, static_cast<U08>(sfid), words, 5);
            ++counts->nav_messages;
        }
    }
}

int run(const Options& opt) {
    std::FILE* out = std::fopen(opt.out, "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "biglog: cannot create %s\n", opt.out);
        return 1;
    }
    Sky sky = make_sky();
    Visible vis;
    Noise noise;
    Counts counts;
    bool ok = true;
    {
        FrameWriter w(out, std::size_t{8} << 20);
        double visible_for = -1.0;
        for (std::int64_t epoch = 0; w.bytes_total() < opt.size; ++epoch) {
            const std::int64_t run_ms = epoch * opt.period_ms;
            const double t = static_cast<double>(run_ms) / 1000.0;
            const double second = std::floor(t);
            if (second != visible_for) {
                select_visible(sky, opt, second, &vis);
                visible_for = second;
            }
            write_navigation(w, opt, vis, run_ms, &counts);
            if (run_ms % 1000 == 0) {
                write_status(w, opt, vis, epoch, run_ms);
            }
            write_epoch_measurements(w, opt, vis, epoch, run_ms, noise, &counts);
            ++counts.epochs;
        }
        ok = w.flush();
        int slots = 0;
        for (bool seen : counts.glonass_seen) {
            slots += seen ? 1 : 0;
        }
        std::fprintf(stderr,
                     "biglog: %s: %llu bytes, %lld epochs (%.1f h), %lld navigation messages, "
                     "%d GLONASS slots\n",
                     opt.out, static_cast<unsigned long long>(w.bytes_total()),
                     static_cast<long long>(counts.epochs),
                     static_cast<double>(counts.epochs) * opt.period_ms / 3.6e6,
                     static_cast<long long>(counts.nav_messages), slots);
    }
    if (std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "biglog: write error on %s\n", opt.out);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    if (!parse_options(argc, argv, &opt)) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    try {
        return run(opt);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "biglog: %s\n", e.what());
        return 1;
    }
}
