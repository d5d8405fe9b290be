// Decoders of the measurement and receiver status messages, called with payloads built by the
// log builder: field positions and signedness, carrier-phase wrap, loss of lock, constellation
// and signal codes, the selection filter of raw measurements, record counts larger than the
// payload, and the receiver position.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "decode_binmsg_internal.h"
#include "log_builder.h"
#include "obs.h"
#include "rinex.h"

namespace {

using vtx_test::Bytes;
using vtx_test::DdRecord;
using vtx_test::E5Record;

// Each decoder gets exactly the bytes of its payload, so a read past the end is a heap overflow.
template <void (*Decoder)(const U08*, U16)>
void decode(const Bytes& payload, std::size_t len) {
    // The caller keeps len within payload.size(), because the copy runs from begin to begin + len;
    // a smaller len gives a payload cut short at its end.
    const std::vector<U08> exact(payload.begin(), payload.begin() + static_cast<long>(len));
    Decoder(exact.data(), static_cast<U16>(exact.size()));
}
void dc(const Bytes& p) {
    decode<extract_meas_time_msg>(p, p.size());
}
// The length is separate so that a test can drop bytes from the end while the record count inside
// the message stays as built; the one-argument form passes the whole payload.
void dd(const Bytes& p, std::size_t len) {
    decode<extract_meas_msg>(p, len);
}
void dd(const Bytes& p) {
    dd(p, p.size());
}
void e5(const Bytes& p, std::size_t len) {
    decode<extract_extended_meas_msg>(p, len);
}
void e5(const Bytes& p) {
    e5(p, p.size());
}

// Index 0 and 1 are the two signal slots of a satellite. The starting values differ from every
// value the tests expect to decode, so a slot that was never filled cannot pass for a decoded one.
struct Readout {
    S16 ok = 0;
    U08 signal_type[2] = {99, 99};
    S16 cn0[2] = {-1, -1};
    U08 lli[2] = {99, 99};
    D64 pr[2] = {-1.0, -1.0};
    D64 carr_phase[2] = {-1.0, -1.0};
    F32 doppler[2] = {-1.0F, -1.0F};
};

// ok is 1 for a satellite that is in the store. Tests that skip this check still fail on a missing
// satellite, since the starting values of Readout match none of their expectations.
Readout read_out(S16 gnss_type, S16 svid) {
    Readout r;
    r.ok = Obs_get_measurement(gnss_type, svid, r.signal_type, r.cn0, r.lli, r.pr, r.carr_phase,
                               r.doppler);
    return r;
}

// Sums the satellites of the five constellations that can be selected here, so 0 means that a
// record landed nowhere, not merely outside the constellation it was meant for.
int total_in_epoch() {
    int n = 0;
    for (S16 t : {GNSS_TYPE_GPS, GNSS_TYPE_QZSS, GNSS_TYPE_SBAS, GNSS_TYPE_GLO, GNSS_TYPE_BD2}) {
        n += Obs_get_measurement_number(t);
    }
    return n;
}

// The pseudorange and Doppler have exact binary forms (21000000.125, -1234.5), which lets the
// tests compare them with EXPECT_EQ. The 45 comes back as cn0.
DdRecord dd_record(U08 svid, D64 carrier = 123456.789, U08 indicator = 0) {
    return {svid, 45, 21000000.125, carrier, -1234.5F, indicator};
}

// The pseudorange, Doppler and C/N0 (38) differ from those of dd_record, so the expected values of
// the two record kinds cannot be mixed up.
E5Record e5_record(U08 gnss_code, U08 signal_code, U08 svid, S16 k_num = 0, U16 ch_indicator = 0,
                   D64 carrier = 654321.5) {
    return {gnss_code, signal_code, svid, k_num, 5, 38,          22000000.25,
            carrier,   987.25F,     1,    2,     3, ch_indicator};
}

// Counted from 6 January 1980, week 2400 begins 16800 days later, on 4 January 2026; the calendar
// dates expected below follow from that.
constexpr U16 WEEK = 2400;

// Nothing is prepared before a test body runs: each test calls start() itself, and again for every
// case in a loop, so that no case sees satellites, times or selections of the one before.
class DecodeMeasTest : public testing::Test {
  protected:
    // The dispatcher fixes the measurement kind before it calls a measurement decoder.
    void start(S16 meas_type, std::vector<S16> selected, S16 freq_mode = FREQ_MODE_L1_ONLY) {
        // Both resets come before the selection, so the constellations chosen for one case do not
        // add up with those of the last. OBS_TYPE_NONE leaves the measurement kind open for
        // messages that do not need it or for a test that sets it later. The function returns void
        // because ASSERT_EQ requires that.
        RINEX_reset();
        Obs_reset_module();
        for (S16 t : selected) {
            RINEX_set_output_measurement(t);
        }
        Obs_init(freq_mode);
        if (meas_type != OBS_TYPE_NONE) {
            ASSERT_EQ(Obs_set_and_check_meas_type(meas_type), 1);
        }
    }
    void TearDown() override { RINEX_reset(); }
};

const std::vector<S16> ALL = {GNSS_TYPE_GPS, GNSS_TYPE_QZSS, GNSS_TYPE_SBAS, GNSS_TYPE_GLO,
                              GNSS_TYPE_BD2};

struct TimeCase {
    const char* what;
    Bytes payload;
    S32 wn;
    D64 tow;
    U16 period;
    UTC_TIME_T calendar;  // day_of_year included
};

TEST_F(DecodeMeasTest, EpochTimeOfBothTimeMessages) {
    // The calendar is plain GPS time with no leap seconds taken off. A time of week of -1000 ms is
    // one second before the week starts, hence 3 January 23:59:59. Read as unsigned, 0xFFFFFFFF ms
    // is 4294967.295 s, or 49 days 17:02:47.295; week 100 starts on 6 December 1981, which leads
    // to 24 January 1982. All dates fall in January, so day and day of year are the same number.
    const std::vector<TimeCase> cases = {
        {"0xDC milliseconds",
         vtx_test::msg_dc(1, WEEK, 1500, 1000),
         WEEK,
         1.5,
         1000,
         {2026, 1, 4, 4, 0, 0, 1.5}},
        {"0xDC time of week is signed",
         vtx_test::msg_dc(1, WEEK, -1000, 200),
         WEEK,
         -1.0,
         200,
         {2026, 1, 3, 3, 23, 59, 59.0}},
        {"0xE5 head",
         vtx_test::msg_e5(3, 1, WEEK, 345600500, 100, 0, {}),
         WEEK,
         345600.5,
         100,
         {2026, 1, 8, 8, 0, 0, 0.5}},
        {"0xE5 time of week is unsigned",
         vtx_test::msg_e5(3, 1, 100, 0xFFFFFFFFU, 1000, 0, {}),
         100,
         4294967.295,
         1000,
         {1982, 1, 24, 24, 17, 2, 47.0 + static_cast<double>(0.295F)}},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.what);
        start(OBS_TYPE_NONE, ALL);
        // The first payload byte is the message identifier, which picks the decoder.
        if (c.payload[0] == 0xDC) {
            dc(c.payload);
        } else {
            // start() left the kind open, so it is fixed here, as a measurement decoder expects it
            // to be set before the call.
            Obs_set_and_check_meas_type(OBS_TYPE_EXTENDED);
            e5(c.payload);
        }
        S32 wn = 0;
        D64 tow = 0.0;
        U16 period = 0;
        Obs_get_meas_time(&wn, &tow, &period);
        EXPECT_EQ(wn, c.wn);
        // An exact comparison: dividing whole milliseconds by 1000.0 gives the double nearest to
        // the decimal value, while multiplying by 0.001 can miss it in the last bit.
        EXPECT_EQ(tow, c.tow);
        EXPECT_EQ(period, c.period);
        UTC_TIME_T t{};
        Obs_get_utc_time(&t);
        EXPECT_EQ(t.year, c.calendar.year);
        EXPECT_EQ(t.month, c.calendar.month);
        EXPECT_EQ(t.day, c.calendar.day);
        EXPECT_EQ(t.day_of_year, c.calendar.day_of_year);
        EXPECT_EQ(t.hour, c.calendar.hour);
        EXPECT_EQ(t.minute, c.calendar.minute);
        EXPECT_NEAR(t.sec, c.calendar.sec, 1e-6);
        EXPECT_EQ(Obs_has_meas_time(), 1);
    }
}

