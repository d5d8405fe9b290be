// The reviewed copies of converted files in tests/data/obs/ (golden files).
#pragma once

#include <string>

namespace vtx_test {

// Compares a converted file with its reviewed copy in tests/data/obs/. With VTX_UPDATE_GOLDEN=1
// in the environment the converted file replaces the reviewed one instead (a deliberate change of
// the output; review it with git diff).
void expect_golden(const std::string& actual, const std::string& name);

}  // namespace vtx_test
