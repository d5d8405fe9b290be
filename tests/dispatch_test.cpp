// Dispatch of checked payloads: which ids are counted, the fixed part a payload must have, the
// measurement-kind check between 0xDD and 0xE5, the epoch written when measurements and time
// agree, and the byte-order helper of the decoders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console_text.h"
#include "decode_binmsg.h"
#include "decode_binmsg_internal.h"
#include "encode_gps.h"
#include "log_builder.h"
#include "main.h"
#include "obs.h"
#include "run_support.h"
#include "subframe.h"

namespace vtx_test {
namespace {

// The ten zero words fill the subframe messages whose content does not matter, because the test
// that uses them looks only at which counter rises.
const U32 ZERO_WORDS[10] = {};

// A GPS L1 C/A measurement of a plausible size.
const DdRecord GPS_RECORD = {5, 45, 21000000.5, 110000000.25, -1200.5F, 0x07};

// One well-formed message of every id the receiver sends.
struct IdMessage {
    // Selects the counter expected to rise. The dispatch itself takes the id from the first byte
    // of the payload, so the two must agree.
    U08 id;
    Bytes payload;
};
// The list holds both 0xDD and 0xE5, which exclude each other within one run, so a caller has to
// reset the state before each entry. Their record lists are empty: the fixed part alone is enough
// to be counted.
std::vector<IdMessage> one_message_per_id() {
    return {
        {0xDC, msg_dc(1, 2300, 345600000, 1000)},
        {0xDD, msg_dd(1, {})},
        {0xDE, msg_de(1, 0)},
        {0xDF, msg_df(0, 0.0, 0.0, 0.0)},
        {0xE0, msg_e0(1, 1, ZERO_WORDS)},
        {0xE1, msg_e1(65, 1, ZERO_WORDS)},
        {0xE2, msg_e2(6, 1, ZERO_WORDS)},
        {0xE3, msg_e3(1, 1, ZERO_WORDS)},
        {0xE4, Payload(0xE4).u8(0)},
        {0xE5, msg_e5(1, 1, 2300, 345600000, 1000, 0, {})},
    };
}

// The fixed part of each message id that has one.
struct MinLength {
    U08 id;
    // Length in bytes with the id byte included: the 10 of 0xDC is the id and nine bytes after it.
    U16 min_len;
};
// 0xE4 is absent because it has no fixed part: its id byte alone is already counted.
constexpr std::array<MinLength, 9> MIN_LENGTHS = {{
    {0xDC, 10},
    {0xDD, 3},
    {0xDE, 3},
    {0xDF, 81},
    {0xE0, 33},
    {0xE1, 12},
    {0xE2, 31},
    {0xE3, 18},
    {0xE5, 14},
}};

// Payloads go straight to the decoder here, without a frame, checksum or file around them. The
// decoder keeps its counters and the measurement kind between calls, so each test, and each case
// within a looping test, has to start from a reset.
class DispatchTest : public testing::Test {
  protected:
    // The reset comes before the two initialisations, so they start from cleared units. Looping
    // tests also call this directly between cases, with no TearDown in between.
    void SetUp() override {
        reset_all_units();
        SF_init();
        Obs_init(FREQ_MODE_L1_ONLY);
    }
    void TearDown() override { reset_all_units(); }