TEST_F(DecodeMeasTest, RawMeasurementsCompleteTheEpochOfTheirIssueOfData) {
    start(OBS_TYPE_ORIGINAL, ALL);
    dc(vtx_test::msg_dc(5, WEEK, 1000, 1000));
    // Issue of data 6 does not match the 5 of the time message, so the epoch stays open until the
    // next message brings 5.
    dd(vtx_test::msg_dd(6, {dd_record(3)}));
    EXPECT_EQ(Obs_is_sync_meas_msg_and_time_msg(), 0);
    dd(vtx_test::msg_dd(5, {dd_record(4)}));
    EXPECT_EQ(Obs_is_sync_meas_msg_and_time_msg(), 1);
    const Readout r = read_out(GNSS_TYPE_GPS, 4);
    ASSERT_EQ(r.ok, 1);
    // A raw record holds no signal code; for GPS it is stored as L1 C/A in the first slot.
    EXPECT_EQ(r.signal_type[0], GPS_SIGNAL_TYPE_L1CA);
    EXPECT_EQ(r.cn0[0], 45);
    EXPECT_EQ(r.pr[0], 21000000.125);
    EXPECT_EQ(r.carr_phase[0], 123456.789);
    EXPECT_EQ(r.doppler[0], -1234.5F);
    EXPECT_EQ(r.lli[0], 0);
}

