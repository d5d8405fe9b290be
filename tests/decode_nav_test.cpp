// Navigation data messages 0xE0..0xE3: unpacking into navigation words, the satellite, subframe
// and string filters, the constellation selection and the record request.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "const.h"
#include "decode_binmsg_internal.h"
#include "encode_beidou.h"
#include "encode_glonass.h"
#include "encode_gps.h"
#include "ephemeris.h"
#include "glo_bds_samples.h"
#include "gps_samples.h"
#include "log_builder.h"
#include "nav.h"
#include "rinex.h"
#include "run_support.h"
#include "subframe.h"

namespace vtx_test {
namespace {

struct Request {
    S16 enable = 0;
    S16 gnss_type = GNSS_TYPE_NONE;
    S16 svid = -1;
    bool operator==(const Request& o) const {
        return enable == o.enable && gnss_type == o.gnss_type && svid == o.svid;
    }
};

std::ostream& operator<<(std::ostream& os, const Request& r) {
    return os << "{" << r.enable << "," << r.gnss_type << "," << r.svid << "}";
}

const Request kNone = {};

using Extractor = void (*)(const U08*, U16, S16*, S16*, S16*);

Request run(Extractor fn, const Bytes& payload) {
    Request r;
    fn(payload.data(), static_cast<U16>(payload.size()), &r.enable, &r.gnss_type, &r.svid);
    return r;
}

class DecodeNavTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_all_units();
        SF_init();
    }
    void TearDown() override { reset_all_units(); }
    static void select(std::initializer_list<S16> types) {
        for (S16 t : types) {
            RINEX_set_output_measurement(t);
        }
    }

    // The three 0xE0 subframes of an ephemeris for `prn`; the last result is returned.
    static std::vector<Request> send_gps(U08 prn, const synth::GpsEphemerisValues& v) {
        const auto sf = synth::encode_gps_ephemeris(v);
        std::vector<Request> out;
        for (U08 s = 1; s <= 3; ++s) {
            out.push_back(run(extract_gps_subframe_msg, msg_e0(prn, s, sf[s - 1].data())));
        }
        return out;
    }
};

TEST_F(DecodeNavTest, GpsSubframesRequestTheRecordOnTheThirdSubframe) {
    select({GNSS_TYPE_GPS});
    const auto r = send_gps(9, gps_g01_2023_03_14());
    EXPECT_EQ(r[0], kNone);
    EXPECT_EQ(r[1], kNone);
    EXPECT_EQ(r[2], (Request{1, GNSS_TYPE_GPS, 9}));
    // The words reached the collector in the 30-bit layout: the decoded record is the source.
    const EPH_T* eph = Eph_gps_qzss_get_reference(GNSS_TYPE_GPS, 9);
    EXPECT_EQ(eph->toe, 172800);
    EXPECT_EQ(eph->IODC, 12);
    EXPECT_NEAR(eph->sqrt_A, 5153.655818939, 1e-5);
    // The same subframes again: no request, the dispatcher's values left alone.
    EXPECT_EQ(send_gps(9, gps_g01_2023_03_14())[2], kNone);
}

TEST_F(DecodeNavTest, QzssPrnsGoToTheQzssCollector) {
    select({GNSS_TYPE_QZSS});
    EXPECT_EQ(send_gps(195, qzss_j02_2023_03_14())[2], (Request{1, GNSS_TYPE_QZSS, 3}));
    EXPECT_EQ(Eph_gps_qzss_get_reference(GNSS_TYPE_QZSS, 3)->IODC, 957);
    EXPECT_EQ(send_gps(197, qzss_j02_2023_03_14())[2], (Request{1, GNSS_TYPE_QZSS, 5}));
}

