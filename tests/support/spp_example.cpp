/*
 * Converts a copy of a bundled example log with the built program, so that the outputs are
 * expected beside the copy and not in the source tree. The temporary directory outlives the
 * conversion, and the caller must hand the result to remove_converted when done with it.
 */
#include "spp_example.h"

#include <filesystem>
#include <stdexcept>

#include "run_support.h"

namespace spp {

std::vector<synth::ExampleScenario> bundled_examples() {
    return synth::example_scenarios(std::string(VTX_SOURCE_DIR) + "/");
}

const synth::ExampleScenario& bundled_example(const std::string& name) {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<synth::ExampleScenario> all = bundled_examples();
    for (const synth::ExampleScenario& s : all)
        if (s.name == name)
            return s;
    throw std::invalid_argument("no bundled example " + name);
}

ConvertedExample convert_example(const std::string& name,
                                 const std::vector<std::string>& extra_args) {
    ConvertedExample c;
    c.scenario = bundled_example(name);
    const std::filesystem::path dir = vtx_test::make_temp_dir();
    c.dir = dir.string();
    const std::filesystem::path log = dir / std::filesystem::path(c.scenario.log_file).filename();
    std::filesystem::copy_file(c.scenario.log_file, log);
    std::vector<std::string> args{log.string()};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    const vtx_test::RunResult r = vtx_test::run_program(args);
    c.exit_status = r.exit_status;
    c.console = r.out;
    std::string stem = log.string();
    // Swaps a three-letter extension, so x.dat gives x.obs and x.nav.
    c.obs_path = stem.substr(0, stem.size() - 3) + "obs";
    c.nav_path = stem.substr(0, stem.size() - 3) + "nav";
    return c;
}

void remove_converted(const ConvertedExample& c) {
    std::error_code ec;
    if (!c.dir.empty())
        std::filesystem::remove_all(c.dir, ec);
}

}  // namespace spp
