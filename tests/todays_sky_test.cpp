// The satellites of today's sky: BeiDou-3 (C16-C63, the GEO satellites C59-C63 on D2), QZSS
// J06-J10 (PRN 198-202) and SBAS S39-S58 (PRN 139-158), from the measurements and the navigation
// messages to the files; the numbers beyond them are still dropped.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "encode_beidou.h"
#include "encode_gps.h"
#include "glo_bds_samples.h"
#include "gps_samples.h"
#include "kepler_fields.h"
#include "log_builder.h"
#include "log_synth.h"
#include "nav_file_support.h"
#include "orbit.h"
#include "rinex_nav_reader.h"
#include "run_support.h"
#include "spp.h"
#include "spp_example.h"
#include "spp_rinex.h"

namespace vtx_test {
namespace {

using Lines = std::vector<std::string>;

// The first line of every record of a navigation body.
Lines record_heads(const NavFile& f) {
    Lines heads;
    for (const std::string& line : f.body) {
        if (!line.empty() && line[0] != ' ') {
            heads.push_back(line);
        }
    }
    return heads;
}

// The satellite column of every record, in file order.
Lines record_satellites(const NavFile& f) {
    Lines sats;
    for (const std::string& head : record_heads(f)) {
        sats.push_back(head.substr(0, 3));
    }
    return sats;
}

// The satellite columns (letter and number) of the observation records.
std::multiset<std::string> observed_satellites(const std::string& obs) {
    std::multiset<std::string> sats;
    const std::size_t body = obs.find("END OF HEADER");
    std::size_t pos = obs.find('\n', body) + 1;
    while (pos < obs.size()) {
        const std::size_t nl = obs.find('\n', pos);
        if (obs[pos] != '>') {
            sats.insert(obs.substr(pos, 3));
        }
        pos = nl + 1;
    }
    return sats;
}

E5Record e5(U08 gnss_code, U08 svid) {
    return E5Record{gnss_code, 0, svid, 0, 3, 40, 2.2e7 + svid, 1.1e8, 125.5F, 1, 1, 1, 0};
}

constexpr U08 E5_SBAS = 1;
constexpr U08 E5_QZSS = 4;
constexpr U08 E5_BEIDOU = 5;

class TodaysSkyTest : public NavConversionTest {};

TEST_F(TodaysSkyTest, ExtendedMeasurementsOfTheNewNumbers) {
    LogBuilder log;
    log.frame(msg_e5(1, 1, 2110, 288000000, 1000, 0,
                     {e5(E5_BEIDOU, 16), e5(E5_BEIDOU, 19), e5(E5_BEIDOU, 46), e5(E5_BEIDOU, 58),
                      e5(E5_BEIDOU, 59), e5(E5_BEIDOU, 63), e5(E5_BEIDOU, 64), e5(E5_QZSS, 198),
                      e5(E5_QZSS, 199), e5(E5_QZSS, 202), e5(E5_QZSS, 203), e5(E5_SBAS, 139),
                      e5(E5_SBAS, 158), e5(E5_SBAS, 159)}));
    convert(log, {"C", "J", "S"});
    const std::string obs = read_file("log.obs");
    // C64, J11 (PRN 203) and S59 (PRN 159) lie beyond the store.
    const std::multiset<std::string> want = {"C16", "C19", "C46", "C58", "C59", "C63",
                                             "J 6", "J 7", "J10", "S39", "S58"};
    EXPECT_EQ(observed_satellites(obs), want) << obs;
    EXPECT_NE(obs.find("> 2020  6 17  8  0  0.0000000  0 11"), std::string::npos) << obs;
    // The pseudorange of C63 is its own (2.2e7 + 63).
    EXPECT_NE(obs.find("C63  22000063.000"), std::string::npos) << obs;
}

// 0xE0: PRN 193-202 are QZSS, given to the collector as PRN - 192.
TEST_F(TodaysSkyTest, QzssSubframesOfPrn199And202GiveJ07AndJ10) {
    const auto sf = synth::encode_gps_ephemeris(qzss_j02_2023_03_14());
    LogBuilder log;
    for (U08 prn : {U08{199}, U08{202}, U08{203}}) {
        for (U08 s = 1; s <= 3; ++s) {
            log.frame(msg_e0(prn, s, sf[s - 1u].data()));
        }
    }
    const NavFile f = convert(log, {"J"});
    EXPECT_EQ(record_satellites(f), (Lines{"J07", "J10"}));
    EXPECT_EQ(record_heads(f).back().size(), 80U);
    EXPECT_EQ(f.body.size(), 16U);
}

// D1 subframes 1..3 of the sample, from the satellite byte (200 + PRN modulo 256).
void add_d1(LogBuilder& log, U08 sat_byte, const BeidouSample& r) {
    const auto sf = synth::encode_bd2_d1_ephemeris(beidou_values_of(r), beidou_sample_iono(),
                                                   static_cast<U32>(r.t_transmit));
    for (U08 s = 1; s <= 3; ++s) {
        log.frame(msg_e2(sat_byte, s, sf[s - 1u].data()));
    }
}

// D2 subframe 1, pages 1..10 from sow on.
void add_d2(LogBuilder& log, U08 sat_byte, const synth::BeidouEphemerisValues& v, U32 sow) {
    for (const auto& page : synth::encode_bd2_d2_subframe1(v, sow)) {
        log.frame(msg_e3(sat_byte, 1, page.data()));
    }
}

TEST_F(TodaysSkyTest, BeidouD1OfC19AndC58AndD2OfC59AndC63) {
    const BeidouSample& meo = beidou_samples()[2];  // C11 of the AREG file
    const BeidouSample& geo = beidou_samples()[0];  // C01 of the 2023 file
    ASSERT_GE(meo.prn, 6);
    ASSERT_LE(geo.prn, 5);
    LogBuilder log;
    add_d1(log, 219, meo);                          // C19
    add_d1(log, 2, meo);                            // C58: 258 modulo 256
    add_d1(log, 3, meo);                            // PRN 59 takes D2 only: dropped
    add_d2(log, 3, beidou_values_of(geo), 172800);  // C59
    add_d2(log, 7, beidou_values_of(geo), 172830);  // C63
    add_d2(log, 8, beidou_values_of(geo), 172860);  // PRN 64: beyond the table
    const NavFile f = convert(log, {"C"});
    EXPECT_EQ(record_satellites(f), (Lines{"C19", "C58", "C59", "C63"}));
    EXPECT_EQ(f.body.size(), 32U);
}

// The D2 double check keeps one copy per GEO satellite: a change seen once on C01 does not
// count as the second copy of the same change on C59.
TEST_F(TodaysSkyTest, EveryGeoSatelliteHasItsOwnDoubleCheck) {
    const synth::BeidouEphemerisValues a = beidou_values_of(beidou_samples()[0]);
    synth::BeidouEphemerisValues b = a;
    b.toe = b.toc = a.toe + 3600;
    LogBuilder log;
    add_d2(log, 201, a, 172800);  // C01: record
    add_d2(log, 3, a, 172830);    // C59: record
    add_d2(log, 201, b, 172860);  // C01, a change once: nothing
    add_d2(log, 3, b, 172890);    // C59, the same change once: nothing
    add_d2(log, 3, b, 172920);    // C59, twice: record
    const NavFile f = convert(log, {"C"});
    ASSERT_EQ(record_satellites(f), (Lines{"C01", "C59", "C59"}));
    EXPECT_EQ(record_heads(f)[2].substr(0, 23), "C59 2023  3 14  1  0  0");
}

// ---------------------------------------------------------------------------------------------
// Real BeiDou-3 broadcast ephemerides through the receiver's D1 message and back.

constexpr double PI = 3.1415926535898;

double p2(int n) {
    return std::ldexp(1.0, n);
}

// RINEX 3.02 BeiDou record order with the B1I scale of each field; 0: compared exactly; a
// negative step: not compared (set by the receiver: accuracy, transmission time).
struct FieldStep {
    const char* name;
    double lsb;
};
const std::vector<FieldStep>& beidou_steps() {
    static const std::vector<FieldStep> steps = {{"a0", p2(-33)},
                                                 {"a1", p2(-50)},
                                                 {"a2", p2(-66)},
                                                 {"AODE", 0},
                                                 {"Crs", p2(-6)},
                                                 {"delta_n", p2(-43) * PI},
                                                 {"M0", p2(-31) * PI},
                                                 {"Cuc", p2(-31)},
                                                 {"e", p2(-33)},
                                                 {"Cus", p2(-31)},
                                                 {"sqrt_A", p2(-19)},
                                                 {"toe", 0},
                                                 {"Cic", p2(-31)},
                                                 {"Omega0", p2(-31) * PI},
                                                 {"Cis", p2(-31)},
                                                 {"i0", p2(-31) * PI},
                                                 {"Crc", p2(-6)},
                                                 {"omega", p2(-31) * PI},
                                                 {"Omega_dot", p2(-43) * PI},
                                                 {"IDOT", p2(-43) * PI},
                                                 {"spare", 0},
                                                 {"week", 0},
                                                 {"spare", 0},
                                                 {"accuracy", -1},
                                                 {"SatH1", 0},
                                                 {"TGD1", 1e-10},
                                                 {"TGD2", 1e-10},
                                                 {"t_transmit", -1},
                                                 {"AODC", 0}};
    return steps;
}

synth::BeidouEphemerisValues values_of(const synth::KeplerRecord& r) {
    synth::BeidouEphemerisValues v;
    synth::copy_clock_and_orbit(r, v);
    v.week = static_cast<int>(r.week);
    v.toc = synth::seconds_of_week(r.toc_epoch);
    v.aode = static_cast<int>(r.iode);
    v.urai = synth::urai_from_meters(r.accuracy);
    v.sat_h1 = static_cast<int>(r.health);
    v.tgd1 = r.tgd;
    v.tgd2 = r.iodc;                            // RINEX BeiDou records: TGD2 in the IODC place
    v.aodc = static_cast<int>(r.fit_interval);  // and AODC in the fit-interval place
    return v;
}

TEST_F(TodaysSkyTest, RealBeidou3EphemeridesDecodeBackWithinOneLsb) {
    const std::string source =
        std::string(VTX_SOURCE_DIR) + "/tools/data/AREG00PER_R_20201690000_01D_MN_cut.rnx";
    synth::NavFile nav;
    std::string error;
    ASSERT_TRUE(synth::read_rinex_nav(source, &nav, &error)) << error;

    // Every BeiDou-3 record of the file, in file order, as its satellite sends it.
    LogBuilder log;
    std::set<std::pair<int, double>> sent;  // PRN and toe: a new toe is a new record
    for (const synth::KeplerRecord& r : nav.kepler) {
        if (r.sys != 'C' || r.prn < 19) {
            continue;
        }
        const auto sf = synth::encode_bd2_d1_ephemeris(values_of(r), synth::BeidouIonoValues{},
                                                       static_cast<U32>(r.t_transmit));
        for (U08 s = 1; s <= 3; ++s) {
            log.frame(msg_e2(static_cast<U08>(200 + r.prn), s, sf[s - 1u].data()));
        }
        sent.insert({r.prn, r.toe});
    }
    ASSERT_GE(sent.size(), 10U);
    convert(log, {"C"});

    spp::NavFileData out;
    spp::NavFileData src;
    ASSERT_TRUE(spp::read_nav_file("log.nav", &out, &error)) << error;
    ASSERT_TRUE(spp::read_nav_file(source, &src, &error)) << error;
    // Each satellite's consecutive records differ in toe: one written record per record sent.
    ASSERT_EQ(out.records.size(), sent.size());
    std::set<int> satellites;
    for (const spp::NavRecord& o : out.records) {
        SCOPED_TRACE(o.lines.empty() ? std::string() : o.lines[0]);
        ASSERT_EQ(o.sys, 'C');
        satellites.insert(o.prn);
        const spp::NavRecord* s = nullptr;
        for (const spp::NavRecord& r : src.records) {
            if (r.sys == 'C' && r.prn == o.prn && r.v[spp::kep::TOE] == o.v[spp::kep::TOE]) {
                s = &r;
            }
        }
        ASSERT_NE(s, nullptr) << "no source record of this satellite and toe";
        const std::vector<FieldStep>& steps = beidou_steps();
        ASSERT_GE(o.v.size(), steps.size());
        for (std::size_t k = 0; k < steps.size(); ++k) {
            if (steps[k].lsb < 0) {
                continue;
            }
            // One step of the broadcast field, plus the 13 significant digits of both files.
            const double tol = steps[k].lsb * (1 + 1e-9) + 1e-12 * std::fabs(s->v[k]);
            EXPECT_LE(std::fabs(o.v[k] - s->v[k]), tol)
                << steps[k].name << ": written " << o.v[k] << ", source " << s->v[k];
        }
    }
    EXPECT_GE(satellites.size(), 8U);
    EXPECT_EQ(*satellites.begin(), 21);  // the first BeiDou-3 satellite of the cut file
}

// Over Arequipa on 2020-06-17 8 BeiDou satellites stand above the mask, 3 of them BeiDou-2: a
// receiver that tracks today's sky gives a BeiDou-only position from the converted files.
TEST_F(TodaysSkyTest, BeidouOnlyPositionFromABeidou3Sky) {
    synth::SynthConfig cfg = spp::bundled_example("example").config;
    cfg.todays_sky = true;
    cfg.systems = "C";
    cfg.duration_s = 30;
    std::vector<U08> bytes;
    synth::SynthResult made;
    std::string error;
    {
        synth::FrameWriter w(&bytes);
        ASSERT_TRUE(synth::synthesise_log(cfg, w, &made, &error)) << error;
    }
    LogBuilder log;
    log.noise(bytes);
    convert(log, {"C"});

    spp::ObsFile obs;
    spp::NavFileData nav;
    ASSERT_TRUE(spp::read_obs_file("log.obs", &obs, &error)) << error;
    ASSERT_TRUE(spp::read_nav_file("log.nav", &nav, &error)) << error;
    std::set<int> beidou3;
    for (const spp::NavRecord& r : nav.records) {
        if (r.prn > 18) {
            beidou3.insert(r.prn);
        }
    }
    EXPECT_EQ(beidou3, (std::set<int>{21, 23, 25, 33, 34}));
    const spp::Xyz truth = spp::ecef_from_geodetic(cfg.lat_deg, cfg.lon_deg, cfg.height_m);
    const spp::SppInput in{&obs, &nav, "C"};
    ASSERT_FALSE(obs.epochs.empty());
    for (const spp::ObsEpoch& e : obs.epochs) {
        spp::EpochFix fix;
        ASSERT_TRUE(spp::solve_epoch(in, e, &fix));
        EXPECT_EQ(fix.satellites, 8);
        EXPECT_LT(spp::norm(spp::minus(fix.pos, truth)), 10.0);
    }
}

}  // namespace
}  // namespace vtx_test