    // The decoder returns 1 for refused, too short and unknown messages as well, so this result
    // does not show that a payload was accepted; only the count line does. The emptiness check
    // protects the read of payload[0].
    static void dispatch(const Bytes& payload) {
        ASSERT_FALSE(payload.empty());
        EXPECT_EQ(Decode_binary_message_process(payload[0], payload.data(),
                                                static_cast<U16>(payload.size())),
                  1);
    }
    // Handlers may report on the console; only the count line matters here.
    static std::string dispatch_all(const std::vector<Bytes>& payloads) {
        // Two captures in sequence: the first swallows what the handlers print, the second holds
        // the count line alone. The first must be ended before the second begins, since only one
        // capture of stdout can be active at a time.
        testing::internal::CaptureStdout();
        for (const Bytes& p : payloads) {
            dispatch(p);
        }
        (void)testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        // An empty payload list still reaches this call, which lets a test read the counters
        // without dispatching anything.
        Decode_show_decoded_msg_number();
        return testing::internal::GetCapturedStdout();
    }
};

// Comparing the whole count line also catches a message that raises a second counter besides its
// own.
TEST_F(DispatchTest, EachIdRaisesItsOwnCounter) {
    for (const IdMessage& m : one_message_per_id()) {
        SCOPED_TRACE(testing::Message() << std::hex << int{m.id});
        SetUp();
        EXPECT_EQ(dispatch_all({m.payload}), msg_cnt_line(counts_with({{m.id, 1}})));
        // The epoch number follows 0xDC alone; the 0xE5 in the list carries a time too but no
        // records, and leaves it at 0.
        EXPECT_EQ(Decode_get_number_of_epoch(), m.id == 0xDC ? 1 : 0);
    }
}

// Three pairs of 0xDC and 0xE4, the times one second apart, give 3 and 3 with three epochs. After
// Decode_reset an empty dispatch must print the line of a fresh start.
TEST_F(DispatchTest, CountersOnlyGrow) {
    std::vector<Bytes> log;
    for (int k = 0; k < 3; ++k) {
        log.push_back(msg_dc(static_cast<U08>(k), 2300, 345600000 + k * 1000, 1000));
        log.push_back(Payload(0xE4).u8(0));
    }
    EXPECT_EQ(dispatch_all(log), msg_cnt_line(counts_with({{0xDC, 3}, {0xE4, 3}})));
    EXPECT_EQ(Decode_get_number_of_epoch(), 3);
    Decode_reset();
    EXPECT_EQ(dispatch_all({}), msg_cnt_line({}));
}

TEST_F(DispatchTest, IdsOutsideTheTableChangeNothing) {
    // 0xDB and 0xE6 lie just outside the range 0xDC to 0xE5. Their 101 bytes exceed the longest
    // fixed part, 81, so a short length cannot be why they are not counted.
    const std::vector<Bytes> log = {
        Payload(0xDB).zeros(100), Payload(0xE6).zeros(100), Payload(0x00).zeros(3),
        Payload(0xFF).zeros(3),   Payload(0xA0).zeros(3),
    };
    EXPECT_EQ(dispatch_all(log), msg_cnt_line({}));
}

TEST_F(DispatchTest, PayloadShorterThanItsFixedPartIsDroppedUncounted) {
    for (const MinLength& m : MIN_LENGTHS) {
        SCOPED_TRACE(testing::Message() << std::hex << int{m.id});
        SetUp();
        // The id adds one byte to the zeros: for 0xDD with a minimum of 3, this payload has 2
        // bytes and the next one exactly 3.
        const Bytes shorter = Payload(m.id).zeros(m.min_len - 2U);
        const Bytes exact = Payload(m.id).zeros(m.min_len - 1U);
        EXPECT_EQ(dispatch_all({shorter}), msg_cnt_line({}));
        // Runs without a reset after the short payload, so a count of one also shows that the
        // dropped message left nothing behind.
        EXPECT_EQ(dispatch_all({exact}), msg_cnt_line(counts_with({{m.id, 1}})));
    }
}

// The first accepted measurement message fixes the kind for the rest of the run.
struct KindCase {
    std::string name;
    std::vector<Bytes> log;
    // Counts accepted messages only; refused and dropped ones leave no trace in the line.
    MsgCounts expected;
};

TEST_F(DispatchTest, MeasurementKindCheckBetweenDdAndE5) {
    const Bytes dd = msg_dd(1, {});
    const Bytes e5 = msg_e5(1, 1, 2300, 345600000, 1000, 0, {});
    const Bytes dc = msg_dc(1, 2300, 345600000, 1000);
    // Two bytes where 0xDD needs three; the short 0xE5 below has 13 where 14 are needed. Each
    // misses by one byte, so the length check must drop it before the kind is fixed.
    const Bytes short_dd = Payload(0xDD).u8(1);
    const Bytes short_e5 = Payload(0xE5).zeros(12);
    const std::vector<KindCase> cases = {
        {"0xDD first: every 0xE5 is refused", {dd, e5, dd, e5}, counts_with({{0xDD, 2}})},
        {"0xE5 first: every 0xDD is refused", {e5, dd, e5, dd}, counts_with({{0xE5, 2}})},
        {"0xDC does not fix the kind", {dc, e5, dd}, counts_with({{0xDC, 1}, {0xE5, 1}})},
        {"a dropped short 0xDD does not fix the kind",
         {short_dd, e5, dd},
         counts_with({{0xE5, 1}})},
        {"a dropped short 0xE5 does not fix the kind",
         {short_e5, dd, e5},
         counts_with({{0xDD, 1}})},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the kind fixed by one case would decide which messages the next case
        // accepts.
        SetUp();
        EXPECT_EQ(dispatch_all(c.log), msg_cnt_line(c.expected));
    }
}

// Whole runs, compared with the files an empty log gives: equal files mean no record was
// written.
class DispatchRunTest : public testing::Test {
  protected:
    void SetUp() override {
        // Fixes the date the program takes as its own, so that files from separate runs can be
        // compared byte for byte. It has to be set before the reference run below.
        setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
        // One frame that decodes nothing: a log without any frame gives no files.
        LogBuilder().frame(Payload(0xE4).u8(1).u8(2)).write("empty.dat");
        run_in_process({"empty.dat"});
        empty_obs_ = read_file("empty.obs");
        empty_nav_ = read_file("empty.nav");
    }
    void TearDown() override { unsetenv("SOURCE_DATE_EPOCH"); }

