// gzip-compressed logs as input: decompressed as they are read, in both passes of -all_signals,
// giving exactly the files and console output of the same log plain; a log cut short inside the
// compressed data converts what it holds with one warning; corrupt compressed data is a read
// error; the outputs of "day.dat.gz" are "day.obs" and "day.nav".
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gzip_reader.h"
#include "log_input.h"
#include "run_support.h"

namespace vtx_test {
namespace {

constexpr const char* READ_ERROR = "Raw file read error\n";
constexpr const char* TRUNCATED_WARNING =
    "convert_veltrox_raw: warning: the compressed raw file ends early; what it holds was "
    "converted\n";
constexpr const char* CORRUPT_ERROR =
    "convert_veltrox_raw: cannot read bad.dat: corrupt compressed data\n";
constexpr const char* TRAILING_WARNING =
    "convert_veltrox_raw: warning: bytes after the end of the compressed raw file were ignored\n";

std::string example_log(const char* name) {
    return read_file(std::string(VTX_SOURCE_DIR) + "/examples/" + name);
}

void write_file(const std::string& path, const std::string& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
    ASSERT_EQ(std::fclose(f), 0);
}

// One gzip member of data at the given deflate level.
std::string gzip(const std::string& data, int level = 6) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

struct Converted {
    RunResult run;
    std::string err;  // standard error
    std::string obs;
    std::string nav;
};

// Converts one log written under the given name; the outputs are read by their names.
Converted convert(const std::string& log_name, const std::string& bytes,
                  const std::vector<std::string>& options, const std::string& obs_name,
                  const std::string& nav_name) {
    Converted c;
    write_file(log_name, bytes);
    std::vector<std::string> args = {log_name};
    args.insert(args.end(), options.begin(), options.end());
    testing::internal::CaptureStderr();
    c.run = run_in_process(args);
    c.err = testing::internal::GetCapturedStderr();
    if (file_exists(obs_name)) {
        c.obs = read_file(obs_name);
    }
    if (file_exists(nav_name)) {
        c.nav = read_file(nav_name);
    }
    return c;
}

class LogInputTest : public testing::Test {
  protected:
    void SetUp() override { setenv("SOURCE_DATE_EPOCH", "1767225600", 1); }
    void TearDown() override { unsetenv("SOURCE_DATE_EPOCH"); }
    ScopedWorkDir dir_;
};

// Every form of compressed log reads as the plain log: the same files, the same console output,
// nothing on standard error.
TEST_F(LogInputTest, CompressedLogGivesTheFilesOfThePlainLog) {
    struct Case {
        const char* what;
        const char* example;
        std::vector<std::string> options;
        std::string (*compress)(const std::string& plain);
    };
    const std::vector<Case> cases = {
        {"gzip -6", "example.dat", {}, [](const std::string& p) { return gzip(p); }},
        {"fastest deflate", "example.dat", {}, [](const std::string& p) { return gzip(p, 1); }},
        {"stored blocks only", "example.dat", {}, [](const std::string& p) { return gzip(p, 0); }},
        // Members cut at an odd place, inside a frame: gzip -d reads them as one stream.
        {"three members",
         "example.dat",
         {},
         [](const std::string& p) {
             return gzip(p.substr(0, 1001)) + gzip(p.substr(1001, 150001)) + gzip(p.substr(151002));
         }},
        {"an empty member among them",
         "example.dat",
         {},
         [](const std::string& p) { return gzip(p.substr(0, 5)) + gzip("") + gzip(p.substr(5)); }},
        {"-all_signals reads it twice",
         "example_2023.dat",
         {"-all_signals"},
         [](const std::string& p) { return gzip(p); }},
        {"-all_signals, two members",
         "example_2023.dat",
         {"-all_signals"},
         [](const std::string& p) { return gzip(p.substr(0, 70000)) + gzip(p.substr(70000)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string plain = example_log(c.example);
        const Converted want = convert("plain.dat", plain, c.options, "plain.obs", "plain.nav");
        ASSERT_EQ(want.run.exit_status, 0) << want.run.out;
        ASSERT_FALSE(want.obs.empty());
        // Named like the plain log: the gzip magic bytes alone make it compressed.
        const Converted got =
            convert("packed.dat", c.compress(plain), c.options, "packed.obs", "packed.nav");
        EXPECT_EQ(got.run.exit_status, 0);
        EXPECT_EQ(got.run.out, want.run.out);
        EXPECT_EQ(got.err, "");
        EXPECT_TRUE(got.obs == want.obs) << "observation files differ";
        EXPECT_TRUE(got.nav == want.nav) << "navigation files differ";
    }
}

// "day.dat.gz" is named after the log it holds, beside it or in the output folder.
TEST_F(LogInputTest, OutputsOfACompressedLogAreNamedAfterThePlainLog) {
    const std::string plain = example_log("example_2023.dat");
    const Converted beside = convert("day.dat.gz", gzip(plain), {}, "day.obs", "day.nav");
    EXPECT_EQ(beside.run.exit_status, 0);
    EXPECT_FALSE(beside.obs.empty());
    EXPECT_FALSE(beside.nav.empty());
    EXPECT_FALSE(file_exists("day.datobs"));

    ASSERT_EQ(std::system("mkdir out"), 0);
    const Converted in_folder =
        convert("day.dat.gz", gzip(plain), {"-out_dir", "out"}, "out/day.obs", "out/day.nav");
    EXPECT_EQ(in_folder.run.exit_status, 0);
    EXPECT_EQ(in_folder.obs, beside.obs);
    EXPECT_EQ(list_dir("out"), (std::vector<std::string>{"day.nav", "day.obs"}));
}

// A logger stopped mid-stream: the log converts as far as its compressed data reaches, exactly
// as the plain log of those bytes does, and one warning line says so on standard error.
TEST_F(LogInputTest, TruncatedCompressedLogConvertsWhatItHoldsWithOneWarning) {
    const std::string plain = example_log("example.dat");
    const std::string gz = gzip(plain);
    struct Cut {
        const char* what;
        std::size_t keep;
    };
    const std::vector<Cut> cuts = {
        {"inside the gzip header", 6},
        {"inside the compressed data", gz.size() / 3},
        {"inside the trailer", gz.size() - 3},
    };
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"-all_signals"}}) {
        for (const Cut& cut : cuts) {
            SCOPED_TRACE(std::string(cut.what) + (options.empty() ? "" : " -all_signals"));
            const std::string cut_gz = gz.substr(0, cut.keep);
            bool whole = true;
            const std::string held = gunzip(cut_gz, &whole);
            EXPECT_FALSE(whole);
            const Converted want = convert("held.dat", held, options, "held.obs", "held.nav");
            const Converted got = convert("cut.dat", cut_gz, options, "cut.obs", "cut.nav");
            // A cut that leaves no frame ends like the plain log of no frame.
            EXPECT_EQ(got.run.exit_status, want.run.exit_status) << got.run.out;
            EXPECT_EQ(got.run.exit_status, held.empty() ? 1 : 0);
            std::string want_err = want.err;
            const std::size_t name = want_err.find("held.dat");
            if (name != std::string::npos) {
                want_err.replace(name, 8, "cut.dat");
            }
            EXPECT_EQ(got.err, TRUNCATED_WARNING + want_err);
            EXPECT_EQ(got.run.out, want.run.out);
            EXPECT_TRUE(got.obs == want.obs) << "observation files differ";
            EXPECT_TRUE(got.nav == want.nav) << "navigation files differ";
        }
    }
}

// Compressed data that cannot be decompressed, or a trailer whose check fails, is a read error
// that leaves no output; bytes after the last member are ignored with a warning, as gzip -d
// ignores them.
TEST_F(LogInputTest, CorruptCompressedDataIsAReadError) {
    const std::string plain = example_log("example.dat");
    const std::string gz = gzip(plain);
    struct Damage {
        const char* what;
        std::string log;
        const char* err;
        bool read_error;
    };
    std::string bad_data = gz;
    bad_data[gz.size() / 2] = static_cast<char>(bad_data[gz.size() / 2] ^ 0x55);
    std::string bad_crc = gz;
    bad_crc[gz.size() - 6] = static_cast<char>(bad_crc[gz.size() - 6] ^ 0x01);
    std::string bad_header = gz;
    bad_header[2] = 7;  // no deflate
    const std::vector<Damage> damages = {
        {"a flipped byte in the data", bad_data, CORRUPT_ERROR, true},
        {"a wrong CRC-32", bad_crc, CORRUPT_ERROR, true},
        {"an unknown compression method", bad_header, CORRUPT_ERROR, true},
        {"a second member's damaged header", gz + std::string("\x1f\x8b\x09", 3) + gz,
         CORRUPT_ERROR, true},
        {"trailing bytes", gz + std::string("\0\0\0junk", 7), TRAILING_WARNING, false},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        const Converted got = convert("bad.dat", d.log, {}, "bad.obs", "bad.nav");
        EXPECT_EQ(got.err, d.err);
        if (d.read_error) {
            EXPECT_EQ(got.run.exit_status, 1);
            EXPECT_NE(got.run.out.find(READ_ERROR), std::string::npos) << got.run.out;
            EXPECT_FALSE(file_exists("bad.obs"));
            EXPECT_FALSE(file_exists("bad.nav"));
        } else {
            EXPECT_EQ(got.run.exit_status, 0);
            EXPECT_EQ(got.run.out.find(READ_ERROR), std::string::npos) << got.run.out;
            EXPECT_FALSE(got.obs.empty());
        }
    }
}

// A log named *.gz is taken as compressed: a plain one of that name is a read error, as gzip -d
// refuses it; an empty one is an empty log, which holds no frame.
TEST_F(LogInputTest, LogNamedGzMustBeCompressed) {
    const Converted plain = convert("day.dat.gz", example_log("example.dat"), {}, "day.obs", "");
    EXPECT_EQ(plain.run.exit_status, 1);
    EXPECT_NE(plain.run.out.find(READ_ERROR), std::string::npos) << plain.run.out;
    EXPECT_EQ(plain.err, "convert_veltrox_raw: cannot read day.dat.gz: corrupt compressed data\n");

    const Converted empty = convert("none.dat.gz", "", {}, "none.obs", "none.nav");
    EXPECT_EQ(empty.run.exit_status, 1);
    EXPECT_EQ(empty.err, "No frame of the receiver protocol found in none.dat.gz\n");
    EXPECT_EQ(empty.run.out.find(READ_ERROR), std::string::npos) << empty.run.out;
}

// What one pass found stays for the end of the run, even when a later pass stops before the
// place (a conversion that reads only as far as the first pass did).
TEST_F(LogInputTest, DamageFoundByOnePassIsReportedAtTheEnd) {
    const std::string gz = gzip(example_log("example.dat"));
    std::string bad = gz;
    bad[gz.size() / 2] = static_cast<char>(bad[gz.size() / 2] ^ 0x55);
    struct Case {
        const char* what;
        std::string log;
        bool corrupt;
        const char* err;
    };
    const std::vector<Case> cases = {
        {"corrupt", bad, true, ""},
        {"truncated", gz.substr(0, gz.size() / 2), false, TRUNCATED_WARNING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("log.dat", c.log);
        std::FILE* fp = std::fopen("log.dat", "rb");
        ASSERT_NE(fp, nullptr);
        Log_input_begin("log.dat");
        Log_input_restart();
        std::vector<U08> block(1 << 17);
        std::size_t file_bytes = 0;
        std::size_t first_pass = 0;
        std::size_t got = 0;
        while ((got = Log_input_read(fp, block.data(), block.size(), &file_bytes)) > 0) {
            first_pass += got;
        }
        EXPECT_EQ(Log_input_is_compressed(), 1);
        // The second pass reads the same bytes again, then only one block of them.
        ASSERT_EQ(std::fseek(fp, 0, SEEK_SET), 0);
        Log_input_restart();
        EXPECT_EQ(Log_input_read(fp, block.data(), block.size(), &file_bytes),
                  std::min(block.size(), first_pass));
        EXPECT_EQ(Log_input_error() != nullptr, c.corrupt);
        testing::internal::CaptureStderr();
        Log_input_finish();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        std::fclose(fp);
    }
}

}  // namespace
}  // namespace vtx_test
