// Room for the GLONASS slot lines of the final observation header: whenever the slots become
// known (before the first epoch, during the log, after the last epoch), the file is the final
// header followed by every record unchanged, the same bytes in each case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "obs.h"
#include "rinex.h"
#include "run_support.h"

namespace {

constexpr const char* STAMP_EPOCH = "1767225600";
constexpr S16 NUM_SLOTS = 24;
// Enough epochs for records of several copy chunks.
constexpr int NUM_EPOCHS = 2400;

S16 k_of_slot(S16 slot) {
    return static_cast<S16>(slot % 16 - 7);
}

// A slot made known to the store without a measurement of it: a signal the store does not keep.
void learn_slot(S16 slot) {
    Obs_set_measurement(1, slot, k_of_slot(slot), GNSS_TYPE_GLO, GLO_SIGNAL_TYPE_L3, 40, 0, 0,
                        1.9e7, 1.0e8, 100.0F, 0, 0, 0);
}

enum class SlotsLearnt { BEFORE_FIRST_EPOCH, DURING_LOG, AFTER_LAST_EPOCH };

struct Learning {
    const char* what;
    SlotsLearnt when;
};

// One run of the observation writer: GPS and GLONASS selected, epochs of measurements of nine
// GPS satellites and of the GLONASS slots 1 to 8, the other slots learnt as `when` says (during
// the log: slots 9 to 12 after 100 epochs, 13 to 24 after 1500).
std::string write_file(const std::string& dir, SlotsLearnt when) {
    vtx_test::reset_all_units();
    EXPECT_EQ(RINXE_init((dir + "/log.dat").c_str()), 1);
    RINEX_set_output_measurement(GNSS_TYPE_GPS);
    RINEX_set_output_measurement(GNSS_TYPE_GLO);
    Obs_init(FREQ_MODE_L1_ONLY);
    Obs_set_and_check_meas_type(OBS_TYPE_EXTENDED);
    RINEX_put_obs_header();
    S16 learnt = 8;
    const auto learn_up_to = [&learnt](S16 last) {
        for (; learnt < last; ++learnt) {
            learn_slot(static_cast<S16>(learnt + 1));
        }
    };
    for (int ep = 0; ep < NUM_EPOCHS; ++ep) {
        if (when == SlotsLearnt::BEFORE_FIRST_EPOCH && ep == 0) {
            learn_up_to(NUM_SLOTS);
        } else if (when == SlotsLearnt::DURING_LOG && ep == 100) {
            learn_up_to(12);
        } else if (when == SlotsLearnt::DURING_LOG && ep == 1500) {
            learn_up_to(NUM_SLOTS);
        }
        Obs_set_utc_time({2026, 1, 8, 8, static_cast<S16>(ep / 3600 % 24),
                          static_cast<S16>(ep / 60 % 60), static_cast<D64>(ep % 60)});
        for (S16 slot = 1; slot <= 8; ++slot) {
            Obs_set_measurement(1, slot, k_of_slot(slot), GNSS_TYPE_GLO, GLO_SIGNAL_TYPE_L1, 40, 0,
                                0, 19000000.0 + 1000.0 * slot + ep, 1.0e8 + ep, 100.0F, 0, 0, 0);
        }
        for (S16 prn = 1; prn <= 9; ++prn) {
            Obs_set_measurement(1, prn, 0, GNSS_TYPE_GPS, GPS_SIGNAL_TYPE_L1CA, 45, 0, 0,
                                2.0e7 + prn * 7.0 + ep, -3.0e8 + ep, -50.0F, 0, 0, 0);
        }
        RINEX_put_obs_body();
        Obs_reset_all_measurement();
    }
    if (when == SlotsLearnt::AFTER_LAST_EPOCH) {
        learn_up_to(NUM_SLOTS);
    }
    EXPECT_EQ(RINXE_rewinding(), 1);
    RINEX_put_obs_header();
    EXPECT_EQ(RINXE_close(), 1);
    return vtx_test::read_file(dir + "/log.obs");
}

TEST(RinexObsRoomTest, SlotLinesLearntAnyTimeGiveTheSameFile) {
    setenv("SOURCE_DATE_EPOCH", STAMP_EPOCH, 1);
    const std::string dir = vtx_test::make_temp_dir();
    const std::string reference = write_file(dir, SlotsLearnt::BEFORE_FIRST_EPOCH);

    // The reference itself: three slot lines, then the first epoch line right after the header,
    // then every epoch.
    const std::string end_of_header = "END OF HEADER       \n";
    const std::size_t header_len = reference.find(end_of_header) + end_of_header.size();
    ASSERT_NE(reference.find(" 24 R01"), std::string::npos);
    ASSERT_NE(reference.find("    R17 "), std::string::npos);
    EXPECT_EQ(reference.compare(header_len, 2, "> "), 0);
    std::size_t epochs = 0;
    for (std::size_t p = reference.find("\n> "); p != std::string::npos;
         p = reference.find("\n> ", p + 1)) {
        ++epochs;
    }
    EXPECT_EQ(epochs, static_cast<std::size_t>(NUM_EPOCHS));
    EXPECT_EQ(reference.find(std::string(1, '\0')), std::string::npos);

    const std::vector<Learning> cases = {
        {"ninth and seventeenth slot learnt while records are written", SlotsLearnt::DURING_LOG},
        {"slots learnt after the last epoch", SlotsLearnt::AFTER_LAST_EPOCH},
    };
    for (const Learning& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = write_file(dir, c.when);
        EXPECT_EQ(file.size(), reference.size());
        EXPECT_TRUE(file == reference)
            << "first difference at byte "
            << std::mismatch(file.begin(), file.end(), reference.begin(), reference.end()).first -
                   file.begin();
    }
    vtx_test::reset_all_units();
    unsetenv("SOURCE_DATE_EPOCH");
}

}  // namespace
