// Whole conversions of logs into a navigation file, read back as header and record lines.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "log_builder.h"
#include "rinex_version.h"
#include "run_support.h"

namespace vtx_test {

struct NavFile {
    std::vector<std::string> header;  // up to END OF HEADER
    std::vector<std::string> body;    // the records
    std::size_t header_bytes = 0;
    std::string text;
};

NavFile read_nav(const std::string& path);

// The epochs of a navigation log: GPS week 2253 from 172800 s on (2023-03-14 00:00:00), one a
// second, each with one GPS measurement; a test places its navigation frames between them.
class NavLogEpochs {
  public:
    explicit NavLogEpochs(LogBuilder& log) : log_(&log) {}
    // Writes the next epoch.
    void operator()();

  private:
    LogBuilder* log_;
    U08 iod_ = 1;
    S32 tow_ms_ = 172800000;
};

// Converts logs in a fresh working directory, with a fixed creation stamp.
class NavConversionTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the log as log.dat, converts it with the options and reads log.nav.
    NavFile convert(const LogBuilder& log, std::vector<std::string> options);
    // The same in the RINEX version given.
    NavFile convert(RINEX_VERSION_T version, const LogBuilder& log,
                    std::vector<std::string> options);

    ScopedWorkDir dir_;
};

}  // namespace vtx_test
