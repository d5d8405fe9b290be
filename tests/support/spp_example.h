// The bundled example logs, converted by the built program in a fresh directory, for the
// tests that check the converted files against the synthesiser's scenario.
#pragma once

#include <string>
#include <vector>

#include "example_scenarios.h"

namespace spp {

struct ConvertedExample {
    synth::ExampleScenario scenario;  // paths below the source tree
    int exit_status = -1;
    std::string console;
    std::string dir;  // the temporary directory holding the log and both outputs
    std::string obs_path;
    std::string nav_path;
};

// Every bundled example, by its scenario name.
std::vector<synth::ExampleScenario> bundled_examples();
const synth::ExampleScenario& bundled_example(const std::string& name);

// Copies the example's log into a new temporary directory and converts it there with the given
// extra arguments.
ConvertedExample convert_example(const std::string& name,
                                 const std::vector<std::string>& extra_args = {});

// Removes the temporary directory of a conversion.
void remove_converted(const ConvertedExample& c);

}  // namespace spp