    // Each call overwrites log.dat and the outputs of the previous conversion, so a test that
    // converts twice must read the first files before the second call.
    RunResult convert(const LogBuilder& log) {
        log.write("log.dat");
        return run_in_process({"log.dat"});
    }

    // The file is the header alone. A log that delivered a measurement time without an epoch
    // record carries that time in TIME OF FIRST OBS and TIME OF LAST OBS, so the header may differ
    // from the empty log's in those two lines, not in its length.
    ::testing::AssertionResult holds_no_record(const std::string& obs) const {
        // A header line is 80 columns, the label filling the last 20, plus the newline: 81
        // characters in all.
        const std::string last_line(std::string(60, ' ') + "END OF HEADER       \n");
        // Size is compared first, so a text shorter than the reference header never reaches the
        // subtraction, which would wrap below 81 characters. Equal size together with this ending
        // leaves no room for a record.
        if (obs.size() == empty_obs_.size() &&
            obs.compare(obs.size() - last_line.size(), last_line.size(), last_line) == 0) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << obs;
    }

    // Lives from before SetUp until after TearDown, so its scope spans the reference run as well
    // as the runs of the test.
    ScopedWorkDir dir_;
    std::string empty_obs_;
    std::string empty_nav_;
};

TEST_F(DispatchRunTest, OnlyE4MessagesWriteNoRecord) {
    LogBuilder log;
    for (int k = 0; k < 4; ++k) {
        // The payloads run from the id byte alone (k = 0) to four bytes.
        log.frame(Payload(0xE4).zeros(static_cast<std::size_t>(k)));
    }
    const RunResult r = convert(log);
    EXPECT_EQ(r.out,
              selection_report_all() + parse_statistics({4, 4, 0, 0}, counts_with({{0xE4, 4}})));
    // Full equality is possible here because no message delivered a time that could change the
    // header's first and last observation lines.
    EXPECT_EQ(read_file("log.obs"), empty_obs_);
    EXPECT_EQ(read_file("log.nav"), empty_nav_);
}

TEST_F(DispatchRunTest, EpochIsWrittenOnlyWhenMeasurementsCarryTheIssueOfDataOfTheTime) {
    // Issue 7 for the time and 8 for the measurements: both messages are counted, yet they do not
    // form an epoch. The second run differs only in that both carry 7.
    const RunResult other_iod = convert(
        LogBuilder().frame(msg_dc(7, 2300, 345600000, 1000)).frame(msg_dd(8, {GPS_RECORD})));
    EXPECT_NE(other_iod.out.find(msg_cnt_line(counts_with({{0xDC, 1}, {0xDD, 1}}))),
              std::string::npos);
    EXPECT_TRUE(holds_no_record(read_file("log.obs")));

    const RunResult same_iod = convert(
        LogBuilder().frame(msg_dc(7, 2300, 345600000, 1000)).frame(msg_dd(7, {GPS_RECORD})));
    EXPECT_NE(same_iod.out.find(msg_cnt_line(counts_with({{0xDC, 1}, {0xDD, 1}}))),
              std::string::npos);
    EXPECT_GT(read_file("log.obs").size(), empty_obs_.size());
    EXPECT_EQ(read_file("log.nav"), empty_nav_);
}

// Raw measurements that leave the store empty (no record, or records of no constellation)
// before the first measurement time belong to no epoch.
TEST_F(DispatchRunTest, EmptyRawMeasurementsBeforeTheFirstTimeWriteNoEpoch) {
    // Satellite number 52 maps to no constellation, so the second case has a record in the message
    // but none in the store.
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"no record", msg_dd(1, {})},
        {"a record of no constellation", msg_dd(1, {{52, 40, 1.0, 1.0, 1.0F, 0}})},
    };
    for (const auto& [name, dd] : cases) {
        SCOPED_TRACE(name);
        const RunResult r = convert(LogBuilder().frame(dd));
        EXPECT_EQ(r.out, selection_report_all() +
                             parse_statistics({1, 1, 0, 0}, counts_with({{0xDD, 1}})));
        EXPECT_EQ(read_file("log.obs"), empty_obs_);
    }
    // Followed by a complete epoch, the file starts with that epoch.
    const RunResult r = convert(LogBuilder()
                                    .frame(msg_dd(1, {}))
                                    .frame(msg_dc(7, 2300, 345600000, 1000))
                                    .frame(msg_dd(7, {GPS_RECORD})));
    EXPECT_EQ(r.out.find("Measurement lost"), std::string::npos) << r.out;
    const std::string obs = read_file("log.obs");
    // 345600000 ms is exactly four days into week 2300, which began on 2024-02-04, hence 8
    // February at midnight.
    EXPECT_NE(
        obs.find("  2024     2     8     0     0    0.0000000     GPS         TIME OF FIRST OBS"),
        std::string::npos)
        << obs;
    // An epoch line with year 0 would begin this way, the mark of an epoch written before a time
    // was known.
    EXPECT_EQ(obs.find(">    0"), std::string::npos) << obs;
    // The offset 21 skips the 13 letters of the label, its 7 padding blanks and the newline. The
    // 35 characters end with flag 0 and a count of one satellite.
    EXPECT_EQ(obs.substr(obs.find("END OF HEADER") + 21, 35),
              "> 2024  2  8  0  0  0.0000000  0  1");
}