// Satellites and subframes without a place are dropped whatever the selection.
TEST_F(DecodeNavTest, GpsFilters) {
    select({GNSS_TYPE_GPS, GNSS_TYPE_QZSS});
    const auto v = gps_g01_2023_03_14();
    struct Case {
        U08 prn;
        const char* why;
    };
    const std::vector<Case> dropped = {
        {0, "PRN 0 has no table entry"},
        {33, "SBAS range"},
        {40, "SBAS"},
        {192, "below QZSS"},
        {203, "above QZSS"},
        {255, "above QZSS"},
    };
    for (const Case& c : dropped) {
        EXPECT_EQ(send_gps(c.prn, v)[2], kNone) << int{c.prn} << " " << c.why;
    }
    // Subframe numbers other than 1..4 are dropped: a set whose third part comes as
    // subframe 0 or 5 is never complete.
    const auto sf = synth::encode_gps_ephemeris(v);
    for (U08 bad_sfid : {0, 5, 6, 255}) {
        run(extract_gps_subframe_msg, msg_e0(4, 1, sf[0].data()));
        run(extract_gps_subframe_msg, msg_e0(4, 2, sf[1].data()));
        EXPECT_EQ(run(extract_gps_subframe_msg, msg_e0(4, bad_sfid, sf[2].data())), kNone);
    }
    EXPECT_EQ(run(extract_gps_subframe_msg, msg_e0(4, 3, sf[2].data())),
              (Request{1, GNSS_TYPE_GPS, 4}));
}

TEST_F(DecodeNavTest, SelectionGatesSubframes1To3ButNotSubframe4) {
    select({GNSS_TYPE_QZSS});
    EXPECT_EQ(send_gps(1, gps_g01_2023_03_14())[2], kNone);
    EXPECT_EQ(Eph_gps_qzss_get_reference(GNSS_TYPE_GPS, 1)->toe, 0);

    auto p = gps_iono_utc_2023_03_14();
    p.delta_t_ls = 19;
    const auto w = synth::encode_gps_subframe4_page18(p, 1000);
    EXPECT_EQ(run(extract_gps_subframe_msg, msg_e0(1, 4, w.data())), kNone);
    EXPECT_EQ(Nav_get_delta_t_ls(GNSS_TYPE_GPS), 19);
}

TEST_F(DecodeNavTest, Subframe4FromPrn0AndFromQzss) {
    // Nothing selected: subframe 4 is passed on anyway.
    auto p = gps_iono_utc_2023_03_14();
    p.delta_t_ls = 20;
    run(extract_gps_subframe_msg, msg_e0(0, 4, synth::encode_gps_subframe4_page18(p, 1).data()));
    EXPECT_EQ(Nav_get_delta_t_ls(GNSS_TYPE_GPS), 20);  // PRN 0 counts as a GPS signal

    auto q = qzss_iono_2023_03_14();
    q.delta_t_ls = 17;
    run(extract_gps_subframe_msg, msg_e0(193, 4, synth::encode_gps_subframe4_page18(q, 1).data()));
    EXPECT_EQ(Nav_get_delta_t_ls(GNSS_TYPE_QZSS), 17);
    EXPECT_EQ(Nav_get_delta_t_ls(GNSS_TYPE_GPS), 20);
    // Data ID 3 from a GPS PRN is not QZSS data.
    q.delta_t_ls = 16;
    run(extract_gps_subframe_msg, msg_e0(5, 4, synth::encode_gps_subframe4_page18(q, 1).data()));
    EXPECT_EQ(Nav_get_delta_t_ls(GNSS_TYPE_QZSS), 17);
}

TEST_F(DecodeNavTest, ShortPayloadsAreNotRead) {
    select({GNSS_TYPE_GPS});
    const auto sf = synth::encode_gps_ephemeris(gps_g01_2023_03_14());
    run(extract_gps_subframe_msg, msg_e0(2, 1, sf[0].data()));
    run(extract_gps_subframe_msg, msg_e0(2, 2, sf[1].data()));
    Bytes cut = msg_e0(2, 3, sf[2].data());
    cut.pop_back();
    EXPECT_EQ(run(extract_gps_subframe_msg, cut), kNone);
}

