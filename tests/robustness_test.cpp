// Robustness of the whole conversion: output files that cannot be written, logs damaged on the
// way from the receiver (cut short, bit errors, other protocols on the same line, counts that
// promise more than the payload holds), and the inputs the fuzz target found.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "encode_glonass.h"
#include "encode_gps.h"
#include "invariants.h"
#include "log_builder.h"
#include "run_support.h"

namespace {

namespace fs = std::filesystem;
using vtx_test::Bytes;
using vtx_test::DdRecord;
using vtx_test::E5Record;
using vtx_test::LogBuilder;

constexpr const char* WRITE_ERROR = "RINEX file write error\n";
constexpr const char* PARSE_RESULTS = "Raw file parsing results: ";

// ------------------------------------------------------------------ console statistics

struct ParseStats {
    bool found = false;
    unsigned long headers = 0;
    unsigned long succeed = 0;
    unsigned long cks_error = 0;
    unsigned long tail_mismatch = 0;
    std::array<unsigned long, 10> msg{};  // 0xdc .. 0xe5
    unsigned long messages() const {
        unsigned long n = 0;
        for (unsigned long m : msg) {
            n += m;
        }
        return n;
    }
};

bool scan_after(const std::string& out, const std::string& key, unsigned long& value) {
    const std::size_t p = out.rfind(key);
    return p != std::string::npos && std::sscanf(out.c_str() + p + key.size(), "%lu", &value) == 1;
}

ParseStats parse_stats(const std::string& out) {
    ParseStats s;
    const std::size_t msg = out.rfind("Msg cnt: ");
    s.found = scan_after(out, "total header number = ", s.headers) &&
              scan_after(out, "succeed             = ", s.succeed) &&
              scan_after(out, "cks_error           = ", s.cks_error) &&
              scan_after(out, "tail_mismatch       = ", s.tail_mismatch) &&
              msg != std::string::npos &&
              std::sscanf(out.c_str() + msg,
                          "Msg cnt: 0xdc=%lu 0xdd=%lu 0xde=%lu 0xdf=%lu 0xe0=%lu 0xe1=%lu "
                          "0xe2=%lu 0xe3=%lu 0xe4=%lu 0xe5=%lu",
                          &s.msg[0], &s.msg[1], &s.msg[2], &s.msg[3], &s.msg[4], &s.msg[5],
                          &s.msg[6], &s.msg[7], &s.msg[8], &s.msg[9]) == 10;
    return s;
}

// ------------------------------------------------------------------ running conversions

struct Conversion {
    vtx_test::RunResult run;
    std::string obs;
    std::string nav;
    vtx_test::ObsFileCheck obs_check;
    vtx_test::NavFileCheck nav_check;
    ParseStats stats;
};

class RobustnessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fixed creation stamp, so that two conversions can be compared byte for byte.
        setenv("SOURCE_DATE_EPOCH", "1767225600", 1);
        dir_ = vtx_test::make_temp_dir();
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, ec);
        for (const fs::directory_entry& e : fs::directory_iterator(dir_, ec)) {
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(dir_, ec);
    }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // Converts `log` in-process as dir/log.dat with the given options after the log name.
    Conversion convert(const Bytes& log, const std::vector<std::string>& options = {}) {
        LogBuilder().noise(log).write(path("log.dat"));
        std::vector<std::string> args{path("log.dat")};
        args.insert(args.end(), options.begin(), options.end());
        Conversion c;
        c.run = vtx_test::run_in_process(args);
        c.obs = vtx_test::read_file(path("log.obs"));
        c.nav = vtx_test::read_file(path("log.nav"));
        const vtx_test::RunSelection sel = vtx_test::selection_from_args(args);
        c.obs_check = vtx_test::check_obs_file(c.obs, sel);
        c.nav_check = vtx_test::check_nav_file(c.nav, sel);
        c.stats = parse_stats(c.run.out);
        return c;
    }

    std::string dir_;
};

// A complete run whose files keep every structural rule.
void expect_sound(const Conversion& c) {
    EXPECT_EQ(c.run.exit_status, 0);
    EXPECT_TRUE(c.obs_check.ok()) << c.obs_check.error;
    EXPECT_TRUE(c.nav_check.ok()) << c.nav_check.error;
    EXPECT_TRUE(c.stats.found) << c.run.out;
}

// What the counters can show whatever the log: every frame start ends in at most one tail, and
// only checksum-correct frames reach the counters of the dispatcher.
void expect_consistent_counters(const Conversion& c) {
    const ParseStats& s = c.stats;
    EXPECT_LE(s.succeed + s.tail_mismatch, s.headers);
    EXPECT_LE(s.cks_error + s.messages(), s.headers);
    EXPECT_LE(c.obs_check.epochs, s.msg[1] + s.msg[9]);
    EXPECT_LE(c.nav_check.records(), s.msg[4] + s.msg[5] + s.msg[6] + s.msg[7]);
}

