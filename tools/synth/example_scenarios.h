// The configurations from which the bundled example logs were made, so that the program that
// writes them and the tests that check them agree on every parameter (receiver position, time
// span, clock model, seed, ephemeris files).
#pragma once

#include <string>
#include <vector>

#include "log_synth.h"

namespace synth {

struct ExampleScenario {
    std::string name;      // e.g. "example"
    std::string log_file;  // path below the source tree, e.g. "examples/example.dat"
    SynthConfig config;    // nav_files below the source tree
};

// All bundled examples; source_dir is prefixed to every path.
std::vector<ExampleScenario> example_scenarios(const std::string& source_dir);

}  // namespace synth
