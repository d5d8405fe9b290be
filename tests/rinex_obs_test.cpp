// The observation header (provisional and final, every line 80 characters, the GLONASS slot
// group growing past the provisional one) and the epoch records (field formats, loss of lock,
// satellite numbering and order, the dual-frequency BeiDou line).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "obs.h"
#include "rinex.h"
#include "rinex_internal.h"
#include "rinex_writer_thread.h"
#include "run_support.h"

namespace {

using vtx_test::split_lines;

// 2026-01-01 00:00:00 UTC: the creation stamp of every header below.
constexpr const char* STAMP_EPOCH = "1767225600";
// The same instant as the header prints it. With its trailing blank it is 20 characters and fills
// columns 41 to 60 of the PGM / RUN BY / DATE line.
constexpr const char* STAMP = "20260101 000000 UTC ";

// A header line as the file format defines it: data in columns 1-60, label in 61-80.
std::string hline(const std::string& data, const std::string& label) {
    std::string s = data;
    // resize cuts as well as pads, so longer data cannot push the label out of column 61. With the
    // newline a line is 81 bytes, the figure behind the header lengths in the tests below.
    s.resize(60, ' ');
    std::string l = label;
    l.resize(20, ' ');
    return s + l + "\n";
}

// Returns the header up to and including its last line. Without an END OF HEADER line the result
// is empty, and a caller that cuts the file at its size then sees the whole file as records.
std::string header_of(const std::string& file) {
    const std::string end = "END OF HEADER       \n";
    const std::size_t pos = file.find(end);
    return pos == std::string::npos ? std::string() : file.substr(0, pos + end.size());
}

class RinexObsTest : public testing::Test {
  protected:
    void SetUp() override {
        setenv("SOURCE_DATE_EPOCH", STAMP_EPOCH, 1);
        // The units are driven through free functions and keep selection, measurements and file
        // state between calls, so a test must not start with what the one before left behind.
        vtx_test::reset_all_units();
        dir_ = vtx_test::make_temp_dir();
    }
    void TearDown() override {
        vtx_test::reset_all_units();
        unsetenv("SOURCE_DATE_EPOCH");
    }
    // Creates the output files and selects the constellations, as a run does.
    void open(const std::vector<S16>& selected, S16 freq_mode = FREQ_MODE_L1_ONLY,
              S16 meas_type = OBS_TYPE_EXTENDED) {
        ASSERT_EQ(RINXE_init((dir_ + "/log.dat").c_str()), 1);
        for (S16 t : selected) {
            RINEX_set_output_measurement(t);
        }
        Obs_init(freq_mode);
        Obs_set_and_check_meas_type(meas_type);
    }
    // What the file holds so far, the records the writer holds back for its next write included.
    std::string contents() {
        // The position itself is not used. After tell, fflush(nullptr) empties the buffers of
        // every open output stream, so the test does not need the FILE of log.obs; without it
        // read_file could miss bytes still in memory.
        off_t pos = 0;
        EXPECT_TRUE(rinex_obs_file().tell(&pos));  // hands the file the records held
        std::fflush(nullptr);
        return vtx_test::read_file(dir_ + "/log.obs");
    }
    std::string close() {
        EXPECT_EQ(RINXE_close(), 1);
        return vtx_test::read_file(dir_ + "/log.obs");
    }
    std::string dir_;
};

const std::vector<S16> ALL = {GNSS_TYPE_GPS, GNSS_TYPE_QZSS, GNSS_TYPE_SBAS, GNSS_TYPE_GLO,
                              GNSS_TYPE_BD2};

// One line holds at most thirteen types, enough for the modes tested here, whose longest list is
// the eight of dual-frequency BeiDou. Unused slots are blank, so the label stays in its column.
std::string obs_types(char letter, const std::vector<std::string>& types) {
    char head[8];
    std::snprintf(head, sizeof head, "%c  %3zu", letter, types.size());
    std::string s = head;
    for (std::size_t i = 0; i < 13; ++i) {
        s += " " + (i < types.size() ? types[i] : std::string("   "));
    }
    return hline(s, "SYS / # / OBS TYPES");
}

const std::string ZERO_XYZ = "        0.0000        0.0000        0.0000";
// Five integers of 6 columns, the seconds as %13.7f, five blanks and the time system. Real times
// use the same layout, so the final header can replace this line without changing its length.
const std::string ZERO_TIME = "     0     0     0     0     0    0.0000000     GPS";
const std::string NO_SLOT = "  0";

// Compares the whole header, so a change to a line, its place or its padding shows here. No
// position, time or GLONASS slot has been set, hence the zeros. Dual-frequency mode gives BeiDou
// eight types, ordered by kind (C1I C7I L1I L7I and so on) and not by signal as in the all-signals
// mode.
TEST_F(RinexObsTest, ProvisionalHeaderAllConstellationsDualFrequency) {
    open(ALL, FREQ_MODE_DUAL);
    RINEX_put_obs_header();
    const std::string expected =
        hline("     3.02           OBSERVATION DATA    M: Mixed", "RINEX VERSION / TYPE") +
        hline(std::string("convert_veltrox_raw Veltrox Corp.       ") + STAMP,
              "PGM / RUN BY / DATE") +
        hline("Test version 0.1", "COMMENT") + hline("", "MARKER NAME") +
        hline("", "MARKER NUMBER") + hline("", "MARKER TYPE") +
        hline("Veltrox Corp.", "OBSERVER / AGENCY") + hline("", "REC # / TYPE / VERS") +
        hline("", "ANT # / TYPE") + hline(ZERO_XYZ, "APPROX POSITION XYZ") +
        hline(ZERO_XYZ, "ANTENNA: DELTA H/E/N") + obs_types('G', {"C1C", "L1C", "D1C", "S1C"}) +
        obs_types('J', {"C1C", "L1C", "D1C", "S1C"}) +
        obs_types('S', {"C1C", "L1C", "D1C", "S1C"}) +
        obs_types('R', {"C1C", "L1C", "D1C", "S1C"}) +
        obs_types('C', {"C1I", "C7I", "L1I", "L7I", "D1I", "D7I", "S1I", "S7I"}) +
        hline(ZERO_TIME, "TIME OF FIRST OBS") + hline(ZERO_TIME, "TIME OF LAST OBS") +
        hline(NO_SLOT, "GLONASS SLOT / FRQ #") + hline("", "END OF HEADER");
    EXPECT_EQ(close(), expected);
}

struct SelectionCase {
    const char* what;
    std::vector<S16> selected;
    S16 freq_mode;
    std::string system;                   // text of line 1
    std::vector<std::string> type_lines;  // SYS / # / OBS TYPES lines in order
    bool slot_line;
};

TEST_F(RinexObsTest, SystemAndObservationTypesOfEachSelection) {
    const std::string g = obs_types('G', {"C1C", "L1C", "D1C", "S1C"});
    const std::string j = obs_types('J', {"C1C", "L1C", "D1C", "S1C"});
    const std::string s = obs_types('S', {"C1C", "L1C", "D1C", "S1C"});
    const std::string r = obs_types('R', {"C1C", "L1C", "D1C", "S1C"});
    const std::string c4 = obs_types('C', {"C1I", "L1I", "D1I", "S1I"});
    const std::string c8 = obs_types('C', {"C1I", "C7I", "L1I", "L7I", "D1I", "D7I", "S1I", "S7I"});
    // Dual mode leaves the GPS list as it is and doubles the BeiDou list. With one constellation
    // the first line names it, with several it says Mixed. Selecting nothing gives the text for
    // GPS but no type line, and Galileo alone has no type line either. The case with GLONASS
    // selected before GPS shows that the header order does not follow the selection order.
    const std::vector<SelectionCase> cases = {
        {"GPS", {GNSS_TYPE_GPS}, FREQ_MODE_L1_ONLY, "G: GPS", {g}, false},
        {"GPS in dual mode", {GNSS_TYPE_GPS}, FREQ_MODE_DUAL, "G: GPS", {g}, false},
        {"QZSS", {GNSS_TYPE_QZSS}, FREQ_MODE_L1_ONLY, "J: QZSS", {j}, false},
        {"SBAS", {GNSS_TYPE_SBAS}, FREQ_MODE_L1_ONLY, "S: SBAS Payload", {s}, false},
        {"GLONASS", {GNSS_TYPE_GLO}, FREQ_MODE_L1_ONLY, "R: GLONASS", {r}, true},
        {"BeiDou", {GNSS_TYPE_BD2}, FREQ_MODE_L1_ONLY, "C: BeiDou", {c4}, false},
        {"BeiDou dual", {GNSS_TYPE_BD2}, FREQ_MODE_DUAL, "C: BeiDou", {c8}, false},
        {"Galileo alone", {GNSS_TYPE_GAL}, FREQ_MODE_L1_ONLY, "E: Galielo", {}, false},
        {"GPS and GLONASS",
         {GNSS_TYPE_GLO, GNSS_TYPE_GPS},
         FREQ_MODE_L1_ONLY,
         "M: Mixed",
         {g, r},
         true},
        {"all, single frequency", ALL, FREQ_MODE_L1_ONLY, "M: Mixed", {g, j, s, r, c4}, true},
        {"nothing selected", {}, FREQ_MODE_L1_ONLY, "G: GPS", {}, false},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.what);
        vtx_test::reset_all_units();
        open(c.selected, c.freq_mode);
        RINEX_put_obs_header();
        const std::vector<std::string> lines = split_lines(close());
        // The shortest header has eleven lines before the types, two observation times and the end
        // line, 14 in all. The indexing below relies on it.
        ASSERT_GE(lines.size(), 14U);
        for (const std::string& l : lines) {
            EXPECT_EQ(l.size(), 80U) << l;
        }
        EXPECT_EQ(lines[0] + "\n", hline("     3.02           OBSERVATION DATA    " + c.system,
                                         "RINEX VERSION / TYPE"));
        // Index of the first type line; k then moves through the rest of the header. For GPS alone
        // it ends at 11 + 1 + 2 + 1 = 15, and the last check makes sure that no further line
        // follows.
        std::size_t k = 11;
        for (const std::string& t : c.type_lines) {
            ASSERT_LT(k, lines.size());
            EXPECT_EQ(lines[k++] + "\n", t);
        }
        EXPECT_EQ(lines[k++].substr(60), "TIME OF FIRST OBS   ");
        EXPECT_EQ(lines[k++].substr(60), "TIME OF LAST OBS    ");
        if (c.slot_line) {
            EXPECT_EQ(lines[k++] + "\n", hline(NO_SLOT, "GLONASS SLOT / FRQ #"));
        }
        EXPECT_EQ(lines[k++].substr(60), "END OF HEADER       ");
        EXPECT_EQ(k, lines.size());
    }
}