// GLONASS: strings reach the collector only for slots 1..24, strings 1..5, GLONASS selected.
// String 5 carries tau_c = -0.5 s (sign bit 69 and bit 68 set), which the collector forwards
// as soon as strings 1..5 of a slot are complete. The set carries dates that exist: tb index 1
// (string 2 bit 70), day 1 (string 4 bit 16) and interval 1 (string 5 bit 32).
TEST_F(DecodeNavTest, GlonassFilters) {
    const U32 other[3] = {0, 0, 0};
    const U32 string2[3] = {U32{1} << 5, 0, 0};
    const U32 string4[3] = {0, 0, U32{1} << 15};
    const U32 string5[3] = {0x18, 0, U32{1} << 31};
    struct Case {
        U08 slot_byte;
        U08 last_strid;
        bool selected;
        bool reaches;
    };
    const std::vector<Case> cases = {
        {65, 5, true, true}, {88, 5, true, true},  {64, 5, true, false}, {89, 5, true, false},
        {0, 5, true, false}, {65, 6, true, false}, {65, 0, true, false}, {65, 5, false, false},
    };
    for (const Case& c : cases) {
        reset_all_units();
        SF_init();
        if (c.selected) {
            select({GNSS_TYPE_GLO});
        }
        for (U08 s = 1; s <= 4; ++s) {
            run(extract_glonass_string_msg, msg_e1(c.slot_byte, s,
                                                   s == 2   ? string2
                                                   : s == 4 ? string4
                                                            : other));
        }
        run(extract_glonass_string_msg, msg_e1(c.slot_byte, c.last_strid, string5));
        D64 tau_c = 1.0;
        Nav_get_glonass_tau_c_parameter(&tau_c);
        EXPECT_EQ(tau_c, c.reaches ? -0.5 : 0.0) << int{c.slot_byte} << " " << int{c.last_strid};
    }
}

// BeiDou D1: PRN 6..58 only; subframe 5 page 10 reaches the collector whatever the selection.
// Words 2 and 3 carry the leap seconds -3 (0xFD split over the two words).
TEST_F(DecodeNavTest, BeidouD1Subframe5Filters) {
    U32 words[10] = {};
    words[0] = 0x38901540;
    words[1] = 0x19382B00;
    words[2] = 0x3D050C00;
    struct Case {
        U08 sat_byte;
        U08 sfid;
        bool reaches;
    };
    // Byte 216 is C16, 2 is C58; 3 is the GEO satellite C59, 8 lies beyond C63.
    const std::vector<Case> cases = {
        {210, 5, true},  {206, 5, true},  {215, 5, true}, {216, 5, true}, {2, 5, true},
        {203, 5, false}, {205, 5, false}, {3, 5, false},  {7, 5, false},  {8, 5, false},
        {200, 5, false}, {210, 4, false}, {210, 6, false}};
    for (const Case& c : cases) {
        reset_all_units();
        SF_init();
        run(extract_bd2_d1_subframe_msg, msg_e2(c.sat_byte, c.sfid, words));
        EXPECT_EQ(Nav_get_delta_t_ls(GNSS_TYPE_BD2), c.reaches ? -3 : 0)
            << int{c.sat_byte} << " " << int{c.sfid};
    }
}

synth::BeidouEphemerisValues geo_sample() {
    synth::BeidouEphemerisValues v;
    v.week = 907;
    v.toc = 172800.0;
    v.toe = 172800.0;
    v.af0 = 1.0e-4;
    v.aode = 1;
    v.aodc = 1;
    v.sqrt_a = 6493.0;
    v.e = 0.0005;
    v.i0 = 0.1;
    return v;
}

