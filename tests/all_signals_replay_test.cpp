// Real station observations (two epochs of each REYK file, GPS L1 C/A, L2C and L5, GLONASS L1 and
// L2, Galileo E1, E5a and E5b, BeiDou B1I and B2I, SBAS L1) replayed as extended measurement
// messages of at most 64 records, as the receiver's payload limit allows, so that each epoch
// takes two messages: the all-signals file gives every value back within the resolution of the
// file (of the message for the signal strength, a whole dB-Hz), each epoch once, and its header
// lists exactly the signals present. The default and dual-frequency files write each epoch once
// as well, with the values of their lines.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "log_builder.h"
#include "reyk_replay.h"
#include "run_support.h"
#include "spp_rinex.h"

namespace vtx_test {
namespace {
using namespace reyk;

const spp::ObsEpoch* epoch_at(const spp::ObsFile& f, const spp::Calendar& t, int* found) {
    const spp::ObsEpoch* at = nullptr;
    *found = 0;
    for (const spp::ObsEpoch& e : f.epochs) {
        if (spp::seconds_since_1980_jan_6(e.time) == spp::seconds_since_1980_jan_6(t)) {
            at = &e;
            ++*found;
        }
    }
    return at;
}

const spp::ObsSatellite* satellite(const spp::ObsEpoch& e, char sys, int prn) {
    for (const spp::ObsSatellite& s : e.satellites) {
        if (s.sys == sys && s.prn == prn) {
            return &s;
        }
    }
    return nullptr;
}

class AllSignalsReplayTest : public testing::TestWithParam<const char*> {};

TEST_P(AllSignalsReplayTest, EveryValueComesBackUnderTheSignalsPresent) {
    spp::ObsFile source;
    std::string error;
    ASSERT_TRUE(spp::read_obs_file(source_path(GetParam()), &source, &error)) << error;
    ASSERT_EQ(source.epochs.size(), 2U);
    const Replay r = replay(source);
    // Each epoch needs more than one message.
    ASSERT_GT(r.messages, source.epochs.size());

    ScopedWorkDir dir;
    r.log.write("reyk.dat");
    const RunResult run = run_in_process({"reyk.dat", "-all_signals"});
    ASSERT_EQ(run.exit_status, 0) << run.out;
    EXPECT_EQ(run.out.find("Measurement lost"), std::string::npos) << run.out;
    spp::ObsFile out;
    ASSERT_TRUE(spp::read_obs_file("reyk.obs", &out, &error)) << error;

    // The type lists: C, L, D, S of each signal present, in the order of the signal table.
    for (const auto& [sys, first] : FIRST_SIGNAL) {
        SCOPED_TRACE(sys);
        std::vector<std::string> expected;
        for (const SignalMap& m : SIGNALS) {
            if (m.sys == sys && r.written_codes.count(sys) != 0 &&
                r.written_codes.at(sys).count(m.written) != 0) {
                for (const char* k : {"C", "L", "D", "S"}) {
                    expected.push_back(k + std::string(m.written));
                }
            }
        }
        if (expected.empty()) {
            for (const char* k : {"C", "L", "D", "S"}) {
                expected.push_back(k + first);
            }
        }
        ASSERT_EQ(out.types.count(sys), 1U);
        EXPECT_EQ(out.types.at(sys), expected);
    }

    std::size_t compared = 0;
    for (const spp::ObsEpoch& se : source.epochs) {
        int found = 0;
        const spp::ObsEpoch* oe = epoch_at(out, se.time, &found);
        ASSERT_EQ(found, 1) << "each epoch is written once";
        EXPECT_EQ(oe->count, static_cast<int>(oe->satellites.size()));
        std::size_t with_signals = 0;
        for (const spp::ObsSatellite& ss : se.satellites) {
            SCOPED_TRACE(std::string(1, ss.sys) + std::to_string(ss.prn));
            const spp::ObsSatellite* os = nullptr;
            std::size_t replayed = 0;
            for (const SignalMap& m : SIGNALS) {
                SourceValues v;
                if (m.sys != ss.sys || !source_values(source, ss, m.source, &v)) {
                    continue;
                }
                SCOPED_TRACE(m.written);
                if (os == nullptr) {
                    os = satellite(*oe, ss.sys, ss.prn);
                    ASSERT_NE(os, nullptr);
                    ++with_signals;
                }
                const std::string w = m.written;
                double c = 0, l = 0, d = 0, s = 0;
                ASSERT_TRUE(spp::obs_value(out, *os, "C" + w, &c));
                ASSERT_TRUE(spp::obs_value(out, *os, "L" + w, &l));
                ASSERT_TRUE(spp::obs_value(out, *os, "D" + w, &d));
                ASSERT_TRUE(spp::obs_value(out, *os, "S" + w, &s));
                // Three decimals in both files: at most one unit of the last one apart.
                constexpr double RESOLUTION = 0.001 + 1e-9;
                EXPECT_NEAR(c, v.c, RESOLUTION);
                EXPECT_NEAR(l, v.has_l ? v.l : 0.0, RESOLUTION);
                EXPECT_NEAR(d, v.has_d ? v.d : 0.0, RESOLUTION);
                EXPECT_NEAR(s, v.has_s ? v.s : 0.0, 0.5);
                const auto& types = out.types.at(os->sys);
                for (std::size_t k = 0; k < types.size(); ++k) {
                    if (types[k] == "L" + w) {
                        EXPECT_EQ(os->lli[k] == '1', loss_of_lock(v.lli));
                    }
                }
                compared += 4;
                replayed += 4;
            }
            // The fields of the signals the satellite did not deliver are blank.
            if (os != nullptr) {
                std::size_t present = 0;
                for (const bool p : os->present) {
                    present += p ? 1 : 0;
                }
                EXPECT_EQ(present, replayed);
            }
        }
        // Nothing but the replayed satellites.
        EXPECT_EQ(oe->satellites.size(), with_signals);
    }
    EXPECT_EQ(compared, 4 * r.records);
}

// The same replay in the default and dual-frequency modes: each epoch once (not once per
// message), every satellite with a signal of its line once, with the values of the first
// frequency (and BeiDou's second in dual-frequency mode).
TEST_P(AllSignalsReplayTest, TheOtherModesWriteEachEpochOnce) {
    spp::ObsFile source;
    std::string error;
    ASSERT_TRUE(spp::read_obs_file(source_path(GetParam()), &source, &error)) << error;
    const Replay r = replay(source);
    ASSERT_GT(r.messages, source.epochs.size());
    struct Printed {
        char sys;
        const char* source;
        const char* written;
        bool dual_only;
    };
    constexpr Printed PRINTED[] = {
        {'G', "1C", "1C", false}, {'R', "1C", "1C", false}, {'C', "2I", "1I", false},
        {'C', "7I", "7I", true},  {'S', "1C", "1C", false},
    };
    for (const bool dual : {false, true}) {
        SCOPED_TRACE(dual ? "-dual_freq" : "default");
        ScopedWorkDir dir;
        r.log.write("reyk.dat");
        const RunResult run =
            dual ? run_in_process({"reyk.dat", "-dual_freq"}) : run_in_process({"reyk.dat"});
        ASSERT_EQ(run.exit_status, 0) << run.out;
        EXPECT_EQ(run.out.find("Measurement lost"), std::string::npos) << run.out;
        spp::ObsFile out;
        ASSERT_TRUE(spp::read_obs_file("reyk.obs", &out, &error)) << error;
        EXPECT_EQ(out.epochs.size(), source.epochs.size());
        std::size_t compared = 0;
        for (const spp::ObsEpoch& se : source.epochs) {
            int found = 0;
            const spp::ObsEpoch* oe = epoch_at(out, se.time, &found);
            ASSERT_EQ(found, 1) << "each epoch is written once";
            std::size_t lined = 0;
            for (const spp::ObsSatellite& ss : se.satellites) {
                SCOPED_TRACE(std::string(1, ss.sys) + std::to_string(ss.prn));
                SourceValues first;
                const Printed* line_signal = nullptr;
                for (const Printed& p : PRINTED) {
                    if (p.sys == ss.sys && !p.dual_only) {
                        line_signal = &p;
                    }
                }
                // A satellite has a line when its first-frequency signal was sent.
                if (line_signal == nullptr ||
                    !source_values(source, ss, line_signal->source, &first)) {
                    EXPECT_EQ(satellite(*oe, ss.sys, ss.prn), nullptr);
                    continue;
                }
                const spp::ObsSatellite* os = satellite(*oe, ss.sys, ss.prn);
                ASSERT_NE(os, nullptr);
                ++lined;
                for (const Printed& p : PRINTED) {
                    SourceValues v;
                    if (p.sys != ss.sys || (p.dual_only && !dual) ||
                        !source_values(source, ss, p.source, &v)) {
                        continue;
                    }
                    const std::string w = p.written;
                    double c = 0;
                    double l = 0;
                    ASSERT_TRUE(spp::obs_value(out, *os, "C" + w, &c)) << w;
                    ASSERT_TRUE(spp::obs_value(out, *os, "L" + w, &l)) << w;
                    constexpr double RESOLUTION = 0.001 + 1e-9;
                    EXPECT_NEAR(c, v.c, RESOLUTION);
                    EXPECT_NEAR(l, v.has_l ? v.l : 0.0, RESOLUTION);
                    compared += 2;
                }
            }
            EXPECT_EQ(oe->satellites.size(), lined);
            EXPECT_EQ(oe->count, static_cast<int>(oe->satellites.size()));
        }
        EXPECT_GT(compared, 0U);
    }
}

INSTANTIATE_TEST_SUITE_P(Reyk, AllSignalsReplayTest,
                         testing::Values("REYK00ISL_S_20192701000_01H_30S_MO_cut.rnx",
                                         "REYK00ISL_R_20192701000_01H_30S_MO_cut.rnx"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(0, 11);
                         });

}  // namespace
}  // namespace vtx_test