// The header is written twice: a provisional one first and, after RINXE_rewinding, a final one
// over it with the position and times set in between.
TEST_F(RinexObsTest, PositionAndEpochTimesOfTheFinalHeader) {
    open({GNSS_TYPE_GPS});
    RINEX_put_obs_header();
    Obs_set_receiver_pos({-2148744.123456, 4426641.5, -4044655.98765});
    Obs_set_start_utc_time({2026, 1, 8, 8, 0, 0, 0.5});
    // The fourth member is the day of the year and does not appear in the header. The seconds
    // round to 59.9999962 at seven decimals and must not become 60.
    Obs_set_end_utc_time({2026, 12, 31, 365, 23, 59, 59.999996185302734});
    ASSERT_EQ(RINXE_rewinding(), 1);
    RINEX_put_obs_header();
    const std::vector<std::string> lines = split_lines(close());
    ASSERT_EQ(lines.size(), 15U);
    EXPECT_EQ(lines[9] + "\n",
              hline(" -2148744.1235  4426641.5000 -4044655.9877", "APPROX POSITION XYZ"));
    EXPECT_EQ(lines[12] + "\n",
              hline("  2026     1     8     0     0    0.5000000     GPS", "TIME OF FIRST OBS"));
    EXPECT_EQ(lines[13] + "\n",
              hline("  2026    12    31    23    59   59.9999962     GPS", "TIME OF LAST OBS"));
}

