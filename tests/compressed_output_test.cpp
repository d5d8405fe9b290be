// -crx and -gz: the observation file in Compact RINEX, every file gzip-compressed, or both. Each
// compressed file gives back exactly the file the same run writes without the options (through
// the test restorer, through zlib's inflate as gzip -d), in every mode, version and naming, and
// nothing else is left in the folder: no plain copy, no temporary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "crx_reader.h"
#include "gzip_reader.h"
#include "reyk_replay.h"
#include "run_support.h"

namespace vtx_test {
namespace {

struct Case {
    const char* what;
    const char* log;  // a bundled example, or "reyk" for the first epochs of the real hour
    std::vector<std::string> options;
};

void write_log(const Case& c) {
    if (std::string(c.log) == "reyk") {
        spp::ObsFile source;
        std::string error;
        ASSERT_TRUE(spp::read_obs_file(
            reyk::source_path("REYK00ISL_R_20192701000_01H_30S_MO_cut.rnx"), &source, &error))
            << error;
        reyk::replay(source).log.write("log.dat");
        return;
    }
    const std::string path = std::string(VTX_SOURCE_DIR) + "/examples/" + c.log;
    ASSERT_EQ(std::system(("cp " + path + " log.dat").c_str()), 0);
}

// A RINEX 2 name's suffix ".yyt" of file type t.
bool is_rinex2_name(const std::string& name, char type) {
    const std::size_t n = name.size();
    return n > 4 && name[n - 4] == '.' && std::isdigit(static_cast<unsigned char>(name[n - 3])) &&
           std::isdigit(static_cast<unsigned char>(name[n - 2])) && name[n - 1] == type;
}

std::string with_extension(std::string name, const char* from, const char* to) {
    const std::string f = from;
    if (name.size() >= f.size() && name.compare(name.size() - f.size(), f.size(), f) == 0) {
        name.replace(name.size() - f.size(), f.size(), to);
    }
    return name;
}

class CompressedOutputTest : public testing::TestWithParam<Case> {
  protected:
    void SetUp() override { setenv("SOURCE_DATE_EPOCH", "1767225600", 1); }
    void TearDown() override { unsetenv("SOURCE_DATE_EPOCH"); }
};

TEST_P(CompressedOutputTest, CompressedFilesGiveBackThePlainOnes) {
    const Case& c = GetParam();
    ScopedWorkDir dir;
    write_log(c);
    std::vector<std::string> args = {"log.dat"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult plain = run_in_process(args);
    ASSERT_EQ(plain.exit_status, 0) << plain.out;
    // The observation file and the navigation files (RINEX 2.11: GPS and GLONASS apart).
    std::string obs_name;
    std::vector<std::string> nav_names;
    for (const std::string& f : list_dir(".")) {
        if (f.ends_with(".obs") || f.ends_with("_MO.rnx") || is_rinex2_name(f, 'o')) {
            obs_name = f;
        } else if (f != "log.dat") {
            nav_names.push_back(f);
        }
    }
    ASSERT_FALSE(obs_name.empty());
    ASSERT_FALSE(nav_names.empty());
    const std::string obs = read_file(obs_name);
    std::vector<std::string> navs;
    for (const std::string& name : nav_names) {
        navs.push_back(read_file(name));
        std::remove(name.c_str());
    }
    std::remove(obs_name.c_str());

    // The compact file's name: .crx for .obs, _MO.crx for _MO.rnx, .yyd for RINEX 2's .yyo.
    std::string crx_name =
        with_extension(with_extension(obs_name, ".obs", ".crx"), "_MO.rnx", "_MO.crx");
    const bool rinex2 = is_rinex2_name(obs_name, 'o');
    if (rinex2) {
        crx_name.back() = 'd';
    }
    struct Run {
        std::vector<std::string> options;
        std::string obs_name;
        const char* nav_suffix;
    };
    const std::vector<Run> runs = {
        {{"-crx"}, crx_name, ""},
        {{"-gz"}, obs_name + ".gz", ".gz"},
        {{"-crx", "-gz"}, crx_name + ".gz", ".gz"},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.obs_name);
        std::vector<std::string> a = args;
        a.insert(a.end(), r.options.begin(), r.options.end());
        const RunResult run = run_in_process(a);
        ASSERT_EQ(run.exit_status, 0) << run.out;
        EXPECT_EQ(run.out, plain.out);
        // The files and the log, nothing else (no plain copy, no temporary).
        std::vector<std::string> expected = {"log.dat", r.obs_name};
        for (const std::string& name : nav_names) {
            expected.push_back(name + r.nav_suffix);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(list_dir("."), expected);

        std::string got_obs = read_file(r.obs_name);
        bool ok = true;
        if (r.obs_name.ends_with(".gz")) {
            got_obs = gunzip(got_obs, &ok);
            ASSERT_TRUE(ok) << "not gzip data: " << r.obs_name;
        }
        for (std::size_t i = 0; i < nav_names.size(); ++i) {
            const std::string name = nav_names[i] + r.nav_suffix;
            std::string got_nav = read_file(name);
            if (name.ends_with(".gz")) {
                got_nav = gunzip(got_nav, &ok);
                ASSERT_TRUE(ok) << "not gzip data: " << name;
            }
            EXPECT_TRUE(got_nav == navs[i]) << "the navigation file differs: " << name;
            std::remove(name.c_str());
        }
        if (r.options.front() == "-crx") {
            std::string restored;
            std::string error;
            ASSERT_TRUE(crx_restore(got_obs, &restored, &error)) << error;
            // The compact file's lines: the version of the format (1.0 for a RINEX 2 file), this
            // program and the date of the stamp.
            EXPECT_EQ(split_lines(got_obs)[0].substr(0, 3), rinex2 ? "1.0" : "3.0");
            EXPECT_EQ(split_lines(got_obs)[1],
                      "convert_veltrox_raw                     01-Jan-26 00:00     CRINEX PROG / "
                      "DATE  ");
            got_obs = restored;
        }
        EXPECT_TRUE(got_obs == obs) << "the observation file differs";
        std::remove(r.obs_name.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CompressedOutputTest,
    testing::Values(
        Case{"default", "example.dat", {}},
        Case{"dual_freq", "example.dat", {"-dual_freq", "G", "C"}},
        Case{"all_signals", "example_2023.dat", {"-all_signals"}},
        Case{"rinex_305", "example.dat", {"-rinex", "3.05"}},
        Case{"rinex_400_all_signals", "example_2023.dat", {"-rinex", "4.00", "-all_signals"}},
        // GLONASS slots beyond the provisional header's room and, in 3.05, LEAP SECONDS: the
        // plain file's records move for the final header, the compressed file's header is apart.
        Case{"reyk_302", "reyk", {"-all_signals"}},
        Case{"reyk_305", "reyk", {"-all_signals", "-rinex", "3.05"}},
        Case{"out_name", "example.dat", {"-out_name", "day1", "-interval", "2"}},
        Case{"long_names", "example.dat", {"-long_names", "REYK00ISL"}},
        // RINEX 2.11: Compact RINEX 1.0, .yyd; the short names of RINEX 2 with -long_names.
        Case{"rinex_211", "example.dat", {"-rinex", "2.11"}},
        Case{"rinex_211_dual_freq", "example.dat", {"-rinex", "2.11", "-dual_freq"}},
        Case{"rinex_211_all_signals", "example_2023.dat", {"-rinex", "2.11", "-all_signals"}},
        Case{"rinex_211_2023", "example_2023.dat", {"-rinex", "2.11"}},
        Case{"rinex_211_2023_dual_freq", "example_2023.dat", {"-rinex", "2.11", "-dual_freq"}},
        Case{"rinex_211_all_signals_2020", "example.dat", {"-rinex", "2.11", "-all_signals"}},
        Case{"reyk_211", "reyk", {"-rinex", "2.11"}},
        Case{"reyk_211_dual_freq", "reyk", {"-rinex", "2.11", "-dual_freq"}},
        Case{"reyk_211_all_signals", "reyk", {"-rinex", "2.11", "-all_signals"}},
        Case{
            "rinex_211_long_names", "example.dat", {"-rinex", "2.11", "-long_names", "REYK00ISL"}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace vtx_test