// ------------------------------------------------------------------ log fixtures

DdRecord dd(U08 svid, double pr, U08 indicator = 0) {
    return DdRecord{svid, 45, pr, pr / 0.1902936727983649, -1523.25F, indicator};
}

E5Record e5(U08 gnss, U08 signal, U08 svid, S16 k_num = 0) {
    return E5Record{gnss,          signal, svid, k_num, 5, 41, 2.25e7 + svid,
                    1.18e8 + svid, 812.5F, 1,    1,     1, 0};
}

synth::GpsEphemerisValues sample_ephemeris() {
    synth::GpsEphemerisValues v;
    v.week = 2400;
    v.toc = 345600;
    v.toe = 345600;
    v.af0 = 1.2e-5;
    v.iode = 37;
    v.iodc = 37;
    v.sqrt_a = 5153.6;
    v.e = 0.01;
    v.i0 = 0.95;
    v.transmission_time = 342000;
    return v;
}

// One GPS ephemeris as subframes 1, 2, 3 of PRN 7.
std::vector<Bytes> gps_ephemeris_frames() {
    std::vector<Bytes> frames;
    const std::array<synth::NavWords, 3> sf = synth::encode_gps_ephemeris(sample_ephemeris());
    for (int k = 0; k < 3; ++k) {
        frames.push_back(vtx_test::msg_e0(7, static_cast<U08>(k + 1), sf[k].data()));
    }
    return frames;
}

// Frames of a small log of every kind of content: position, two epochs of raw measurements, a
// GPS ephemeris, status and an undecoded message.
std::vector<Bytes> small_log_frames() {
    std::vector<Bytes> f;
    f.push_back(vtx_test::msg_df(3, -2694685.473, -4293642.366, 3857878.924));
    f.push_back(vtx_test::msg_dc(1, 2400, 345600000, 1000));
    f.push_back(vtx_test::msg_dd(1, {dd(5, 2.21e7), dd(66, 2.05e7), dd(210, 2.4e7, 0x08)}));
    for (const Bytes& b : gps_ephemeris_frames()) {
        f.push_back(b);
    }
    f.push_back(vtx_test::Payload(0xE4).u8(1).u8(2));
    f.push_back(vtx_test::msg_dc(2, 2400, 345601000, 1000));
    f.push_back(vtx_test::msg_dd(2, {dd(5, 2.2101e7), dd(193, 3.7e7)}));
    f.push_back(vtx_test::msg_de(2, 2));
    return f;
}

// ------------------------------------------------------------------ write failures

// Runs the converter as a separate process after `prepare` has run in the child (it returns
// false when the child cannot be prepared: exit status 125); standard output captured. The
// program is opened before `prepare`, so it runs even when `prepare` drops to a user who cannot
// enter the directory of the build (a checkout in a private temporary directory).
constexpr int PREPARE_FAILED = 125;