// Slot s carries frequency number (s mod 16) - 7, so every number from -7 to 8 appears.
S16 k_of_slot(S16 slot) {
    // Slot 1 gives -6, slot 15 gives 8, slot 16 starts again at -7 and slot 24 gives 1.
    return static_cast<S16>(slot % 16 - 7);
}

struct SlotGroupCase {
    int nslots;  // slots 1..n are seen, in descending order
    std::vector<std::string> lines;
};

TEST_F(RinexObsTest, FinalHeaderSlotGroupsKeepTheRecordsIntact) {
    // A slot field is seven columns, a blank, R01, a blank and a two-column frequency number.
    // Eight of them follow a three-column count: 3 + 8 * 7 = 59.
    const std::string e = "       ";  // an empty slot field
    // Eight slots fill one line, so the header keeps its provisional length. Nine need a second
    // line, 81 bytes more, and 24 a third, 162 bytes more; in those cases the records have to end
    // up further back in the file, unchanged.
    const std::vector<SlotGroupCase> cases = {
        {0, {hline(NO_SLOT, "GLONASS SLOT / FRQ #")}},
        {8,
         {hline("  8 R01 -6 R02 -5 R03 -4 R04 -3 R05 -2 R06 -1 R07  0 R08  1",
                "GLONASS SLOT / FRQ #")}},
        {9,
         {hline("  9 R01 -6 R02 -5 R03 -4 R04 -3 R05 -2 R06 -1 R07  0 R08  1",
                "GLONASS SLOT / FRQ #"),
          hline("    R09  2" + e + e + e + e + e + e + e, "GLONASS SLOT / FRQ #")}},
        {24,
         {hline(" 24 R01 -6 R02 -5 R03 -4 R04 -3 R05 -2 R06 -1 R07  0 R08  1",
                "GLONASS SLOT / FRQ #"),
          hline("    R09  2 R10  3 R11  4 R12  5 R13  6 R14  7 R15  8 R16 -7",
                "GLONASS SLOT / FRQ #"),
          hline("    R17 -6 R18 -5 R19 -4 R20 -3 R21 -2 R22 -1 R23  0 R24  1",
                "GLONASS SLOT / FRQ #")}},
    };
    for (const SlotGroupCase& c : cases) {
        SCOPED_TRACE(c.nslots);
        vtx_test::reset_all_units();
        open({GNSS_TYPE_GPS, GNSS_TYPE_GLO});
        RINEX_put_obs_header();
        // Taken before the first record, so this is the header alone. It is both the base of the
        // expected final header and the point from which the records are searched.
        const std::string provisional = contents();
        // Enough epochs for a body of several copy chunks.
        const int nepochs = c.nslots == 24 ? 2500 : 3;
        for (int ep = 0; ep < nepochs; ++ep) {
            // One epoch a second from 00:00:00; the last of 2500 is 00:41:39.
            Obs_set_utc_time({2026, 1, 8, 8, static_cast<S16>(ep / 3600 % 24),
                              static_cast<S16>(ep / 60 % 60), static_cast<D64>(ep % 60)});
            // Descending order shows that the slot lines of the header are sorted and do not
            // follow the order of arrival. With nslots 0 the loop does not run.
            for (S16 slot = static_cast<S16>(c.nslots); slot >= 1; --slot) {
                // The values differ by slot and by epoch, so a piece of the body that is moved to
                // the wrong place or copied twice does not match.
                Obs_set_measurement(1, slot, k_of_slot(slot), GNSS_TYPE_GLO, 0, 40, 0, 0,
                                    19000000.0 + 1000.0 * slot + ep, 1.0e8 + ep, 100.0F, 0, 0, 0);
            }
            for (S16 prn = 1; prn <= 9; ++prn) {
                Obs_set_measurement(1, prn, 0, GNSS_TYPE_GPS, 0, 45, 0, 0, 2.0e7 + prn * 7.0 + ep,
                                    -3.0e8 + ep, -50.0F, 0, 0, 0);
            }
            RINEX_put_obs_body();
            // Empties the epoch just written. The slots seen must survive this, since the final
            // header lists them after the last reset.
            Obs_reset_all_measurement();
        }
        const std::string before = contents();
        // The records begin with the first epoch line: the room before them has already grown
        // for the slot lines when the slots were seen before the records were written.
        const std::string body = before.substr(before.find("> 2026", provisional.size()));
        // The rewind comes first, so that the second header lands at the start of the file and not
        // after the records.
        ASSERT_EQ(RINXE_rewinding(), 1);
        RINEX_put_obs_header();
        const std::string file = close();

        std::string slot_lines;
        for (const std::string& l : c.lines) {
            slot_lines += l;
        }
        const std::string final_header = header_of(file);
        // The final header differs from the provisional one only in the slot group and in the
        // observation times: no epoch start or end was recorded here, so they are the first and
        // the last measurement time set (the position is left at zero).
        std::string expected_header = provisional;
        const std::string provisional_slot = hline(NO_SLOT, "GLONASS SLOT / FRQ #");
        expected_header.replace(expected_header.find(provisional_slot), provisional_slot.size(),
                                slot_lines);
        const int last = nepochs - 1;
        for (const auto& [label, ep] :
             {std::pair{"TIME OF FIRST OBS", 0}, {"TIME OF LAST OBS", last}}) {
            // A line is 5 * 6 + 13 + 5 + 12 + 20 columns and a newline, 81 bytes, which fits the
            // buffer with its terminator. The last of 2500 epochs prints 0, 41 and 39.0000000.
            char line[96];
            std::snprintf(line, sizeof line, "%6d%6d%6d%6d%6d%13.7f     %-12s%-20s\n", 2026, 1, 8,
                          ep / 3600 % 24, ep / 60 % 60, static_cast<double>(ep % 60), "GPS", label);
            const std::string zeros =
                hline("     0     0     0     0     0    0.0000000     GPS", label);
            // Both texts are 81 bytes, so the observation times do not alter the header length;
            // only the slot lines do.
            expected_header.replace(expected_header.find(zeros), zeros.size(), line);
        }
        EXPECT_EQ(final_header, expected_header);
        EXPECT_EQ(file.size(), final_header.size() + body.size());
        // EXPECT_TRUE on the comparison keeps gtest from printing both texts on failure: 2500
        // epochs of 33 satellites are 2500 * (57 + 33 * 68) bytes, about 5.7 MB.
        EXPECT_TRUE(file.substr(final_header.size()) == body) << "records changed";
    }
}

