// The user documentation shows real output: the file excerpts, the console report and the help
// text of README.md and docs/USAGE.md are compared with what the built program writes for the
// bundled example log, so a change of the program that the documents do not follow fails here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "run_support.h"

namespace vtx_test {
namespace {

namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

std::string rstrip(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) {
        s.pop_back();
    }
    return s;
}

Lines lines_of(const std::string& text) {
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(rstrip(line));
    }
    return lines;
}

// The fenced code blocks of a Markdown text, their lines as written (indented fences included).
std::vector<Lines> code_blocks(const std::string& markdown) {
    std::vector<Lines> blocks;
    bool inside = false;
    std::size_t indent = 0;
    for (const std::string& line : lines_of(markdown)) {
        const std::size_t first = line.find_first_not_of(' ');
        const bool fence = first != std::string::npos && line.compare(first, 3, "```") == 0;
        if (fence) {
            inside = !inside;
            indent = first;
            if (inside) {
                blocks.emplace_back();
            }
        } else if (inside) {
            blocks.back().push_back(line.size() >= indent ? line.substr(indent) : std::string());
        }
    }
    return blocks;
}

// The documents' excerpts leave lines out with "...", and the date line varies with the run.
bool is_checked_line(const std::string& line) {
    const std::size_t first = line.find_first_not_of(' ');
    const bool elision = first != std::string::npos && line.substr(first) == "...";
    return !elision && line.find("PGM / RUN BY / DATE") == std::string::npos;
}

// Every checked line of the excerpt appears in the file, in the excerpt's order.
bool is_excerpt_of(const Lines& excerpt, const Lines& file, std::string* missing) {
    std::size_t at = 0;
    for (const std::string& line : excerpt) {
        if (!is_checked_line(line)) {
            continue;
        }
        while (at < file.size() && file[at] != line) {
            ++at;
        }
        if (at == file.size()) {
            *missing = line;
            return false;
        }
        ++at;
    }
    return true;
}

struct Conversion {
    Lines console;
    Lines obs;
    Lines nav;
};

class DocsTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new std::string(make_temp_dir());
        plain_ = new Conversion(convert({}));
        dual_ = new Conversion(convert({"-dual_freq"}));
        all_signals_ = new Conversion(convert({"-all_signals"}));
        later_ = new Conversion(convert({"-dual_freq", "-rinex", "3.05", "-agency", "IMO"}));
        v211_ = new Conversion(convert({"-rinex", "2.11"}, "20o", "20n"));
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(*dir_, ec);
        delete dir_;
        delete plain_;
        delete dual_;
        delete all_signals_;
        delete later_;
        delete v211_;
    }

    static Conversion convert(const std::vector<std::string>& options, const char* obs = "obs",
                              const char* nav = "nav") {
        const std::string log = *dir_ + "/example.dat";
        fs::copy_file(std::string(VTX_SOURCE_DIR) + "/examples/example.dat", log,
                      fs::copy_options::overwrite_existing);
        std::vector<std::string> args{log};
        args.insert(args.end(), options.begin(), options.end());
        const RunResult r = run_program(args);
        EXPECT_EQ(r.exit_status, 0) << r.out;
        return {lines_of(r.out), lines_of(read_file(*dir_ + "/example." + obs)),
                lines_of(read_file(*dir_ + "/example." + nav))};
    }

    static std::string document(const char* name) {
        return read_file(std::string(VTX_SOURCE_DIR) + "/" + name);
    }

    static std::string* dir_;
    static Conversion* plain_;
    static Conversion* dual_;
    static Conversion* all_signals_;
    static Conversion* later_;  // RINEX 3.05 with -dual_freq -agency IMO
    static Conversion* v211_;   // RINEX 2.11: the observation and GPS navigation files
};

std::string* DocsTest::dir_ = nullptr;
Conversion* DocsTest::plain_ = nullptr;
Conversion* DocsTest::dual_ = nullptr;
Conversion* DocsTest::all_signals_ = nullptr;
Conversion* DocsTest::later_ = nullptr;
Conversion* DocsTest::v211_ = nullptr;

class DocsExcerptTest : public DocsTest, public testing::WithParamInterface<const char*> {};

TEST_P(DocsExcerptTest, FileExcerptsAreTheBundledExamplesOutput) {
    int obs_excerpts = 0;
    int nav_excerpts = 0;
    for (const Lines& block : code_blocks(document(GetParam()))) {
        if (block.empty()) {
            continue;
        }
        const bool obs = block[0].find("OBSERVATION DATA") != std::string::npos;
        const bool nav = block[0].find("N: GNSS NAV DATA") != std::string::npos ||
                         block[0].find("N: GPS NAV DATA") != std::string::npos;
        if (!obs && !nav) {
            continue;
        }
        (obs ? obs_excerpts : nav_excerpts) += 1;
        // An excerpt may come from the conversion without an option, with -dual_freq or with
        // -all_signals; one of a RINEX 3.05 file from the conversion with
        // -dual_freq -rinex 3.05 -agency IMO.
        // One of RINEX 2.11 (observation file or GPS navigation file) from the conversion with
        // -rinex 2.11.
        if (block[0].find("     2.11") == 0) {
            std::string missing;
            EXPECT_TRUE(is_excerpt_of(block, obs ? v211_->obs : v211_->nav, &missing))
                << GetParam() << ": excerpt line not in the 2.11 output:\n"
                << missing;
            continue;
        }
        if (obs && block[0].find("     3.05") == 0) {
            std::string missing;
            EXPECT_TRUE(is_excerpt_of(block, later_->obs, &missing))
                << GetParam() << ": excerpt line not in the 3.05 output:\n"
                << missing;
            continue;
        }
        std::string missing_plain;
        std::string missing_dual;
        std::string missing_all;
        const bool of_plain = is_excerpt_of(block, obs ? plain_->obs : plain_->nav, &missing_plain);
        const bool of_dual = is_excerpt_of(block, obs ? dual_->obs : dual_->nav, &missing_dual);
        const bool of_all =
            is_excerpt_of(block, obs ? all_signals_->obs : all_signals_->nav, &missing_all);
        EXPECT_TRUE(of_plain || of_dual || of_all)
            << GetParam() << ": excerpt line not in the output:\n"
            << missing_plain << "\n(with -dual_freq: " << missing_dual
            << ")\n(with -all_signals: " << missing_all << ")";
    }
    EXPECT_GE(obs_excerpts, 1) << GetParam() << " shows no observation file";
    EXPECT_GE(nav_excerpts, 1) << GetParam() << " shows no navigation file";
}