vtx_test::RunResult run_program_prepared(const std::vector<std::string>& args,
                                         const std::function<bool()>& prepare) {
    vtx_test::RunResult r;
    const int program_fd = open(VTX_PROGRAM, O_RDONLY | O_CLOEXEC);
    if (program_fd < 0) {
        return r;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        close(program_fd);
        return r;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        if (!prepare()) {
            _exit(PREPARE_FAILED);
        }
        std::vector<std::string> storage{VTX_PROGRAM};
        storage.insert(storage.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& s : storage) {
            argv.push_back(s.data());
        }
        argv.push_back(nullptr);
        fexecve(program_fd, argv.data(), environ);
        _exit(126);
    }
    close(program_fd);
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) {
        r.out.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// As another user (to meet permission bits that root would ignore).
vtx_test::RunResult run_program_as(uid_t uid, gid_t gid, const std::vector<std::string>& args) {
    return run_program_prepared(args, [=] { return setgid(gid) == 0 && setuid(uid) == 0; });
}

// With a limit on the size of every file the program writes: a write beyond it fails as on a
// disk that fills up during the run.
vtx_test::RunResult run_program_with_file_limit(rlim_t bytes,
                                                const std::vector<std::string>& args) {
    return run_program_prepared(args, [=] {
        const rlimit limit{bytes, bytes};
        return std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    });
}

constexpr uid_t NOBODY = 65534;

struct WriteFailureCase {
    const char* name;
    // Prepares the directory and returns the log path, relative to the directory.
    std::function<std::string(const std::string& dir)> prepare;
    // The message expected on standard output; "%s" stands for the directory.
    std::string message;
    bool parse_runs;                          // the log is read (the failure comes while writing)
    std::vector<std::string> must_not_exist;  // names in the directory
    bool read_only_dir = false;               // run without write permission on the directory
    rlim_t file_size_limit = 0;               // bytes any file may grow to, 0 for no limit
};

TEST_F(RobustnessTest, WriteFailuresEndWithAMessageAndStatusOne) {
    const LogBuilder log = [] {
        LogBuilder b;
        for (const Bytes& f : small_log_frames()) {
            b.frame(f);
        }
        return b;
    }();
    const std::vector<WriteFailureCase> cases = {
        {"observation file on a full device",
         [&](const std::string& d) {
             log.write(d + "/log.dat");
             fs::create_symlink("/dev/full", d + "/log.obs");
             return std::string("log.dat");
         },
         WRITE_ERROR,
         true,
         {}},
        {"navigation file on a full device",
         [&](const std::string& d) {
             log.write(d + "/log.dat");
             fs::create_symlink("/dev/full", d + "/log.nav");
             return std::string("log.dat");
         },
         WRITE_ERROR,
         true,
         {}},
        {"observation name taken by a directory",
         [&](const std::string& d) {
             log.write(d + "/log.dat");
             fs::create_directory(d + "/log.obs");
             return std::string("log.dat");
         },
         "RINEX obs file %s/log.obs open error\n",
         false,
         {"log.nav"}},
        {"navigation name taken by a directory",
         [&](const std::string& d) {
             log.write(d + "/log.dat");
             fs::create_directory(d + "/log.nav");
             return std::string("log.dat");
         },
         "RINEX nav file open error\n",
         false,
         {"log.obs"}},
        {"directory without write permission",
         [&](const std::string& d) {
             log.write(d + "/log.dat");
             fs::permissions(d + "/log.dat", fs::perms::all);
             return std::string("log.dat");
         },
         "RINEX obs file %s/log.obs open error\n",
         false,
         {"log.obs", "log.nav"},
         true},
        {"disk filling up during the run: files limited to 1800 bytes, the observation file "
         "needs about 2100",
         [&](const std::string& d) {
             log.write(d + "/log.dat");
             return std::string("log.dat");
         },
         WRITE_ERROR,
         true,
         {"log.obs", "log.nav"},
         false,
         1800},
        {"log named like its observation file",
         [&](const std::string& d) {
             log.write(d + "/x.obs");
             return std::string("x.obs");
         },
         "Output file %s/x.obs would overwrite the raw file\n",
         false,
         {"x.nav"}},
        {"log named like its navigation file",
         [&](const std::string& d) {
             log.write(d + "/x.nav");
             return std::string("x.nav");
         },
         "Output file %s/x.nav would overwrite the raw file\n",
         false,
         {"x.obs"}},
    };
    std::string skipped;
    for (const WriteFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string d = vtx_test::make_temp_dir();
        const std::string log_name = c.prepare(d);
        const std::string log_path = d + "/" + log_name;
        vtx_test::RunResult r;
        if (c.read_only_dir) {
            // Root passes every permission check, so the run then drops to an unprivileged user.
            fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec |
                                   fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
            r = geteuid() == 0 ? run_program_as(NOBODY, NOBODY, {log_path})
                               : vtx_test::run_program({log_path});
            if (geteuid() == 0 && r.exit_status == PREPARE_FAILED) {
                skipped += std::string(c.name) +
                           ": running as root, and the switch to an unprivileged user (which "
                           "permission bits stop) is not allowed here\n";
                std::error_code ec;
                fs::permissions(d, fs::perms::owner_all, ec);
                fs::remove_all(d, ec);
                continue;
            }
        } else if (c.file_size_limit != 0) {
            r = run_program_with_file_limit(c.file_size_limit, {log_path});
        } else {
            r = vtx_test::run_program({log_path});
        }
        std::string message = c.message;
        if (const std::size_t p = message.find("%s"); p != std::string::npos) {
            message.replace(p, 2, d);
        }
        EXPECT_EQ(r.exit_status, 1) << r.out;
        EXPECT_NE(r.out.find(message), std::string::npos) << "expected \"" << message << "\" in:\n"
                                                          << r.out;
        EXPECT_EQ(r.out.find(PARSE_RESULTS) != std::string::npos, c.parse_runs) << r.out;
        for (const std::string& name : c.must_not_exist) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(d + "/" + name))) << name;
        }
        // No temporary is left behind, whatever failed.
        for (const std::string& name : vtx_test::list_dir(d)) {
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        }
        // The log itself is never touched.
        EXPECT_EQ(vtx_test::read_file(log_path), std::string(log.data().begin(), log.data().end()));
        std::error_code ec;
        fs::permissions(d, fs::perms::owner_all, ec);
        fs::remove_all(d, ec);
    }
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped;
    }
}

