/*
 * Runs the converter under test and captures its standard output, either through a shell as a
 * child process or by calling Main_run here after a reset. The remaining helpers give a test its
 * own directory and read back what a run left there. The working directory belongs to the whole
 * process, so ScopedWorkDir changes it for everything that runs meanwhile.
 */
#include "run_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "main.h"

namespace vtx_test {

namespace {

// Single quotes keep the shell from interpreting what is inside them; an embedded quote closes the
// string, adds an escaped quote and reopens it, so a'b becomes 'a'\''b'.
std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') {
            q += "'\\''";
        } else {
            q += c;
        }
    }
    return q + "'";
}

}  // namespace

RunResult run_program(const std::vector<std::string>& args) {
    std::string cmd = shell_quote(VTX_PROGRAM);
    for (const std::string& a : args) {
        cmd += ' ';
        cmd += shell_quote(a);
    }
    cmd += " 2>/dev/null";
    RunResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
        return r;
    }
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
        r.out.append(buf, n);
    }
    const int status = pclose(p);
    // A command that did not end by a normal exit reports -1, as a failed popen does.
    r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

RunResult run_in_process(const std::vector<std::string>& args) {
    reset_all_units();
    std::vector<std::string> storage;
    storage.emplace_back("convert_veltrox_raw");
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer into storage, which must be complete by now: a later insertion could move
    // the strings.
    for (std::string& s : storage) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    RunResult r;
    // Text still buffered from before must leave first, or it would end up in the capture.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    r.exit_status = Main_run(static_cast<int>(storage.size()), argv.data());
    std::fflush(stdout);
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

std::string make_temp_dir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vtx_test_XXXXXX").string();
    char* d = mkdtemp(tmpl.data());
    if (d == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
        return {};
    }
    return d;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool file_exists(const std::string& path) {
    return std::filesystem::exists(path);
}

std::vector<std::string> list_dir(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(path, ec)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

ScopedWorkDir::ScopedWorkDir()
    : previous_(std::filesystem::current_path().string()), dir_(make_temp_dir()) {
    std::filesystem::current_path(dir_);
}

ScopedWorkDir::~ScopedWorkDir() {
    std::error_code ec;
    // Leave the directory before deleting it; the error codes keep a failed step from throwing out
    // of the destructor.
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(dir_, ec);
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string hline(const std::string& data, const std::string& label) {
    std::string s = data;
    // resize also cuts longer data, so the label starts at column 61 either way.
    s.resize(60, ' ');
    std::string l = label;
    l.resize(20, ' ');
    return s + l;
}

}  // namespace vtx_test
