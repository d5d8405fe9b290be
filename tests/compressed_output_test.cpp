// -crx and -gz: the observation file in Compact RINEX, every file gzip-compressed, or both. Each
// compressed file gives back exactly the file the same run writes without the options (through
// the test restorer, through zlib's inflate as gzip -d), in every mode, version and naming, and
// nothing else is left in the folder: no plain copy, no temporary.
#include <gtest/gtest.h>

#include <algorithm>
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
    std::string obs_name;
    std::string nav_name;
    for (const std::string& f : list_dir(".")) {
        if (f.ends_with(".obs") || f.ends_with("_MO.rnx")) {
            obs_name = f;
        } else if (f.ends_with(".nav") || f.ends_with("_MN.rnx")) {
            nav_name = f;
        }
    }
    ASSERT_FALSE(obs_name.empty());
    ASSERT_FALSE(nav_name.empty());
    const std::string obs = read_file(obs_name);
    const std::string nav = read_file(nav_name);
    std::remove(obs_name.c_str());
    std::remove(nav_name.c_str());

    // The compact file's name: .crx for .obs, _MO.crx for _MO.rnx.
    const std::string crx_name =
        with_extension(with_extension(obs_name, ".obs", ".crx"), "_MO.rnx", "_MO.crx");
    struct Run {
        std::vector<std::string> options;
        std::string obs_name;
        std::string nav_name;
    };
    const std::vector<Run> runs = {
        {{"-crx"}, crx_name, nav_name},
        {{"-gz"}, obs_name + ".gz", nav_name + ".gz"},
        {{"-crx", "-gz"}, crx_name + ".gz", nav_name + ".gz"},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.obs_name);
        std::vector<std::string> a = args;
        a.insert(a.end(), r.options.begin(), r.options.end());
        const RunResult run = run_in_process(a);
        ASSERT_EQ(run.exit_status, 0) << run.out;
        EXPECT_EQ(run.out, plain.out);
        // The two files and the log, nothing else (no plain copy, no temporary).
        std::vector<std::string> expected = {"log.dat", r.obs_name, r.nav_name};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(list_dir("."), expected);

        std::string got_obs = read_file(r.obs_name);
        std::string got_nav = read_file(r.nav_name);
        bool ok = true;
        if (r.obs_name.ends_with(".gz")) {
            got_obs = gunzip(got_obs, &ok);
            ASSERT_TRUE(ok) << "not gzip data: " << r.obs_name;
            got_nav = gunzip(got_nav, &ok);
            ASSERT_TRUE(ok) << "not gzip data: " << r.nav_name;
        }
        if (r.obs_name.find(".crx") != std::string::npos) {
            std::string restored;
            std::string error;
            ASSERT_TRUE(crx_restore(got_obs, &restored, &error)) << error;
            // The compact file's second line: this program and the date of the stamp.
            EXPECT_EQ(split_lines(got_obs)[1],
                      "convert_veltrox_raw                     01-Jan-26 00:00     CRINEX PROG / "
                      "DATE  ");
            got_obs = restored;
        }
        EXPECT_TRUE(got_obs == obs) << "the observation file differs";
        EXPECT_TRUE(got_nav == nav) << "the navigation file differs";
        for (const std::string& name : {r.obs_name, r.nav_name}) {
            std::remove(name.c_str());
        }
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
        Case{"long_names", "example.dat", {"-long_names", "REYK00ISL"}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace vtx_test