// ------------------------------------------------------------------ damaged logs

TEST_F(RobustnessTest, LogCutAtEveryByteConvertsWhatPrecedesTheCut) {
    struct Span {
        std::size_t start;
        std::size_t payload_end;  // after the checksum byte: the frame is dispatched
        std::size_t end;          // after the tail
        U08 id;
    };
    LogBuilder b;
    std::vector<Span> spans;
    for (const Bytes& f : small_log_frames()) {
        const std::size_t start = b.size();
        b.frame(f);
        spans.push_back({start, start + 4 + f.size() + 1, b.size(), f[0]});
    }
    const Bytes full = b.data();
    for (std::size_t cut = 0; cut <= full.size(); ++cut) {
        SCOPED_TRACE("log cut after " + std::to_string(cut) + " of " + std::to_string(full.size()) +
                     " bytes");
        const Conversion c = convert(Bytes(full.begin(), full.begin() + static_cast<long>(cut)));
        if (cut < 2) {
            // Not even a frame start: no log of the receiver, no files.
            EXPECT_EQ(c.run.exit_status, 1);
            EXPECT_FALSE(fs::exists(path("log.obs")));
            continue;
        }
        expect_sound(c);
        unsigned long headers = 0;
        unsigned long complete = 0;
        std::array<unsigned long, 10> msg{};
        std::size_t epochs = 0;
        std::size_t nav_records = 0;
        std::string stop_message;
        for (const Span& s : spans) {
            if (cut >= s.start + 2) {
                ++headers;
            }
            if (cut >= s.payload_end) {
                ++msg[s.id - 0xDC];
                epochs += s.id == 0xDD ? 1 : 0;
                nav_records += s.id == 0xE0 && msg[4] == 3 ? 1 : 0;
            }
            if (cut >= s.end) {
                ++complete;
            } else if (cut >= s.payload_end) {
                stop_message = "read to EOF 1\n";
            } else if (cut >= s.start + 2) {
                stop_message = "parsing stopped while reading payload and checksum at " +
                               std::to_string(headers) + "-th iteration\n";
            }
        }
        EXPECT_EQ(c.stats.headers, headers);
        EXPECT_EQ(c.stats.succeed, complete);
        EXPECT_EQ(c.stats.cks_error, 0U);
        EXPECT_EQ(c.stats.tail_mismatch, 0U);
        EXPECT_EQ(c.stats.msg, msg);
        EXPECT_EQ(c.obs_check.epochs, epochs);
        EXPECT_EQ(c.nav_check.gps_records, nav_records);
        if (!stop_message.empty()) {
            EXPECT_NE(c.run.out.find(stop_message), std::string::npos) << c.run.out;
        }
        if (HasFailure()) {
            break;  // one cut shows the fault; the others would repeat it
        }
    }
}

TEST_F(RobustnessTest, BitErrorsNeverBreakTheFiles) {
    LogBuilder b;
    for (const Bytes& f : small_log_frames()) {
        b.frame(f);
    }
    // An extended-measurement part with GLONASS slots, so that a flipped first id can change
    // the measurement kind of the run.
    std::vector<E5Record> records;
    for (U08 slot = 1; slot <= 10; ++slot) {
        records.push_back(e5(2, 0, slot, static_cast<S16>(slot % 16 - 7)));
    }
    records.push_back(e5(5, 4, 3));
    // The last numbers of BeiDou, QZSS and SBAS, whose flipped bits lead out of their ranges.
    records.push_back(e5(5, 0, 63));
    records.push_back(e5(4, 0, 202));
    records.push_back(e5(1, 0, 158));
    b.frame(vtx_test::msg_e5(1, 3, 2400, 345602000, 1000, 0, records));
    const Bytes clean = b.data();

    std::mt19937 rng(20261222U);
    for (int trial = 0; trial < 300; ++trial) {
        Bytes damaged = clean;
        const int flips = 1 + static_cast<int>(rng() % 8);
        for (int k = 0; k < flips; ++k) {
            const std::size_t pos = rng() % damaged.size();
            damaged[pos] = static_cast<U08>(damaged[pos] ^ (1U << (rng() % 8)));
        }
        SCOPED_TRACE("trial " + std::to_string(trial));
        const Conversion c =
            convert(damaged, trial % 3 == 0 ? std::vector<std::string>{"-dual_freq"}
                                            : std::vector<std::string>{});
        expect_sound(c);
        expect_consistent_counters(c);
        if (HasFailure()) {
            break;
        }
    }
}