TEST_F(RinexObsTest, FinalHeaderOfEqualLengthIsRewrittenInPlace) {
    open(ALL);
    RINEX_put_obs_header();
    const std::size_t header_len = contents().size();
    Obs_set_utc_time({2026, 1, 8, 8, 0, 0, 0.0});
    Obs_set_measurement(1, 5, 0, GNSS_TYPE_GPS, 0, 45, 0, 0, 2.0e7, 1.0e6, 1.0F, 0, 0, 0);
    RINEX_put_obs_body();
    const std::string body = contents().substr(header_len);
    // Set after the epoch was written, so no record holds it, yet its slot must be in the final
    // header. The count 0 becomes 1 with R03 -2 behind it, inside the padding of the same line, so
    // the length stays the same and the body stays where it was.
    Obs_set_measurement(1, 3, -2, GNSS_TYPE_GLO, 0, 45, 0, 0, 2.0e7, 1.0e6, 1.0F, 0, 0, 0);
    ASSERT_EQ(RINXE_rewinding(), 1);
    RINEX_put_obs_header();
    const std::string file = close();
    EXPECT_EQ(header_of(file).size(), header_len);
    EXPECT_EQ(file.substr(header_len), body);
    EXPECT_NE(file.find("  1 R03 -2"), std::string::npos);
}

