// The observation file's writer thread: the files, the console output and the exit status of a
// conversion are the same with and without the thread (header rewrites and record moves
// included); a write that fails at any block ends in the write error report, status 1, and no
// hang; the thread itself writes its blocks in order and reports a failed one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif
#include <unistd.h>

#include "log_builder.h"
#include "main.h"
#include "rinex.h"
#include "rinex_record_sink.h"
#include "rinex_writer_thread.h"
#include "run_support.h"

namespace vtx_test {
namespace {

constexpr const char* WRITE_ERROR = "RINEX file write error\n";

// An extended-measurement log of `epochs` 10 Hz epochs: GPS 1-12, GLONASS slots 1 to `slots`,
// BeiDou 1-10 on B1I and B2I, QZSS 193-194 and SBAS 120-121, with a receiver position. With more
// than eight slots the final header needs more slot lines, and the records move.
LogBuilder measurement_log(int epochs, int slots) {
    LogBuilder b;
    b.frame(msg_df(3, -2694685.473, -4293642.366, 3857878.924));
    for (int ep = 0; ep < epochs; ++ep) {
        std::vector<E5Record> recs;
        const auto add = [&](U08 gnss, U08 sig, int svid, S16 k) {
            E5Record r{};
            r.gnss_code = gnss;
            r.signal_code = sig;
            r.svid = static_cast<U08>(svid);
            r.k_num = k;
            r.cn0 = static_cast<U08>(30 + svid % 20);
            r.pr = 2.0e7 + 1234.5678 * svid + 29.97 * ep;
            r.carrier_cycle = 1.05e8 + 987.654 * svid + 157.3 * ep;
            r.doppler_in_hz = static_cast<F32>(-1500.25 + 37.5 * svid);
            r.ch_indicator = ep % 97 == svid ? 0x0008 : 0;
            recs.push_back(r);
        };
        for (int prn = 1; prn <= 12; ++prn) {
            add(0, 0, prn, 0);
        }
        for (int slot = 1; slot <= slots; ++slot) {
            add(2, 0, slot, static_cast<S16>(slot % 14 - 7));
        }
        for (int prn = 1; prn <= 10; ++prn) {
            add(5, 0, prn, 0);
            add(5, 4, prn, 0);
        }
        add(4, 0, 193, 0);
        add(4, 0, 194, 0);
        add(1, 0, 120, 0);
        add(1, 0, 121, 0);
        b.frame(msg_e5(1, static_cast<U08>(ep % 256), 2400, 345600000U + 100U * ep, 100, 0, recs));
    }
    return b;
}

struct Conversion {
    RunResult run;
    std::string obs;
    std::string nav;
};

// One in-process conversion with the writer thread used or not; fail_from: the block from
// which every write fails (0: none).
Conversion convert(const std::string& dir, const LogBuilder& log,
                   const std::vector<std::string>& options, WriterThreadUse use,
                   std::uint64_t fail_from = 0) {
    const std::string path = dir + "/log.dat";
    std::remove((dir + "/log.obs").c_str());
    std::remove((dir + "/log.nav").c_str());
    log.write(path);
    reset_all_units();
    rinex_writer_thread_set_use(use);
    rinex_writer_fail_from_block(fail_from);
    std::vector<std::string> storage = {"convert_veltrox_raw", path};
    storage.insert(storage.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& s : storage) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    Conversion c;
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    c.run.exit_status = Main_run(static_cast<int>(storage.size()), argv.data());
    std::fflush(stdout);
    c.run.out = testing::internal::GetCapturedStdout();
    c.obs = read_file(dir + "/log.obs");
    c.nav = read_file(dir + "/log.nav");
    reset_all_units();
    return c;
}

class RecordSinkTest : public testing::Test {
  protected:
    void SetUp() override {
        setenv("SOURCE_DATE_EPOCH", "1767225600", 1);
        dir_ = make_temp_dir();
    }
    void TearDown() override {
        reset_all_units();
        unsetenv("SOURCE_DATE_EPOCH");
    }
    std::string dir_;
};

struct SameBytesCase {
    const char* what;
    int slots;
    std::vector<std::string> options;
};

TEST_F(RecordSinkTest, ConversionIsTheSameWithAndWithoutTheWriterThread) {
    const std::vector<SameBytesCase> cases = {
        {"24 slots: two more slot lines, the records move", 24, {"A", "-dual_freq"}},
        {"8 slots: the final header replaces the provisional one", 8, {"A", "-dual_freq"}},
        {"GPS and GLONASS only", 24, {"G", "R"}},
    };
    for (const SameBytesCase& c : cases) {
        SCOPED_TRACE(c.what);
        const LogBuilder log = measurement_log(1200, c.slots);
        const Conversion one = convert(dir_, log, c.options, WriterThreadUse::NEVER);
        const Conversion two = convert(dir_, log, c.options, WriterThreadUse::ALWAYS);
        EXPECT_EQ(one.run.exit_status, EXIT_STATUS_OK);
        // Enough records for many blocks, so that the thread has several queued at a time.
        EXPECT_GT(one.obs.size(), 20 * RECORD_WRITE_SIZE);
        EXPECT_EQ(two.run.exit_status, one.run.exit_status);
        EXPECT_EQ(two.run.out, one.run.out);
        EXPECT_TRUE(two.obs == one.obs) << "observation files differ";
        EXPECT_EQ(two.nav, one.nav);
    }
}

TEST_F(RecordSinkTest, WriteFailingAtAnyBlockEndsInTheWriteError) {
    const LogBuilder log = measurement_log(800, 24);
    const Conversion good = convert(dir_, log, {"A"}, WriterThreadUse::ALWAYS);
    ASSERT_EQ(good.run.exit_status, EXIT_STATUS_OK);
    ASSERT_EQ(good.run.out.find(WRITE_ERROR), std::string::npos);
    // Block 1 is the provisional header, the last ones the rest of the records and the final
    // header; a failing write in the middle is one the thread makes.
    const std::uint64_t n = good.obs.size() / RECORD_WRITE_SIZE;
    ASSERT_GE(n, 10U);
    for (const std::uint64_t block :
         {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{3}, n / 2, n, n + 1}) {
        SCOPED_TRACE("fails from block " + std::to_string(block));
        for (const WriterThreadUse use : {WriterThreadUse::NEVER, WriterThreadUse::ALWAYS}) {
            const Conversion c = convert(dir_, log, {"A"}, use, block);
            EXPECT_EQ(c.run.exit_status, EXIT_STATUS_FAILURE);
            // The report comes once, last, after the same console output as a good run.
            EXPECT_EQ(c.run.out, good.run.out + WRITE_ERROR);
            EXPECT_TRUE(c.obs != good.obs);
        }
    }
}

TEST_F(RecordSinkTest, FullDeviceEndsInTheWriteError) {
    if (!file_exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    const LogBuilder log = measurement_log(300, 8);
    log.write(dir_ + "/log.dat");
    for (const WriterThreadUse use : {WriterThreadUse::NEVER, WriterThreadUse::ALWAYS}) {
        std::remove((dir_ + "/log.obs").c_str());
        ASSERT_EQ(symlink("/dev/full", (dir_ + "/log.obs").c_str()), 0);
        reset_all_units();
        rinex_writer_thread_set_use(use);
        const RunResult r = [&] {
            std::string path = dir_ + "/log.dat";
            std::string name = "convert_veltrox_raw";
            std::vector<char*> argv = {name.data(), path.data(), nullptr};
            RunResult out;
            std::fflush(stdout);
            testing::internal::CaptureStdout();
            out.exit_status = Main_run(2, argv.data());
            std::fflush(stdout);
            out.out = testing::internal::GetCapturedStdout();
            return out;
        }();
        EXPECT_EQ(r.exit_status, EXIT_STATUS_FAILURE);
        ASSERT_GE(r.out.size(), std::string(WRITE_ERROR).size());
        EXPECT_EQ(r.out.substr(r.out.size() - std::string(WRITE_ERROR).size()), WRITE_ERROR);
    }
}

TEST_F(RecordSinkTest, ThreadIsUsedAsChosen) {
    const std::string name = dir_ + "/x.obs";
    RecordSink sink;
    for (const WriterThreadUse use : {WriterThreadUse::NEVER, WriterThreadUse::ALWAYS}) {
        rinex_writer_thread_set_use(use);
        ASSERT_TRUE(sink.open(name.c_str()));
        EXPECT_EQ(sink.has_writer_thread(), use == WriterThreadUse::ALWAYS);
        EXPECT_TRUE(sink.close());
        EXPECT_FALSE(sink.has_writer_thread());
    }
}

#if defined(__linux__)
// Without a choice, a second processor the process may run on decides: a run confined to one
// (taskset -c 0) gets no thread.
TEST_F(RecordSinkTest, AutomaticChoiceFollowsTheProcessorsAvailable) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    rinex_writer_thread_set_use(WriterThreadUse::AUTO);
    EXPECT_EQ(rinex_writer_thread_wanted(), CPU_COUNT(&all) >= 2);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_FALSE(rinex_writer_thread_wanted());
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}
#endif

// Records laid down by hand: the file holds them in order across many hand-overs, and a file
// operation in between (the tell) sees every byte before it.
TEST_F(RecordSinkTest, RecordsReachTheFileInOrderAroundFileOperations) {
    const std::string name = dir_ + "/x.obs";
    for (const WriterThreadUse use : {WriterThreadUse::NEVER, WriterThreadUse::ALWAYS}) {
        SCOPED_TRACE(use == WriterThreadUse::ALWAYS ? "thread" : "no thread");
        rinex_writer_thread_set_use(use);
        RecordSink sink;
        ASSERT_TRUE(sink.open(name.c_str()));
        ASSERT_TRUE(sink.write("HEAD\n", 5));
        std::string expected = "HEAD\n";
        char* p = sink.cursor();
        for (int i = 0; i < 40000; ++i) {
            if (p >= sink.limit()) {
                p = sink.hand_over(p);
            }
            const int n = std::snprintf(p, RECORD_LINE_CAP, "line %d\n", i);
            expected.append(p, static_cast<std::size_t>(n));
            p += n;
            if (i == 25000) {
                sink.advance(p);
                off_t pos = 0;
                ASSERT_TRUE(sink.tell(&pos));
                EXPECT_EQ(pos, static_cast<off_t>(expected.size()));
                p = sink.cursor();
            }
        }
        sink.advance(p);
        ASSERT_TRUE(sink.close());
        EXPECT_TRUE(read_file(name) == expected);
    }
}

TEST(WriterThreadTest, WritesBlocksInOrderAndReportsAFailedOne) {
    std::FILE* fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    std::setvbuf(fp, nullptr, _IONBF, 0);
    std::vector<std::string> blocks;
    for (int i = 0; i < 200; ++i) {
        blocks.push_back(std::string(static_cast<std::size_t>(1 + i * 37 % 500),
                                     static_cast<char>('a' + i % 26)));
    }
    WriterThread writer;
    ASSERT_TRUE(writer.start(fp));
    std::string expected;
    for (const std::string& b : blocks) {
        writer.submit(b.data(), b.size());
        expected += b;
    }
    EXPECT_TRUE(writer.drain());
    std::rewind(fp);
    std::string back(expected.size(), '\0');
    EXPECT_EQ(std::fread(back.data(), 1, back.size(), fp), expected.size());
    EXPECT_TRUE(back == expected);

    // From the third block on every write fails: the thread goes on taking blocks (no hang) and
    // reports the failure.
    std::fseek(fp, 0, SEEK_END);
    rinex_writer_fail_from_block(3);
    for (const std::string& b : blocks) {
        writer.submit(b.data(), b.size());
    }
    EXPECT_FALSE(writer.drain());
    writer.stop();
    rinex_writer_fail_from_block(0);
    EXPECT_EQ(std::ftell(fp),
              static_cast<long>(expected.size() + blocks[0].size() + blocks[1].size()));
    std::fclose(fp);
}

// A block is written in pieces of at most SYSTEM_WRITE_SIZE bytes: every length around a piece
// boundary comes back whole and in order, and a failed write is reported.
TEST(WriterThreadTest, BlockWriteInPiecesKeepsEveryByte) {
    constexpr std::size_t P = SYSTEM_WRITE_SIZE;
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, P - 1, P, P + 1, 3 * P + 17,
                                RECORD_WRITE_SIZE + RECORD_LINE_CAP}) {
        SCOPED_TRACE(n);
        std::FILE* fp = std::tmpfile();
        ASSERT_NE(fp, nullptr);
        std::setvbuf(fp, nullptr, _IONBF, 0);
        std::string data(n, '\0');
        for (std::size_t i = 0; i < n; ++i) {
            data[i] = static_cast<char>('a' + i * 7919 % 26);
        }
        EXPECT_TRUE(rinex_write_block(fp, data.data(), n));
        std::rewind(fp);
        std::string back(n + 1, '\0');
        EXPECT_EQ(std::fread(back.data(), 1, back.size(), fp), n);
        back.resize(n);
        EXPECT_TRUE(back == data);
        std::fclose(fp);
    }
    std::FILE* full = std::fopen("/dev/full", "w");
    if (full != nullptr) {
        std::setvbuf(full, nullptr, _IONBF, 0);
        const std::string data(3 * P, 'x');
        EXPECT_FALSE(rinex_write_block(full, data.data(), data.size()));
        std::fclose(full);
    }
}

// The thread sleeps until a batch of blocks waits; fewer blocks than a batch are still written
// when the main thread waits for one of them or for all, and when the thread stops.
TEST(WriterThreadTest, FewerBlocksThanAWakeBatchAreWritten) {
    static_assert(WriterThread::WAKE_BATCH > 1);
    const std::string block = "one block\n";
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how);
        std::FILE* fp = std::tmpfile();
        ASSERT_NE(fp, nullptr);
        std::setvbuf(fp, nullptr, _IONBF, 0);
        WriterThread writer;
        ASSERT_TRUE(writer.start(fp));
        // Time for the new thread to find nothing to do and go to sleep.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::uint64_t ticket = writer.submit(block.data(), block.size());
        if (how == 0) {
            writer.wait_for(ticket);
        } else if (how == 1) {
            EXPECT_TRUE(writer.drain());
        } else {
            writer.stop();
        }
        EXPECT_EQ(std::ftell(fp), static_cast<long>(block.size()));
        writer.stop();
        std::fclose(fp);
    }
}

}  // namespace
}  // namespace vtx_test