// NMEA sentences and RTCM 3 frames share the serial line with the receiver's frames; the
// converter skips them as noise, so the files are those of the clean log.
TEST_F(RobustnessTest, OtherProtocolsBetweenFramesLeaveTheFilesUnchanged) {
    const std::string nmea =
        "$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*76\r\n"
        "$GPRMC,092750.000,A,5321.6802,N,00630.3372,W,0.02,31.66,280511,,,A*43\r\n";
    const Bytes rtcm{0xD3, 0x00, 0x13, 0x3E, 0xD7, 0xD3, 0x02, 0x02, 0x98, 0x0E,
                     0xDE, 0xEF, 0x34, 0xB4, 0xBD, 0x62, 0xAC, 0x09, 0x41, 0x98,
                     0x6F, 0x33, 0x36, 0x0B, 0x98, 0x4C, 0xE1, 0x3A};
    LogBuilder clean;
    LogBuilder mixed;
    int k = 0;
    for (const Bytes& f : small_log_frames()) {
        clean.frame(f);
        if (k % 2 == 0) {
            mixed.noise(Bytes(nmea.begin(), nmea.end()));
        } else {
            mixed.noise(rtcm);
        }
        if (k == 4) {
            mixed.noise({0x13, 0xA0});  // a stray first sync byte right before a frame start
        }
        mixed.frame(f);
        ++k;
    }
    mixed.noise(Bytes(nmea.begin(), nmea.end()));

    const Conversion want = convert(clean.data());
    const Conversion got = convert(mixed.data());
    expect_sound(got);
    EXPECT_EQ(got.stats.headers, want.stats.headers);
    EXPECT_EQ(got.stats.succeed, want.stats.succeed);
    EXPECT_EQ(got.stats.msg, want.stats.msg);
    EXPECT_EQ(got.obs, want.obs);
    EXPECT_EQ(got.nav, want.nav);
    EXPECT_EQ(want.obs_check.epochs, 2U);
    EXPECT_EQ(want.nav_check.gps_records, 1U);
}

// A count field that promises more records than the payload carries: the complete records that
// are there are used, nothing beyond the payload is read.
TEST_F(RobustnessTest, RecordCountsBeyondThePayloadUseTheRecordsPresent) {
    const Bytes dc = vtx_test::msg_dc(4, 2400, 345600000, 1000);
    auto with_partial = [](Bytes payload, std::size_t extra) {
        payload.insert(payload.end(), extra, 0x5A);
        return payload;
    };
    struct Case {
        const char* name;
        std::vector<Bytes> frames;
        std::size_t satellite_lines;
        std::size_t epochs;
    };
    const std::vector<Case> cases = {
        {"0xDD count 5, two records",
         {dc, vtx_test::msg_dd(4, {dd(5, 2.2e7), dd(9, 2.3e7)}, 5)},
         2,
         1},
        {"0xDD count 255, no record", {dc, vtx_test::msg_dd(4, {}, 255)}, 0, 0},
        {"0xDD count 3, two records and part of a third",
         {dc, with_partial(vtx_test::msg_dd(4, {dd(5, 2.2e7), dd(9, 2.3e7)}, 3), 22)},
         2,
         1},
        {"0xE5 count 64, one record",
         {vtx_test::msg_e5(1, 4, 2400, 345600000, 1000, 0, {e5(0, 0, 12)}, 64)},
         1,
         1},
        {"0xE5 count 3, two records and part of a third",
         {with_partial(
             vtx_test::msg_e5(1, 4, 2400, 345600000, 1000, 0, {e5(0, 0, 12), e5(2, 0, 3, 5)}, 3),
             30)},
         2,
         1},
        {"0xDE count 255 with two records, then 0xDD",
         {dc, vtx_test::msg_de(4, 2, 255), vtx_test::msg_dd(4, {dd(5, 2.2e7)})},
         1,
         1},
        {"0xDE with 120 records", {vtx_test::msg_de(4, 120)}, 0, 0},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        LogBuilder b;
        for (const Bytes& f : tc.frames) {
            b.frame(f);
        }
        const Conversion c = convert(b.data());
        expect_sound(c);
        EXPECT_EQ(c.obs_check.epochs, tc.epochs);
        EXPECT_EQ(c.obs_check.satellite_lines, tc.satellite_lines);
        EXPECT_EQ(c.stats.messages(), tc.frames.size()) << c.run.out;
    }
}

// ------------------------------------------------------------------ the checkers themselves

