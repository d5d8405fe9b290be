// Synthesises a physically consistent receiver log from real broadcast ephemerides: for a
// receiver at a fixed position and a span of GPS time it computes every visible satellite's
// position and clock from its ephemeris, and writes measurement epochs (0xDC + 0xDD, or 0xE5),
// the receiver's status (0xDE) and position (0xDF), and the navigation data (0xE0 to 0xE3)
// encoded from those same ephemerides at their broadcast times.
//
// Measurement model, the same for every system:
//   pseudorange  P = rho + c * (b_rx(t) - dt_sv(t_tx) + T_gd) + noise
//   carrier      L = (rho + c * (b_rx - dt_sv + T_gd)) / lambda + N   (cycles)
//   Doppler      D = -dP/dt / lambda                                   (Hz)
// rho is the geometric range from the satellite at its transmission time, rotated into the
// Earth-fixed frame of the reception time (Sagnac), to the receiver; b_rx is the receiver clock
// offset from GPS time; dt_sv the broadcast satellite clock (relativistic term included) against
// its own system time, which is taken as GPS time (BeiDou time as GPS time - 14 s, GLONASS time
// as UTC + 3 h with the leap seconds of the navigation file); T_gd the broadcast group delay of
// the signal (TGD, TGD1 for B1I, TGD2 for B2I). No ionosphere or troposphere is simulated.
// Everything is deterministic for a given configuration (own normal deviates from mt19937).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame_writer.h"
#include "orbit.h"

namespace synth {

enum class MeasKind { EXTENDED, ORIGINAL };  // 0xE5, or 0xDC + 0xDD

struct SynthConfig {
    std::vector<std::string> nav_files;  // RINEX 3.0x navigation files
    // Receiver.
    double lat_deg = 0, lon_deg = 0, height_m = 0;
    // First epoch, GPS time, and span.
    NavEpoch start;
    double duration_s = 300;
    int period_ms = 1000;
    MeasKind meas = MeasKind::EXTENDED;
    bool beidou_b2i = false;  // add B2I records to 0xE5 epochs
    std::string systems = "GRCJ";
    double mask_deg = 10.0;
    std::uint32_t seed = 1;
    double clock_bias_s = 1.25e-4;      // receiver clock offset at the first epoch
    double clock_drift = 3.0e-9;        // s/s
    double pr_noise_m = 0.25;           // one sigma
    double phase_noise_cycles = 0.005;  // one sigma
    bool sv_status = true;              // 0xDE with every epoch
    // A receiver of today's sky: BeiDou-3 (C16-C63) and QZSS J06-J10 tracked as well; 0xDD and
    // 0xDE leave out the satellites beyond the receiver's combined numbering (BeiDou above 15).
    bool todays_sky = false;
};

// One satellite as the log carries it.
struct SynthSatellite {
    char sys = 'G';
    int prn = 0;  // GPS PRN, QZSS 1..10 (PRN - 192), GLONASS slot, BeiDou PRN
    int freq_num = 0;
    std::size_t record = 0;  // index into NavFile::kepler or ::glonass of the ephemeris used
    int epochs = 0;          // epochs in which it was measured
    int nav_messages = 0;    // subframes, strings or pages written
};

struct SynthResult {
    NavFile nav;  // the ephemerides read (all files merged)
    Vec3 receiver;
    int gps_week = 0;
    int epochs = 0;
    std::vector<SynthSatellite> satellites;
    std::uint64_t bytes = 0;
};

// Receiver clock offset from GPS time at GPS time t (seconds since the GPS origin).
double receiver_clock_offset(const SynthConfig& cfg, double t_gps);

// The model above, without noise, for one satellite: pseudorange in metres at the receiver
// clock reading t_rx (seconds since the GPS origin, on the receiver's clock). signal: 0 first
// frequency, 1 BeiDou B2I. Returns false when the satellite's ephemeris cannot be used.
bool model_pseudorange(const SynthConfig& cfg, const NavFile& nav, const SynthSatellite& sat,
                       const Vec3& receiver, double t_rx, int signal, double* pr,
                       double* elevation);

// Carrier wavelength in metres (GLONASS by frequency number).
double carrier_wavelength(char sys, int freq_num, int signal);

// Writes the whole log. Returns false with a message when a file cannot be read or the
// configuration gives nothing to write.
bool synthesise_log(const SynthConfig& cfg, FrameWriter& out, SynthResult* result,
                    std::string* error);

}  // namespace synth
