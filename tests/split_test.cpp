// Files per period (-split): the periods of GPS time aligned to the GPS day and the epoch at a
// period's exact start, each observation file whole (its own first and last epoch, the records of
// the whole run in order), each navigation file standing alone (the latest ephemeris decoded before
// its period, then those of the period), periods without a written epoch, the names (short and
// long), and a failed run that keeps no file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "crx_reader.h"
#include "encode_glonass.h"
#include "encode_gps.h"
#include "glo_bds_samples.h"
#include "gps_samples.h"
#include "gzip_reader.h"
#include "log_builder.h"
#include "main.h"
#include "rinex2_reader.h"
#include "rinex_writer_thread.h"
#include "run_support.h"

namespace vtx_test {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// The week of the G01 sample ephemeris; TOW0 is Tuesday 2023-03-14 00:00:00 GPS time.
constexpr U16 WEEK = 2253;
constexpr std::int64_t TOW0_MS = 172800000;
constexpr std::int64_t HOUR_MS = 3600000;
constexpr std::int64_t DAY_MS = 24 * HOUR_MS;
constexpr U08 GPS = 0;
constexpr U08 GPS_L1CA = 0;

E5Record e5(U08 svid) {
    return {GPS, GPS_L1CA, svid, 0, 3, 45, 21000000.0 + svid, 110000000.0, -1200.5F, 1, 2, 3, 0};
}

// One log event: an epoch of GPS PRN 1 at ms after TOW0 (0xE5), a G01 ephemeris (its three
// subframes) of the given issue, or the R01 ephemeris (strings 1 to 5) of 2023-03-14 00:15.
constexpr int R01_EPHEMERIS = -1;
struct Event {
    std::int64_t ms;
    int ephemeris_issue;  // 0: an epoch
};

const GlonassSample& r01_sample() {
    for (const GlonassSample& s : glonass_samples()) {
        if (s.name == "BRDM00DLR_S_2023_R01_0015") {
            return s;
        }
    }
    throw std::runtime_error("no R01 sample");
}

// The sample ephemeris under another issue of data: a new ephemeris for the collector.
synth::GpsEphemerisValues g01_issue(int issue) {
    synth::GpsEphemerisValues v = gps_g01_2023_03_14();
    v.iode = issue;
    v.iodc = issue;
    return v;
}

LogBuilder build_log(const std::vector<Event>& events, U16 period_ms = 1000) {
    LogBuilder log;
    U08 iod = 0;
    for (const Event& e : events) {
        if (e.ephemeris_issue == R01_EPHEMERIS) {
            const auto strings = synth::encode_glonass_strings(glonass_values_of(r01_sample()));
            for (U08 s = 1; s <= 5; ++s) {
                log.frame(msg_e1(65, s, strings[s - 1].data()));
            }
            continue;
        }
        if (e.ephemeris_issue != 0) {
            const auto sf = synth::encode_gps_ephemeris(g01_issue(e.ephemeris_issue));
            for (U08 s = 1; s <= 3; ++s) {
                log.frame(msg_e0(1, s, sf[s - 1].data()));
            }
            continue;
        }
        const std::int64_t t = TOW0_MS + e.ms;
        const auto wn = static_cast<U16>(WEEK + t / (7 * DAY_MS));
        const auto tow = static_cast<U32>(t % (7 * DAY_MS));
        log.frame(msg_e5(1, iod++, wn, tow, period_ms, 0, {e5(1)}));
    }
    return log;
}

// Epochs every step_ms in [from_ms, to_ms].
std::vector<Event> epochs(std::int64_t from_ms, std::int64_t to_ms, std::int64_t step_ms) {
    std::vector<Event> v;
    for (std::int64_t t = from_ms; t <= to_ms; t += step_ms) {
        v.push_back({t, 0});
    }
    return v;
}

struct RinexFile {
    std::vector<std::string> header;
    std::vector<std::string> records;
};

RinexFile read_rinex(const std::string& path) {
    RinexFile f;
    bool in_header = true;
    for (const std::string& line : split_lines(read_file(path))) {
        if (in_header) {
            f.header.push_back(line);
            in_header = line.find("END OF HEADER") == std::string::npos;
        } else {
            f.records.push_back(line);
        }
    }
    return f;
}

std::string header_value(const RinexFile& f, const std::string& label) {
    for (const std::string& line : f.header) {
        if (line.size() > 60 && line.substr(60, label.size()) == label) {
            return line.substr(0, 60);
        }
    }
    return {};
}

// The epoch lines' times as "YYYY MM DD HH MM SS.sss" (fields as written, blanks folded).
std::vector<std::string> epoch_times(const RinexFile& f) {
    std::vector<std::string> v;
    for (const std::string& line : f.records) {
        if (!line.empty() && line[0] == '>') {
            std::istringstream in(line.substr(1));
            std::string y, mo, d, h, mi, s;
            in >> y >> mo >> d >> h >> mi >> s;
            v.push_back(y + " " + mo + " " + d + " " + h + " " + mi + " " + s);
        }
    }
    return v;
}

// "YYYY MM DD HH MM SS.sss" of a TIME OF FIRST/LAST OBS line.
std::string header_time(const RinexFile& f, const std::string& label) {
    std::istringstream in(header_value(f, label));
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double s = 0;
    in >> y >> mo >> d >> h >> mi >> s;
    std::ostringstream out;
    out << y << " " << mo << " " << d << " " << h << " " << mi << " " << s;
    return out.str();
}

std::string folded(const std::string& t) {
    std::istringstream in(t);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double s = 0;
    in >> y >> mo >> d >> h >> mi >> s;
    std::ostringstream out;
    out << y << " " << mo << " " << d << " " << h << " " << mi << " " << s;
    return out.str();
}

// IODE of every record (the first field of the first orbit line), in file order.
std::vector<int> nav_issues(const RinexFile& f) {
    std::vector<int> v;
    for (std::size_t i = 0; i + 1 < f.records.size(); ++i) {
        if (!f.records[i].empty() && f.records[i][0] == 'G') {
            v.push_back(static_cast<int>(std::lround(std::stod(f.records[i + 1].substr(4, 19)))));
        }
    }
    return v;
}

class SplitTest : public ::testing::Test {
  protected:
    void SetUp() override { setenv("SOURCE_DATE_EPOCH", "1700000000", 1); }
    void TearDown() override { unsetenv("SOURCE_DATE_EPOCH"); }