// The structural checks must see the faults they are there for: a header that overwrote the
// first record, a short line, a wrong count, a record cut short.
TEST_F(RobustnessTest, StructuralChecksSeeBrokenFiles) {
    LogBuilder b;
    for (const Bytes& f : gps_ephemeris_frames()) {
        b.frame(f);
    }
    for (int e = 0; e < 3; ++e) {
        std::vector<E5Record> r{e5(0, 0, 5), e5(5, 0, 7), e5(5, 4, 7)};
        for (U08 slot = 1; slot <= 9; ++slot) {
            r.push_back(e5(2, 0, static_cast<U08>(slot + e), static_cast<S16>(slot - 5)));
        }
        b.frame(vtx_test::msg_e5(1, static_cast<U08>(e), 2400,
                                 345600000 + static_cast<U32>(e) * 1000, 1000, 0, r));
    }
    const Conversion c = convert(b.data(), {"-dual_freq"});
    expect_sound(c);
    ASSERT_EQ(c.obs_check.epochs, 3U);
    ASSERT_EQ(c.obs_check.glonass_slots, 11U);
    ASSERT_EQ(c.nav_check.gps_records, 1U);
    const vtx_test::RunSelection sel = vtx_test::selection_from_args({"log.dat", "-dual_freq"});

    const std::size_t obs_body = c.obs.find("END OF HEADER") + 21;
    const std::size_t nav_body = c.nav.find("END OF HEADER") + 14;
    struct Mutation {
        const char* name;
        bool obs;
        std::function<void(std::string&)> apply;
    };
    const std::vector<Mutation> mutations = {
        {"header written over the first record", true,
         [&](std::string& s) { s.erase(obs_body, 81); }},
        {"provisional slot line left behind", true,
         [&](std::string& s) { s.insert(obs_body, s.substr(obs_body - 162, 81)); }},
        {"header line one character short", true, [](std::string& s) { s.erase(100, 1); }},
        {"epoch count one too high", true,
         [&](std::string& s) { s[obs_body + 34] = static_cast<char>(s[obs_body + 34] + 1); }},
        {"last satellite line cut", true, [](std::string& s) { s.erase(s.size() - 5, 4); }},
        {"last epoch without its last line", true,
         [](std::string& s) { s.erase(s.rfind('\n', s.size() - 2) + 1); }},
        {"BeiDou number beyond C63", true,
         [&](std::string& s) { s.replace(s.find("\nC 7", obs_body) + 1, 3, "C64"); }},
        {"navigation header line dropped", false, [](std::string& s) { s.erase(0, 81); }},
        {"navigation record cut", false, [](std::string& s) { s.erase(s.size() - 43); }},
        {"navigation field widened", false, [&](std::string& s) { s.insert(nav_body + 30, " "); }},
        {"navigation record of month 13", false,
         [&](std::string& s) { s.replace(nav_body + 9, 2, "13"); }},
        {"navigation record with a star-filled day", false,
         [&](std::string& s) { s.replace(nav_body + 12, 2, "**"); }},
    };
    // Broken in every mode: the rules of every mode see them as well.
    const std::vector<Mutation> any_mode_mutations = {
        {"a pseudorange written as nan", true,
         [&](std::string& s) { s.replace(obs_body + 57 + 14, 3, "nan"); }},
        {"a Doppler written as -inf", true,
         [&](std::string& s) { s.replace(obs_body + 57 + 35 + 10, 4, "-inf"); }},
        {"an epoch at hour 24", true, [&](std::string& s) { s.replace(obs_body + 13, 2, "24"); }},
        {"an epoch on day 0", true, [&](std::string& s) { s.replace(obs_body + 10, 2, " 0"); }},
        {"an epoch of month 13", true, [&](std::string& s) { s.replace(obs_body + 7, 2, "13"); }},
        {"an epoch with a star-filled minute", true,
         [&](std::string& s) { s.replace(obs_body + 16, 2, "**"); }},
        {"a satellite line one character short", true,
         [&](std::string& s) { s.erase(obs_body + 57 + 20, 1); }},
    };
    EXPECT_TRUE(vtx_test::check_obs_file_any_mode(c.obs).ok())
        << vtx_test::check_obs_file_any_mode(c.obs).error;
    for (const Mutation& m : any_mode_mutations) {
        SCOPED_TRACE(m.name);
        std::string text = c.obs;
        m.apply(text);
        EXPECT_FALSE(vtx_test::check_obs_file(text, sel).ok());
        EXPECT_FALSE(vtx_test::check_obs_file_any_mode(text).ok());
    }
    // The last BeiDou number is a satellite like any other.
    std::string c63 = c.obs;
    c63.replace(c63.find("\nC 7", obs_body) + 1, 3, "C63");
    EXPECT_TRUE(vtx_test::check_obs_file(c63, sel).ok())
        << vtx_test::check_obs_file(c63, sel).error;
    for (const Mutation& m : mutations) {
        SCOPED_TRACE(m.name);
        std::string text = m.obs ? c.obs : c.nav;
        m.apply(text);
        if (m.obs) {
            EXPECT_FALSE(vtx_test::check_obs_file(text, sel).ok());
        } else {
            EXPECT_FALSE(vtx_test::check_nav_file(text, sel).ok());
        }
    }
}

