// The all-signals observation file: the SYS / # / OBS TYPES lines list exactly the signals the
// log's extended measurements carry (thirteen types a line, continuation lines beyond), and every
// satellite line has one 16-column field per listed type, blank for a signal the satellite did
// not deliver in that epoch.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "log_builder.h"
#include "obs.h"
#include "rinex.h"
#include "rinex_internal.h"
#include "run_support.h"
#include "signal_scan.h"

namespace {

using vtx_test::hline;
using vtx_test::split_lines;

using vtx_test::E5Record;

// Seconds since 1970 of 2026-01-01 00:00:00 UTC. SetUp exports it as SOURCE_DATE_EPOCH, so the
// creation stamp in the header does not depend on the day the test runs.
constexpr const char* STAMP_EPOCH = "1767225600";

// 0xE5 constellation codes.
constexpr U08 E5_GPS = 0;
constexpr U08 E5_SBAS = 1;
constexpr U08 E5_GLO = 2;
constexpr U08 E5_GAL = 3;
constexpr U08 E5_QZSS = 4;
constexpr U08 E5_BDS = 5;

// The SYS / # / OBS TYPES lines of one constellation as the file format lays them out: letter in
// column 1, the count in columns 4-6, thirteen types from column 8 on, four columns each; a
// continuation line has columns 1-6 blank.
std::vector<std::string> type_lines(char letter, const std::vector<std::string>& types) {
    std::vector<std::string> lines;
    // The first == 0 test yields one line even for an empty list. Sixteen types give two passes,
    // first = 0 and first = 13, and the second line carries the last three.
    for (std::size_t first = 0; first == 0 || first < types.size(); first += 13) {
        char head[8];
        if (first == 0) {
            std::snprintf(head, sizeof head, "%c  %3zu", letter, types.size());
        } else {
            std::snprintf(head, sizeof head, "      ");
        }
        std::string s = head;
        // Thirteen slots are filled whatever the count, a missing type with three blanks, so the
        // text is 6 + 13 * 4 = 58 columns.
        for (std::size_t i = first; i < first + 13; ++i) {
            s += " " + (i < types.size() ? types[i] : std::string("   "));
        }
        lines.push_back(hline(s, "SYS / # / OBS TYPES"));
    }
    return lines;
}

// C, L, D and S of each signal code ("1C").
std::vector<std::string> types_of(const std::vector<std::string>& codes) {
    std::vector<std::string> t;
    for (const std::string& c : codes) {
        // The four kinds of one signal stay together, signal after signal: "1C" and "5Q" give C1C
        // L1C D1C S1C C5Q L5Q D5Q S5Q. The satellite lines of the all-signals mode use the same
        // order.
        for (const char* k : {"C", "L", "D", "S"}) {
            t.push_back(k + c);
        }
    }
    return t;
}

E5Record rec(U08 gnss, U08 sig, U08 svid) {
    E5Record r{};
    r.gnss_code = gnss;
    r.signal_code = sig;
    r.svid = svid;
    r.cn0 = 40;
    r.pr = 2.2e7;
    r.carrier_cycle = 1.1e8;
    r.doppler_in_hz = 100.0F;
    return r;
}

class RinexObsSignalsTest : public testing::Test {
  protected:
    void SetUp() override {
        setenv("SOURCE_DATE_EPOCH", STAMP_EPOCH, 1);
        vtx_test::reset_all_units();
        dir_ = vtx_test::make_temp_dir();
    }
    void TearDown() override {
        vtx_test::reset_all_units();
        unsetenv("SOURCE_DATE_EPOCH");
    }
    // Output files, selection and store as an all-signals run sets them up, after the first pass
    // has read these messages.
    void open(const std::vector<S16>& selected, const std::vector<vtx_test::Bytes>& messages) {
        // The scan has to come before the header is written, because the header takes its type
        // lists from what the scan found.
        for (const vtx_test::Bytes& m : messages) {
            Signal_scan_frame(m.data(), static_cast<U16>(m.size()));
        }
        // A failed ASSERT_EQ leaves this function, not the test that called it. It also requires a
        // void function, so close, which returns text, uses EXPECT_EQ.
        ASSERT_EQ(RINXE_init((dir_ + "/log.dat").c_str()), 1);
        for (S16 t : selected) {
            RINEX_set_output_measurement(t);
        }
        Obs_init(FREQ_MODE_ALL_SIGNALS);
        Obs_set_and_check_meas_type(OBS_TYPE_EXTENDED);
    }
    std::string close() {
        // Closing comes before reading, so that records still held back are in log.obs, the output
        // that belongs to log.dat.
        EXPECT_EQ(RINXE_close(), 1);
        return vtx_test::read_file(dir_ + "/log.obs");
    }
    std::string dir_;
};

// The header has its own constellation order G, J, S, R, C, E, whatever the order of selection: a
// case below selects GLONASS, BeiDou, Galileo, SBAS and gets S, R, C, E.
const std::vector<S16> ALL6 = {GNSS_TYPE_GPS, GNSS_TYPE_QZSS, GNSS_TYPE_SBAS,
                               GNSS_TYPE_GLO, GNSS_TYPE_BD2,  GNSS_TYPE_GAL};

struct TypesCase {
    const char* what;
    std::vector<S16> selected;
    std::vector<vtx_test::Bytes> messages;
    std::vector<std::vector<std::string>> lines;  // per constellation in header order
};

TEST_F(RinexObsSignalsTest, TypeListsAreTheSignalsPresent) {
    const auto e5 = [](const std::vector<E5Record>& r) {
        return vtx_test::msg_e5(1, 1, 2400, 345600000, 1000, 0, r);
    };
    const std::vector<std::string> gps_first = types_of({"1C"});
    // The middle number of rec is the signal code of the 0xE5 message. GPS codes arriving as 4, 1,
    // 2, 0 still list as 1C, 1L, 2L, 5Q. A selected constellation with no counted signal lists its
    // first one, 1I for BeiDou and 1C for the others. Satellite numbers out of range do not count,
    // such as GPS 0 and 33, GLONASS 25 or Galileo 37, nor does constellation code 9.
    const std::vector<TypesCase> cases = {
        {"no measurement: each constellation lists its first signal",
         ALL6,
         {},
         {type_lines('G', gps_first), type_lines('J', gps_first), type_lines('S', gps_first),
          type_lines('R', gps_first), type_lines('C', types_of({"1I"})),
          type_lines('E', gps_first)}},
        {"every GPS signal: sixteen types, three on the continuation line",
         {GNSS_TYPE_GPS},
         {e5({rec(E5_GPS, 4, 3), rec(E5_GPS, 1, 3)}), e5({rec(E5_GPS, 2, 9), rec(E5_GPS, 0, 1)})},
         {type_lines('G', types_of({"1C", "1L", "2L", "5Q"}))}},
        {"every QZSS signal: twenty types",
         {GNSS_TYPE_QZSS},
         {e5({rec(E5_QZSS, 6, 193), rec(E5_QZSS, 4, 193), rec(E5_QZSS, 2, 194),
              rec(E5_QZSS, 1, 195), rec(E5_QZSS, 0, 195)})},
         {type_lines('J', types_of({"1C", "1L", "2L", "5Q", "6L"}))}},
        {"a signal missing from the log is left out, also the first",
         {GNSS_TYPE_GLO, GNSS_TYPE_BD2, GNSS_TYPE_GAL, GNSS_TYPE_SBAS},
         {e5({rec(E5_GLO, 4, 5), rec(E5_GLO, 2, 6), rec(E5_BDS, 6, 12), rec(E5_BDS, 0, 11),
              rec(E5_GAL, 6, 36), rec(E5_GAL, 5, 1), rec(E5_SBAS, 0, 133)})},
         {type_lines('S', gps_first), type_lines('R', types_of({"2C", "3Q"})),
          type_lines('C', types_of({"1I", "6I"})), type_lines('E', types_of({"7Q", "6C"}))}},
        {"measurements the store does not keep list nothing; an unlisted code is the first signal",
         {GNSS_TYPE_GPS, GNSS_TYPE_GLO, GNSS_TYPE_GAL},
         {e5({rec(E5_GPS, 4, 33), rec(E5_GPS, 2, 0), rec(E5_GLO, 2, 25), rec(E5_GAL, 4, 37),
              rec(E5_GAL, 5, 0), rec(E5_GAL, 1, 3), rec(E5_GAL, 6, 3), rec(9, 4, 7)})},
         {type_lines('G', gps_first), type_lines('R', gps_first),
          type_lines('E', types_of({"1C", "6C"}))}},
        {"a satellite the store does not keep leaves its signal to a later one that it keeps",
         {GNSS_TYPE_GPS},
         {e5({rec(E5_GPS, 4, 33), rec(E5_GPS, 2, 0)}), e5({rec(E5_GPS, 0, 1), rec(E5_GPS, 4, 40)}),
          e5({rec(E5_GPS, 2, 5), rec(E5_GPS, 4, 3)})},
         {type_lines('G', types_of({"1C", "2L", "5Q"}))}},
        {"a new signal among many records of a signal found: in a group of eight, and after",
         {GNSS_TYPE_GPS},
         {e5(std::vector<E5Record>(20, rec(E5_GPS, 0, 3))), [&] {
              std::vector<E5Record> r(19, rec(E5_GPS, 0, 5));
              // Index 7 is the last record of the first group of eight; index 18 lies in the three
              // left over after two groups (16 to 18). Both new signals must be found among
              // records of 1C, which the message before has already shown.
              r[7] = rec(E5_GPS, 2, 5);
              r[18] = rec(E5_GPS, 4, 5);
              return e5(r);
          }()},
         {type_lines('G', types_of({"1C", "2L", "5Q"}))}},
        {"unselected constellations have no line",
         {GNSS_TYPE_GAL},
         {e5({rec(E5_GPS, 4, 3), rec(E5_GAL, 4, 3)})},
         {type_lines('E', types_of({"5Q"}))}},
        {"a log whose first measurement message is 0xDD carries no extended record",
         {GNSS_TYPE_GPS},
         {vtx_test::msg_dd(1, {{3, 40, 2.2e7, 1.1e8, 10.0F, 0}}), e5({rec(E5_GPS, 4, 3)})},
         {type_lines('G', gps_first)}},
        {"a cut record counts for nothing",
         {GNSS_TYPE_GPS},
         {[&] {
             // Without its last byte the second record is incomplete, so its 5Q must not reach the
             // list.
             vtx_test::Bytes m = e5({rec(E5_GPS, 0, 3), rec(E5_GPS, 4, 3)});
             m.pop_back();
             return m;
         }()},
         {type_lines('G', gps_first)}},
    };
    for (const TypesCase& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole table, so the signals and the selection of the case before
        // have to be cleared here.
        vtx_test::reset_all_units();
        open(c.selected, c.messages);
        RINEX_put_obs_header();
        const std::vector<std::string> lines = split_lines(close());
        std::vector<std::string> got;
        for (const std::string& l : lines) {
            EXPECT_EQ(l.size(), 80U) << l;
            // Continuation lines carry the same label and are collected too. The size test keeps
            // substr(60) from throwing on a short line.
            if (l.size() == 80 && l.substr(60) == "SYS / # / OBS TYPES ") {
                got.push_back(l);
            }
        }
        std::vector<std::string> expected;
        for (const auto& group : c.lines) {
            expected.insert(expected.end(), group.begin(), group.end());
        }
        EXPECT_EQ(got, expected);
    }
}

// "%14.3f" with the two columns after it.
std::string field(double v, char lli = ' ') {
    // Sixteen columns: fourteen for the number, then the loss-of-lock character and a blank.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%14.3f%c ", v, lli);
    return buf;
}

// One signal is four values of 16 columns, so an undelivered signal is 64 blanks.
const std::string NO_SIGNAL(64, ' ');

TEST_F(RinexObsSignalsTest, SatelliteLinesFollowTheTypeLists) {
    // The log: GPS L1 C/A, L2C and L5 occur; L1C does not.
    const auto e5 = [](const std::vector<E5Record>& r) {
        return vtx_test::msg_e5(1, 1, 2400, 345600000, 1000, 0, r);
    };
    // QZSS and SBAS are selected without a record here, so they have no satellite line below. GPS
    // codes 0, 2 and 4 fix three groups of columns, Galileo codes 0 and 5 two.
    open(ALL6, {e5({rec(E5_GPS, 0, 5), rec(E5_GPS, 2, 7), rec(E5_GPS, 4, 5), rec(E5_GAL, 0, 2),
                    rec(E5_GAL, 5, 2), rec(E5_BDS, 4, 40), rec(E5_GLO, 0, 3)})});
    RINEX_put_obs_header();
    Obs_set_utc_time({2026, 1, 8, 8, 12, 30, 15.5});
    // Satellite, signal, pseudorange; the other values follow from the pseudorange.
    struct M {
        S16 gnss;
        S16 svid;
        U08 signal;
        D64 pr;
        U08 lli;
    };
    // Constellations, satellites and signals come unsorted, L5 before L1 C/A for GPS 5, and the
    // epoch must still come out in order. Seven measurements make five satellites, the count on
    // the epoch line.
    const std::vector<M> meas = {
        {GNSS_TYPE_GAL, 2, GAL_SIGNAL_TYPE_E5B, 2.61e7, 0},
        {GNSS_TYPE_GPS, 7, GPS_SIGNAL_TYPE_L2C, 2.07e7, 8},
        {GNSS_TYPE_GPS, 5, GPS_SIGNAL_TYPE_L5, 2.05e7, 8},
        {GNSS_TYPE_GPS, 5, GPS_SIGNAL_TYPE_L1CA, 2.04e7, 0},
        {GNSS_TYPE_BD2, 40, BD2_SIGNAL_TYPE_B2I, 3.8e7, 0},
        {GNSS_TYPE_GLO, 3, GLO_SIGNAL_TYPE_L1, 1.9e7, 0},
        {GNSS_TYPE_GAL, 2, GAL_SIGNAL_TYPE_E1, 2.6e7, 0},
    };
    for (const M& m : meas) {
        // For 2.04e7 the C/N0 is 20 after the cast to S16 and the Doppler is 204. The lambda
        // values repeats these casts, so the expected text rounds as the stored values do.
        Obs_set_measurement(1, m.svid, -2, m.gnss, m.signal, static_cast<S16>(m.pr / 1e6), m.lli, 0,
                            m.pr, m.pr / 0.19, static_cast<F32>(m.pr / 1e5), 0, 0, 0);
    }
    RINEX_put_obs_body();
    const auto values = [](D64 pr, bool lli) {
        return field(pr) + field(pr / 0.19, lli ? '1' : ' ') +
               field(static_cast<D64>(static_cast<F32>(pr / 1e5))) +
               field(static_cast<D64>(static_cast<S16>(pr / 1e6)));
    };
    const std::vector<std::string> expected = {
        "> 2026  1  8 12 30 15.5000000  0  5" + std::string(21, ' '),
        "G 5" + values(2.04e7, false) + NO_SIGNAL + values(2.05e7, true),
        "G 7" + NO_SIGNAL + values(2.07e7, true) + NO_SIGNAL,
        "R 3" + values(1.9e7, false),
        "E 2" + values(2.6e7, false) + values(2.61e7, false),
        "C40" + values(3.8e7, false),
    };
    const std::vector<std::string> lines = split_lines(close());
    // Guards the iterator arithmetic below, which skips the header by taking the last six lines.
    ASSERT_GE(lines.size(), expected.size());
    const std::vector<std::string> body(lines.end() - static_cast<long>(expected.size()),
                                        lines.end());
    EXPECT_EQ(body, expected);
}

}  // namespace