struct WrapCase {
    D64 in;
    D64 out;
};

TEST_F(DecodeMeasTest, CarrierPhaseWrapsIntoPlusMinusOneBillionCycles) {
    // The result lies in the half-open range from -1e9 up to but not including 1e9, reached by
    // adding or removing whole spans of 2e9. So 1e9 becomes -1e9 while -1e9 stays, 3.2e9 loses two
    // spans (-0.8e9), and -5.5e9 gains three (0.5e9).
    const std::vector<WrapCase> cases = {
        {1.5e9, -0.5e9},
        {1e9, -1e9},
        {-1e9, -1e9},
        {0.5e9, 0.5e9},
        {0.0, 0.0},
        {3.2e9, -0.8e9},
        {-1.000001e9, 0.999999e9},
        {-5.5e9, 0.5e9},
        // The edges of the span's quick test and the cycles beside them stay as they are.
        {999999999.0, 999999999.0},
        {999999999.5, 999999999.5},
        {-999999999.0, -999999999.0},
        {-999999999.5, -999999999.5},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.in);
        start(OBS_TYPE_ORIGINAL, ALL);
        dd(vtx_test::msg_dd(1, {dd_record(7, c.in)}));
        EXPECT_DOUBLE_EQ(read_out(GNSS_TYPE_GPS, 7).carr_phase[0], c.out);
        // The same value goes through the second decoder after a fresh start, so satellite 7
        // cannot still hold the result of the first.
        start(OBS_TYPE_EXTENDED, ALL);
        e5(vtx_test::msg_e5(1, 1, WEEK, 0, 1000, 0, {e5_record(0, 0, 7, 0, 0, c.in)}));
        EXPECT_DOUBLE_EQ(read_out(GNSS_TYPE_GPS, 7).carr_phase[0], c.out);
    }
}

TEST_F(DecodeMeasTest, NotANumberPassesThrough) {
    start(OBS_TYPE_EXTENDED, ALL);
    e5(vtx_test::msg_e5(
        1, 1, WEEK, 0, 1000, 0,
        {e5_record(0, 0, 7, 0, 0, std::nan("")), e5_record(0, 0, 8, 0, 0, INFINITY)}));
    EXPECT_TRUE(std::isnan(read_out(GNSS_TYPE_GPS, 7).carr_phase[0]));
    // Infinity is expected back as NaN, not as infinity: taking an infinite number of spans from
    // an infinite value has no defined result in floating point.
    EXPECT_TRUE(std::isnan(read_out(GNSS_TYPE_GPS, 8).carr_phase[0]));
}

struct LliCase {
    U16 indicator;
    U08 lli;
};

TEST_F(DecodeMeasTest, LossOfLockIsBitThree) {
    // The flag keeps its bit value, so the result is 8 or 0 and never 1. 0xF7 has every bit but
    // this one set and must give 0.
    const std::vector<LliCase> cases = {{0x08, 8}, {0x07, 0}, {0xFF, 8}, {0xF7, 0}, {0x00, 0}};
    for (const LliCase& c : cases) {
        SCOPED_TRACE(c.indicator);
        start(OBS_TYPE_ORIGINAL, ALL);
        dd(vtx_test::msg_dd(1, {dd_record(2, 0.0, static_cast<U08>(c.indicator))}));
        EXPECT_EQ(read_out(GNSS_TYPE_GPS, 2).lli[0], c.lli);
        start(OBS_TYPE_EXTENDED, ALL);
        // The indicator is 16 bits wide in this message. Its upper byte is filled with ones to
        // show that it does not leak into the result: 0x07 is sent as 0xFF07 and still gives 0.
        e5(vtx_test::msg_e5(1, 1, WEEK, 0, 1000, 0,
                            {e5_record(0, 0, 2, 0, static_cast<U16>(c.indicator | 0xFF00))}));
        EXPECT_EQ(read_out(GNSS_TYPE_GPS, 2).lli[0], c.lli);
    }
}

