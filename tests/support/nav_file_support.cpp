/*
 * Turns a synthetic log into a navigation file and hands it back split into header and record
 * lines. Both convert overloads use the fixed names log.dat and log.nav, so they rely on the
 * fixture's scoped working directory. SetUp puts a fixed creation stamp into the environment
 * before the test body runs, and TearDown takes it out again.
 */
#include "nav_file_support.h"

#include <cstdlib>
#include <sstream>

#include "main.h"
#include "run_support.h"

namespace vtx_test {

NavFile read_nav(const std::string& path) {
    NavFile f;
    f.text = read_file(path);
    std::istringstream in(f.text);
    bool in_header = true;
    for (std::string line; std::getline(in, line);) {
        if (in_header) {
            f.header.push_back(line);
            // getline drops the newline, so one byte is added back for each header line.
            f.header_bytes += line.size() + 1;
            in_header = line.find("END OF HEADER") == std::string::npos;
        } else {
            f.body.push_back(line);
        }
    }
    return f;
}

void NavLogEpochs::operator()() {
    log_->frame(msg_dc(iod_, 2253, tow_ms_, 1000));
    log_->frame(msg_dd(iod_, {{1, 45, 21000000.125, 123456.789, -1234.5F, 0}}));
    ++iod_;
    tow_ms_ += 1000;
}

void NavConversionTest::SetUp() {
    setenv("SOURCE_DATE_EPOCH", "1766361600", 1);
}

void NavConversionTest::TearDown() {
    unsetenv("SOURCE_DATE_EPOCH");
}

NavFile NavConversionTest::convert(const LogBuilder& log, std::vector<std::string> options) {
    log.write("log.dat");
    options.insert(options.begin(), "log.dat");
    const RunResult r = run_in_process(options);
    EXPECT_EQ(r.exit_status, EXIT_STATUS_OK) << r.out;
    return read_nav("log.nav");
}

NavFile NavConversionTest::convert(RINEX_VERSION_T version, const LogBuilder& log,
                                   std::vector<std::string> options) {
    log.write("log.dat");
    options.insert(options.begin(), "log.dat");
    options.insert(options.begin(), "convert_veltrox_raw");
    std::vector<char*> argv;
    for (std::string& s : options) {
        argv.push_back(s.data());
    }
    // The pointers refer into the strings of options, which must not change from here on; the
    // closing null is not part of the argument count.
    argv.push_back(nullptr);
    reset_all_units();
    // Set after the reset, which would otherwise undo it; run_in_process does its own reset and so
    // cannot serve here.
    RINEX_set_version(version);
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    const int status = Main_run(static_cast<int>(options.size()), argv.data());
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, EXIT_STATUS_OK) << out;
    return read_nav("log.nav");
}

}  // namespace vtx_test