    // Converts log.dat with the options into the folder out (created), returning the exit status.
    int convert(const LogBuilder& log, Names options, const std::string& out = "out") {
        log.write("log.dat");
        fs::create_directories(out);
        Names args{"log.dat", "-out_dir", out};
        args.insert(args.end(), options.begin(), options.end());
        return run_in_process(args).exit_status;
    }

    ScopedWorkDir dir_;
};

TEST_F(SplitTest, RefusesEveryOtherPeriodBeforeAnything) {
    build_log(epochs(0, 2000, 1000)).write("log.dat");
    for (const char* bad : {"1H", "45m", "2d", "60m", "1h ", "0", "", "24h"}) {
        const RunResult r = run_program({"log.dat", "-split", bad});
        EXPECT_EQ(r.exit_status, 2) << bad;
    }
    EXPECT_EQ(run_program({"log.dat", "-split"}).exit_status, 2);
    EXPECT_EQ(list_dir("."), Names{"log.dat"});
}

TEST_F(SplitTest, EpochAtThePeriodStartOpensTheNewFileAndEachFileIsWhole) {
    // 00:59:58 to 01:00:02 and 01:59:59 to 02:00:00: hourly files 00, 01 and 02.
    std::vector<Event> ev = epochs(HOUR_MS - 2000, HOUR_MS + 2000, 1000);
    for (const Event& e : epochs(2 * HOUR_MS - 1000, 2 * HOUR_MS, 1000)) {
        ev.push_back(e);
    }
    const LogBuilder log = build_log(ev);
    ASSERT_EQ(convert(log, {}, "whole"), 0);
    ASSERT_EQ(convert(log, {"-split", "1h"}), 0);
    EXPECT_EQ(list_dir("out"),
              (Names{"log_20230730000.nav", "log_20230730000.obs", "log_20230730100.nav",
                     "log_20230730100.obs", "log_20230730200.nav", "log_20230730200.obs"}));
    const RinexFile whole = read_rinex("whole/log.obs");
    std::vector<std::string> joined;
    const std::vector<std::vector<std::string>> want = {
        {"2023 3 14 0 59 58", "2023 3 14 0 59 59"},
        {"2023 3 14 1 0 0", "2023 3 14 1 0 1", "2023 3 14 1 0 2", "2023 3 14 1 59 59"},
        {"2023 3 14 2 0 0"},
    };
    const Names hours = {"0000", "0100", "0200"};
    for (std::size_t i = 0; i < hours.size(); ++i) {
        const RinexFile f = read_rinex("out/log_2023073" + hours[i] + ".obs");
        std::vector<std::string> times;
        for (const std::string& t : epoch_times(f)) {
            times.push_back(folded(t));
        }
        EXPECT_EQ(times, want[i]) << hours[i];
        EXPECT_EQ(header_time(f, "TIME OF FIRST OBS"), want[i].front()) << hours[i];
        EXPECT_EQ(header_time(f, "TIME OF LAST OBS"), want[i].back()) << hours[i];
        // The same header lines as the whole file, times aside.
        EXPECT_EQ(f.header.size(), whole.header.size());
        joined.insert(joined.end(), f.records.begin(), f.records.end());
    }
    EXPECT_EQ(joined, whole.records);
}

TEST_F(SplitTest, PeriodsAreAlignedToTheGpsDay) {
    // 10 Hz from 23:59:59.8 to 00:00:00.2 of the next day (which is also where 15-minute,
    // 6-hour and daily periods turn); 00:14:59.9 and 00:15:00.0 for the quarter hours.
    std::vector<Event> ev = epochs(DAY_MS - 200, DAY_MS + 200, 100);
    ev.push_back({DAY_MS + 15 * 60000 - 100, 0});
    ev.push_back({DAY_MS + 15 * 60000, 0});
    const LogBuilder log = build_log(ev, 100);
    const std::vector<std::pair<const char*, Names>> table = {
        {"15m", {"log_20230732345.obs", "log_20230740000.obs", "log_20230740015.obs"}},
        {"6h", {"log_20230731800.obs", "log_20230740000.obs"}},
        {"1d", {"log_20230730000.obs", "log_20230740000.obs"}},
    };
    for (const auto& [period, names] : table) {
        const std::string out = std::string("out_") + period;
        ASSERT_EQ(convert(log, {"-split", period}, out), 0) << period;
        Names obs;
        for (const std::string& n : list_dir(out)) {
            if (n.size() > 4 && n.substr(n.size() - 4) == ".obs") {
                obs.push_back(n);
            }
        }
        EXPECT_EQ(obs, names) << period;
        EXPECT_EQ(list_dir(out).size(), 2 * names.size()) << period;
    }
    // The epoch at midnight begins the second day's file.
    const RinexFile day2 = read_rinex("out_1d/log_20230740000.obs");
    ASSERT_FALSE(epoch_times(day2).empty());
    EXPECT_EQ(folded(epoch_times(day2).front()), "2023 3 15 0 0 0");
    EXPECT_EQ(header_time(day2, "TIME OF FIRST OBS"), "2023 3 15 0 0 0");
    EXPECT_EQ(epoch_times(read_rinex("out_1d/log_20230730000.obs")).size(), 2U);
}

TEST_F(SplitTest, EachNavigationFileBeginsWithTheLatestEphemerisDecodedBefore) {
    // Issue 1 in hour 0, issue 2 in hour 1, none in hour 2, issue 3 in hour 3.
    std::vector<Event> ev;
    ev.push_back({0, 0});
    ev.push_back({0, 1});
    ev.push_back({1000, 0});
    ev.push_back({HOUR_MS, 0});
    ev.push_back({HOUR_MS + 10000, 2});
    ev.push_back({HOUR_MS + 11000, 0});
    ev.push_back({2 * HOUR_MS, 0});
    ev.push_back({3 * HOUR_MS, 0});
    ev.push_back({3 * HOUR_MS, 3});
    ev.push_back({3 * HOUR_MS + 1000, 0});
    const LogBuilder log = build_log(ev);
    ASSERT_EQ(convert(log, {}, "whole"), 0);
    for (const char* version : {"3.02", "3.05", "4.00"}) {
        const std::string out = std::string("out_") + version;
        ASSERT_EQ(convert(log, {"-split", "1h", "-rinex", version}, out), 0);
        const std::vector<std::vector<int>> want = {{1}, {1, 2}, {2}, {2, 3}};
        const Names hours = {"0000", "0100", "0200", "0300"};
        for (std::size_t i = 0; i < hours.size(); ++i) {
            const RinexFile nav = read_rinex(out + "/log_2023073" + hours[i] + ".nav");
            EXPECT_EQ(nav_issues(nav), want[i]) << version << " " << hours[i];
        }
    }
    // The records are those of the whole file, byte for byte.
    const RinexFile whole = read_rinex("whole/log.nav");
    const RinexFile hour1 = read_rinex("out_3.02/log_20230730100.nav");
    // Two records of eight lines: issues 1 and 2, as the whole file has them first.
    ASSERT_GE(whole.records.size(), 16U);
    EXPECT_EQ(hour1.records,
              std::vector<std::string>(whole.records.begin(), whole.records.begin() + 16));
    EXPECT_EQ(hour1.header, whole.header);
}

TEST_F(SplitTest, APeriodWithoutAWrittenEpochGetsNoFile) {
    // Every 15 minutes of two hours; -interval 3600 writes the epochs at the full hours only,
    // -start leaves out the first hour.
    const LogBuilder log = build_log(epochs(0, 2 * HOUR_MS, 15 * 60000));
    ASSERT_EQ(convert(log, {"-split", "15m", "-interval", "3600"}, "a"), 0);
    EXPECT_EQ(list_dir("a"),
              (Names{"log_20230730000.nav", "log_20230730000.obs", "log_20230730100.nav",
                     "log_20230730100.obs", "log_20230730200.nav", "log_20230730200.obs"}));
    ASSERT_EQ(convert(log, {"-split", "1h", "-start", "2023-03-14T01:30:00"}, "b"), 0);
    EXPECT_EQ(list_dir("b"), (Names{"log_20230730100.nav", "log_20230730100.obs",
                                    "log_20230730200.nav", "log_20230730200.obs"}));
    EXPECT_EQ(header_time(read_rinex("b/log_20230730100.obs"), "TIME OF FIRST OBS"),
              "2023 3 14 1 30 0");
}

TEST_F(SplitTest, SummaryPlotAndConsoleDescribeTheWholeLog) {
    std::vector<Event> ev = epochs(HOUR_MS - 3000, HOUR_MS + 3000, 1000);
    ev.push_back({HOUR_MS + 5000, 1});
    const LogBuilder log = build_log(ev);
    log.write("log.dat");
    fs::create_directories("whole");
    fs::create_directories("split");
    const RunResult whole =
        run_in_process({"log.dat", "-out_dir", "whole", "-summary", "-plot", "whole/p.svg"});
    const RunResult split = run_in_process(
        {"log.dat", "-out_dir", "split", "-summary", "-plot", "split/p.svg", "-split", "15m"});
    ASSERT_EQ(whole.exit_status, 0);
    ASSERT_EQ(split.exit_status, 0);
    EXPECT_EQ(split.out, whole.out);
    EXPECT_EQ(read_file("split/p.svg"), read_file("whole/p.svg"));
    EXPECT_EQ(list_dir("split").size(), 5U);
}

TEST_F(SplitTest, ATimeSteppingBackStaysInTheFileOpen) {
    const LogBuilder log = build_log({{HOUR_MS - 1000, 0}, {HOUR_MS, 0}, {HOUR_MS - 500, 0}});
    ASSERT_EQ(convert(log, {}, "whole"), 0);
    ASSERT_EQ(convert(log, {"-split", "1h"}), 0);
    EXPECT_EQ(list_dir("out").size(), 4U);
    EXPECT_EQ(epoch_times(read_rinex("out/log_20230730100.obs")).size(), 2U);
    RinexFile a = read_rinex("out/log_20230730000.obs");
    const RinexFile b = read_rinex("out/log_20230730100.obs");
    a.records.insert(a.records.end(), b.records.begin(), b.records.end());
    EXPECT_EQ(a.records, read_rinex("whole/log.obs").records);
}

TEST_F(SplitTest, LongNamesCarryThePeriodsStartAndTheFilePeriod) {
    const LogBuilder log = build_log(epochs(HOUR_MS - 1000, HOUR_MS, 1000));
    const std::vector<std::pair<const char*, Names>> table = {
        {"1h",
         {"REYK00ISL_R_20230730000_01H_01S_GO.rnx", "REYK00ISL_R_20230730000_01H_GN.rnx",
          "REYK00ISL_R_20230730100_01H_01S_GO.rnx", "REYK00ISL_R_20230730100_01H_GN.rnx"}},
        {"15m",
         {"REYK00ISL_R_20230730045_15M_01S_GO.rnx", "REYK00ISL_R_20230730045_15M_GN.rnx",
          "REYK00ISL_R_20230730100_15M_01S_GO.rnx", "REYK00ISL_R_20230730100_15M_GN.rnx"}},
        {"1d", {"REYK00ISL_R_20230730000_01D_01S_GO.rnx", "REYK00ISL_R_20230730000_01D_GN.rnx"}},
    };
    for (const auto& [period, names] : table) {
        const std::string out = std::string("out_") + period;
        ASSERT_EQ(convert(log, {"G", "-split", period, "-long_names", "REYK00ISL"}, out), 0);
        EXPECT_EQ(list_dir(out), names) << period;
    }
}

TEST_F(SplitTest, CompressedFilesPerPeriodTakeTheirCompressedNames) {
    const LogBuilder log = build_log(epochs(HOUR_MS - 1000, HOUR_MS, 1000));
    const std::vector<std::pair<Names, Names>> table = {
        {{"-gz"},
         {"log_20230730000.nav.gz", "log_20230730000.obs.gz", "log_20230730100.nav.gz",
          "log_20230730100.obs.gz"}},
        {{"-crx"},
         {"log_20230730000.crx", "log_20230730000.nav", "log_20230730100.crx",
          "log_20230730100.nav"}},
        {{"G", "-crx", "-gz", "-long_names", "REYK00ISL"},
         {"REYK00ISL_R_20230730000_01H_01S_GO.crx.gz", "REYK00ISL_R_20230730000_01H_GN.rnx.gz",
          "REYK00ISL_R_20230730100_01H_01S_GO.crx.gz", "REYK00ISL_R_20230730100_01H_GN.rnx.gz"}},
    };
    int k = 0;
    for (const auto& [options, names] : table) {
        const std::string out = "out" + std::to_string(k++);
        Names args = {"-split", "1h"};
        args.insert(args.end(), options.begin(), options.end());
        ASSERT_EQ(convert(log, args, out), 0);
        EXPECT_EQ(list_dir(out), names);
        for (const std::string& n : names) {
            const std::string text = read_file(out + "/" + n);
            const bool gz = n.size() > 3 && n.substr(n.size() - 3) == ".gz";
            ASSERT_GE(text.size(), 2U) << n;
            // Each file a whole gzip stream of its own, or a whole RINEX file.
            EXPECT_EQ(gz, text[0] == '\x1f' && text[1] == '\x8b') << n;
        }
    }
}

// ---- RINEX 2.11: three files per period ----

rinex2::ObsFile read_obs_211(const std::string& path) {
    rinex2::ObsFile f;
    std::string error;
    EXPECT_TRUE(rinex2::read_obs_file(path, &f, &error)) << path << ": " << error;
    return f;
}

rinex2::NavFile read_nav_211(const std::string& path, char system) {
    rinex2::NavFile f;
    std::string error;
    EXPECT_TRUE(rinex2::read_nav_file(path, system, &f, &error)) << path << ": " << error;
    return f;
}

// The lines after the header.
std::vector<std::string> records_211(const rinex2::ObsFile& f) {
    return {f.lines.begin() + static_cast<std::ptrdiff_t>(f.header_lines.size()), f.lines.end()};
}

std::string calendar_text(const spp::Calendar& c) {
    std::ostringstream out;
    out << c.year << " " << c.month << " " << c.day << " " << c.hour << " " << c.minute << " "
        << c.second;
    return out.str();
}

// The header's TIME OF FIRST/LAST OBS of a 2.11 file (four-digit year, as in every version).
std::string header_time_211(const rinex2::ObsFile& f, const std::string& label) {
    RinexFile r;
    r.header = f.header_lines;
    return header_time(r, label);
}

// IODE of every GPS record (the first field of the first orbit line).
std::vector<int> issues_211(const rinex2::NavFile& f) {
    std::vector<int> v;
    for (const spp::NavRecord& r : f.records) {
        v.push_back(static_cast<int>(std::lround(r.v.at(3))));
    }
    return v;
}

std::vector<std::string> record_lines(const rinex2::NavFile& f) {
    std::vector<std::string> v;
    for (const spp::NavRecord& r : f.records) {
        v.insert(v.end(), r.lines.begin(), r.lines.end());
    }
    return v;
}

// The observation, GPS and GLONASS navigation files of each hour: each observation file whole
// (its epochs, its first and last), their records in name order those of the whole 2.11 file;
// each navigation file standing alone (the latest ephemeris of every satellite decoded before
// the hour, then the hour's).
TEST_F(SplitTest, Rinex211WritesItsThreeFilesPerPeriodEachWhole) {
    std::vector<Event> ev;
    ev.push_back({0, 0});
    ev.push_back({0, 1});
    ev.push_back({0, R01_EPHEMERIS});
    ev.push_back({1000, 0});
    ev.push_back({HOUR_MS, 0});
    ev.push_back({HOUR_MS + 10000, 2});
    ev.push_back({HOUR_MS + 11000, 0});
    ev.push_back({2 * HOUR_MS, 0});
    ev.push_back({3 * HOUR_MS, 0});
    ev.push_back({3 * HOUR_MS, 3});
    ev.push_back({3 * HOUR_MS + 1000, 0});
    const LogBuilder log = build_log(ev);
    ASSERT_EQ(convert(log, {"G", "R", "-rinex", "2.11"}, "whole"), 0);
    ASSERT_EQ(convert(log, {"G", "R", "-rinex", "2.11", "-split", "1h"}), 0);
    const Names hours = {"0000", "0100", "0200", "0300"};
    Names names;
    for (const std::string& h : hours) {
        for (const char* type : {"g", "n", "o"}) {
            names.push_back("log_2023073" + h + ".23" + type);
        }
    }
    EXPECT_EQ(list_dir("out"), names);

    const rinex2::ObsFile whole = read_obs_211("whole/log.23o");
    const rinex2::NavFile whole_glonass = read_nav_211("whole/log.23g", 'R');
    ASSERT_EQ(whole_glonass.records.size(), 1U);
    const std::vector<std::vector<std::string>> want_epochs = {
        {"2023 3 14 0 0 0", "2023 3 14 0 0 1"},
        {"2023 3 14 1 0 0", "2023 3 14 1 0 11"},
        {"2023 3 14 2 0 0"},
        {"2023 3 14 3 0 0", "2023 3 14 3 0 1"},
    };
    const std::vector<std::vector<int>> want_issues = {{1}, {1, 2}, {2}, {2, 3}};
    std::vector<std::string> joined;
    for (std::size_t i = 0; i < hours.size(); ++i) {
        const std::string base = "out/log_2023073" + hours[i] + ".23";
        const rinex2::ObsFile obs = read_obs_211(base + "o");
        std::vector<std::string> times;
        for (const spp::ObsEpoch& e : obs.epochs) {
            times.push_back(calendar_text(e.time));
        }
        EXPECT_EQ(times, want_epochs[i]) << hours[i];
        EXPECT_EQ(header_time_211(obs, "TIME OF FIRST OBS"), want_epochs[i].front()) << hours[i];
        EXPECT_EQ(header_time_211(obs, "TIME OF LAST OBS"), want_epochs[i].back()) << hours[i];
        EXPECT_EQ(obs.types, whole.types) << hours[i];
        EXPECT_EQ(obs.header_lines.size(), whole.header_lines.size()) << hours[i];
        const std::vector<std::string> records = records_211(obs);
        joined.insert(joined.end(), records.begin(), records.end());

        const rinex2::NavFile gps = read_nav_211(base + "n", 'G');
        EXPECT_EQ(gps.type, 'N');
        EXPECT_EQ(issues_211(gps), want_issues[i]) << hours[i];
        // R01 of the first hour opens the GLONASS file of every later hour, as written whole.
        const rinex2::NavFile glonass = read_nav_211(base + "g", 'R');
        EXPECT_EQ(glonass.type, 'G');
        EXPECT_EQ(glonass.header_lines, whole_glonass.header_lines) << hours[i];
        EXPECT_EQ(record_lines(glonass), record_lines(whole_glonass)) << hours[i];
    }
    EXPECT_EQ(joined, records_211(whole));
    // The GPS records of the whole file: the first hour's issue, then the second's.
    const rinex2::NavFile hour1 = read_nav_211("out/log_20230730100.23n", 'G');
    const rinex2::NavFile whole_gps = read_nav_211("whole/log.23n", 'G');
    ASSERT_GE(whole_gps.records.size(), 2U);
    EXPECT_EQ(record_lines(hour1),
              record_lines(rinex2::NavFile{
                  0, ' ', {}, {whole_gps.records.begin(), whole_gps.records.begin() + 2}}));
}

// The names of RINEX 2 per period: the default rule's with the period's start and the suffixes
// .yyo, .yyn and .yyg; with -long_names the short names, 0 for a daily file, the hour letter for
// an hour or more, the hour letter and the starting minute below an hour; -gz appended.
TEST_F(SplitTest, Rinex211NamesPerPeriod) {
    const LogBuilder log = build_log(epochs(HOUR_MS - 1000, HOUR_MS, 1000));
    const auto three = [](const Names& bases, const std::string& after = "") {
        Names v;
        for (const std::string& b : bases) {
            for (const char* type : {"g", "n", "o"}) {
                v.push_back(b + ".23" + type + after);
            }
        }
        return v;
    };
    const std::vector<std::pair<Names, Names>> table = {
        {{"-split", "1h"}, three({"log_20230730000", "log_20230730100"})},
        {{"-split", "15m"}, three({"log_20230730045", "log_20230730100"})},
        {{"-split", "1d"}, three({"log_20230730000"})},
        {{"-split", "1h", "-gz"}, three({"log_20230730000", "log_20230730100"}, ".gz")},
        {{"-split", "1d", "-long_names", "REYK00ISL"}, three({"reyk0730"})},
        {{"-split", "1h", "-long_names", "REYK00ISL"}, three({"reyk073a", "reyk073b"})},
        {{"-split", "2h", "-long_names", "REYK00ISL"}, three({"reyk073a"})},
        {{"-split", "15m", "-long_names", "REYK00ISL"}, three({"reyk073a45", "reyk073b00"})},
        {{"-split", "30m", "-long_names", "REYK00ISL", "-gz"},
         three({"reyk073a30", "reyk073b00"}, ".gz")},
    };
    int k = 0;
    for (const auto& [options, names] : table) {
        const std::string out = "out" + std::to_string(k++);
        Names args = {"-rinex", "2.11"};
        args.insert(args.end(), options.begin(), options.end());
        ASSERT_EQ(convert(log, args, out), 0) << out;
        EXPECT_EQ(list_dir(out), names) << out;
        for (const std::string& n : names) {
            const std::string text = read_file(out + "/" + n);
            const bool gz = n.ends_with(".gz");
            ASSERT_GE(text.size(), 2U) << n;
            // Each file a whole gzip stream of its own, or a whole RINEX file.
            EXPECT_EQ(gz, text[0] == '\x1f' && text[1] == '\x8b') << n;
        }
    }
}

// -crx with RINEX 2.11: each period's observation file Compact RINEX 1.0 of its own, .yyd (with
// -gz .yyd.gz), restoring to the plain file of the same period.
TEST_F(SplitTest, Rinex211CompactFilesPerPeriodRestoreToThePlainOnes) {
    const LogBuilder log = build_log(epochs(HOUR_MS - 3000, HOUR_MS + 3000, 1000));
    struct Case {
        Names options;     // beside -rinex 2.11 -split 1h
        Names compressed;  // added for the compact run
        Names names;       // of the compact run
        Names plain;       // the plain run's observation files
    };
    const std::vector<Case> table = {
        {{},
         {"-crx"},
         {"log_20230730000.23d", "log_20230730000.23g", "log_20230730000.23n",
          "log_20230730100.23d", "log_20230730100.23g", "log_20230730100.23n"},
         {"log_20230730000.23o", "log_20230730100.23o"}},
        {{"-long_names", "REYK00ISL"},
         {"-crx", "-gz"},
         {"reyk073a.23d.gz", "reyk073a.23g.gz", "reyk073a.23n.gz", "reyk073b.23d.gz",
          "reyk073b.23g.gz", "reyk073b.23n.gz"},
         {"reyk073a.23o", "reyk073b.23o"}},
    };
    int k = 0;
    for (const Case& c : table) {
        const std::string plain = "plain" + std::to_string(k);
        const std::string out = "crx" + std::to_string(k++);
        Names args = {"-rinex", "2.11", "-split", "1h"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(convert(log, args, plain), 0) << plain;
        args.insert(args.end(), c.compressed.begin(), c.compressed.end());
        ASSERT_EQ(convert(log, args, out), 0) << out;
        ASSERT_EQ(list_dir(out), c.names) << out;
        for (std::size_t hour = 0; hour < c.plain.size(); ++hour) {
            const std::string file = out + "/" + c.names[3 * hour];
            std::string crx = read_file(file);
            if (file.ends_with(".gz")) {
                bool ok = false;
                crx = gunzip(crx, &ok);
                ASSERT_TRUE(ok) << file;
            }
            std::string restored;
            std::string error;
            ASSERT_TRUE(crx_restore(crx, &restored, &error)) << file << ": " << error;
            EXPECT_TRUE(restored == read_file(plain + "/" + c.plain[hour]))
                << file << ": the restored file differs";
        }
    }
}

// One in-process run with the writer thread used or not, and every write failing from the
// block fail_from on (0: none).
int run_with(const Names& args, WriterThreadUse use, std::uint64_t fail_from = 0) {
    reset_all_units();
    rinex_writer_thread_set_use(use);
    rinex_writer_fail_from_block(fail_from);
    std::vector<std::string> storage = {"convert_veltrox_raw"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : storage) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    const int status = Main_run(static_cast<int>(storage.size()), argv.data());
    std::fflush(stdout);
    testing::internal::GetCapturedStdout();
    rinex_writer_fail_from_block(0);
    return status;
}

TEST_F(SplitTest, OutNameAndTheWriterThreadGiveTheSameFiles) {
    const LogBuilder log = build_log(epochs(HOUR_MS - 3000, HOUR_MS + 3000, 1000));
    log.write("log.dat");
    const Names names = {"site_20230730000.nav", "site_20230730000.obs", "site_20230730100.nav",
                         "site_20230730100.obs"};
    for (const char* out : {"never", "always"}) {
        fs::create_directories(out);
        const WriterThreadUse use =
            std::string(out) == "never" ? WriterThreadUse::NEVER : WriterThreadUse::ALWAYS;
        ASSERT_EQ(run_with({"log.dat", "-out_dir", out, "-split", "1h", "-out_name", "site"}, use),
                  0);
        EXPECT_EQ(list_dir(out), names);
    }
    for (const std::string& n : names) {
        EXPECT_EQ(read_file("never/" + n), read_file("always/" + n)) << n;
    }
}

TEST_F(SplitTest, AFailedRunKeepsNoFileOfItAndEarlierFilesStay) {
    const LogBuilder log = build_log(epochs(0, 3 * HOUR_MS, 60000));
    ASSERT_EQ(convert(log, {"-split", "1h"}), 0);
    const Names before = list_dir("out");
    ASSERT_EQ(before.size(), 8U);
    const std::string earlier = read_file("out/log_20230730000.obs");
    // Runs with one more epoch, whose writes fail from the first, the second file's or a later
    // one's on: each fails and leaves every earlier file as it was and none of its own.
    const LogBuilder longer = build_log(epochs(0, 3 * HOUR_MS + 60000, 60000));
    longer.write("log.dat");
    for (const std::uint64_t fail_from : {1U, 3U, 5U, 8U}) {
        for (const WriterThreadUse use : {WriterThreadUse::NEVER, WriterThreadUse::ALWAYS}) {
            EXPECT_EQ(run_with({"log.dat", "-out_dir", "out", "-split", "1h"}, use, fail_from), 1)
                << fail_from;
            EXPECT_EQ(list_dir("out"), before) << fail_from;
            EXPECT_EQ(read_file("out/log_20230730000.obs"), earlier) << fail_from;
        }
    }
}

// RINEX 2.11's three files per period are staged like the pairs: a failed run keeps none, the
// GLONASS navigation files included.
TEST_F(SplitTest, AFailedRinex211RunKeepsNoneOfItsThreeFilesPerPeriod) {
    const LogBuilder log = build_log(epochs(0, 3 * HOUR_MS, 60000));
    log.write("log.dat");
    fs::create_directories("out");
    for (const std::uint64_t fail_from : {1U, 3U, 8U}) {
        for (const WriterThreadUse use : {WriterThreadUse::NEVER, WriterThreadUse::ALWAYS}) {
            EXPECT_EQ(run_with({"log.dat", "-out_dir", "out", "-split", "1h", "-rinex", "2.11"},
                               use, fail_from),
                      1)
                << fail_from;
            EXPECT_EQ(list_dir("out"), Names{}) << fail_from;
        }
    }
    ASSERT_EQ(run_with({"log.dat", "-out_dir", "out", "-split", "1h", "-rinex", "2.11"},
                       WriterThreadUse::NEVER),
              0);
    EXPECT_EQ(list_dir("out").size(), 12U);
}

}  // namespace
}  // namespace vtx_test