// D2: the preamble, the GEO range, subframe 1 and pages 1..10 are checked before the
// collector; a run of pages 1..10 sent three times requests the record.
TEST_F(DecodeNavTest, BeidouD2Filters) {
    enum Fault { NONE, INVERTED_PREAMBLE, PAGE_11, PAGE_0, NOT_GEO, SUBFRAME_2, UNSELECTED };
    for (Fault f : {NONE, INVERTED_PREAMBLE, PAGE_11, PAGE_0, NOT_GEO, SUBFRAME_2, UNSELECTED}) {
        reset_all_units();
        SF_init();
        if (f != UNSELECTED) {
            select({GNSS_TYPE_BD2});
        }
        const U08 sat = f == NOT_GEO ? 206 : 202;
        bool requested = false;
        for (int round = 0; round < 3; ++round) {
            auto pages = synth::encode_bd2_d2_subframe1(geo_sample(), 36000 + 30 * round);
            auto& p10 = pages[9];
            if (f == INVERTED_PREAMBLE) {
                p10[0] ^= 0x3FF80000;
            } else if (f == PAGE_11) {
                synth::put_bd2_field(p10.data(), 5, 2, 13, 4, 11);
            } else if (f == PAGE_0) {
                synth::put_bd2_field(p10.data(), 5, 2, 13, 4, 0);
            }
            for (const auto& page : pages) {
                const U08 sfid = (f == SUBFRAME_2 && &page == &p10) ? 2 : 1;
                const Request r = run(extract_bd2_d2_subframe_msg, msg_e3(sat, sfid, page.data()));
                if (r.enable != 0) {
                    EXPECT_EQ(r, (Request{1, GNSS_TYPE_BD2, 2}));
                    requested = true;
                }
            }
        }
        EXPECT_EQ(requested, f == NONE) << f;
    }
}

// Every value of the satellite byte of 0xE1, 0xE2 and 0xE3, each with a complete set of real
// broadcast data and every constellation selected: exactly the bytes of the message's range
// reach a collector, each as its own satellite, and a byte outside the range leaves every
// record of the constellation untouched.
struct SatelliteByteSweep {
    std::string name;
    Extractor extractor;
    S16 gnss_type;
    // The messages of one complete set from the satellite byte.
    std::vector<Bytes> (*messages)(U08 sat_byte);
    // The satellite the byte stands for, 0 when the message is dropped.
    int (*satellite)(int sat_byte);
    int first, last;             // the satellites of the message's range
    int nsat;                    // records of the constellation, numbered from 1
    int first2 = 0, last2 = -1;  // a second range of the message, if any
};

void PrintTo(const SatelliteByteSweep& c, std::ostream* os) {
    *os << c.name;
}

std::vector<Bytes> glonass_frame(U08 sat_byte) {
    const auto strings = synth::encode_glonass_strings(glonass_values_of(glonass_samples()[0]));
    std::vector<Bytes> out;
    for (U08 s = 1; s <= 5; ++s) {
        out.push_back(msg_e1(sat_byte, s, strings[s - 1u].data()));
    }
    return out;
}

const BeidouSample& beidou_meo_sample() {
    for (const BeidouSample& s : beidou_samples()) {
        if (s.prn >= 6) {
            return s;
        }
    }
    throw std::runtime_error("no BeiDou MEO sample");
}

std::vector<Bytes> beidou_d1_set(U08 sat_byte) {
    const BeidouSample& r = beidou_meo_sample();
    const auto sf = synth::encode_bd2_d1_ephemeris(beidou_values_of(r), beidou_sample_iono(),
                                                   static_cast<U32>(r.t_transmit));
    std::vector<Bytes> out;
    for (U08 s = 1; s <= 3; ++s) {
        out.push_back(msg_e2(sat_byte, s, sf[s - 1u].data()));
    }
    return out;
}

std::vector<Bytes> beidou_d2_run(U08 sat_byte) {
    const auto pages =
        synth::encode_bd2_d2_subframe1(beidou_values_of(beidou_samples()[0]), 172800);
    std::vector<Bytes> out;
    for (const auto& page : pages) {
        out.push_back(msg_e3(sat_byte, 1, page.data()));
    }
    return out;
}