TEST_F(DecodeMeasTest, RawMeasurementsOfUnselectedConstellationsDoNotMarkTheStore) {
    start(OBS_TYPE_ORIGINAL, {GNSS_TYPE_GPS});
    dc(vtx_test::msg_dc(4, WEEK, 1000, 1000));
    // The issue of data matches the time message, so only the selection can keep the epoch from
    // completing.
    dd(vtx_test::msg_dd(4, {dd_record(40), dd_record(52), dd_record(70)}));
    EXPECT_EQ(total_in_epoch(), 0);
    EXPECT_EQ(Obs_is_sync_meas_msg_and_time_msg(), 0) << "no epoch for unselected records alone";

    start(OBS_TYPE_ORIGINAL, {GNSS_TYPE_SBAS});
    dc(vtx_test::msg_dc(4, WEEK, 1000, 1000));
    dd(vtx_test::msg_dd(4, {dd_record(40), dd_record(52)}));
    EXPECT_EQ(Obs_get_measurement_number(GNSS_TYPE_SBAS), 1);
    // Satellite number 40 of a raw record is SBAS satellite 8 in the store (40 - 32), the same one
    // that an extended record calls 127.
    EXPECT_EQ(read_out(GNSS_TYPE_SBAS, 8).ok, 1);
    EXPECT_EQ(Obs_is_sync_meas_msg_and_time_msg(), 1);
}

TEST_F(DecodeMeasTest, ExtendedMeasurementsReachTheStoreWhateverTheSelection) {
    start(OBS_TYPE_EXTENDED, {GNSS_TYPE_GPS});
    // Neither record is GPS, the only selected constellation, yet both are stored. This is where
    // the extended decoder differs from the raw one, which filters by selection.
    e5(vtx_test::msg_e5(1, 9, WEEK, 0, 1000, 0, {e5_record(5, 0, 3), e5_record(2, 0, 11, -2)}));
    EXPECT_EQ(Obs_get_measurement_number(GNSS_TYPE_BD2), 1);
    EXPECT_EQ(Obs_get_measurement_number(GNSS_TYPE_GLO), 1);
    EXPECT_EQ(Obs_has_slot(11), 1);
    // No separate time message is needed, because the extended message carries its own week and
    // time of week.
    EXPECT_EQ(Obs_is_sync_meas_msg_and_time_msg(), 1);
}

// internal is the number within the constellation: SBAS 127 becomes 8 (127 - 119) and QZSS 193
// becomes 1 (193 - 192). signal_type is not looked at when slot is -1.
struct CodeCase {
    U08 gnss_code;
    U08 signal_code;
    U08 svid;
    S16 gnss_type;  // where it lands
    S16 internal;
    int slot;  // -1: not kept
    U08 signal_type;
};