// The records reach the file in writes of 128 KiB that end on multiples of 128 KiB in the file,
// the first one included (it follows a header of any length); none is lost by being held back,
// whether the run ends with a rewind and final header or a close.
TEST_F(RinexObsTest, RecordsReachTheFileInAlignedWritesAndNoneIsHeldBack) {
    for (const bool final_header : {true, false}) {
        SCOPED_TRACE(final_header ? "rewind and final header" : "close only");
        vtx_test::reset_all_units();
        // The writes are watched as they happen: without the writer thread, whose writes land
        // when it gets to them (rinex_writer_thread_test.cpp shows the same bytes with it).
        rinex_writer_thread_set_use(WriterThreadUse::NEVER);
        open({GNSS_TYPE_GPS});
        RINEX_put_obs_header();
        const std::string obs = dir_ + "/log.obs";
        std::fflush(nullptr);
        // What has reached the file before the first record. If that is the GPS header of 15
        // lines, 1215 bytes, the first write brings 131072 - 1215 = 129857 bytes and the next ones
        // 131072.
        std::size_t size = std::filesystem::file_size(obs);
        int nepochs = 0;
        int writes = 0;
        // Until the records have reached the file three times.
        while (writes < 3) {
            // Ends the loop if the records do not reach the file. An epoch here is 57 + 12 * 68 =
            // 873 bytes, so a write is due about every 150 epochs.
            ASSERT_LT(nepochs, 100000);
            Obs_set_utc_time({2026, 1, 8, 8, static_cast<S16>(nepochs / 3600 % 24),
                              static_cast<S16>(nepochs / 60 % 60), static_cast<D64>(nepochs % 60)});
            for (S16 prn = 1; prn <= 12; ++prn) {
                Obs_set_measurement(1, prn, 0, GNSS_TYPE_GPS, 0, 45, 0, 0,
                                    2.0e7 + prn * 7.0 + nepochs, -3.0e8 + nepochs, -50.0F, 0, 0, 0);
            }
            RINEX_put_obs_body();
            Obs_reset_all_measurement();
            ++nepochs;
            // Empties the stdio buffers and leaves the records the writer holds back where they
            // are. contents() would not do here: its tell call hands them over and so changes the
            // writes being watched.
            std::fflush(nullptr);
            const std::size_t now = std::filesystem::file_size(obs);
            if (now != size) {
                constexpr std::size_t WRITE_SIZE = std::size_t{128} * 1024;
                EXPECT_EQ(now % WRITE_SIZE, 0U) << now;
                // An epoch is far smaller than a write, so the file can grow by one write at most
                // between two looks at its size. The first growth fills up to the first multiple,
                // the later ones are whole writes.
                EXPECT_EQ(now - size, writes == 0 ? WRITE_SIZE - size % WRITE_SIZE : WRITE_SIZE);
                size = now;
                ++writes;
            }
        }
        if (final_header) {
            ASSERT_EQ(RINXE_rewinding(), 1);
            RINEX_put_obs_header();
        }
        const std::string file = close();
        EXPECT_GT(file.size(), size);
        std::size_t epoch_lines = 0;
        for (const std::string& l : split_lines(file.substr(header_of(file).size()))) {
            epoch_lines += l.rfind("> 2026", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(epoch_lines, static_cast<std::size_t>(nepochs));
        // The last value ends with a blank loss-of-lock column, a blank and the newline, so a file
        // cut short within its last line fails here.
        EXPECT_EQ(file.substr(file.size() - 3), "  \n");
    }
}

// ---- Records ----

struct Meas {
    S16 gnss_type;
    S16 svid;  // own number
    // 0 stands for the signal that the single-frequency lines print, as the cases for the five
    // constellations show.
    U08 signal_type;
    S16 cn0;
    // Both 1 and 8 are used below, and both print as 1 in the column right after the carrier
    // phase.
    U08 lli;
    D64 pr;
    D64 carr_phase;
    F32 doppler;
};

struct RecordCase {
    const char* what;
    std::vector<S16> selected;
    S16 freq_mode;
    UTC_TIME_T time;
    std::vector<Meas> meas;
    // The whole file: this test writes no header, so an empty string means that the epoch left
    // nothing at all.
    std::string expected;
};

// 2 + 33 + 21 = 56 columns; the number of satellites is the last number of the text passed in.
std::string epoch_line(const std::string& time_and_count) {
    return "> " + time_and_count + std::string(21, ' ') + "\n";
}

// A value takes three decimals if that fits 14 columns, else two, else one: -1.0e9 prints as
// -1000000000.00 and -1.0e10 as -10000000000.0. One that still does not fit, like -1.0e15, is left
// blank, as are NaN and infinity. A blank carrier phase loses its loss-of-lock mark too.
TEST_F(RinexObsTest, EpochRecords) {
    const UTC_TIME_T noon{2026, 1, 8, 8, 12, 0, 0.5};
    // Constellations come out as G, R, C, J, S and satellites ascending within each, whatever the
    // order of the measurements. QZSS 193 prints as J 1 and SBAS 127 as S27. In a dual BeiDou line
    // a frequency without a measurement prints 0.000, while a measured value that is not a number
    // leaves blanks. The epoch count covers the satellites that get a line: not those of an
    // unselected constellation, nor one measured only on a signal its line does not print.
    const std::vector<RecordCase> cases = {
        {"one GPS satellite",
         {GNSS_TYPE_GPS},
         FREQ_MODE_L1_ONLY,
         noon,
         {{GNSS_TYPE_GPS, 5, 0, 45, 0, 21000000.125, 123456.789, -1234.5F}},
         epoch_line("2026  1  8 12  0  0.5000000  0  1") +
             "G 5  21000000.125      123456.789       -1234.500          45.000  \n"},
        {"loss of lock marks the carrier phase only",
         {GNSS_TYPE_GPS},
         FREQ_MODE_L1_ONLY,
         {1999, 12, 31, 365, 23, 59, 59.999996185302734},
         {{GNSS_TYPE_GPS, 32, 0, 7, 8, 19999999.9996, -999999999.999, 0.0F}},
         epoch_line("1999 12 31 23 59 59.9999962  0  1") +
             "G32  20000000.000  -999999999.9991          0.000           7.000  \n"},
        {"satellite numbers and constellation order",
         ALL,
         FREQ_MODE_L1_ONLY,
         noon,
         {{GNSS_TYPE_SBAS, 127, 0, 40, 0, 1.0, 2.0, 3.0F},
          {GNSS_TYPE_QZSS, 193, 0, 41, 0, 1.0, 2.0, 3.0F},
          {GNSS_TYPE_BD2, 14, 0, 42, 0, 1.0, 2.0, 3.0F},
          {GNSS_TYPE_BD2, 2, 0, 43, 0, 1.0, 2.0, 3.0F},
          {GNSS_TYPE_GLO, 12, 0, 44, 0, 1.0, 2.0, 3.0F},
          {GNSS_TYPE_GPS, 17, 0, 45, 0, 1.0, 2.0, 3.0F}},
         epoch_line("2026  1  8 12  0  0.5000000  0  6") +
             "G17         1.000           2.000           3.000          45.000  \n"
             "R12         1.000           2.000           3.000          44.000  \n"
             "C 2         1.000           2.000           3.000          43.000  \n"
             "C14         1.000           2.000           3.000          42.000  \n"
             "J 1         1.000           2.000           3.000          41.000  \n"
             "S27         1.000           2.000           3.000          40.000  \n"},
        {"unselected constellations are left out of lines and count",
         {GNSS_TYPE_GLO},
         FREQ_MODE_L1_ONLY,
         noon,
         {{GNSS_TYPE_GPS, 1, 0, 45, 0, 1.0, 2.0, 3.0F},
          {GNSS_TYPE_GLO, 3, 0, 41, 0, 4.0, 5.0, 6.0F}},
         epoch_line("2026  1  8 12  0  0.5000000  0  1") +
             "R 3         4.000           5.000           6.000          41.000  \n"},
        {"an epoch of unselected constellations only is not written",
         {GNSS_TYPE_GLO},
         FREQ_MODE_L1_ONLY,
         noon,
         {{GNSS_TYPE_GPS, 1, 0, 45, 0, 1.0, 2.0, 3.0F}},
         ""},
        {"dual BeiDou line, B1I only",
         {GNSS_TYPE_BD2, GNSS_TYPE_GPS},
         FREQ_MODE_DUAL,
         noon,
         {{GNSS_TYPE_BD2, 7, BD2_SIGNAL_TYPE_B1I, 39, 8, 38000000.5, 199999999.5, -2500.25F},
          {GNSS_TYPE_GPS, 9, GPS_SIGNAL_TYPE_L1CA, 45, 0, 1.0, 2.0, 3.0F},
          {GNSS_TYPE_GPS, 9, GPS_SIGNAL_TYPE_L2C, 30, 8, 9.0, 9.0, 9.0F}},
         epoch_line("2026  1  8 12  0  0.5000000  0  2") +
             "G 9         1.000           2.000           3.000          45.000  \n"
             "C 7  38000000.500           0.000   199999999.5001          0.000       -2500.250"
             "           0.000          39.000           0.000  \n"},
        {"dual BeiDou line, both frequencies",
         {GNSS_TYPE_BD2},
         FREQ_MODE_DUAL,
         noon,
         {{GNSS_TYPE_BD2, 1, BD2_SIGNAL_TYPE_B2I, 33, 8, 38000002.25, -0.5, 12.5F},
          {GNSS_TYPE_BD2, 1, BD2_SIGNAL_TYPE_B1I, 39, 0, 38000001.75, 1.5, -12.5F}},
         epoch_line("2026  1  8 12  0  0.5000000  0  1") +
             "C 1  38000001.750    38000002.250           1.500          -0.5001"
             "        -12.500          12.500          39.000          33.000  \n"},
        {"dual BeiDou lines of an epoch with both frequencies for some satellites only",
         {GNSS_TYPE_BD2},
         FREQ_MODE_DUAL,
         noon,
         {{GNSS_TYPE_BD2, 2, BD2_SIGNAL_TYPE_B1I, 39, 0, 38000001.75, 1.5, -12.5F},
          {GNSS_TYPE_BD2, 4, BD2_SIGNAL_TYPE_B1I, 40, 8, 38000003.5, -2.25, 7.0F},
          {GNSS_TYPE_BD2, 4, BD2_SIGNAL_TYPE_B2I, 33, 8, 38000002.25, -0.5, 12.5F},
          {GNSS_TYPE_BD2, 6, BD2_SIGNAL_TYPE_B2I, 30, 0, 38000005.0, 3.0, 1.0F}},
         epoch_line("2026  1  8 12  0  0.5000000  0  3") +
             "C 2  38000001.750           0.000           1.500           0.000 "
             "        -12.500           0.000          39.000           0.000  \n"
             "C 4  38000003.500    38000002.250          -2.2501         -0.5001"
             "          7.000          12.500          40.000          33.000  \n"
             "C 6         0.000    38000005.000           0.000           3.000 "
             "          0.000           1.000           0.000          30.000  \n"},
        {"dual BeiDou lines of an epoch without the second frequency, wide values included",
         {GNSS_TYPE_BD2},
         FREQ_MODE_DUAL,
         noon,
         {{GNSS_TYPE_BD2, 1, BD2_SIGNAL_TYPE_B1I, 300, 1, 38000001.75, -1.0e9, NAN},
          {GNSS_TYPE_BD2, 63, BD2_SIGNAL_TYPE_B1I, 40, 0, -0.0004, 0.0, -2500.25F}},
         // C1I C7I L1I L7I D1I D7I S1I S7I, 16 columns each.
         epoch_line("2026  1  8 12  0  0.5000000  0  2") + "C 1" + "  38000001.750  " +
             "         0.000  " + "-1000000000.001 " + "         0.000  " + std::string(16, ' ') +
             "         0.000  " + "       300.000  " + "         0.000  " + "\n" + "C63" +
             "        -0.000  " + "         0.000  " + "         0.000  " + "         0.000  " +
             "     -2500.250  " + "         0.000  " + "        40.000  " + "         0.000  " +
             "\n"},
        {"a satellite measured only on a signal its line does not print gets no line",
         {GNSS_TYPE_BD2, GNSS_TYPE_GPS},
         FREQ_MODE_L1_ONLY,
         noon,
         {{GNSS_TYPE_BD2, 1, BD2_SIGNAL_TYPE_B2I, 33, 8, 38000002.25, -0.5, 12.5F},
          {GNSS_TYPE_GPS, 4, GPS_SIGNAL_TYPE_L2C, 30, 0, 9.0, 9.0, 9.0F},
          {GNSS_TYPE_GPS, 6, GPS_SIGNAL_TYPE_L1CA, 45, 0, 1.0, 2.0, 3.0F}},
         epoch_line("2026  1  8 12  0  0.5000000  0  1") +
             "G 6         1.000           2.000           3.000          45.000  \n"},
        {"an epoch whose satellites have only signals their lines do not print is not written",
         {GNSS_TYPE_BD2, GNSS_TYPE_GPS},
         FREQ_MODE_L1_ONLY,
         noon,
         {{GNSS_TYPE_BD2, 1, BD2_SIGNAL_TYPE_B2I, 33, 8, 38000002.25, -0.5, 12.5F},
          {GNSS_TYPE_GPS, 4, GPS_SIGNAL_TYPE_L2C, 30, 0, 9.0, 9.0, 9.0F}},
         ""},
        // No reader parses "nan" or "inf": a value that is not a number is missing as well.
        {"a value too large for its field even with one decimal is missing, and so are NaN and "
         "infinity",
         {GNSS_TYPE_GPS},
         FREQ_MODE_L1_ONLY,
         noon,
         {{GNSS_TYPE_GPS, 3, 0, -5, 0, -1.0e15, NAN, INFINITY}},
         epoch_line("2026  1  8 12  0  0.5000000  0  1") + "G 3" + std::string(48, ' ') +
             "        -5.000  \n"},
        {"a missing carrier phase takes its loss-of-lock column with it",
         {GNSS_TYPE_BD2},
         FREQ_MODE_DUAL,
         noon,
         {{GNSS_TYPE_BD2, 3, BD2_SIGNAL_TYPE_B1I, 40, 1, NAN, -INFINITY, -INFINITY},
          {GNSS_TYPE_BD2, 3, BD2_SIGNAL_TYPE_B2I, 41, 1, 2.0e7, 1.5, NAN}},
         epoch_line("2026  1  8 12  0  0.5000000  0  1") + "C 3" + std::string(16, ' ') +
             "  20000000.000  " + std::string(16, ' ') + "         1.5001 " + std::string(32, ' ') +
             "        40.000          41.000  \n"},
        {"the carrier phase -1e9 of the wrap and a Doppler of 1e10 Hz keep their columns with "
         "two decimals",
         {GNSS_TYPE_GPS},
         FREQ_MODE_L1_ONLY,
         noon,
         {{GNSS_TYPE_GPS, 3, 0, 40, 1, 2.2e7, -1.0e9, 1.0e10F}},
         epoch_line("2026  1  8 12  0  0.5000000  0  1") +
             "G 3  22000000.000  -1000000000.001 10000000000.00          40.000  \n"},
        {"values needing one decimal to fit",
         {GNSS_TYPE_GPS},
         FREQ_MODE_L1_ONLY,
         noon,
         {{GNSS_TYPE_GPS, 3, 0, 40, 0, -1.0e10, 999999999999.94, -17179869184.0F}},
         epoch_line("2026  1  8 12  0  0.5000000  0  1") +
             "G 3-10000000000.0  999999999999.9  -17179869184.0          40.000  \n"},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs an empty store, since this loop does not clear the measurements after
        // writing the epoch.
        vtx_test::reset_all_units();
        open(c.selected, c.freq_mode);
        Obs_set_utc_time(c.time);
        for (const Meas& m : c.meas) {
            Obs_set_measurement(1, m.svid, 0, m.gnss_type, m.signal_type, m.cn0, m.lli, 0, m.pr,
                                m.carr_phase, m.doppler, 0, 0, 0);
        }
        RINEX_put_obs_body();
        const std::string file = close();
        EXPECT_EQ(file, c.expected);
        // Epoch lines are 56 characters, satellite lines 67 (131 for dual BeiDou) while the
        // values fit their fields.
        const bool fits = file.find("nan") == std::string::npos;
        for (const std::string& l : split_lines(file)) {
            if (l[0] == '>') {
                EXPECT_EQ(l.size(), 56U);
            } else if (fits) {
                // 3 + 4 * 16 = 67 and 3 + 8 * 16 = 131. The dual layout applies to the C lines, so
                // a GPS line in the same epoch stays at 67.
                EXPECT_EQ(l.size(), l[0] == 'C' && c.freq_mode == FREQ_MODE_DUAL ? 131U : 67U);
            }
        }
    }
}

}  // namespace