TEST_F(DispatchRunTest, RefusedMeasurementKindWritesNoEpoch) {
    // The 0xE5 fixes the kind; the 0xDD that would complete an epoch with the 0xDC is refused.
    const Bytes e5_without_records = msg_e5(1, 3, 2300, 345600000, 1000, 0, {});
    // The 0xE5 has no records and so writes no epoch of its own. Without the refusal, the matching
    // issue 7 of the last two messages would complete one.
    const RunResult r = convert(LogBuilder()
                                    .frame(e5_without_records)
                                    .frame(msg_dc(7, 2300, 345601000, 1000))
                                    .frame(msg_dd(7, {GPS_RECORD})));
    EXPECT_NE(r.out.find(msg_cnt_line(counts_with({{0xDC, 1}, {0xE5, 1}}))), std::string::npos);
    EXPECT_TRUE(holds_no_record(read_file("log.obs")));
}

// A plausible GPS ephemeris; the receiver's week (from 0xDC) is 2300.
synth::GpsEphemerisValues gps_ephemeris(int iode) {
    synth::GpsEphemerisValues v;
    v.week = 2300;
    // Both reference times equal the 345600000 ms of the time message, and the transmission time
    // below is one hour earlier.
    v.toc = 345600.0;
    v.toe = 345600.0;
    v.af0 = 1.0e-5;
    // Both issue numbers move together, so passing 11 instead of 10 makes a new ephemeris while
    // the orbit stays the same.
    v.iode = iode;
    v.iodc = iode;
    v.sqrt_a = 5153.6;
    v.e = 0.01;
    v.i0 = 0.96;
    v.m0 = 1.0;
    v.omega0 = -2.0;
    v.omega = 0.5;
    v.omega_dot = -8.0e-9;
    v.transmission_time = 342000.0;
    return v;
}

// Appends to the log it is given and returns that same log, so callers pass a copy of their base.
// Subframes are numbered from 1 in the message but from 0 in the array; count must not exceed what
// the encoder returns.
LogBuilder& add_subframes(LogBuilder& log, U08 prn, const synth::GpsEphemerisValues& v,
                          int count = 3) {
    const auto sf = synth::encode_gps_ephemeris(v);
    for (int k = 0; k < count; ++k) {
        log.frame(msg_e0(prn, static_cast<U08>(k + 1), sf[static_cast<std::size_t>(k)].data()));
    }
    return log;
}