TEST_F(DecodeMeasTest, ConstellationAndSignalCodes) {
    const std::vector<CodeCase> cases = {
        {0, 0, 5, GNSS_TYPE_GPS, 5, 0, GPS_SIGNAL_TYPE_L1CA},
        {0, 1, 5, GNSS_TYPE_GPS, 5, -1, 0},  // L1C
        {0, 2, 5, GNSS_TYPE_GPS, 5, 1, GPS_SIGNAL_TYPE_L2C},
        {0, 3, 5, GNSS_TYPE_GPS, 5, 0, GPS_SIGNAL_TYPE_L1CA},  // unlisted: first signal
        {0, 4, 5, GNSS_TYPE_GPS, 5, -1, 0},                    // L5
        {1, 0, 127, GNSS_TYPE_SBAS, 8, 0, SBAS_SIGNAL_TYPE_L1CA},
        {1, 5, 127, GNSS_TYPE_SBAS, 8, 0, SBAS_SIGNAL_TYPE_L1CA},
        {2, 0, 12, GNSS_TYPE_GLO, 12, 0, GLO_SIGNAL_TYPE_L1},
        {2, 1, 12, GNSS_TYPE_GLO, 12, 0, GLO_SIGNAL_TYPE_L1},
        {2, 2, 12, GNSS_TYPE_GLO, 12, 1, GLO_SIGNAL_TYPE_L2},
        {2, 4, 12, GNSS_TYPE_GLO, 12, -1, 0},  // L3
        {3, 0, 12, GNSS_TYPE_GAL, 12, -1, 0},  // Galileo is never stored
        {4, 0, 193, GNSS_TYPE_QZSS, 1, 0, QZSS_SIGNAL_TYPE_L1CA},
        {4, 2, 193, GNSS_TYPE_QZSS, 1, 1, QZSS_SIGNAL_TYPE_L2C},
        {4, 6, 193, GNSS_TYPE_QZSS, 1, -1, 0},  // LEX
        {5, 0, 3, GNSS_TYPE_BD2, 3, 0, BD2_SIGNAL_TYPE_B1I},
        {5, 4, 3, GNSS_TYPE_BD2, 3, 1, BD2_SIGNAL_TYPE_B2I},  // byte 0x45
        {5, 2, 3, GNSS_TYPE_BD2, 3, 0, BD2_SIGNAL_TYPE_B1I},  // byte 0x25: unlisted
        {5, 6, 3, GNSS_TYPE_BD2, 3, -1, 0},                   // B3I
        {6, 0, 3, GNSS_TYPE_NONE, 3, -1, 0},
        {15, 15, 3, GNSS_TYPE_NONE, 3, -1, 0},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.gnss_code} << "/" << int{c.signal_code});
        // Dual-frequency mode, since several cases expect their signal in the second slot.
        start(OBS_TYPE_EXTENDED, ALL, FREQ_MODE_DUAL);
        e5(vtx_test::msg_e5(1, 1, WEEK, 0, 1000, 0,
                            {e5_record(c.gnss_code, c.signal_code, c.svid)}));
        // Holds for dropped records too: an extended message with a record completes the epoch
        // even when nothing of it is stored.
        EXPECT_EQ(Obs_is_sync_meas_msg_and_time_msg(), 1);
        if (c.slot < 0) {
            EXPECT_EQ(total_in_epoch(), 0);
            continue;
        }
        EXPECT_EQ(total_in_epoch(), 1);
        const Readout r = read_out(c.gnss_type, c.internal);
        ASSERT_EQ(r.ok, 1);
        EXPECT_EQ(r.signal_type[c.slot], c.signal_type);
        EXPECT_EQ(r.pr[c.slot], 22000000.25);
        EXPECT_EQ(r.carr_phase[c.slot], 654321.5);
        EXPECT_EQ(r.doppler[c.slot], 987.25F);
        EXPECT_EQ(r.cn0[c.slot], 38);
        // The other slot must still show its starting value, which proves that the signal went
        // into one slot only.
        EXPECT_EQ(r.pr[1 - c.slot], -1.0);
    }
}

TEST_F(DecodeMeasTest, FrequencyNumberByte) {
    struct KCase {
        U08 byte2;
        S16 k_num;
    };
    // The number is the low four bits minus 7, and the high four bits are ignored: 0x3A has 10 in
    // its low half and gives 3, 0x0F gives 8, and 0xF7 gives 0.
    const std::vector<KCase> cases = {{0x3A, 3}, {0x00, -7}, {0x0F, 8}, {0xF7, 0}};
    for (const KCase& c : cases) {
        SCOPED_TRACE(int{c.byte2});
        start(OBS_TYPE_EXTENDED, ALL);
        Bytes p = vtx_test::msg_e5(1, 1, WEEK, 0, 1000, 0, {e5_record(2, 4, 9)});
        // Records begin after a 14-byte head, so this is the third byte of the first record. It is
        // overwritten directly to put bits into the high half as well.
        p[14 + 2] = c.byte2;
        e5(p);
        EXPECT_EQ(Obs_has_slot(9), 1);
        EXPECT_EQ(Obs_get_k_num(9), c.k_num);
    }
}

TEST_F(DecodeMeasTest, EmptyExtendedMessageSetsTheTimeOnly) {
    start(OBS_TYPE_EXTENDED, ALL);
    e5(vtx_test::msg_e5(1, 7, WEEK, 5000, 1000, 0, {}));
    EXPECT_EQ(Obs_has_meas_time(), 1);
    // The time alone does not complete an epoch; the message has to bring at least one record.
    EXPECT_EQ(Obs_is_sync_meas_msg_and_time_msg(), 0);
}

