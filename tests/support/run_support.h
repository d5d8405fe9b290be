// Running the converter from tests: as a separate process (the built program), or in-process
// with every unit reset first.
#pragma once

#include <string>
#include <vector>

namespace vtx_test {

struct RunResult {
    int exit_status = -1;
    std::string out;  // standard output
};

// Runs the built convert_veltrox_raw with the given arguments, standard output captured.
RunResult run_program(const std::vector<std::string>& args);

// Returns every unit of the converter to its state at program start.
void reset_all_units();

// Runs the conversion in-process (after reset_all_units), standard output captured.
RunResult run_in_process(const std::vector<std::string>& args);

// A fresh, empty directory for one test's files.
std::string make_temp_dir();
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
// The names of the entries of a directory, sorted.
std::vector<std::string> list_dir(const std::string& path);
// The lines of a text, without their line ends.
std::vector<std::string> split_lines(const std::string& text);
// A RINEX header line: data padded to columns 1-60, the label to columns 61-80.
std::string hline(const std::string& data, const std::string& label);

// Makes a fresh temporary directory the working directory for its lifetime, so relative log
// names (and the output names derived from them) land there; the previous one is restored.
class ScopedWorkDir {
  public:
    ScopedWorkDir();
    ~ScopedWorkDir();
    ScopedWorkDir(const ScopedWorkDir&) = delete;
    ScopedWorkDir& operator=(const ScopedWorkDir&) = delete;
    const std::string& path() const { return dir_; }

  private:
    std::string previous_;
    std::string dir_;
};

}  // namespace vtx_test
