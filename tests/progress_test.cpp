// The progress line of a long conversion, and its absence when standard error is not a terminal.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "main.h"
#include "support/log_builder.h"
#include "support/run_support.h"

namespace {

constexpr std::uint64_t MIB = std::uint64_t{1} << 20;

struct ProgressCase {
    const char* name;
    std::uint64_t done;
    std::uint64_t total;
    const char* line;
};

class ProgressLine : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressLine, ShowsBytesReadOfTheLogSize) {
    const ProgressCase& c = GetParam();
    std::array<char, 96> out{};
    const std::size_t n = Main_format_progress(out.data(), out.size(), c.done, c.total);
    EXPECT_EQ(std::string(out.data(), n), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Main, ProgressLine,
    ::testing::Values(
        ProgressCase{"start", 0, 1024 * MIB, "convert_veltrox_raw: 0 of 1024 MiB (0%)"},
        ProgressCase{"half", 512 * MIB, 1024 * MIB, "convert_veltrox_raw: 512 of 1024 MiB (50%)"},
        // The size is rounded up, so a log under one MiB does not read "of 0 MiB".
        ProgressCase{"small_log", 300000, 600000, "convert_veltrox_raw: 0 of 1 MiB (50%)"},
        // A log that grew while it was read never shows more than all of it.
        ProgressCase{"grown_log", 3 * MIB, 2 * MIB, "convert_veltrox_raw: 2 of 2 MiB (100%)"},
        ProgressCase{"beyond_4_gib", 5000 * MIB, 10000 * MIB,
                     "convert_veltrox_raw: 5000 of 10000 MiB (50%)"},
        ProgressCase{"unknown_size", 70 * MIB, 0, "convert_veltrox_raw: 70 MiB"}),
    [](const ::testing::TestParamInfo<ProgressCase>& info) {
        return std::string(info.param.name);
    });

TEST(ProgressLine, IsCutToTheBuffer) {
    std::array<char, 12> out{};
    const std::size_t n = Main_format_progress(out.data(), out.size(), MIB, 2 * MIB);
    EXPECT_EQ(n, out.size() - 1);
    EXPECT_EQ(std::string(out.data()), "convert_vel");
    EXPECT_EQ(Main_format_progress(out.data(), 0, MIB, 2 * MIB), 0U);
}

// Redirected, standard error stays empty: scripts that collect it see nothing new.
TEST(Progress, NothingOnStandardErrorWhenItIsNotATerminal) {
    const vtx_test::ScopedWorkDir dir;
    vtx_test::LogBuilder log;
    for (int i = 0; i < 200; ++i) {
        log.frame(vtx_test::msg_dc(1, 2300, 1000 * i, 1000));
    }
    log.write("log.dat");
    const std::string cmd = std::string(VTX_PROGRAM) + " log.dat >out.txt 2>err.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(vtx_test::read_file("err.txt"), "");
    EXPECT_NE(vtx_test::read_file("out.txt").find("Raw file parsing results"), std::string::npos);
}

}  // namespace