// ------------------------------------------------------------------ fuzz finds

// Time messages that state no measurement period leave the header's INTERVAL to the smallest step
// between the written epochs; two epochs two weeks apart give a step that F10.3 cannot hold, which
// is no sampling interval: the line keeps its 80 columns with 0.000. And a second conversion in
// the same process starts from nothing of the first: its provisional header had the first
// run's interval, two columns wider than the final one, and the run failed. Found by fuzzing
// with -rinex 4.00.
TEST_F(RobustnessTest, AnIntervalTooWideForItsFieldAndOneFromAnEarlierRunAreNone) {
    LogBuilder b;
    b.frame(vtx_test::msg_e5(1, 1, 2300, 1000, 0, 0, {e5(0, 0, 3)}));
    b.frame(vtx_test::msg_e5(1, 2, 2302, 1000, 0, 0, {e5(0, 0, 3)}));
    for (const char* version : {"3.05", "4.00"}) {
        SCOPED_TRACE(version);
        const Conversion first = convert(b.data(), {"-rinex", version});
        EXPECT_EQ(first.run.exit_status, 0);
        EXPECT_TRUE(vtx_test::check_obs_file_any_mode(first.obs).ok())
            << vtx_test::check_obs_file_any_mode(first.obs).error;
        EXPECT_NE(first.obs.find("\n     0.000" + std::string(50, ' ') + "INTERVAL"),
                  std::string::npos)
            << first.obs;
        const Conversion again = convert(b.data(), {"-rinex", version});
        EXPECT_EQ(again.run.exit_status, 0) << again.run.out;
        EXPECT_EQ(again.obs, first.obs);
    }
}

// A satellite-line field: the value right-aligned in 14 columns, then the loss-of-lock column and
// a blank; a missing value leaves all 16 columns blank.
std::string obs_field(const std::string& value, char lli = ' ') {
    return std::string(14 - value.size(), ' ') + value + lli + ' ';
}
const std::string MISSING(16, ' ');

// A pseudorange, Doppler or carrier phase that a damaged message carries can be any double; one
// that needs more than the 14 columns of its field with three decimals keeps its columns with
// two or one, and one too large even for that is written as a missing value; the line keeps its
// width. Found with a Doppler of 2.07e10 Hz and a GLONASS pseudorange of 1.5e300 m in messages
// whose checksum matched; the carrier phase -1e9 of the wrap is a real measurement of this kind.
TEST_F(RobustnessTest, ObservationValuesTooWideForThreeDecimalsKeepTheirColumns) {
    struct Case {
        const char* name;
        Bytes measurements;
        std::vector<std::string> options;
        std::string line;  // the satellite line expected
    };
    // The Doppler travels as a float: its text is that of the float's value, with two decimals
    // when positive and one when the sign takes a column.
    const auto text_of = [](float v, int decimals) {
        std::array<char, 32> t{};
        std::snprintf(t.data(), t.size(), "%.*f", decimals, static_cast<double>(v));
        return std::string(t.data());
    };
    const std::vector<Case> cases = {
        {"Doppler 2.07e10 Hz, two decimals",
         vtx_test::msg_dd(4, {{5, 42, 2.2e7, -384210526.316, 2.0683686e10F, 0}}),
         {},
         "G 5" + obs_field("22000000.000") + obs_field("-384210526.316") +
             obs_field(text_of(2.0683686e10F, 2)) + obs_field("42.000")},
        {"Doppler -2.07e10 Hz",
         vtx_test::msg_dd(4, {{5, 42, 2.2e7, -384210526.316, -2.0683686e10F, 0}}),
         {},
         "G 5" + obs_field("22000000.000") + obs_field("-384210526.316") +
             obs_field(text_of(-2.0683686e10F, 1)) + obs_field("42.000")},
        {"GLONASS pseudorange 1.5e300 m, phase with loss of lock",
         vtx_test::msg_dd(4, {{66, 7, 1.5e300, 1.1e8, 321.25F, 0x08}}),
         {},
         "R 2" + MISSING + obs_field("110000000.000", '1') + obs_field("321.250") +
             obs_field("7.000")},
        {"carrier phase -1e9 after the wrap, with loss of lock",
         vtx_test::msg_dd(4, {{5, 42, 2.2e7, 1.0e9, 1.0F, 0x08}}),
         {},
         "G 5" + obs_field("22000000.000") + obs_field("-1000000000.00", '1') + obs_field("1.000") +
             obs_field("42.000")},
        {"BeiDou in dual-frequency mode, pseudorange -1e10 m",
         vtx_test::msg_e5(1, 4, 2400, 345600000, 1000, 0,
                          {{5, 0, 3, 0, 5, 33, -1.0e10, 1.0e8, 12.5F, 1, 1, 1, 0}}),
         {"-dual_freq"},
         "C 3" + obs_field("-10000000000.0") + obs_field("0.000") + obs_field("100000000.000") +
             obs_field("0.000") + obs_field("12.500") + obs_field("0.000") + obs_field("33.000") +
             obs_field("0.000")},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        LogBuilder b;
        if (tc.measurements[0] == 0xDD) {
            b.frame(vtx_test::msg_dc(4, 2400, 345600000, 1000));
        }
        b.frame(tc.measurements);
        const Conversion c = convert(b.data(), tc.options);
        expect_sound(c);
        EXPECT_EQ(c.obs_check.satellite_lines, 1U);
        EXPECT_NE(c.obs.find("\n" + tc.line + "\n"), std::string::npos) << "expected\n"
                                                                        << tc.line << "\nin\n"
                                                                        << c.obs;
    }
}