// A final newline does not add an empty line, and an offset at the end gives an empty list:
// "a\nb\n" from offset 2 yields just "b".
std::vector<std::string> lines_after(const std::string& text, std::size_t offset) {
    std::vector<std::string> lines;
    std::size_t pos = offset;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        const std::size_t end = nl == std::string::npos ? text.size() : nl;
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

struct NavRecordCase {
    std::string name;
    LogBuilder log;
    std::vector<std::string> record_starts;  // the first three characters of each record
};

TEST_F(DispatchRunTest, NewEphemerisWritesExactlyOneNavigationRecord) {
    // One line with satellite and clock followed by seven orbit lines; the QZSS record has the
    // same layout.
    constexpr std::size_t gps_record_lines = 8;
    // Supplies the receiver's week. Each case below copies it first, because add_subframes changes
    // its argument.
    const LogBuilder time = LogBuilder().frame(msg_dc(1, 2300, 345600000, 1000));
    std::vector<NavRecordCase> cases;
    {
        LogBuilder log = time;
        cases.push_back({"subframes 1 to 3", add_subframes(log, 5, gps_ephemeris(10)), {"G05"}});
    }
    {
        LogBuilder log = time;
        cases.push_back(
            {"subframes 1 and 2 only", add_subframes(log, 5, gps_ephemeris(10), 2), {}});
    }
    {
        LogBuilder log = time;
        add_subframes(log, 5, gps_ephemeris(10));
        cases.push_back(
            {"the same ephemeris again", add_subframes(log, 5, gps_ephemeris(10)), {"G05"}});
    }
    {
        LogBuilder log = time;
        add_subframes(log, 5, gps_ephemeris(10));
        cases.push_back(
            {"a new issue of data", add_subframes(log, 5, gps_ephemeris(11)), {"G05", "G05"}});
    }
    {
        LogBuilder log = time;
        add_subframes(log, 5, gps_ephemeris(10));
        cases.push_back(
            {"two satellites", add_subframes(log, 12, gps_ephemeris(10)), {"G05", "G12"}});
    }
    {
        LogBuilder log = time;
        // 193 is the first QZSS number and is written as its offset from 192, hence J01.
        cases.push_back({"QZSS", add_subframes(log, 193, gps_ephemeris(10)), {"J01"}});
    }
    for (const NavRecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        convert(c.log);
        EXPECT_TRUE(holds_no_record(read_file("log.obs")));
        const std::string nav = read_file("log.nav");
        ASSERT_GE(nav.size(), empty_nav_.size());
        // Records start where the empty log's file ends, which relies on both headers having the
        // same length.
        const std::vector<std::string> lines = lines_after(nav, empty_nav_.size());
        // Stops the test on a wrong line count before the loop indexes into the list. Two
        // satellites need 16 lines, with the records starting at 0 and 8.
        ASSERT_EQ(lines.size(), c.record_starts.size() * gps_record_lines);
        for (std::size_t r = 0; r < c.record_starts.size(); ++r) {
            EXPECT_EQ(lines[r * gps_record_lines].substr(0, 3), c.record_starts[r]);
        }
    }
}

TEST(ByteReverseOrderTest, ReversesInPlace) {
    struct Case {
        Bytes in;
        Bytes out;
    };
    const std::vector<Case> cases = {
        {{0x01}, {0x01}},
        {{0x01, 0x02}, {0x02, 0x01}},
        {{0x01, 0x02, 0x03, 0x04}, {0x04, 0x03, 0x02, 0x01}},
        {{1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        Bytes b = c.in;
        b.push_back(0xEE);  // the byte after the field stays
        // The length leaves out the added 0xEE, so a swap reaching one byte too far would move it
        // and fail the comparison.
        byte_reverse_order(b.data(), static_cast<int>(c.in.size()));
        Bytes expected = c.out;
        expected.push_back(0xEE);
        EXPECT_EQ(b, expected);
    }
}

TEST(ByteReverseOrderTest, BigEndianDoubleReadsAsItsValue) {
    // Built without an id, so the eight bytes of the value start at offset 0. The number is a sum
    // of powers of two, which makes the exact comparison below valid; the reversed bytes match a
    // little-endian host.
    Bytes b = Payload().f64(-1234.5625);
    byte_reverse_order(b.data(), 8);
    D64 v = 0.0;
    std::memcpy(&v, b.data(), sizeof v);
    EXPECT_EQ(v, -1234.5625);
}

}  // namespace
}  // namespace vtx_test