// A claimed count of -1 lets the builder write the true number of records. The satellites kept are
// the smaller of the claimed count and the complete records left after the cut: 3 claimed and 3
// built with one byte removed leaves 2.
struct CountCase {
    const char* what;
    int claimed;
    int records;        // complete records built into the payload
    long cut;           // bytes removed from the end of the payload
    int expected_kept;  // satellites in the store afterwards
};

TEST_F(DecodeMeasTest, RecordCountsBeyondThePayloadAreCutToTheRecordsPresent) {
    const std::vector<CountCase> cases = {
        {"count as built", -1, 3, 0, 3},         {"count above the records", 5, 3, 0, 3},
        {"count 255, no record", 255, 0, 0, 0},  {"last record incomplete", 3, 3, 1, 2},
        {"count below the records", 1, 3, 0, 1},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<DdRecord> ddr;
        std::vector<E5Record> e5r;
        for (int k = 0; k < c.records; ++k) {
            // Satellite numbers start at 1 and differ, because the store counts satellites, and
            // repeated ones would hide how many records were read.
            ddr.push_back(dd_record(static_cast<U08>(k + 1)));
            e5r.push_back(e5_record(0, 0, static_cast<U08>(k + 1)));
        }
        start(OBS_TYPE_ORIGINAL, ALL);
        const Bytes pdd = vtx_test::msg_dd(1, ddr, c.claimed);
        dd(pdd, pdd.size() - static_cast<std::size_t>(c.cut));
        EXPECT_EQ(Obs_get_measurement_number(GNSS_TYPE_GPS), c.expected_kept);
        start(OBS_TYPE_EXTENDED, ALL);
        const Bytes pe5 = vtx_test::msg_e5(1, 1, WEEK, 0, 1000, 0, e5r, c.claimed);
        e5(pe5, pe5.size() - static_cast<std::size_t>(c.cut));
        EXPECT_EQ(Obs_get_measurement_number(GNSS_TYPE_GPS), c.expected_kept);
    }
}

TEST_F(DecodeMeasTest, StatusTableMessageChangesNothing) {
    for (const Bytes& p : {vtx_test::msg_de(1, 100, 200), vtx_test::msg_de(1, 0, 255),
                           vtx_test::msg_de(1, 95), vtx_test::msg_de(1, 3)}) {
        start(OBS_TYPE_ORIGINAL, ALL);
        decode<extract_sv_and_ch_state_msg>(p, p.size());
        EXPECT_EQ(total_in_epoch(), 0);
        EXPECT_EQ(Obs_has_meas_time(), 0);
        // Filled with ones beforehand, so that reading 0.0 shows a position that was fetched and
        // is still unset, not a variable left alone.
        POS_T pos{1.0, 1.0, 1.0};
        Obs_get_receiver_pos(&pos);
        EXPECT_EQ(pos.px, 0.0);
    }
}

TEST_F(DecodeMeasTest, ReceiverPositionFromFixModeThreeOn) {
    struct FixCase {
        U08 nv_state;
        bool taken;
    };
    // The state is compared as a plain number with a lower limit of 3 and no upper one, so 255 is
    // accepted as well.
    const std::vector<FixCase> cases = {{0, false}, {1, false}, {2, false},
                                        {3, true},  {4, true},  {255, true}};
    for (const FixCase& c : cases) {
        SCOPED_TRACE(int{c.nv_state});
        start(OBS_TYPE_NONE, ALL);
        // A known earlier position, which must survive when the message is not taken; a rejected
        // fix neither clears nor partly replaces it.
        Obs_set_receiver_pos({1.0, 2.0, 3.0});
        const Bytes p = vtx_test::msg_df(c.nv_state, -2148744.25, 4426641.5, 4044655.125);
        ASSERT_EQ(p.size(), 81U);
        decode<extract_rcvr_nav_state_msg>(p, p.size());
        POS_T pos{};
        Obs_get_receiver_pos(&pos);
        EXPECT_EQ(pos.px, c.taken ? -2148744.25 : 1.0);
        EXPECT_EQ(pos.py, c.taken ? 4426641.5 : 2.0);
        EXPECT_EQ(pos.pz, c.taken ? 4044655.125 : 3.0);
    }
}

}  // namespace
