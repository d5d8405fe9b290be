// A position computed from the converted example files alone, by the test's own RINEX readers,
// broadcast orbits and least squares, must land within a few metres of the position the
// synthesiser placed the receiver at. Any wrong field, scale, sign, time scale or satellite
// number in either output file moves the solution or breaks it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "spp.h"
#include "spp_example.h"

namespace {

constexpr double POSITION_TOLERANCE_M = 5.0;  // per epoch, three-dimensional
constexpr double MEAN_TOLERANCE_M = 2.0;
// The logs carry 0.25 m of pseudorange noise; a satellite of one system that does not fit the
// others (a wrong clock, time scale or orbit) shows here even when the fix absorbs it.
constexpr double RESIDUAL_RMS_TOLERANCE_M = 1.0;

struct SppCase {
    const char* example;
    const char* systems;  // constellations used in the solution
    int min_satellites;
};

class SppTest : public testing::TestWithParam<SppCase> {
  protected:
    static void SetUpTestSuite() {
        for (const char* name : {"example", "example_2023"})
            converted_[name] = spp::convert_example(name);
    }
    static void TearDownTestSuite() {
        for (auto& [name, c] : converted_)
            spp::remove_converted(c);
        converted_.clear();
    }
    static std::map<std::string, spp::ConvertedExample> converted_;
};

std::map<std::string, spp::ConvertedExample> SppTest::converted_;

TEST_P(SppTest, FixFromConvertedFilesLandsOnTheSynthesisedPosition) {
    const SppCase& tc = GetParam();
    const spp::ConvertedExample& c = converted_.at(tc.example);
    ASSERT_EQ(c.exit_status, 0) << c.console;

    spp::ObsFile obs;
    spp::NavFileData nav;
    std::string error;
    ASSERT_TRUE(spp::read_obs_file(c.obs_path, &obs, &error)) << error;
    ASSERT_TRUE(spp::read_nav_file(c.nav_path, &nav, &error)) << error;
    ASSERT_FALSE(obs.epochs.empty());

    const synth::SynthConfig& cfg = c.scenario.config;
    const spp::Xyz truth = spp::ecef_from_geodetic(cfg.lat_deg, cfg.lon_deg, cfg.height_m);
    spp::SppInput in{&obs, &nav, tc.systems};

    int solved = 0;
    double sum = 0, worst = 0, worst_rms = 0;
    int fewest = 1000;
    for (const spp::ObsEpoch& e : obs.epochs) {
        spp::EpochFix fix;
        if (!spp::solve_epoch(in, e, &fix))
            continue;
        ++solved;
        const double err = spp::norm(spp::minus(fix.pos, truth));
        sum += err;
        worst = std::max(worst, err);
        worst_rms = std::max(worst_rms, fix.residual_rms);
        fewest = std::min(fewest, fix.satellites);
        EXPECT_LT(err, POSITION_TOLERANCE_M)
            << "epoch " << e.time.hour << ":" << e.time.minute << ":" << e.time.second;
    }
    ASSERT_EQ(solved, static_cast<int>(obs.epochs.size())) << "every epoch must give a fix";
    const double mean = sum / solved;
    EXPECT_LT(mean, MEAN_TOLERANCE_M);
    EXPECT_GE(fewest, tc.min_satellites);
    EXPECT_LT(worst_rms, RESIDUAL_RMS_TOLERANCE_M);
    std::printf(
        "[ figures  ] %s with %s: %d epochs, %d+ satellites, 3-D error mean %.2f m, "
        "max %.2f m, residual rms max %.2f m\n",
        tc.example, tc.systems, solved, fewest, mean, worst, worst_rms);
    RecordProperty("mean_error_m", std::to_string(mean));
    RecordProperty("max_error_m", std::to_string(worst));
}

// Every system on its own where it has enough satellites, then all together: a fault in one
// system's path cannot hide behind the others.
INSTANTIATE_TEST_SUITE_P(Examples, SppTest,
                         testing::Values(SppCase{"example", "GRCJ", 18}, SppCase{"example", "G", 8},
                                         SppCase{"example", "R", 6}, SppCase{"example", "GC", 10},
                                         SppCase{"example_2023", "GRCJ", 6}),
                         [](const testing::TestParamInfo<SppCase>& info) {
                             return std::string(info.param.example) + "_" + info.param.systems;
                         });

// The test's own orbits, checked where the truth is known without the converter: consecutive
// broadcast ephemerides of one satellite agree at the reference time of the later one to the
// metre level (they are fits of the same orbit).
TEST(SppOrbitTest, ConsecutiveSourceEphemeridesAgree) {
    for (const synth::ExampleScenario& s : spp::bundled_examples()) {
        spp::NavFileData nav;
        std::string error;
        ASSERT_TRUE(spp::read_nav_file(s.config.nav_files.at(0), &nav, &error)) << error;
        std::map<std::string, const spp::NavRecord*> previous;
        int compared = 0;
        for (const spp::NavRecord& r : nav.records) {
            if (r.sys != 'G' && r.sys != 'R' && r.sys != 'C' && r.sys != 'J')
                continue;
            std::string key(1, r.sys);
            key += std::to_string(r.prn);
            auto it = previous.find(key);
            if (it != previous.end()) {
                const spp::NavRecord& p = *it->second;
                const double gap =
                    spp::seconds_since_1980_jan_6(r.epoch) - spp::seconds_since_1980_jan_6(p.epoch);
                spp::SatClock a, b;
                if (r.sys == 'R') {
                    if (gap <= 0 || gap > 1800)
                        continue;
                    a = spp::glonass_sat(p, gap);
                    b = spp::glonass_sat(r, 0);
                } else {
                    if (gap <= 0 || gap > 7200 || p.v[spp::kep::TOE] == r.v[spp::kep::TOE])
                        continue;
                    a = spp::kepler_sat(p, r.v[spp::kep::TOE]);
                    b = spp::kepler_sat(r, r.v[spp::kep::TOE]);
                }
                EXPECT_LT(spp::norm(spp::minus(a.pos, b.pos)), 10.0) << key;
                EXPECT_LT(std::fabs(a.clock - b.clock) * 299792458.0, 3.0) << key;
                ++compared;
            }
            previous[key] = &r;
        }
        EXPECT_GT(compared, 5) << s.config.nav_files.at(0);
    }
}

}  // namespace