bool record_untouched(S16 gnss_type, int sat) {
    if (gnss_type == GNSS_TYPE_GLO) {
        return Eph_glonass_get_reference(static_cast<S16>(sat))->valid == 0;
    }
    const BD2EPH_T* e = Eph_beidou_get_reference(static_cast<S16>(sat));
    return e->toe == 0 && e->start_tow == 0 && e->SV_accuracy_meters == 0.0;
}

class DecodeNavSatelliteByte : public DecodeNavTest,
                               public testing::WithParamInterface<SatelliteByteSweep> {};

TEST_P(DecodeNavSatelliteByte, OnlyTheRangeReachesACollector) {
    const SatelliteByteSweep& c = GetParam();
    std::vector<int> reached;
    for (int byte = 0; byte <= 255; ++byte) {
        reset_all_units();
        SF_init();
        select({GNSS_TYPE_GPS, GNSS_TYPE_QZSS, GNSS_TYPE_GLO, GNSS_TYPE_BD2, GNSS_TYPE_SBAS});
        const int want = c.satellite(byte);
        std::vector<Request> requests;
        for (const Bytes& m : c.messages(static_cast<U08>(byte))) {
            requests.push_back(run(c.extractor, m));
        }
        std::vector<Request> want_requests(requests.size(), kNone);
        if (want != 0) {
            want_requests.back() = Request{1, c.gnss_type, static_cast<S16>(want)};
            reached.push_back(want);
        }
        EXPECT_EQ(requests, want_requests) << "satellite byte " << byte;
        for (int sat = 1; sat <= c.nsat; ++sat) {
            if (sat != want) {
                EXPECT_TRUE(record_untouched(c.gnss_type, sat))
                    << "satellite byte " << byte << " changed satellite " << sat;
            }
        }
    }
    // Each satellite of the range is reached, by exactly one byte.
    std::vector<int> range;
    for (int sat = c.first; sat <= c.last; ++sat) {
        range.push_back(sat);
    }
    for (int sat = c.first2; sat <= c.last2; ++sat) {
        range.push_back(sat);
    }
    std::sort(reached.begin(), reached.end());
    EXPECT_EQ(reached, range);
}

INSTANTIATE_TEST_SUITE_P(
    DecodeNav, DecodeNavSatelliteByte,
    testing::Values(
        // Slot + 64: bytes 65..88 are slots 1..24.
        SatelliteByteSweep{"glonass_e1", extract_glonass_string_msg, GNSS_TYPE_GLO, glonass_frame,
                           [](int b) { return b >= 65 && b <= 88 ? b - 64 : 0; }, 1, 24, 24},
        // 200 + PRN modulo 256: bytes 206..255 and 0..2 are the MEO/IGSO satellites 6..58; the
        // GEO bytes belong to 0xE3.
        SatelliteByteSweep{"beidou_d1_e2", extract_bd2_d1_subframe_msg, GNSS_TYPE_BD2,
                           beidou_d1_set,
                           [](int b) {
                               const int prn = (b + 56) % 256;
                               return prn >= 6 && prn <= 58 ? prn : 0;
                           },
                           6, 58, 63},
        // Bytes 201..205 and 3..7 are the GEO satellites 1..5 and 59..63.
        SatelliteByteSweep{"beidou_d2_e3", extract_bd2_d2_subframe_msg, GNSS_TYPE_BD2,
                           beidou_d2_run,
                           [](int b) {
                               const int prn = (b + 56) % 256;
                               return (prn >= 1 && prn <= 5) || (prn >= 59 && prn <= 63) ? prn : 0;
                           },
                           1, 5, 63, 59, 63}),
    [](const testing::TestParamInfo<SatelliteByteSweep>& info) { return info.param.name; });

}  // namespace
}  // namespace vtx_test
