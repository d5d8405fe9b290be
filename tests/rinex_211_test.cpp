// RINEX 2.11 (-rinex 2.11): the observation file read back against the 3.02 files of the same
// log (every value 2.11 names, in every mode, the bundled examples and the REYK observations
// through 0xE5), its form (80 columns, one type list, two-digit years, twelve satellites and five
// values a line), BeiDou and QZSS left out with one line on standard error; the GPS and GLONASS
// navigation files, their header lines for what the log delivered and their values against the
// 3.02 file; the names of RINEX 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "crx_reader.h"
#include "encode_beidou.h"
#include "encode_glonass.h"
#include "encode_gps.h"
#include "glo_bds_samples.h"
#include "golden.h"
#include "gps_samples.h"
#include "gzip_reader.h"
#include "log_builder.h"
#include "nav_file_support.h"
#include "reyk_replay.h"
#include "rinex2_reader.h"
#include "run_support.h"
#include "spp_rinex.h"

namespace vtx_test {
namespace {

constexpr const char* STAMP_EPOCH = "1767225600";  // 2026-01-01 00:00:00 UTC
constexpr U16 WEEK = 2400;
constexpr U32 TOW0_MS = 345600000;  // Thursday 2026-01-08 00:00:00 GPS time
constexpr const char* LEFT_OUT_LINE =
    "convert_veltrox_raw: RINEX 2.11 has no BeiDou and no QZSS: their observations and "
    "navigation data are left out\n";

class Rinex211Test : public testing::Test {
  protected:
    void SetUp() override { setenv("SOURCE_DATE_EPOCH", STAMP_EPOCH, 1); }
    void TearDown() override { unsetenv("SOURCE_DATE_EPOCH"); }
};

// ---- Reading the files back ----

struct Observation {
    double value;
    char lli;
};
using ObsKey = std::tuple<double, char, int, std::string>;  // epoch seconds, system, number, type

// The 3.02 code of a 2.11 type ("L2" of GPS: "L2L"); empty for a type the system has not.
std::string code_302(char sys, const std::string& type) {
    static const std::map<std::pair<char, char>, char> ATTRIBUTE = {
        {{'G', '1'}, 'C'}, {{'G', '2'}, 'L'}, {{'G', '5'}, 'Q'}, {{'R', '1'}, 'C'},
        {{'R', '2'}, 'C'}, {{'E', '1'}, 'C'}, {{'E', '5'}, 'Q'}, {{'E', '7'}, 'Q'},
        {{'E', '6'}, 'C'}, {{'S', '1'}, 'C'},
    };
    const auto it = ATTRIBUTE.find({sys, type[1]});
    return it == ATTRIBUTE.end() ? std::string() : type + it->second;
}

// The 3.02 observations of the systems 2.11 knows, under their 3.02 codes.
std::map<ObsKey, Observation> observations_302(const spp::ObsFile& f) {
    std::map<ObsKey, Observation> out;
    for (const spp::ObsEpoch& e : f.epochs) {
        const double t = spp::seconds_since_1980_jan_6(e.time);
        for (const spp::ObsSatellite& s : e.satellites) {
            const std::vector<std::string>& types = f.types.at(s.sys);
            for (std::size_t k = 0; k < types.size() && k < s.values.size(); ++k) {
                if (s.present[k]) {
                    out[{t, s.sys, s.prn, types[k]}] = {s.values[k], s.lli[k]};
                }
            }
        }
    }
    return out;
}

// The 2.11 observations, under the 3.02 codes of the signals they stand for.
std::map<ObsKey, Observation> observations_211(const rinex2::ObsFile& f) {
    std::map<ObsKey, Observation> out;
    for (const spp::ObsEpoch& e : f.epochs) {
        const double t = spp::seconds_since_1980_jan_6(e.time);
        for (const spp::ObsSatellite& s : e.satellites) {
            for (std::size_t k = 0; k < f.types.size(); ++k) {
                if (s.present[k]) {
                    const std::string code = code_302(s.sys, f.types[k]);
                    EXPECT_FALSE(code.empty()) << s.sys << s.prn << " " << f.types[k];
                    out[{t, s.sys, s.prn, code}] = {s.values[k], s.lli[k]};
                }
            }
        }
    }
    return out;
}

// The 3.02 codes a 2.11 file of the mode carries (Galileo is measured in all-signals mode only).
std::set<std::string> codes_of_mode(const std::string& mode, char sys) {
    if (sys == 'E' && mode != "-all_signals") {
        return {};
    }
    const std::vector<const char*> bands = mode == "default" ? std::vector<const char*>{"1"}
                                           : mode == "-dual_freq"
                                               ? std::vector<const char*>{"1", "2"}
                                               : std::vector<const char*>{"1", "2", "5", "6", "7"};
    std::set<std::string> codes;
    for (const char* band : bands) {
        for (const char* kind : {"C", "L", "D", "S"}) {
            const std::string code = code_302(sys, std::string(kind) + band);
            if (!code.empty()) {
                codes.insert(code);
            }
        }
    }
    return codes;
}

// Every line within 80 columns; the header lines of 2.11 present, each 80 columns; the epoch
// lines with their two-digit year and at most twelve satellites, the continuation lines of the
// list with 32 blanks before it.
void expect_211_form(const rinex2::ObsFile& f) {
    for (const std::string& l : f.lines) {
        EXPECT_LE(l.size(), 80U) << l;
    }
    for (const std::string& l : f.header_lines) {
        EXPECT_EQ(l.size(), 80U) << l;
    }
    EXPECT_EQ(f.header_lines[0].substr(0, 41),
              "     2.11           OBSERVATION DATA    " + std::string(1, f.header_lines[0][40]));
    std::set<std::string> labels;
    for (const std::string& l : f.header_lines) {
        labels.insert(l.substr(60, l.find_last_not_of(' ') - 59));
    }
    for (const char* label :
         {"RINEX VERSION / TYPE", "PGM / RUN BY / DATE", "MARKER NAME", "OBSERVER / AGENCY",
          "REC # / TYPE / VERS", "ANT # / TYPE", "APPROX POSITION XYZ", "ANTENNA: DELTA H/E/N",
          "WAVELENGTH FACT L1/2", "# / TYPES OF OBSERV", "INTERVAL", "TIME OF FIRST OBS",
          "END OF HEADER"}) {
        EXPECT_EQ(labels.count(label), 1U) << label;
    }
    for (const char* label : {"SYS / # / OBS TYPES", "SIGNAL STRENGTH UNIT", "SYS / PHASE SHIFT",
                              "GLONASS SLOT / FRQ #", "MARKER TYPE"}) {
        EXPECT_EQ(labels.count(label), 0U) << label;
    }
    for (const std::string& t : f.types) {
        EXPECT_TRUE(t.size() == 2 && std::string("CLDS").find(t[0]) != std::string::npos &&
                    std::string("12567").find(t[1]) != std::string::npos)
            << t;
    }
    for (const spp::ObsEpoch& e : f.epochs) {
        EXPECT_EQ(e.flag, 0);
        EXPECT_EQ(static_cast<std::size_t>(e.count), e.satellites.size());
        for (const spp::ObsSatellite& s : e.satellites) {
            EXPECT_NE(std::string("GRES").find(s.sys), std::string::npos) << s.sys;
        }
    }
}

// An in-process run with its standard error.
struct Converted {
    RunResult result;
    std::string err;
    std::string dir;
};

Converted run_capturing(const std::vector<std::string>& args) {
    Converted r;
    testing::internal::CaptureStderr();
    r.result = run_in_process(args);
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

Converted convert_into(const std::string& log, const std::vector<std::string>& options) {
    const std::string dir = make_temp_dir();
    std::vector<std::string> args = {log, "-out_dir", dir};
    args.insert(args.end(), options.begin(), options.end());
    Converted r = run_capturing(args);
    r.dir = dir;
    return r;
}

// The file of the run whose name ends with the suffix.
std::string file_ending(const std::string& dir, const std::string& suffix) {
    for (const std::string& name : list_dir(dir)) {
        if (name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return dir + "/" + name;
        }
    }
    return dir + "/none" + suffix;
}

spp::ObsFile read_302(const std::string& dir) {
    spp::ObsFile f;
    std::string error;
    EXPECT_TRUE(spp::read_obs_file(file_ending(dir, ".obs"), &f, &error)) << error;
    return f;
}

rinex2::ObsFile read_211(const std::string& path) {
    rinex2::ObsFile f;
    std::string error;
    EXPECT_TRUE(rinex2::read_obs_file(path, &f, &error)) << path << ": " << error;
    return f;
}

// The 2.11 file of the mode against the 3.02 files of the same log: each of its values is the
// 3.02 all-signals file's value of that signal (the only 3.02 file with every signal), loss of
// lock included; each 3.02 value of a signal the mode's 2.11 file names is in it.
void expect_same_values_as_302(const std::string& log, const std::string& mode) {
    SCOPED_TRACE(mode);
    std::vector<std::string> options;
    if (mode != "default") {
        options.push_back(mode);
    }
    const Converted all = convert_into(log, {"-all_signals"});
    ASSERT_EQ(all.result.exit_status, 0) << all.result.out;
    std::vector<std::string> v211 = options;
    v211.insert(v211.end(), {"-rinex", "2.11"});
    const Converted run = convert_into(log, v211);
    ASSERT_EQ(run.result.exit_status, 0) << run.result.out;

    const rinex2::ObsFile f = read_211(file_ending(run.dir, "o"));
    expect_211_form(f);
    ASSERT_FALSE(f.epochs.empty());
    const std::map<ObsKey, Observation> reference = observations_302(read_302(all.dir));
    const std::map<ObsKey, Observation> got = observations_211(f);
    for (const auto& [key, o] : got) {
        const auto it = reference.find(key);
        ASSERT_NE(it, reference.end())
            << std::get<1>(key) << std::get<2>(key) << " " << std::get<3>(key);
        EXPECT_EQ(o.value, it->second.value);
        EXPECT_EQ(o.lli, it->second.lli);
    }
    std::size_t expected = 0;
    for (const auto& [key, o] : reference) {
        if (codes_of_mode(mode, std::get<1>(key)).count(std::get<3>(key)) != 0) {
            ++expected;
            EXPECT_EQ(got.count(key), 1U)
                << std::get<1>(key) << std::get<2>(key) << " " << std::get<3>(key);
        }
    }
    EXPECT_EQ(got.size(), expected);
}

// ---- The bundled examples and the REYK observations in every mode ----

class Example211Test : public Rinex211Test,
                       public testing::WithParamInterface<std::tuple<const char*, const char*>> {};

TEST_P(Example211Test, ValuesOfThe302Files) {
    const auto [example, mode] = GetParam();
    expect_same_values_as_302(std::string(VTX_SOURCE_DIR) + "/examples/" + example, mode);
}

INSTANTIATE_TEST_SUITE_P(Bundled, Example211Test,
                         testing::Combine(testing::Values("example.dat", "example_2023.dat"),
                                          testing::Values("default", "-dual_freq", "-all_signals")),
                         [](const auto& info) {
                             std::string name = std::string(std::get<0>(info.param)) + "_" +
                                                std::get<1>(info.param);
                             for (char& c : name) {
                                 if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

TEST_F(Rinex211Test, ReykThroughExtendedMeasurements) {
    for (const char* cut : {"REYK00ISL_S_20192701000_01H_30S_MO_cut.rnx",
                            "REYK00ISL_R_20192701000_01H_30S_MO_cut.rnx"}) {
        SCOPED_TRACE(cut);
        spp::ObsFile source;
        std::string error;
        ASSERT_TRUE(spp::read_obs_file(reyk::source_path(cut), &source, &error)) << error;
        const reyk::Replay r = reyk::replay(source);
        ScopedWorkDir dir;
        r.log.write("reyk.dat");
        const std::string log = std::filesystem::absolute("reyk.dat").string();
        for (const char* mode : {"default", "-dual_freq", "-all_signals"}) {
            expect_same_values_as_302(log, mode);
        }
        // Every signal of GPS, GLONASS and Galileo that 2.11 names, BeiDou and QZSS left out.
        const Converted run = convert_into(log, {"-all_signals", "-rinex", "2.11"});
        const rinex2::ObsFile f = read_211(file_ending(run.dir, "o"));
        EXPECT_EQ(f.types,
                  (std::vector<std::string>{"C1", "L1", "D1", "S1", "C2", "L2", "D2", "S2", "C5",
                                            "L5", "D5", "S5", "C7", "L7", "D7", "S7"}));
        EXPECT_EQ(
            f.header_lines[9],
            "     1     1                                                WAVELENGTH FACT L1/2");
        EXPECT_EQ(run.err, LEFT_OUT_LINE);
    }
}

// ---- The form, against reviewed files ----

E5Record e5(U08 gnss, U08 signal, U08 svid, S16 k_num, D64 pr, D64 carrier, F32 doppler, U08 cn0,
            U16 ch_indicator = 0) {
    return {gnss, signal, svid, k_num, 3, cn0, pr, carrier, doppler, 1, 2, 3, ch_indicator};
}

constexpr U08 GPS = 0, SBAS = 1, GLO = 2, GAL = 3, QZSS = 4, BDS = 5;

// Extended measurements of every constellation:
// epoch 1  GPS 1 to 10 on L1 C/A, GPS 3 on L1C (no 2.11 code) and L2C, GPS 4 with loss of lock;
//          GLONASS 1 (k -7) on L1 and L2, GLONASS 2 on L3 only (no line); Galileo 11 on E1,
//          E5a, E5b and E6; SBAS 133; QZSS 195 and BeiDou 6 (left out): 14 satellites, a
//          continuation line of the list;
// epoch 2  BeiDou 6 alone: no record;
// epoch 3  GPS 3 with a phase of -1e9 cycles, which F14.3 cannot hold: clipped into the field by
//          1e9 cycles with the loss-of-lock indicator set; GPS 5 on L2C
//          only (blank L1 fields in the modes that print L2).
LogBuilder every_system_log() {
    std::vector<E5Record> first;
    for (U08 sv = 1; sv <= 10; ++sv) {
        first.push_back(e5(GPS, 0, sv, 0, 20000000.0 + sv * 1000.125, 105000000.0 + sv * 10.5,
                           -100.25F * static_cast<F32>(sv), static_cast<U08>(40 + sv),
                           sv == 4 ? 0x0008 : 0));
    }
    first.push_back(e5(GPS, 1, 3, 0, 20003001.5, 105000030.25, -300.5F, 39));
    first.push_back(e5(GPS, 2, 3, 0, 20003004.5, 82345678.5, -233.75F, 35));
    first.push_back(e5(GLO, 0, 1, -7, 19100000.25, 102000000.5, 1500.25F, 44));
    first.push_back(e5(GLO, 2, 1, -7, 19100003.75, 79333333.5, 1166.75F, 31));
    first.push_back(e5(GLO, 4, 2, 8, 19200000.0, 1.0, 1.0F, 30));
    first.push_back(e5(GAL, 0, 11, 0, 25000000.125, 131000000.5, 10.5F, 45));
    first.push_back(e5(GAL, 4, 11, 0, 25000002.25, 97800000.25, 7.75F, 43));
    first.push_back(e5(GAL, 5, 11, 0, 25000003.5, 100400000.75, 8.25F, 42));
    first.push_back(e5(GAL, 6, 11, 0, 25000004.75, 106500000.125, 8.5F, 41));
    first.push_back(e5(SBAS, 0, 133, 0, 38000000.0, 199700000.5, 1.5F, 40));
    first.push_back(e5(QZSS, 0, 195, 0, 37000000.0, 1.0, 1.0F, 40));
    first.push_back(e5(BDS, 0, 6, 0, 36500000.125, 190000000.5, 100.5F, 38));
    LogBuilder log;
    log.frame(msg_e5(1, 1, WEEK, TOW0_MS, 1000, 0, first));
    log.frame(msg_e5(1, 2, WEEK, TOW0_MS + 1000, 1000, 0,
                     {e5(BDS, 0, 6, 0, 36500100.0, 190000500.5, 100.0F, 38)}));
    log.frame(msg_e5(1, 3, WEEK, TOW0_MS + 2000, 1000, 0,
                     {e5(GPS, 0, 3, 0, 20124000.0, -1.0e9, -2300.0F, 46),
                      e5(GPS, 2, 5, 0, 20005010.0, 82000000.25, -400.5F, 33)}));
    log.frame(msg_df(3, 3875123.5, 332456.25, 5029876.125));
    return log;
}

// The whole observation file of each mode: the header, the type list (with its continuation
// line in all-signals mode), the epoch lines with the continuation of the satellite list, the
// values five a line; the notice about BeiDou and QZSS once.
TEST_F(Rinex211Test, GoldenObservationFiles) {
    struct Case {
        std::vector<std::string> options;
        const char* golden;
    };
    const std::vector<Case> cases = {
        {{}, "every_system_211.26o"},
        {{"-dual_freq"}, "every_system_dual_211.26o"},
        {{"-all_signals"}, "every_system_all_signals_211.26o"},
        {{"G", "-all_signals", "-marker", "REYK", "-agency", "IMO"}, "gps_all_signals_211.26o"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.golden);
        ScopedWorkDir dir;
        every_system_log().write("log.dat");
        std::vector<std::string> args = {"log.dat", "-rinex", "2.11"};
        args.insert(args.end(), k.options.begin(), k.options.end());
        const Converted run = run_capturing(args);
        ASSERT_EQ(run.result.exit_status, 0) << run.result.out;
        expect_golden(read_file("log.26o"), k.golden);
        const bool gps_only = !k.options.empty() && k.options[0] == "G";
        EXPECT_EQ(run.err, gps_only ? "" : LEFT_OUT_LINE);
        expect_211_form(read_211("log.26o"));
    }
}

// ---- Navigation files ----

// Epochs of week 2253 with the navigation data of G01, J02, R01 and C11, and GPS subframe 4
// page 18 (ionosphere, UTC, leap seconds) when asked for.
LogBuilder navigation_log(bool page_18) {
    const auto g01 = synth::encode_gps_ephemeris(gps_g01_2023_03_14());
    const auto j02 = synth::encode_gps_ephemeris(qzss_j02_2023_03_14());
    const auto r01 = synth::encode_glonass_strings(
        glonass_values_of(glonass_named("BRDM00DLR_S_2023_R01_0015")));
    const auto c11 = synth::encode_bd2_d1_ephemeris(
        beidou_values_of(beidou_named("AREG00PER_R_2020_C11_0300")), beidou_sample_iono(), 270018);
    LogBuilder log;
    NavLogEpochs epoch(log);
    epoch();
    for (U08 s = 1; s <= 3; ++s) {
        log.frame(msg_e0(1, s, g01[s - 1u].data()));
        log.frame(msg_e0(194, s, j02[s - 1u].data()));
        log.frame(msg_e2(211, s, c11[s - 1u].data()));
    }
    epoch();
    for (U08 s = 1; s <= 5; ++s) {
        log.frame(msg_e1(65, s, r01[s - 1u].data()));
    }
    if (page_18) {
        log.frame(msg_e0(
            1, 4, synth::encode_gps_subframe4_page18(gps_iono_utc_2023_03_14(), 28803).data()));
    }
    epoch();
    return log;
}

rinex2::NavFile read_nav_211(const std::string& path, char system) {
    rinex2::NavFile f;
    std::string error;
    EXPECT_TRUE(rinex2::read_nav_file(path, system, &f, &error)) << path << ": " << error;
    return f;
}

// Both files of a log with every message: the header of each with the lines of what the log
// delivered, one record of each system; QZSS and BeiDou left out.
TEST_F(Rinex211Test, GoldenNavigationFiles) {
    ScopedWorkDir dir;
    navigation_log(true).write("log.dat");
    const Converted run = run_capturing({"log.dat", "G", "R", "C", "J", "-rinex", "2.11"});
    ASSERT_EQ(run.result.exit_status, 0) << run.result.out;
    EXPECT_EQ(run.err, LEFT_OUT_LINE);
    EXPECT_EQ(
        split_lines(read_file("log.23n")),
        (std::vector<std::string>{
            "     2.11           N: GPS NAV DATA                         RINEX VERSION / TYPE",
            "convert_veltrox_raw                     20260101 000000 UTC PGM / RUN BY / DATE",
            "convert_veltrox_raw 0.1                                     COMMENT",
            "    2.8871E-08  7.4506E-09 -1.1921E-07  0.0000E+00          ION ALPHA           ",
            "    1.3312E+05  0.0000E+00 -2.6214E+05  1.3107E+05          ION BETA            ",
            "   -5.587935447693E-09-3.552713678801E-15   405504     2253 DELTA-UTC: A0,A1,T,W",
            "    18                                                      LEAP SECONDS        ",
            "                                                            END OF HEADER",
            " 1 23  3 14  0  0  0.0 2.030883915722E-04-3.865352482535E-12 0.000000000000E+00",
            "    1.200000000000E+01-7.940625000000E+01 3.783729036073E-09 2.407791404577E+00",
            "   -4.297122359276E-06 1.251155254431E-02 6.118789315224E-06 5.153655818939E+03",
            "    1.728000000000E+05-5.587935447693E-09-2.637111594763E+00-1.918524503708E-07",
            "    9.897955881820E-01 2.768750000000E+02 9.405539660537E-01-7.681391389355E-09",
            "   -1.153619481453E-10 1.000000000000E+00 2.253000000000E+03 0.000000000000E+00",
            "    2.400000000000E+00 0.000000000000E+00 4.656612873077E-09 1.200000000000E+01",
            "    1.656180000000E+05 4.000000000000E+00",
        }));
    EXPECT_EQ(
        split_lines(read_file("log.23g")),
        (std::vector<std::string>{
            "     2.11           G: GLONASS NAV DATA                     RINEX VERSION / TYPE",
            "convert_veltrox_raw                     20260101 000000 UTC PGM / RUN BY / DATE",
            "convert_veltrox_raw 0.1                                     COMMENT",
            "  2023     3    14   -9.313225746155E-10                    CORR TO SYSTEM TIME ",
            "    18                                                      LEAP SECONDS        ",
            "                                                            END OF HEADER",
            " 1 23  3 14  0 15  0.0 2.470612525940E-05 0.000000000000E+00 3.000000000000E+01",
            "    5.763751464844E+03-1.299090385437E+00 0.000000000000E+00 0.000000000000E+00",
            "    1.183432617188E+04 2.693783760071E+00-9.313225746155E-10 1.000000000000E+00",
            "    2.185887109375E+04-1.114941596985E+00-2.793967723846E-09 0.000000000000E+00",
        }));
}

// Header lines only for what the log delivered: without page 18 no ionosphere, UTC or leap
// seconds; with GLONASS alone selected, an empty GPS file of the header.
TEST_F(Rinex211Test, NavigationHeaderLinesForWhatTheLogDelivered) {
    const auto labels = [](const rinex2::NavFile& f) {
        std::vector<std::string> out;
        for (const std::string& l : f.header_lines) {
            out.push_back(l.substr(60, l.find_last_not_of(' ') - 59));
        }
        return out;
    };
    ScopedWorkDir dir;
    navigation_log(false).write("log.dat");
    ASSERT_EQ(run_in_process({"log.dat", "-rinex", "2.11"}).exit_status, 0);
    EXPECT_EQ(labels(read_nav_211("log.23n", 'G')),
              (std::vector<std::string>{"RINEX VERSION / TYPE", "PGM / RUN BY / DATE", "COMMENT",
                                        "END OF HEADER"}));
    // GLONASS delivers tau_c in string 5.
    EXPECT_EQ(labels(read_nav_211("log.23g", 'R')),
              (std::vector<std::string>{"RINEX VERSION / TYPE", "PGM / RUN BY / DATE", "COMMENT",
                                        "CORR TO SYSTEM TIME", "END OF HEADER"}));
    ASSERT_EQ(run_in_process({"log.dat", "R", "-rinex", "2.11"}).exit_status, 0);
    const rinex2::NavFile gps = read_nav_211("log.23n", 'G');
    EXPECT_EQ(gps.type, 'N');
    EXPECT_TRUE(gps.records.empty());
    EXPECT_EQ(read_nav_211("log.23g", 'R').records.size(), 1U);
}

// The records hold the 3.02 file's values; GLONASS gives its frame time in seconds of the UTC
// day where 3.02 gives seconds of the week, and the health as the most significant bit of B_n.
TEST_F(Rinex211Test, NavigationValuesOfThe302File) {
    ScopedWorkDir dir;
    navigation_log(true).write("log.dat");
    ASSERT_EQ(run_in_process({"log.dat", "G", "R"}).exit_status, 0);
    spp::NavFileData old_file;
    std::string error;
    ASSERT_TRUE(spp::read_nav_file("log.nav", &old_file, &error)) << error;
    ASSERT_EQ(run_in_process({"log.dat", "G", "R", "-rinex", "2.11"}).exit_status, 0);
    std::vector<spp::NavRecord> records = read_nav_211("log.23n", 'G').records;
    const std::vector<spp::NavRecord> glonass = read_nav_211("log.23g", 'R').records;
    records.insert(records.end(), glonass.begin(), glonass.end());
    ASSERT_EQ(records.size(), old_file.records.size());
    for (std::size_t r = 0; r < records.size(); ++r) {
        const spp::NavRecord& o = old_file.records[r];
        const spp::NavRecord& n = records[r];
        SCOPED_TRACE(std::string(1, o.sys) + std::to_string(o.prn));
        EXPECT_EQ(n.sys, o.sys);
        EXPECT_EQ(n.prn, o.prn);
        EXPECT_EQ(spp::seconds_since_1980_jan_6(n.epoch), spp::seconds_since_1980_jan_6(o.epoch));
        ASSERT_EQ(n.v.size(), o.sys == 'R' ? 15U : 31U);
        for (std::size_t k = 0; k < o.v.size() && k < n.v.size(); ++k) {
            if (o.sys == 'R' && k == spp::glo::FRAME_TIME) {
                EXPECT_EQ(n.v[k], std::fmod(o.v[k], 86400.0));
            } else if (o.sys != 'R' || k != spp::glo::HEALTH) {
                EXPECT_EQ(n.v[k], o.v[k]) << "field " << k;
            }
        }
    }
}

// An epoch of BeiDou and QZSS satellites alone is no epoch of the 2.11 file: not its last one in
// the header, not counted by the summary.
TEST_F(Rinex211Test, EpochOfLeftOutSatellitesOnlyIsNoEpochOfTheFile) {
    ScopedWorkDir dir;
    LogBuilder log;
    log.frame(msg_e5(1, 1, WEEK, TOW0_MS, 1000, 0,
                     {e5(GPS, 0, 3, 0, 20123456.789, 105678901.234, -2345.678F, 47)}));
    log.frame(msg_e5(1, 2, WEEK, TOW0_MS + 1000, 1000, 0,
                     {e5(BDS, 0, 6, 0, 36500000.125, 190000000.5, 100.5F, 38),
                      e5(QZSS, 0, 195, 0, 37000000.0, 1.0, 1.0F, 40)}));
    log.write("log.dat");
    const Converted run = run_capturing({"log.dat", "-rinex", "2.11", "-summary"});
    ASSERT_EQ(run.result.exit_status, 0);
    EXPECT_EQ(run.err, LEFT_OUT_LINE);
    const rinex2::ObsFile f = read_211("log.26o");
    ASSERT_EQ(f.epochs.size(), 1U);
    EXPECT_EQ(f.header_lines[13],
              "  2026     1     8     0     0    0.0000000     GPS         TIME OF LAST OBS    ");
    const Converted v302 = run_capturing({"log.dat", "-summary"});
    EXPECT_NE(v302.result.out, run.result.out);
}

// A log named like the GLONASS navigation file's working name is refused like any name that
// would replace the log.
TEST_F(Rinex211Test, RefusesToReplaceTheLog) {
    ScopedWorkDir dir;
    LogBuilder log;
    log.frame(msg_dc(1, WEEK, TOW0_MS, 1000));
    log.frame(msg_dd(1, {{5, 45, 21234567.891, 1.5e8, -1234.5F, 0}}));
    log.write("log.gnav");
    EXPECT_NE(run_in_process({"log.gnav", "-rinex", "2.11"}).exit_status, 0);
    EXPECT_EQ(list_dir("."), std::vector<std::string>{"log.gnav"});
}

// ---- Names ----

LogBuilder gps_log(int epochs, U32 period_ms, U32 start_ms = TOW0_MS) {
    LogBuilder log;
    for (int i = 0; i < epochs; ++i) {
        const auto iod = static_cast<U08>(i);
        const U32 tow = start_ms + static_cast<U32>(i) * period_ms;
        log.frame(msg_dc(iod, WEEK, static_cast<S32>(tow), static_cast<U16>(period_ms)));
        log.frame(msg_dd(iod, {{5, 45, 21234567.891, 1.5e8, -1234.5F, 0}}));
    }
    return log;
}

// The log's name with .yyo, .yyn and .yyg (the year of the first epoch; .yyd for -crx, .gz
// appended for -gz), or -out_name's; with -long_names the short names ssssdddf.yy?: the hour
// letter for a file within one hour, 0 for a day; in -out_dir. Nothing else left behind.
TEST_F(Rinex211Test, NamesOfRinex2) {
    struct Case {
        int epochs;
        U32 period_ms;
        U32 start_ms;
        std::vector<std::string> options;
        std::vector<std::string> files;
    };
    const std::vector<Case> cases = {
        {3, 1000, TOW0_MS, {}, {"log.26g", "log.26n", "log.26o"}},
        {3, 1000, TOW0_MS, {"-out_name", "day8"}, {"day8.26g", "day8.26n", "day8.26o"}},
        {3600,
         1000,
         TOW0_MS,
         {"-long_names", "TEST00XYZ"},
         {"test008a.26g", "test008a.26n", "test008a.26o"}},
        {120,
         30000,
         TOW0_MS + 13 * 3600000,
         {"-long_names", "TEST00XYZ"},
         {"test008n.26g", "test008n.26n", "test008n.26o"}},
        {2880,
         30000,
         TOW0_MS,
         {"-long_names", "TEST00XYZ"},
         {"test0080.26g", "test0080.26n", "test0080.26o"}},
        // Compact RINEX 1.0 is the file type d.
        {3, 1000, TOW0_MS, {"-crx"}, {"log.26d", "log.26g", "log.26n"}},
        {3, 1000, TOW0_MS, {"-crx", "-gz"}, {"log.26d.gz", "log.26g.gz", "log.26n.gz"}},
        {3, 1000, TOW0_MS, {"-crx", "-out_name", "day8"}, {"day8.26d", "day8.26g", "day8.26n"}},
        {2880,
         30000,
         TOW0_MS,
         {"-long_names", "TEST00XYZ", "-crx", "-gz"},
         {"test0080.26d.gz", "test0080.26g.gz", "test0080.26n.gz"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files[0]);
        ScopedWorkDir dir;
        gps_log(c.epochs, c.period_ms, c.start_ms).write("log.dat");
        std::vector<std::string> args = {"log.dat", "-rinex", "2.11"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult run = run_in_process(args);
        ASSERT_EQ(run.exit_status, 0) << run.out;
        std::vector<std::string> expected = c.files;
        expected.emplace_back("log.dat");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(list_dir("."), expected);
    }
    ScopedWorkDir dir;
    std::filesystem::create_directory("out");
    gps_log(3, 1000).write("log.dat");
    ASSERT_EQ(run_in_process({"log.dat", "-rinex", "2.11", "-long_names", "TEST00XYZ", "-out_dir",
                              "out", "-marker", "Reykjavik"})
                  .exit_status,
              0);
    EXPECT_EQ(list_dir("out"),
              (std::vector<std::string>{"test008a.26g", "test008a.26n", "test008a.26o"}));
    const rinex2::ObsFile f = read_211("out/test008a.26o");
    EXPECT_EQ(f.header_lines[3].substr(0, 20), "Reykjavik           ");
}

// -gz compresses the three files, ".gz" appended to each name, the bytes those of the run
// without it; -crx writes the observation file in Compact RINEX 1.0 as .yyd (.yyd.gz with -gz),
// which restores to the plain file.
TEST_F(Rinex211Test, GzipAndCompactRinex) {
    ScopedWorkDir dir;
    navigation_log(true).write("log.dat");
    ASSERT_EQ(run_in_process({"log.dat", "G", "R", "-rinex", "2.11"}).exit_status, 0);
    const std::string plain[3] = {read_file("log.23o"), read_file("log.23n"), read_file("log.23g")};
    for (const char* name : {"log.23o", "log.23n", "log.23g"}) {
        std::filesystem::remove(name);
    }
    ASSERT_EQ(run_in_process({"log.dat", "G", "R", "-rinex", "2.11", "-gz"}).exit_status, 0);
    EXPECT_EQ(list_dir("."),
              (std::vector<std::string>{"log.23g.gz", "log.23n.gz", "log.23o.gz", "log.dat"}));
    const char* const compressed[3] = {"log.23o.gz", "log.23n.gz", "log.23g.gz"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(compressed[i]);
        bool ok = false;
        EXPECT_EQ(gunzip(read_file(compressed[i]), &ok), plain[i]);
        EXPECT_TRUE(ok) << "not gzip data to its end";
    }

    for (const char* name : {"log.23o.gz", "log.23n.gz", "log.23g.gz"}) {
        std::filesystem::remove(name);
    }
    struct Crx {
        std::vector<std::string> options;
        const char* obs;
        std::vector<std::string> files;
    };
    const std::vector<Crx> crx_runs = {
        {{"-crx"}, "log.23d", {"log.23d", "log.23g", "log.23n", "log.dat"}},
        {{"-crx", "-gz"}, "log.23d.gz", {"log.23d.gz", "log.23g.gz", "log.23n.gz", "log.dat"}},
    };
    for (const Crx& c : crx_runs) {
        SCOPED_TRACE(c.obs);
        std::vector<std::string> args = {"log.dat", "G", "R", "-rinex", "2.11"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(run_in_process(args).exit_status, 0);
        EXPECT_EQ(list_dir("."), c.files);
        std::string crx = read_file(c.obs);
        if (std::string(c.obs).ends_with(".gz")) {
            bool ok = false;
            crx = gunzip(crx, &ok);
            EXPECT_TRUE(ok) << "not gzip data to its end";
        }
        EXPECT_EQ(
            crx.substr(0, 80),
            "1.0                 COMPACT RINEX FORMAT                    CRINEX VERS   / TYPE");
        std::string restored;
        std::string error;
        ASSERT_TRUE(crx_restore(crx, &restored, &error)) << error;
        EXPECT_TRUE(restored == plain[0]) << "the restored file differs";
        for (const std::string& name : c.files) {
            if (name != "log.dat") {
                std::filesystem::remove(name);
            }
        }
    }
}

}  // namespace
}  // namespace vtx_test
