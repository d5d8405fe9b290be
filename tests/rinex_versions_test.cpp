// RINEX 3.05 and 4.00 observation files (-rinex) against the 3.02 file of the same log: the same
// epochs and values, written as the later format documents ask (zero-padded numbers and dates,
// blanks for signals the epoch did not deliver, BeiDou B1I on band 2, the header lines each
// version requires); the option's refusals; standard long file names (-long_names).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "log_builder.h"
#include "reyk_replay.h"
#include "rinex_long_names.h"
#include "run_support.h"
#include "spp_rinex.h"

namespace vtx_test {
namespace {

constexpr const char* STAMP_EPOCH = "1767225600";
constexpr U16 WEEK = 2400;
constexpr U32 TOW0_MS = 345600000;  // Thursday 2026-01-08 00:00:00 GPS time

class RinexVersionsTest : public testing::Test {
  protected:
    void SetUp() override { setenv("SOURCE_DATE_EPOCH", STAMP_EPOCH, 1); }
    void TearDown() override { unsetenv("SOURCE_DATE_EPOCH"); }
};

// ---- Reading a converted file back ----

// The value of one observation: the type as the later versions name it (3.02's BeiDou band 1
// read as band 2), the value and the loss-of-lock column.
struct Observation {
    double value;
    char lli;
};
using ObsKey = std::tuple<double, char, int, std::string>;  // epoch seconds, system, number, type

std::string later_code(char sys, const std::string& type, double version) {
    if (sys == 'C' && version < 3.03 && type[1] == '1') {
        return std::string{type[0], '2', type[2]};
    }
    return type;
}

std::map<ObsKey, Observation> observations(const spp::ObsFile& f) {
    std::map<ObsKey, Observation> out;
    for (const spp::ObsEpoch& e : f.epochs) {
        const double t = spp::seconds_since_1980_jan_6(e.time);
        for (const spp::ObsSatellite& s : e.satellites) {
            const std::vector<std::string>& types = f.types.at(s.sys);
            for (std::size_t k = 0; k < types.size() && k < s.values.size(); ++k) {
                if (s.present[k]) {
                    out[{t, s.sys, s.prn, later_code(s.sys, types[k], f.version)}] = {s.values[k],
                                                                                      s.lli[k]};
                }
            }
        }
    }
    return out;
}

spp::ObsFile read_obs(const std::string& path) {
    spp::ObsFile f;
    std::string error;
    EXPECT_TRUE(spp::read_obs_file(path, &f, &error)) << path << ": " << error;
    return f;
}

bool has_label(const std::vector<std::string>& header, const std::string& label) {
    for (const std::string& l : header) {
        if (l.size() >= 60 && l.compare(60, std::string::npos, label) == 0) {
            return true;
        }
        if (l.size() >= 60 && l.substr(60).rfind(label, 0) == 0 &&
            l.substr(60 + label.size()).find_first_not_of(' ') == std::string::npos) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> lines_labelled(const std::vector<std::string>& header,
                                        const std::string& label) {
    std::vector<std::string> out;
    for (const std::string& l : header) {
        if (l.size() >= 60 && l.substr(60).rfind(label, 0) == 0 &&
            l.substr(60 + label.size()).find_first_not_of(' ') == std::string::npos) {
            out.push_back(l);
        }
    }
    return out;
}

// A text of the layout: 'd' a digit, 'b' a blank or a digit, 's' a system letter, any other
// character itself.
bool matches(const std::string& text, const std::string& layout) {
    if (text.size() != layout.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool digit = c >= '0' && c <= '9';
        const bool ok = layout[i] == 'd'   ? digit
                        : layout[i] == 'b' ? digit || c == ' '
                        : layout[i] == 's' ? std::string("GRECJS").find(c) != std::string::npos
                                           : c == layout[i];
        if (!ok) {
            return false;
        }
    }
    return true;
}
// Epoch lines of the later versions: I2.2 date and time fields, the flag 0, no clock offset.
const std::string EPOCH_LINE = "> dddd dd dd dd dd bd.ddddddd  0bbd";
const std::string SATELLITE = "sdd";

// What every file of the later versions holds, whatever the log: the lines the format requires,
// 80 columns each, no firmware texts; epoch lines and satellite numbers zero-padded.
void expect_standard_form(const std::string& text, const std::string& version) {
    const std::vector<std::string> lines = split_lines(text);
    std::size_t end = 0;
    while (end < lines.size() && lines[end].find("END OF HEADER") != 60) {
        ++end;
    }
    ASSERT_LT(end, lines.size());
    const std::vector<std::string> header(lines.begin(),
                                          lines.begin() + static_cast<long>(end + 1));
    for (const std::string& l : header) {
        EXPECT_EQ(l.size(), 80U) << l;
    }
    EXPECT_EQ(header[0].substr(0, 9), "     " + version);
    for (const char* label :
         {"PGM / RUN BY / DATE", "MARKER NAME", "OBSERVER / AGENCY", "REC # / TYPE / VERS",
          "ANT # / TYPE", "APPROX POSITION XYZ", "ANTENNA: DELTA H/E/N", "SYS / # / OBS TYPES",
          "SIGNAL STRENGTH UNIT", "INTERVAL", "TIME OF FIRST OBS", "TIME OF LAST OBS",
          "SYS / PHASE SHIFT"}) {
        EXPECT_TRUE(has_label(header, label)) << label;
    }
    EXPECT_EQ(lines_labelled(header, "SIGNAL STRENGTH UNIT")[0].substr(0, 20),
              "DBHZ                ");
    EXPECT_EQ(text.find("Test version"), std::string::npos);
    EXPECT_EQ(text.find("Veltrox Corp."), std::string::npos);
    EXPECT_EQ(header[1].substr(0, 20), "convert_veltrox_raw ");
    // One phase-shift line per listed system, the letter alone (the shift is not known).
    EXPECT_EQ(lines_labelled(header, "SYS / PHASE SHIFT").size(), [&] {
        std::size_t n = 0;
        for (const std::string& l : header) {
            n += l.find("SYS / # / OBS TYPES") == 60 && l[0] != ' ' ? 1 : 0;
        }
        return n;
    }());
    if (has_label(header, "GLONASS SLOT / FRQ #")) {
        ASSERT_EQ(lines_labelled(header, "GLONASS COD/PHS/BIS").size(), 1U);
        EXPECT_EQ(lines_labelled(header, "GLONASS COD/PHS/BIS")[0].substr(0, 60),
                  " C1C          C1P          C2C          C2P                 ");
    }
    for (std::size_t i = end + 1; i < lines.size(); ++i) {
        if (lines[i][0] == '>') {
            EXPECT_TRUE(matches(lines[i], EPOCH_LINE)) << lines[i];
        } else {
            EXPECT_TRUE(matches(lines[i].substr(0, 3), SATELLITE)) << lines[i];
        }
    }
}

// The later file holds the 3.02 file's epochs and values; where the 3.02 file wrote 0.000 for a
// signal the epoch did not deliver the later one is blank.
void expect_same_values(const spp::ObsFile& old_file, const spp::ObsFile& new_file) {
    ASSERT_EQ(old_file.epochs.size(), new_file.epochs.size());
    for (std::size_t i = 0; i < old_file.epochs.size(); ++i) {
        EXPECT_EQ(spp::seconds_since_1980_jan_6(old_file.epochs[i].time),
                  spp::seconds_since_1980_jan_6(new_file.epochs[i].time));
        EXPECT_EQ(old_file.epochs[i].count, new_file.epochs[i].count);
    }
    const std::map<ObsKey, Observation> old_obs = observations(old_file);
    const std::map<ObsKey, Observation> new_obs = observations(new_file);
    std::size_t zeros = 0;
    for (const auto& [key, o] : old_obs) {
        const auto it = new_obs.find(key);
        if (it == new_obs.end()) {
            EXPECT_EQ(o.value, 0.0)
                << std::get<1>(key) << std::get<2>(key) << " " << std::get<3>(key);
            ++zeros;
            continue;
        }
        EXPECT_EQ(it->second.value, o.value);
        EXPECT_EQ(it->second.lli, o.lli);
    }
    EXPECT_EQ(new_obs.size() + zeros, old_obs.size());
}

// ---- The bundled examples in every mode ----

struct Conversion {
    std::string log;
    std::vector<std::string> mode;
    std::string version;
};

// Converts log into a fresh folder with the options; returns the folder.
std::string convert_into(const std::string& log, const std::vector<std::string>& options,
                         RunResult* run) {
    const std::string dir = make_temp_dir();
    std::vector<std::string> args = {log, "-out_dir", dir};
    args.insert(args.end(), options.begin(), options.end());
    *run = run_in_process(args);
    return dir;
}

std::string obs_in(const std::string& dir) {
    for (const std::string& name : list_dir(dir)) {
        if (name.size() > 4 &&
            (name.substr(name.size() - 4) == ".obs" || name.find("O.rnx") != std::string::npos)) {
            return dir + "/" + name;
        }
    }
    return dir + "/none.obs";
}

class ExampleVersionsTest
    : public RinexVersionsTest,
      public testing::WithParamInterface<std::tuple<const char*, const char*, const char*>> {};

TEST_P(ExampleVersionsTest, SameValuesInTheStandardForm) {
    const auto [example, mode, version] = GetParam();
    const std::string log = std::string(VTX_SOURCE_DIR) + "/examples/" + example;
    std::vector<std::string> options;
    if (std::string(mode) != "default") {
        options.emplace_back(mode);
    }
    RunResult old_run;
    const std::string old_dir = convert_into(log, options, &old_run);
    ASSERT_EQ(old_run.exit_status, 0) << old_run.out;
    options.insert(options.end(), {"-rinex", version});
    RunResult new_run;
    const std::string new_dir = convert_into(log, options, &new_run);
    ASSERT_EQ(new_run.exit_status, 0) << new_run.out;
    // The console says the same, whatever the version.
    EXPECT_EQ(old_run.out, new_run.out);

    const std::string text = read_file(obs_in(new_dir));
    expect_standard_form(text, version);
    const spp::ObsFile old_file = read_obs(obs_in(old_dir));
    const spp::ObsFile new_file = read_obs(obs_in(new_dir));
    EXPECT_NE(old_file.epochs.size(), 0U);
    expect_same_values(old_file, new_file);
    // The examples deliver the GPS leap seconds: 18 since 2017.
    const std::vector<std::string> leap = lines_labelled(new_file.header_lines, "LEAP SECONDS");
    ASSERT_EQ(leap.size(), 1U);
    EXPECT_EQ(leap[0].substr(0, 60), "    18" + std::string(54, ' '));
    // INTERVAL: the examples' measurement period, one second.
    EXPECT_EQ(lines_labelled(new_file.header_lines, "INTERVAL")[0].substr(0, 10), "     1.000");
}

INSTANTIATE_TEST_SUITE_P(Bundled, ExampleVersionsTest,
                         testing::Combine(testing::Values("example.dat", "example_2023.dat"),
                                          testing::Values("default", "-dual_freq", "-all_signals"),
                                          testing::Values("3.05", "4.00")),
                         [](const auto& info) {
                             std::string name = std::string(std::get<0>(info.param)) + "_" +
                                                std::get<1>(info.param) + "_" +
                                                std::get<2>(info.param);
                             for (char& c : name) {
                                 if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

// ---- The REYK observations through 0xE5 ----

// Replays a REYK file (the two-epoch cuts here; a whole hour when VTX_REYK_HOUR names one) in every
// mode and version. With VTX_KEEP_DIR set the logs and files stay there for other readers.
void replay_in_every_version(const std::string& source_file, const std::string& keep_name) {
    spp::ObsFile source;
    std::string error;
    ASSERT_TRUE(spp::read_obs_file(source_file, &source, &error)) << error;
    ASSERT_FALSE(source.epochs.empty());
    const reyk::Replay r = reyk::replay(source);
    const char* keep = std::getenv("VTX_KEEP_DIR");
    const std::string dir = keep != nullptr ? std::string(keep) : make_temp_dir();
    std::filesystem::create_directories(dir);
    const std::string log = dir + "/" + keep_name + ".dat";
    r.log.write(log);
    for (const char* mode : {"default", "-dual_freq", "-all_signals"}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> options;
        if (std::string(mode) != "default") {
            options.emplace_back(mode);
        }
        RunResult old_run;
        const std::string old_dir = convert_into(log, options, &old_run);
        ASSERT_EQ(old_run.exit_status, 0) << old_run.out;
        const spp::ObsFile old_file = read_obs(obs_in(old_dir));
        for (const char* version : {"3.05", "4.00"}) {
            SCOPED_TRACE(version);
            std::vector<std::string> v_options = options;
            v_options.insert(v_options.end(), {"-rinex", version});
            RunResult run;
            const std::string new_dir = convert_into(log, v_options, &run);
            ASSERT_EQ(run.exit_status, 0) << run.out;
            const std::string text = read_file(obs_in(new_dir));
            expect_standard_form(text, version);
            const spp::ObsFile new_file = read_obs(obs_in(new_dir));
            expect_same_values(old_file, new_file);
            // BeiDou B1I on band 2 in the later versions.
            if (new_file.types.count('C') != 0) {
                EXPECT_EQ(new_file.types.at('C')[0], "C2I");
            }
            if (keep != nullptr) {
                std::filesystem::copy_file(obs_in(new_dir),
                                           dir + "/" + keep_name + "_" +
                                               (mode[0] == '-' ? mode + 1 : mode) + "_" + version +
                                               ".obs",
                                           std::filesystem::copy_options::overwrite_existing);
            }
        }
    }
}

TEST_F(RinexVersionsTest, ReykThroughExtendedMeasurements) {
    for (const char* cut : {"REYK00ISL_S_20192701000_01H_30S_MO_cut.rnx",
                            "REYK00ISL_R_20192701000_01H_30S_MO_cut.rnx"}) {
        SCOPED_TRACE(cut);
        replay_in_every_version(reyk::source_path(cut), std::string(cut).substr(0, 11));
    }
}

TEST_F(RinexVersionsTest, ReykWholeHourWhenGiven) {
    const char* hour = std::getenv("VTX_REYK_HOUR");
    if (hour == nullptr) {
        GTEST_SKIP() << "VTX_REYK_HOUR names no file";
    }
    replay_in_every_version(hour, "reyk_hour");
}

// ---- The option ----

TEST_F(RinexVersionsTest, RefusesOtherVersionsBeforeAnyFile) {
    for (const char* value : {"3.04", "3", "4", "4.0", "3.02 ", "2.1", "2.10", "", "v3.05"}) {
        SCOPED_TRACE(value);
        ScopedWorkDir dir;
        LogBuilder log;
        log.frame(msg_dc(1, WEEK, TOW0_MS, 1000));
        log.write("log.dat");
        const RunResult run = run_in_process({"log.dat", "-rinex", value});
        EXPECT_EQ(run.exit_status, 2);
        EXPECT_EQ(list_dir("."), std::vector<std::string>{"log.dat"});
    }
    ScopedWorkDir dir;
    LogBuilder log;
    log.write("log.dat");
    EXPECT_EQ(run_in_process({"log.dat", "-rinex"}).exit_status, 2);
}

// The stderr line of a refusal, from the built program.
TEST_F(RinexVersionsTest, RefusalNamesTheOptionAndTheVersions) {
    ScopedWorkDir dir;
    LogBuilder log;
    log.write("log.dat");
    const std::string err = dir.path() + "/err.txt";
    const std::string cmd =
        std::string(VTX_PROGRAM) + " log.dat -rinex 3.04 2>" + err + " >/dev/null";
    const int status = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(read_file(err),
              "convert_veltrox_raw: -rinex: \"3.04\" is not 2.11, 3.02, 3.05 or 4.00\n");
}

// ---- Header lines from the log and the options ----

DdRecord dd(U08 svid, D64 pr, D64 carrier, F32 doppler, U08 cn0) {
    return {svid, cn0, pr, carrier, doppler, 0};
}

// A GPS and a GLONASS satellite for `epochs` epochs, `period_ms` apart; the time messages state
// the period (or `stated_ms` when not negative).
LogBuilder small_log(int epochs, U32 period_ms, bool glonass = true, int stated_ms = -1) {
    LogBuilder log;
    for (int i = 0; i < epochs; ++i) {
        const auto iod = static_cast<U08>(i);
        const U32 tow = TOW0_MS + static_cast<U32>(i) * period_ms;
        log.frame(
            msg_dc(iod, WEEK, static_cast<S32>(tow),
                   static_cast<U16>(stated_ms < 0 ? static_cast<int>(period_ms) : stated_ms)));
        std::vector<DdRecord> recs = {dd(5, 21234567.891, 1.5e8, -1234.5F, 45)};
        if (glonass) {
            recs.push_back(dd(70, 19876543.21, -9.8e7, 2345.5F, 42));
        }
        log.frame(msg_dd(iod, recs));
    }
    return log;
}

TEST_F(RinexVersionsTest, HeaderFieldsFromTheOptionsOnly) {
    ScopedWorkDir dir;
    small_log(3, 1000).write("log.dat");
    ASSERT_EQ(run_in_process({"log.dat", "-rinex", "4.00", "-agency", "IMO", "-observer", "Jon",
                              "-receiver", "1830137/VTX R1/2.0", "-marker_type", "GEODETIC"})
                  .exit_status,
              0);
    const spp::ObsFile f = read_obs("log.obs");
    const std::vector<std::string>& h = f.header_lines;
    EXPECT_EQ(h[1], hline("convert_veltrox_raw IMO                 20260101 000000 UTC",
                          "PGM / RUN BY / DATE"));
    EXPECT_EQ(lines_labelled(h, "OBSERVER / AGENCY")[0],
              hline("Jon                 IMO", "OBSERVER / AGENCY"));
    EXPECT_EQ(lines_labelled(h, "REC # / TYPE / VERS")[0],
              hline("1830137             VTX R1              2.0", "REC # / TYPE / VERS"));
    EXPECT_EQ(lines_labelled(h, "MARKER TYPE")[0], hline("GEODETIC", "MARKER TYPE"));
    EXPECT_EQ(lines_labelled(h, "ANT # / TYPE")[0], hline("", "ANT # / TYPE"));
    EXPECT_EQ(lines_labelled(h, "MARKER NAME")[0], hline("", "MARKER NAME"));
    // A log without subframe 4 page 18 has no leap seconds to give.
    EXPECT_FALSE(has_label(h, "LEAP SECONDS"));
    EXPECT_FALSE(has_label(h, "MARKER NUMBER"));
    EXPECT_EQ(lines_labelled(h, "INTERVAL")[0], hline("     1.000", "INTERVAL"));
    EXPECT_EQ(h[0], hline("     4.00           OBSERVATION DATA    M", "RINEX VERSION / TYPE"));
}

// The interval the command line chose stands in INTERVAL, else the period the time messages
// state, else the smallest step between the written epochs; a single epoch of a log that states
// no period leaves it unknown (0).
TEST_F(RinexVersionsTest, IntervalFromTheOptionOrTheEpochs) {
    struct Case {
        int epochs;
        U32 period_ms;
        int stated_ms;
        std::vector<std::string> options;
        const char* interval;
    };
    const std::vector<Case> cases = {
        {5, 1000, -1, {}, "     1.000"}, {5, 100, -1, {}, "     0.100"},
        {1, 1000, -1, {}, "     1.000"}, {9, 1000, -1, {"-interval", "2"}, "     2.000"},
        {5, 30000, 0, {}, "    30.000"}, {1, 1000, 0, {}, "     0.000"},
    };
    for (const Case& c : cases) {
        ScopedWorkDir dir;
        small_log(c.epochs, c.period_ms, false, c.stated_ms).write("log.dat");
        std::vector<std::string> args = {"log.dat", "-rinex", "3.05"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(run_in_process(args).exit_status, 0);
        const spp::ObsFile f = read_obs("log.obs");
        EXPECT_EQ(lines_labelled(f.header_lines, "INTERVAL")[0], hline(c.interval, "INTERVAL"))
            << c.epochs << " " << c.period_ms;
    }
}

// ---- Long file names ----

TEST(LongNamesTest, NamesFromStartSpanIntervalAndSystem) {
    struct Case {
        UTC_TIME_T first;
        double span;
        double interval;
        char system;
        const char* obs;
        const char* nav;
    };
    const UTC_TIME_T reyk{2019, 9, 27, 270, 10, 0, 0.0};
    const UTC_TIME_T new_year{2024, 12, 31, 366, 0, 0, 0.0};
    const std::vector<Case> cases = {
        {reyk, 3600, 30, 'M', "REYK00ISL_R_20192701000_01H_30S_MO.rnx",
         "REYK00ISL_R_20192701000_01H_MN.rnx"},
        {reyk, 3600, 1, 'G', "REYK00ISL_R_20192701000_01H_01S_GO.rnx",
         "REYK00ISL_R_20192701000_01H_GN.rnx"},
        {reyk, 3600, 0.1, 'M', "REYK00ISL_R_20192701000_01H_10Z_MO.rnx",
         "REYK00ISL_R_20192701000_01H_MN.rnx"},
        {new_year, 86400, 30, 'R', "REYK00ISL_R_20243660000_01D_30S_RO.rnx",
         "REYK00ISL_R_20243660000_01D_RN.rnx"},
        {new_year, 86400, 1, 'M', "REYK00ISL_R_20243660000_01D_01S_MO.rnx",
         "REYK00ISL_R_20243660000_01D_MN.rnx"},
        {new_year, 86400, 0.1, 'C', "REYK00ISL_R_20243660000_01D_10Z_CO.rnx",
         "REYK00ISL_R_20243660000_01D_CN.rnx"},
        // 15 minutes of 1 Hz; a span of 61 minutes is not an hour's file; one epoch alone has
        // no span and no interval.
        {reyk, 900, 1, 'J', "REYK00ISL_R_20192701000_15M_01S_JO.rnx",
         "REYK00ISL_R_20192701000_15M_JN.rnx"},
        {reyk, 3660, 1, 'M', "REYK00ISL_R_20192701000_02H_01S_MO.rnx",
         "REYK00ISL_R_20192701000_02H_MN.rnx"},
        {reyk, 0, 0, 'M', "REYK00ISL_R_20192701000_00U_00U_MO.rnx",
         "REYK00ISL_R_20192701000_00U_MN.rnx"},
    };
    ASSERT_EQ(RINEX_take_long_names("REYK00ISL"), 1);
    for (const Case& c : cases) {
        LONG_NAME_T n{c.first, c.span, c.interval, c.system};
        EXPECT_EQ(RINEX_long_name_obs(n), c.obs);
        EXPECT_EQ(RINEX_long_name_nav(n), c.nav);
    }
    EXPECT_EQ(RINEX_long_name_frequency(60), "01M");
    EXPECT_EQ(RINEX_long_name_frequency(0.05), "20Z");
    EXPECT_EQ(RINEX_long_name_frequency(0.01), "01C");
    EXPECT_EQ(RINEX_long_name_period(7 * 86400), "07D");
    RINEX_reset_long_names();
}

TEST(LongNamesTest, RefusesIdsNotOfTheConvention) {
    for (const char* id : {"REYK00IS", "REYK00ISLX", "reyk00isl", "REYK0AISL", "REYK00IS1",
                           "RE K00ISL", "REYK-0ISL", ""}) {
        SCOPED_TRACE(id);
        ScopedWorkDir dir;
        LogBuilder log;
        log.write("log.dat");
        EXPECT_EQ(run_in_process({"log.dat", "-long_names", id}).exit_status, 2);
        EXPECT_EQ(list_dir("."), std::vector<std::string>{"log.dat"});
    }
    ScopedWorkDir dir;
    LogBuilder log;
    log.write("log.dat");
    EXPECT_EQ(run_in_process({"log.dat", "-long_names"}).exit_status, 2);
    // Two options that both name the files.
    EXPECT_EQ(run_in_process({"log.dat", "-long_names", "REYK00ISL", "-out_name", "x"}).exit_status,
              2);
    EXPECT_EQ(list_dir("."), std::vector<std::string>{"log.dat"});
}

class LongNamesRunTest : public RinexVersionsTest {};

// Whole runs: the names come from the written epochs (1 Hz, 30 s and 10 Hz logs; an hour and a
// day; one constellation and two), MARKER NAME from the station unless -marker names one, in the
// log's folder or -out_dir, nothing else left behind.
TEST_F(LongNamesRunTest, FilesTakeTheirNamesAtTheEnd) {
    struct Case {
        int epochs;
        U32 period_ms;
        bool glonass;
        std::vector<std::string> options;
        const char* obs;
        const char* nav;
        const char* marker;
    };
    const std::vector<Case> cases = {
        {3600,
         1000,
         false,
         {"G"},
         "TEST00XYZ_R_20260080000_01H_01S_GO.rnx",
         "TEST00XYZ_R_20260080000_01H_GN.rnx",
         "TEST"},
        {120,
         30000,
         true,
         {"-rinex", "3.05"},
         "TEST00XYZ_R_20260080000_01H_30S_MO.rnx",
         "TEST00XYZ_R_20260080000_01H_MN.rnx",
         "TEST"},
        {2880,
         30000,
         true,
         {"-rinex", "4.00", "-marker", "Reykjavik"},
         "TEST00XYZ_R_20260080000_01D_30S_MO.rnx",
         "TEST00XYZ_R_20260080000_01D_MN.rnx",
         "Reykjavik"},
        {600,
         100,
         false,
         {"R", "G", "-rinex", "3.05"},
         "TEST00XYZ_R_20260080000_01M_10Z_MO.rnx",
         "TEST00XYZ_R_20260080000_01M_MN.rnx",
         "TEST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.obs);
        ScopedWorkDir dir;
        small_log(c.epochs, c.period_ms, c.glonass).write("log.dat");
        std::vector<std::string> args = {"log.dat", "-long_names", "TEST00XYZ"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult run = run_in_process(args);
        ASSERT_EQ(run.exit_status, 0) << run.out;
        std::vector<std::string> expected = {c.nav, c.obs, "log.dat"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(list_dir("."), expected);
        const spp::ObsFile f = read_obs(c.obs);
        EXPECT_EQ(lines_labelled(f.header_lines, "MARKER NAME")[0], hline(c.marker, "MARKER NAME"));
    }
    // Into -out_dir.
    ScopedWorkDir dir;
    std::filesystem::create_directory("out");
    small_log(3, 1000, false).write("log.dat");
    ASSERT_EQ(
        run_in_process({"log.dat", "G", "-long_names", "TEST00XYZ", "-out_dir", "out"}).exit_status,
        0);
    EXPECT_EQ(list_dir("out"), (std::vector<std::string>{"TEST00XYZ_R_20260080000_01M_01S_GO.rnx",
                                                         "TEST00XYZ_R_20260080000_01M_GN.rnx"}));
}

}  // namespace
}  // namespace vtx_test
