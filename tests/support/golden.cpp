/*
 * Compares a converted text byte for byte with its stored copy under the source tree, or
 * overwrites that copy on request.
 */
#include "golden.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "run_support.h"

namespace vtx_test {

void expect_golden(const std::string& actual, const std::string& name) {
    const std::string path = std::string(VTX_SOURCE_DIR) + "/tests/data/obs/" + name;
    const char* update = std::getenv("VTX_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << "cannot write " << path;
        // The result is kept until after fclose, so that a short write still closes the file
        // before the assertion returns.
        const bool written = std::fwrite(actual.data(), 1, actual.size(), f) == actual.size();
        ASSERT_EQ(std::fclose(f), 0) << path;
        ASSERT_TRUE(written) << path;
        return;
    }
    EXPECT_EQ(actual, read_file(path)) << "compared with " << path;
}

}  // namespace vtx_test