// The annotated console report: every line the program prints begins a line of the document's
// report block, in order.
TEST_P(DocsExcerptTest, ConsoleReportIsTheBundledExamplesReport) {
    bool found = false;
    for (const Lines& block : code_blocks(document(GetParam()))) {
        bool has_counts = false;
        for (const std::string& line : block) {
            has_counts = has_counts || line.rfind("Msg cnt:", 0) == 0;
        }
        if (!has_counts) {
            continue;
        }
        found = true;
        std::size_t at = 0;
        for (const std::string& printed : plain_->console) {
            if (printed.empty()) {
                continue;
            }
            while (at < block.size() && block[at].rfind(printed, 0) != 0) {
                ++at;
            }
            ASSERT_LT(at, block.size()) << GetParam() << ": report line missing: " << printed;
            ++at;
        }
    }
    EXPECT_TRUE(found) << GetParam() << " shows no console report";
}

// The help text, tabs and blank lines included, as a block of its own.
TEST_P(DocsExcerptTest, HelpTextIsThePrograms) {
    const RunResult r = run_program({"help"});
    ASSERT_EQ(r.exit_status, 0);
    Lines help = lines_of(r.out);
    bool found = false;
    for (Lines block : code_blocks(document(GetParam()))) {
        while (!block.empty() && block.back().empty()) {
            block.pop_back();
        }
        while (!help.empty() && help.back().empty()) {
            help.pop_back();
        }
        found = found || block == help;
    }
    EXPECT_TRUE(found) << GetParam() << " does not show the help text:\n" << r.out;
}

INSTANTIATE_TEST_SUITE_P(Docs, DocsExcerptTest, testing::Values("README.md", "docs/USAGE.md"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 if (c == '/' || c == '.') {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

// The README gives exactly the two set-up commands of a fresh machine: build and convert the
// bundled example, and build and run the test suite as .ci/run does.
TEST_F(DocsTest, ReadmeSetUpIsTwoCommands) {
    const std::string readme = document("README.md");
    const std::size_t from = readme.find("## Set-up");
    ASSERT_NE(from, std::string::npos);
    const std::size_t to = readme.find("\n## ", from + 1);
    const std::vector<Lines> blocks = code_blocks(readme.substr(from, to - from));
    ASSERT_EQ(blocks.size(), 2U);
    EXPECT_EQ(blocks[0], Lines{"cmake --preset release && cmake --build --preset release && "
                               "./build/release/convert_veltrox_raw examples/example.dat"});
    const std::string test_command =
        "cmake --preset release && cmake --build --preset release && ctest --preset release";
    EXPECT_EQ(blocks[1], Lines{test_command});
    EXPECT_NE(document(".ci/run").find("\n" + test_command + "\n"), std::string::npos);
}

// The manual page renders without a warning from the formatter (a macro that is missing, such as
// the .TP before an example, runs that example into the text before it), and every exit status
// the program gives is in its table.
TEST_F(DocsTest, ManualPageRendersWithoutWarnings) {
    const std::string page = std::string(VTX_SOURCE_DIR) + "/docs/convert_veltrox_raw.1";
    for (const char* status : {"\n.B 0\n", "\n.B 1\n", "\n.B 2\n", "\n.B 130\n", "\n.B 143\n"}) {
        EXPECT_NE(document("docs/convert_veltrox_raw.1").find(status), std::string::npos) << status;
    }
    // Each example is a paragraph of its own: the command line in bold after .TP.
    const std::string text = document("docs/convert_veltrox_raw.1");
    const Lines lines = lines_of(text.substr(text.find(".SH EXAMPLES")));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].rfind(".B ", 0) == 0 &&
            lines[i].find("convert_veltrox_raw") != std::string::npos) {
            EXPECT_EQ(lines[i - 1], ".TP") << lines[i];
        }
    }
    if (std::system("command -v groff >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no groff to render the page";
    }
    const std::string warnings = make_temp_dir() + "/warnings.txt";
    const std::string cmd = "groff -man -ww -z -Tutf8 '" + page + "' 2>'" + warnings + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(read_file(warnings), "");
    fs::remove_all(fs::path(warnings).parent_path());
}

}  // namespace
}  // namespace vtx_test