// A receiver position too large for the 14 columns of a coordinate (a damaged 0xDF) is no
// position: the header keeps the one before it (none here: zeros), never a field of '*' that
// readers cannot take, and its line keeps its 80 characters. Found with x = -9.2e44 m.
TEST_F(RobustnessTest, PositionTooWideForItsFieldIsNotTaken) {
    LogBuilder b;
    b.frame(vtx_test::msg_df(3, -9.16953950859908e44, -4293642.366, 3857878.924));
    b.frame(vtx_test::msg_dc(4, 2400, 345600000, 1000));
    b.frame(vtx_test::msg_dd(4, {dd(5, 2.21e7)}));
    const Conversion c = convert(b.data());
    expect_sound(c);
    EXPECT_NE(c.obs.find("\n        0.0000        0.0000        0.0000                  "
                         "APPROX POSITION XYZ \n"),
              std::string::npos)
        << c.obs;
}

// Weeks are 32-bit wherever the program keeps them: a week number of 32768 or more is a week
// after 32767, not a negative one before 1980 (the calendar counts every fourth year a leap
// year, as it does for every date). Found with an extended-measurement week of 0x9B4C.
TEST_F(RobustnessTest, WeeksFrom32768OnAreLaterWeeks) {
    struct Case {
        const char* name;
        U16 week;
        U32 tow_ms;
        std::string epoch;
        std::string first_obs;
    };
    const std::vector<Case> cases = {
        {"week 65535, Thursday 00:00:00.5", 0xFFFF, 345600500, "> 3236  1  1  0  0  0.5000000",
         "  3236     1     1     0     0    0.5000000"},
        {"week 32768, Sunday 00:00:00", 0x8000, 0, "> 2608  1  5  0  0  0.0000000",
         "  2608     1     5     0     0    0.0000000"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        LogBuilder b;
        b.frame(vtx_test::msg_e5(1, 4, tc.week, tc.tow_ms, 1000, 0, {e5(0, 0, 12)}));
        const Conversion c = convert(b.data());
        expect_sound(c);
        EXPECT_EQ(c.obs_check.epochs, 1U);
        EXPECT_NE(c.obs.find("\n" + tc.epoch + "  0  1"), std::string::npos) << c.obs;
        EXPECT_NE(c.obs.find("\n" + tc.first_obs + "     GPS         TIME OF FIRST OBS"),
                  std::string::npos)
            << c.obs;
    }
}

// GLONASS string 4 carries an 11-bit day number; beyond the 1461 days of a four-year interval
// the calendar conversion would give month 13 and a day of three digits. Such a set, like one
// whose tb index or four-year interval does not exist, gives no record. Found with day number
// 1619 in strings whose checksums matched.
TEST_F(RobustnessTest, GlonassDayBeyondTheIntervalGivesNoRecord) {
    synth::GlonassEphemerisValues v;
    v.n4 = 8;
    v.nt = 1619;
    v.tb = 45 * 900;
    v.tk = 40500;
    v.x = 12000.0;
    v.y = -9000.0;
    v.z = 20000.0;
    v.slot = 1;
    LogBuilder b;
    const std::array<synth::GlonassString, 5> strings = synth::encode_glonass_strings(v);
    for (int k = 0; k < 5; ++k) {
        b.frame(vtx_test::msg_e1(65, static_cast<U08>(k + 1), strings[k].data()));
    }
    const Conversion c = convert(b.data(), {"R"});
    expect_sound(c);
    EXPECT_EQ(c.nav_check.glonass_records, 0U);
    EXPECT_EQ(c.nav.find("\nR01 "), std::string::npos) << c.nav;
}

}  // namespace
