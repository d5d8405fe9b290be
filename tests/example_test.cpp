// The bundled example logs, converted by the built program: the logs are exactly what the
// synthesiser makes from its scenarios; every navigation record carries the source ephemeris
// it was encoded from within one least significant bit of its broadcast field; every
// pseudorange, carrier phase and Doppler value follows the geometry of the scenario.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include "log_synth.h"
#include "run_support.h"
#include "spp_example.h"
#include "spp_rinex.h"

namespace {

// Angles are broadcast in semicircles and written in radians, so the rules below multiply an
// angle's scale by this value. It has the 13 decimals that IS-GPS-200 prescribes for pi.
constexpr double PI = 3.1415926535898;
// 2 to the power n, exact for every scale of the interface documents (down to 2^-66, beyond
// the reach of a 64-bit shift).
constexpr double P2(int n) {
    double v = 1.0;
    for (int i = 0; i < n; ++i) {
        v *= 2.0;
    }
    // Runs only for a negative n, just as the loop above runs only for a positive one, and n = 0
    // leaves 1.0. P2(-2) halves 1.0 twice and gives 0.25. Doubling and halving change only the
    // binary exponent, so no rounding builds up.
    for (int i = 0; i > n; --i) {
        v /= 2.0;
    }
    return v;
}

// Pseudorange noise of the scenarios is 0.25 m (one sigma); six sigma over a few thousand
// values never trips by chance, while a bias of a metre or a wrong clock term does.
constexpr double PR_TOLERANCE_M = 1.5;
// At the GPS L1 wavelength of about 0.19 m this is a range rate of about 2 mm/s.
constexpr double DOPPLER_TOLERANCE_HZ = 0.01;

// The converter's nominal accuracy of each URA/URAI index.
constexpr std::array<double, 15> URA_METRES = {2.4, 3.4, 4.85, 6.85, 9.65, 13.65, 24,  48,
                                               96,  192, 384,  768,  1536, 3072,  6144};

// Rounds an accuracy in metres up to the next table value: 2.0 gives 2.4 and 2.5 gives 3.4. The
// first value that is large enough wins, so the table must stay in ascending order. Anything above
// 6144 gives 6144.
double nominal_accuracy(double metres) {
    for (double a : URA_METRES)
        if (a >= metres)
            return a;
    return URA_METRES.back();
}

// How a field of a record is compared with its source: within one LSB of its broadcast field,
// exactly, or not at all (values the receiver sets itself: transmission time, accuracy and
// fit interval are checked separately).
enum class Cmp { LSB, EXACT, SKIP };
// The position of a rule in its array is the index of the field in a record's v, so the order of
// the tables matters. A table with too few entries still compiles: the rest become LSB rules with
// a null name and a step of zero.
struct FieldRule {
    const char* name;
    Cmp cmp;
    // In the unit of the written record, not of the broadcast field. Only LSB rules read it, and
    // the others carry 0.
    double lsb;
};

using namespace spp::kep;
// RINEX 3.02 GPS/QZSS record order, with the IS-GPS-200 scale of each field.
const std::array<FieldRule, COUNT> GPS_RULES = {{
    {"af0", Cmp::LSB, P2(-31)},
    {"af1", Cmp::LSB, P2(-43)},
    {"af2", Cmp::LSB, P2(-55)},
    {"IODE", Cmp::EXACT, 0},
    {"Crs", Cmp::LSB, P2(-5)},
    {"delta_n", Cmp::LSB, P2(-43) * PI},
    {"M0", Cmp::LSB, P2(-31) * PI},
    {"Cuc", Cmp::LSB, P2(-29)},
    {"e", Cmp::LSB, P2(-33)},
    {"Cus", Cmp::LSB, P2(-29)},
    {"sqrt_A", Cmp::LSB, P2(-19)},
    {"toe", Cmp::EXACT, 0},
    {"Cic", Cmp::LSB, P2(-29)},
    {"Omega0", Cmp::LSB, P2(-31) * PI},
    {"Cis", Cmp::LSB, P2(-29)},
    {"i0", Cmp::LSB, P2(-31) * PI},
    {"Crc", Cmp::LSB, P2(-5)},
    {"omega", Cmp::LSB, P2(-31) * PI},
    {"Omega_dot", Cmp::LSB, P2(-43) * PI},
    {"IDOT", Cmp::LSB, P2(-43) * PI},
    {"codes_L2", Cmp::EXACT, 0},
    {"week", Cmp::EXACT, 0},
    {"L2P", Cmp::EXACT, 0},
    {"accuracy", Cmp::SKIP, 0},
    {"health", Cmp::EXACT, 0},
    {"TGD", Cmp::LSB, P2(-31)},
    {"IODC", Cmp::EXACT, 0},
    {"t_transmit", Cmp::SKIP, 0},
    {"fit", Cmp::SKIP, 0},
}};
// RINEX 3.02 BeiDou record order, with the B1I ICD scale of each field.
const std::array<FieldRule, COUNT> BDS_RULES = {{
    {"a0", Cmp::LSB, P2(-33)},
    {"a1", Cmp::LSB, P2(-50)},
    {"a2", Cmp::LSB, P2(-66)},
    {"AODE", Cmp::EXACT, 0},
    {"Crs", Cmp::LSB, P2(-6)},
    {"delta_n", Cmp::LSB, P2(-43) * PI},
    {"M0", Cmp::LSB, P2(-31) * PI},
    {"Cuc", Cmp::LSB, P2(-31)},
    {"e", Cmp::LSB, P2(-33)},
    {"Cus", Cmp::LSB, P2(-31)},
    {"sqrt_A", Cmp::LSB, P2(-19)},
    {"toe", Cmp::EXACT, 0},
    {"Cic", Cmp::LSB, P2(-31)},
    {"Omega0", Cmp::LSB, P2(-31) * PI},
    {"Cis", Cmp::LSB, P2(-31)},
    {"i0", Cmp::LSB, P2(-31) * PI},
    {"Crc", Cmp::LSB, P2(-6)},
    {"omega", Cmp::LSB, P2(-31) * PI},
    {"Omega_dot", Cmp::LSB, P2(-43) * PI},
    {"IDOT", Cmp::LSB, P2(-43) * PI},
    {"spare", Cmp::EXACT, 0},
    {"week", Cmp::EXACT, 0},
    {"spare", Cmp::EXACT, 0},
    {"accuracy", Cmp::SKIP, 0},
    {"SatH1", Cmp::EXACT, 0},
    {"TGD1", Cmp::LSB, 1e-10},
    {"TGD2", Cmp::LSB, 1e-10},
    {"t_transmit", Cmp::SKIP, 0},
    {"AODC", Cmp::EXACT, 0},
}};
// RINEX 3.02 GLONASS record order, with the GLONASS ICD scale of each field.
const std::array<FieldRule, spp::glo::COUNT> GLO_RULES = {{
    {"-tau_n", Cmp::LSB, P2(-30)},
    {"gamma_n", Cmp::LSB, P2(-40)},
    {"frame_time", Cmp::SKIP, 0},
    {"x", Cmp::LSB, P2(-11)},
    {"vx", Cmp::LSB, P2(-20)},
    {"ax", Cmp::LSB, P2(-30)},
    {"health", Cmp::EXACT, 0},
    {"y", Cmp::LSB, P2(-11)},
    {"vy", Cmp::LSB, P2(-20)},
    {"ay", Cmp::LSB, P2(-30)},
    {"freq", Cmp::EXACT, 0},
    {"z", Cmp::LSB, P2(-11)},
    {"vz", Cmp::LSB, P2(-20)},
    {"az", Cmp::LSB, P2(-30)},
    {"age", Cmp::EXACT, 0},
}};

// One LSB, plus what printing a value with 13 significant digits may add.
bool within_one_lsb(double out, double src, double lsb) {
    // The factor 1 + 1e-9 lets a difference of exactly one step pass despite floating-point
    // rounding. The relative term matters for large values: for a sqrt_A near 5153 it adds about
    // 5e-9 to a step of 1.9e-6.
    return std::fabs(out - src) <= lsb * (1 + 1e-9) + 1e-12 * std::fabs(src);
}

// Seconds are compared without a tolerance, so a written epoch has to agree with its source to the
// last digit read.
bool same_epoch(const spp::Calendar& a, const spp::Calendar& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second;
}

// A file that can't be opened gives an empty vector and no error, so a caller has to check for
// that itself.
std::vector<unsigned char> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// The "Msg cnt:" line that a walk over the frames of an undamaged log predicts.
std::string expected_count_line(const std::vector<unsigned char>& log) {
    // One counter for each message id from 0xDC to 0xE5, indexed by id - 0xDC, so 0xE5 lands on
    // index 9.
    std::array<unsigned long, 10> count{};
    std::size_t i = 0;
    while (i + 7 <= log.size()) {
        // The length is big-endian: bytes 0x01 0x02 mean 258, and the next frame starts 265 bytes
        // on. The loop condition guarantees at least seven bytes from i, so the id at i + 4 is
        // inside the log. The walk never searches for a frame start, so one wrong length would
        // spoil every count after it.
        const std::size_t n = (std::size_t{log[i + 2]} << 8) | log[i + 3];
        const unsigned id = log[i + 4];
        // Frames with other ids are not counted, but their length still moves the walk forward.
        if (id >= 0xDC && id <= 0xE5)
            ++count[id - 0xDC];
        i += n + 7;
    }
    // The fixed text takes 69 characters, which leaves 130 of the 199 usable ones, or 13 digits
    // for each of the ten counters.
    char line[200];
    std::snprintf(line, sizeof line,
                  "Msg cnt: 0xdc=%lu 0xdd=%lu 0xde=%lu 0xdf=%lu 0xe0=%lu 0xe1=%lu 0xe2=%lu "
                  "0xe3=%lu 0xe4=%lu 0xe5=%lu\n",
                  count[0], count[1], count[2], count[3], count[4], count[5], count[6], count[7],
                  count[8], count[9]);
    // The newline at the end is part of the match: without it an expected last count of 1 would
    // also be found in a report that says 12.
    return line;
}

// Both sides of the comparisons for one example. The converter's side is converted, with obs and
// nav parsed from its output files; the expected side is synth, regenerated and source, which come
// from the scenario and never pass through the converter.
struct Example {
    spp::ConvertedExample converted;
    synth::SynthResult synth;
    std::vector<unsigned char> regenerated;
    spp::ObsFile obs;
    spp::NavFileData nav;
    spp::NavFileData source;
};

// Each example is converted and synthesised once for the whole suite, and the tests share the
// results through the const example(). The entries must therefore not depend on which test runs
// first.
class ExampleTest : public testing::TestWithParam<std::string> {
  protected:
    // No test parameter exists yet at this point, so the setup goes through every bundled example
    // and files the results under its name. The checks are EXPECT, so a failure in one example
    // does not keep the next from being prepared.
    static void SetUpTestSuite() {
        for (const synth::ExampleScenario& s : spp::bundled_examples()) {
            Example& e = examples_[s.name];
            e.converted = spp::convert_example(s.name);
            std::string error;
            {
                // The writer is given the address of regenerated and lives only for this block, so
                // it is gone before a test reads the bytes.
                synth::FrameWriter w(&e.regenerated);
                EXPECT_TRUE(synth::synthesise_log(s.config, w, &e.synth, &error)) << error;
            }
            EXPECT_TRUE(spp::read_obs_file(e.converted.obs_path, &e.obs, &error)) << error;
            EXPECT_TRUE(spp::read_nav_file(e.converted.nav_path, &e.nav, &error)) << error;
            // The first navigation file of the scenario is the reference for the record and header
            // comparisons; at() throws if the scenario lists none.
            EXPECT_TRUE(spp::read_nav_file(s.config.nav_files.at(0), &e.source, &error)) << error;
        }
    }
    // Clearing the map also makes a repeated run of the suite in the same process start from fresh
    // entries.
    static void TearDownTestSuite() {
        for (auto& [name, e] : examples_)
            spp::remove_converted(e.converted);
        examples_.clear();
    }
    // Throws std::out_of_range when a parameter of the suite is not the name of a bundled example.
    const Example& example() const { return examples_.at(GetParam()); }
    static std::map<std::string, Example> examples_;
};

std::map<std::string, Example> ExampleTest::examples_;

TEST_P(ExampleTest, BundledLogIsWhatTheSynthesiserMakes) {
    const Example& e = example();
    const std::vector<unsigned char> bundled = read_bytes(e.converted.scenario.log_file);
    ASSERT_FALSE(bundled.empty());
    // The sizes are compared separately so that a failure shows by how much the logs differ in
    // length; the comparison of the contents reports only the command to run.
    EXPECT_EQ(bundled.size(), e.regenerated.size());
    EXPECT_TRUE(bundled == e.regenerated) << "regenerate with: synth --example " << GetParam()
                                          << " --source . --out " << e.converted.scenario.log_file;
}

// The expected counts are taken from the regenerated bytes while the converter read the bundled
// log, so this test relies on the two being identical, which the test before it checks.
TEST_P(ExampleTest, ConversionReportCountsEveryFrame) {
    const Example& e = example();
    EXPECT_EQ(e.converted.exit_status, 0);
    const std::string& out = e.converted.console;
    EXPECT_NE(out.find("cks_error           = 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("tail_mismatch       = 0\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Measurement lost"), std::string::npos) << out;
    EXPECT_NE(out.find(expected_count_line(e.regenerated)), std::string::npos) << out;
}

TEST_P(ExampleTest, ObservationHeaderCarriesTheScenario) {
    const Example& e = example();
    ASSERT_TRUE(e.obs.has_position);
    EXPECT_NEAR(e.obs.position[0], e.synth.receiver.x, 1e-3);
    EXPECT_NEAR(e.obs.position[1], e.synth.receiver.y, 1e-3);
    EXPECT_NEAR(e.obs.position[2], e.synth.receiver.z, 1e-3);
    // Fatal, so that a file with the wrong number of epochs ends the test before front() is
    // called.
    ASSERT_EQ(static_cast<int>(e.obs.epochs.size()), e.synth.epochs);
    const synth::SynthConfig& cfg = e.converted.scenario.config;
    const spp::Calendar& first = e.obs.epochs.front().time;
    EXPECT_EQ(first.year, cfg.start.year);
    EXPECT_EQ(first.hour, cfg.start.hour);
    EXPECT_EQ(first.minute, cfg.start.minute);
    EXPECT_EQ(first.second, cfg.start.second);
    // Extended measurements carry the GLONASS frequency numbers into the slot lines.
    std::vector<std::pair<int, int>> expected_slots;
    // With any other measurement kind the list stays empty, and the header must then carry no slot
    // at all. The comparison below also requires the slots in the order of the scenario's
    // satellites.
    if (cfg.meas == synth::MeasKind::EXTENDED)
        for (const synth::SynthSatellite& s : e.synth.satellites)
            if (s.sys == 'R')
                expected_slots.push_back({s.prn, s.freq_num});
    EXPECT_EQ(e.obs.glonass_slots, expected_slots);
}

TEST_P(ExampleTest, MeasurementsFollowTheGeometry) {
    const Example& e = example();
    const synth::SynthConfig& cfg = e.converted.scenario.config;
    // The pointers refer to elements of the shared result, which stays unchanged until the suite
    // is torn down.
    std::map<std::pair<char, int>, const synth::SynthSatellite*> sats;
    for (const synth::SynthSatellite& s : e.synth.satellites)
        sats[{s.sys, s.prn}] = &s;

    double sum = 0, sum2 = 0;
    int n = 0;
    std::map<std::pair<char, int>, std::vector<double>> code_minus_carrier;
    // The final check reads this with operator[], which yields 0 for a satellite that was never
    // flagged, so a missing flag fails just like a repeated one.
    std::map<std::pair<char, int>, int> lost_flags;
    for (const spp::ObsEpoch& ep : e.obs.epochs) {
        const double t_rx = spp::seconds_since_1980_jan_6(ep.time);
        ASSERT_EQ(ep.count, static_cast<int>(ep.satellites.size()));
        for (const spp::ObsSatellite& s : ep.satellites) {
            // Uses find() because operator[] would insert a null pointer for a satellite the
            // scenario does not have.
            auto it = sats.find({s.sys, s.prn});
            ASSERT_NE(it, sats.end()) << s.sys << s.prn << " is not a satellite of the scenario";
            const char* code = s.sys == 'C' ? "C1I" : "C1C";
            const char* carrier = s.sys == 'C' ? "L1I" : "L1C";
            const char* doppler = s.sys == 'C' ? "D1I" : "D1C";
            double pr, phase, dop, model, plus, minus, el;
            // These checks are fatal because the variables have no initial value and are used
            // right below.
            ASSERT_TRUE(spp::obs_value(e.obs, s, code, &pr));
            ASSERT_TRUE(spp::obs_value(e.obs, s, carrier, &phase));
            ASSERT_TRUE(spp::obs_value(e.obs, s, doppler, &dop));
            // The argument 0 after the receive time selects the first signal, as in
            // carrier_wavelength() below; the dual-frequency test passes 1 for B2I.
            ASSERT_TRUE(synth::model_pseudorange(cfg, e.synth.nav, *it->second, e.synth.receiver,
                                                 t_rx, 0, &model, &el));
            const double diff = pr - model;
            EXPECT_LT(std::fabs(diff), PR_TOLERANCE_M) << s.sys << s.prn << " at " << t_rx;
            sum += diff;
            sum2 += diff * diff;
            ++n;
            // GLONASS satellites transmit on different frequencies, so the wavelength depends on
            // the satellite's frequency number as well as on its system.
            const double lambda = synth::carrier_wavelength(s.sys, it->second->freq_num, 0);
            // Phase in cycles times wavelength is a range in metres. Subtracting the pseudorange
            // cancels the changing distance and leaves a constant offset plus the code noise.
            code_minus_carrier[{s.sys, s.prn}].push_back(phase * lambda - pr);
            synth::model_pseudorange(cfg, e.synth.nav, *it->second, e.synth.receiver, t_rx + 0.05,
                                     0, &plus, &el);
            synth::model_pseudorange(cfg, e.synth.nav, *it->second, e.synth.receiver, t_rx - 0.05,
                                     0, &minus, &el);
            // The expected Doppler is a central difference of the modelled range over 0.1 s,
            // negated because a growing range lowers the received frequency. If the range grows by
            // 19 m in that time, the rate is 190 m/s, and with a wavelength of 0.19 m the Doppler
            // is -1000 Hz.
            EXPECT_NEAR(dop, -(plus - minus) / 0.1 / lambda, DOPPLER_TOLERANCE_HZ)
                << s.sys << s.prn;
            const std::size_t carrier_index = 1;  // C, L, D, S: the loss-of-lock column of L
            if (s.lli.at(carrier_index) == '1')
                ++lost_flags[{s.sys, s.prn}];
        }
    }
    // Fatal, because the next line divides by n.
    ASSERT_GT(n, 0);
    // The variance is the mean of the squares minus the square of the mean: differences of 0.2 and
    // -0.2 give a mean of 0 and a sigma of 0.2.
    const double mean = sum / n, sigma = std::sqrt(sum2 / n - mean * mean);
    // Finds a common bias too small for the limit on single values. With 0.25 m of noise the mean
    // of 1000 values scatters by only about 0.008 m.
    EXPECT_LT(std::fabs(mean), 0.05);
    // Works in both directions: pseudoranges with too little noise fail as well as those with too
    // much.
    EXPECT_NEAR(sigma, cfg.pr_noise_m, 0.05);
    for (const auto& [sat, values] : code_minus_carrier) {
        // Carrier and code differ by a constant number of cycles and the code noise.
        double m = 0, v = 0;
        for (double x : values)
            m += x;
        m /= static_cast<double>(values.size());
        for (double x : values)
            v += (x - m) * (x - m);
        // Code noise alone gives a scatter of about pr_noise_m, half the limit. A jump of ten GPS
        // L1 cycles, about 1.9 m, in the middle of the log would by itself give about 0.95 m and
        // fail at a noise of 0.25 m.
        EXPECT_LT(std::sqrt(v / static_cast<double>(values.size())), 2 * cfg.pr_noise_m)
            << sat.first << sat.second;
        // Loss of lock is flagged once: at the satellite's first epoch.
        EXPECT_EQ(lost_flags[sat], 1) << sat.first << sat.second;
    }
    std::printf("[ figures  ] %s: %d pseudoranges, minus geometry: mean %.3f m, sigma %.3f m\n",
                GetParam().c_str(), n, mean, sigma);
}

TEST_P(ExampleTest, NavigationRecordsCarryTheSourceEphemerisWithinOneLsb) {
    const Example& e = example();
    std::size_t satellites_with_nav = 0;
    for (const synth::SynthSatellite& s : e.synth.satellites)
        if (s.nav_messages > 0)
            ++satellites_with_nav;
    // Every satellite broadcast one ephemeris during the log, and each is written once.
    EXPECT_EQ(e.nav.records.size(), satellites_with_nav);

    int compared_fields = 0;
    for (const spp::NavRecord& out : e.nav.records) {
        std::string trace(1, out.sys);
        trace += std::to_string(out.prn);
        SCOPED_TRACE(trace);
        const spp::NavRecord* src = nullptr;
        // The source may hold several records of one satellite, so the epoch has to match too. The
        // loop does not stop at a hit, so the last match counts.
        for (const spp::NavRecord& r : e.source.records)
            if (r.sys == out.sys && r.prn == out.prn && same_epoch(r.epoch, out.epoch))
                src = &r;
        ASSERT_NE(src, nullptr) << "no source record with the epoch of the written record";
        const bool glonass = out.sys == 'R';
        // The size of the GPS table serves BeiDou as well, since both tables have COUNT entries.
        const std::size_t n = glonass ? GLO_RULES.size() : GPS_RULES.size();
        ASSERT_GE(out.v.size(), n);
        for (std::size_t k = 0; k < n; ++k) {
            // QZSS records have the GPS layout and fall through to the GPS rules.
            const FieldRule& rule =
                glonass ? GLO_RULES[k] : (out.sys == 'C' ? BDS_RULES[k] : GPS_RULES[k]);
            if (rule.cmp == Cmp::SKIP)
                continue;
            ++compared_fields;
            if (rule.cmp == Cmp::EXACT) {
                EXPECT_EQ(out.v[k], src->v[k]) << rule.name;
            } else {
                EXPECT_TRUE(within_one_lsb(out.v[k], src->v[k], rule.lsb))
                    << rule.name << ": written " << out.v[k] << ", source " << src->v[k] << ", lsb "
                    << rule.lsb;
            }
        }
        // ACCURACY and FIT are positions in the GPS-style record and lie beyond the 15 fields of a
        // GLONASS one.
        if (glonass)
            continue;
        EXPECT_EQ(out.v[ACCURACY], nominal_accuracy(src->v[ACCURACY]));
        if (out.sys == 'G') {
            // The GPS source gives the fit interval in hours, and anything above 4 is expected as
            // 6.
            EXPECT_EQ(out.v[FIT], src->v[FIT] > 4 ? 6 : 4);
        }
        if (out.sys == 'J') {
            // For QZSS the source value is treated as a flag: 1 has to come out as 6, where the
            // GPS rule would give 4.
            EXPECT_EQ(out.v[FIT], src->v[FIT] != 0 ? 6 : 4);
        }
    }
    // Keeps the test from passing on an empty or nearly empty file. A GPS record contributes 26
    // fields, 29 less the three skipped, so four of them make 104.
    EXPECT_GT(compared_fields, 100);
}

// The header's ionosphere and UTC parameters come from subframe 4 page 18; they too must be
// the source file's values within their broadcast resolution.
TEST_P(ExampleTest, NavigationHeaderCarriesTheSourceParameters) {
    const Example& e = example();
    // Keyed by the four-character label at the start of the line; if a label occurs more than
    // once, the last line is kept.
    std::map<std::string, std::string> out_lines, src_lines;
    for (const std::string& l : e.nav.header_lines)
        out_lines[l.substr(0, 4)] = l;
    for (const std::string& l : e.source.header_lines)
        src_lines[l.substr(0, 4)] = l;
    EXPECT_EQ(e.nav.leap_seconds, e.source.leap_seconds);
    struct Iono {
        const char* label;
        std::array<double, 4> lsb;
    };
    const std::array<Iono, 4> iono = {{{"GPSA", {P2(-30), P2(-27), P2(-24), P2(-24)}},
                                       {"GPSB", {P2(11), P2(14), P2(16), P2(16)}},
                                       {"QZSA", {P2(-30), P2(-27), P2(-24), P2(-24)}},
                                       {"QZSB", {P2(11), P2(14), P2(16), P2(16)}}}};
    int checked = 0;
    for (const Iono& io : iono) {
        // A parameter set that the source lacks is not required, but one that it has must appear
        // in the output.
        if (!src_lines.count(io.label))
            continue;
        ASSERT_TRUE(out_lines.count(io.label)) << io.label;
        for (int k = 0; k < 4; ++k) {
            // The four values are 12 characters wide and start at column 5, so k = 2 reads columns
            // 29 to 40. Rounding to four significant digits can shift a value by up to 5e-4 of its
            // size, and the 1e-3 in the check below covers both files.
            const double o =
                std::strtod(out_lines[io.label].substr(5 + 12 * k, 12).c_str(), nullptr);
            const double s =
                std::strtod(src_lines[io.label].substr(5 + 12 * k, 12).c_str(), nullptr);
            // Both files print four significant digits.
            EXPECT_LE(std::fabs(o - s), io.lsb[k] + 1e-3 * std::fabs(s)) << io.label << k;
            ++checked;
        }
    }
    // Four values per label, so at least two complete sets must have been compared.
    EXPECT_GE(checked, 8);
    ASSERT_TRUE(out_lines.count("GPUT") && src_lines.count("GPUT"));
    const std::string& o = out_lines["GPUT"];
    const std::string& s = src_lines["GPUT"];
    // The GPUT fields adjoin one another: 17 characters from column 5, 16 from 22, 7 from 38 and 5
    // from 45. The offset and the drift may differ by one broadcast step, while the reference time
    // and week must be equal.
    EXPECT_LE(std::fabs(std::strtod(o.substr(5, 17).c_str(), nullptr) -
                        std::strtod(s.substr(5, 17).c_str(), nullptr)),
              P2(-30));
    EXPECT_LE(std::fabs(std::strtod(o.substr(22, 16).c_str(), nullptr) -
                        std::strtod(s.substr(22, 16).c_str(), nullptr)),
              P2(-50) * (1 + 1e-6));
    EXPECT_EQ(std::atoi(o.substr(38, 7).c_str()), std::atoi(s.substr(38, 7).c_str()));
    EXPECT_EQ(std::atoi(o.substr(45, 5).c_str()), std::atoi(s.substr(45, 5).c_str()));
}

INSTANTIATE_TEST_SUITE_P(Bundled, ExampleTest, testing::Values("example", "example_2023"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             // The name becomes part of the test's name, where GoogleTest accepts
                             // only letters, digits and underscores.
                             return info.param;
                         });

// With -dual_freq the BeiDou satellites of the extended example also show their B2I
// measurements, and they follow the geometry with the B2I group delay.
TEST(ExampleDualFrequencyTest, BeidouB2iFollowsTheGeometry) {
    // Needs a conversion of its own, since the shared one runs without options.
    const spp::ConvertedExample c = spp::convert_example("example", {"-dual_freq"});
    ASSERT_EQ(c.exit_status, 0);
    spp::ObsFile obs;
    std::string error;
    ASSERT_TRUE(spp::read_obs_file(c.obs_path, &obs, &error)) << error;
    // The order counts too: the types are grouped as code, phase, Doppler and signal strength,
    // each with B1I before B2I.
    const std::vector<std::string> b2i_types = {"C1I", "C7I", "L1I", "L7I",
                                                "D1I", "D7I", "S1I", "S7I"};
    EXPECT_EQ(obs.types['C'], b2i_types);
    synth::SynthResult res;
    std::vector<unsigned char> bytes;
    {
        // The log is synthesised again only for the navigation data, satellites and receiver
        // position in res, which the model needs; the bytes themselves are not used.
        synth::FrameWriter w(&bytes);
        ASSERT_TRUE(synth::synthesise_log(c.scenario.config, w, &res, &error)) << error;
    }
    int checked = 0;
    for (const spp::ObsEpoch& ep : obs.epochs)
        for (const spp::ObsSatellite& s : ep.satellites) {
            if (s.sys != 'C')
                continue;
            const synth::SynthSatellite* sat = nullptr;
            for (const synth::SynthSatellite& x : res.satellites)
                if (x.sys == 'C' && x.prn == s.prn)
                    sat = &x;
            ASSERT_NE(sat, nullptr);
            double pr, model, el;
            ASSERT_TRUE(spp::obs_value(obs, s, "C7I", &pr));
            // The argument 1 after the receive time selects B2I in the model.
            ASSERT_TRUE(synth::model_pseudorange(c.scenario.config, res.nav, *sat, res.receiver,
                                                 spp::seconds_since_1980_jan_6(ep.time), 1, &model,
                                                 &el));
            EXPECT_LT(std::fabs(pr - model), PR_TOLERANCE_M);
            ++checked;
        }
    // Without this the test would also pass if no BeiDou satellite had been written.
    EXPECT_GT(checked, 100);
    spp::remove_converted(c);
}

}  // namespace
