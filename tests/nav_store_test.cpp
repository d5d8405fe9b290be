// Navigation parameter store: per-constellation leap seconds, UTC and ionosphere entries.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "const.h"
#include "nav.h"

namespace {

// Exercises the navigation store through its set and get calls, which share one global state, so
// the fixture resets that state before and after each test to keep results independent of test
// order. A set for a constellation with an entry overwrites the values and updates a delivery
// record, and the source of the delivery is stored by a separate call. Gets return 1 or 0 for
// whether an entry exists, not for whether the log has delivered anything. GLONASS is split: it
// has no leap-second, UTC or ionosphere entry, yet it has its own tau_c and delivery records.
class NavStoreTest : public ::testing::Test {
  protected:
    void SetUp() override { Nav_reset(); }
    void TearDown() override { Nav_reset(); }
};

constexpr std::array<S16, 3> kWithEntry = {GNSS_TYPE_GPS, GNSS_TYPE_QZSS, GNSS_TYPE_BD2};
constexpr std::array<S16, 4> kWithoutEntry = {GNSS_TYPE_GLO, GNSS_TYPE_GAL, GNSS_TYPE_SBAS,
                                              GNSS_TYPE_NONE};

TEST_F(NavStoreTest, InitialLeapSecondsAreTheCurrentGpsCount) {
    EXPECT_EQ(Nav_get_delta_t_ls(GNSS_TYPE_GPS), 18);
    EXPECT_EQ(Nav_get_delta_t_ls(GNSS_TYPE_QZSS), 0);
    EXPECT_EQ(Nav_get_delta_t_ls(GNSS_TYPE_BD2), 0);
    for (S16 t : kWithoutEntry) {
        // This 18 is a constant, not an entry, and so differs from the zeros with which the QZSS
        // and BeiDou entries start.
        EXPECT_EQ(Nav_get_delta_t_ls(t), 18) << t;
    }
}

TEST_F(NavStoreTest, ConstellationsWithoutEntryReadTheConstantNotTheGpsValue) {
    // 19 differs from the constant 18, so a fallback to the GPS entry would show up in the loop.
    Nav_set_delta_t_ls(GNSS_TYPE_GPS, 19);
    for (S16 t : kWithoutEntry) {
        Nav_set_delta_t_ls(t, 5);  // ignored
        EXPECT_EQ(Nav_get_delta_t_ls(t), 18) << t;
    }
    EXPECT_EQ(Nav_get_delta_t_ls(GNSS_TYPE_GPS), 19);
}

TEST_F(NavStoreTest, UtcBeforeAnySetIsZeroAndFound) {
    // Primed with nines so that the zeros below can only have been written by the get.
    D64 a0 = 9;
    D64 a1 = 9;
    S32 tot = 9;
    S16 wnt = 9;
    EXPECT_EQ(Nav_get_utc_parameter(GNSS_TYPE_GPS, &a0, &a1, &tot, &wnt), 1);
    EXPECT_EQ(a0, 0.0);
    EXPECT_EQ(a1, 0.0);
    EXPECT_EQ(tot, 0);
    EXPECT_EQ(wnt, 0);
}

TEST_F(NavStoreTest, GetsWithoutEntryLeaveTheCallersValues) {
    for (S16 t : kWithoutEntry) {
        // Distinct nonzero values show that a get returning 0 writes to no output, so a caller may
        // preload its defaults.
        D64 a0 = 1.25;
        D64 a1 = 2.5;
        S32 tot = 7;
        S16 wnt = 8;
        EXPECT_EQ(Nav_get_utc_parameter(t, &a0, &a1, &tot, &wnt), 0);
        EXPECT_EQ(a0, 1.25);
        EXPECT_EQ(a1, 2.5);
        EXPECT_EQ(tot, 7);
        EXPECT_EQ(wnt, 8);
        F32 a[4] = {1, 2, 3, 4};
        S32 b[4] = {5, 6, 7, 8};
        EXPECT_EQ(Nav_get_iono_parameter(t, a, b), 0);
        EXPECT_EQ(a[3], 4.0F);
        EXPECT_EQ(b[0], 5);
    }
}

TEST_F(NavStoreTest, EachConstellationKeepsItsLastSetBitForBit) {
    for (std::size_t k = 0; k < kWithEntry.size(); ++k) {
        const S16 t = kWithEntry[k];
        // A first set of other values, so that the reads below prove the second one replaced it.
        const F32 a_first[4] = {1.0F, 2.0F, 3.0F, 4.0F};
        const S32 b_first[4] = {1, 2, 3, 4};
        Nav_set_iono_parameter(t, a_first, b_first);
        // The offset k keeps the entries apart. At k = 1 the small term is below float resolution
        // and the sum is exactly 1.0F, still distinct from the bare 1.1e-08 at k = 0.
        const F32 a[4] = {1.1175870895385742e-08F + static_cast<F32>(k), -7.4505806e-09F,
                          -1.1920929e-07F, 0.0F};
        const S32 b[4] = {133120 + static_cast<S32>(k), 0, -262144, 131072};
        Nav_set_iono_parameter(t, a, b);
        Nav_set_utc_parameter(t, -5.587935447693e-09 * (k + 1), -3.552713678801e-15, 405504,
                              static_cast<S16>(2253 + k));
        Nav_set_delta_t_ls(t, static_cast<S16>(18 + k));
    }
    // Sets for constellations without an entry change nothing.
    for (S16 t : kWithoutEntry) {
        const F32 a[4] = {9, 9, 9, 9};
        const S32 b[4] = {9, 9, 9, 9};
        Nav_set_iono_parameter(t, a, b);
        Nav_set_utc_parameter(t, 9, 9, 9, 9);
    }
    // Reading starts only after all sets are done, so entries sharing storage would show the
    // values of the last constellation.
    for (std::size_t k = 0; k < kWithEntry.size(); ++k) {
        const S16 t = kWithEntry[k];
        F32 a[4];
        S32 b[4];
        // ASSERT rather than EXPECT: the arrays are uninitialised and a get returning 0 leaves
        // them so.
        ASSERT_EQ(Nav_get_iono_parameter(t, a, b), 1);
        const F32 want_a0 = 1.1175870895385742e-08F + static_cast<F32>(k);
        // Compares the bytes, since float equality would not tell 0.0 from -0.0.
        EXPECT_EQ(std::memcmp(&a[0], &want_a0, sizeof want_a0), 0) << t;
        EXPECT_EQ(a[1], -7.4505806e-09F);
        EXPECT_EQ(b[0], 133120 + static_cast<S32>(k));
        EXPECT_EQ(b[2], -262144);
        D64 a0;
        D64 a1;
        S32 tot;
        S16 wnt;
        ASSERT_EQ(Nav_get_utc_parameter(t, &a0, &a1, &tot, &wnt), 1);
        EXPECT_EQ(a0, -5.587935447693e-09 * (k + 1));
        EXPECT_EQ(a1, -3.552713678801e-15);
        EXPECT_EQ(tot, 405504);
        EXPECT_EQ(wnt, 2253 + static_cast<S16>(k));
        EXPECT_EQ(Nav_get_delta_t_ls(t), 18 + static_cast<S16>(k));
    }
}

TEST_F(NavStoreTest, GlonassTauC) {
    D64 tau_c = 1.0;
    Nav_get_glonass_tau_c_parameter(&tau_c);
    EXPECT_EQ(tau_c, 0.0);
    Nav_set_glonass_tau_c_parameter(-0.5);
    // The second set must replace the first, not add to it.
    Nav_set_glonass_tau_c_parameter(-1.862645149231e-09);
    Nav_get_glonass_tau_c_parameter(&tau_c);
    EXPECT_EQ(tau_c, -1.862645149231e-09);
}

TEST_F(NavStoreTest, ResetRestoresTheInitialValues) {
    Nav_set_delta_t_ls(GNSS_TYPE_GPS, 3);
    Nav_set_utc_parameter(GNSS_TYPE_QZSS, 1, 1, 1, 1);
    Nav_set_glonass_tau_c_parameter(2.0);
    Nav_reset();
    EXPECT_EQ(Nav_get_delta_t_ls(GNSS_TYPE_GPS), 18);
    D64 a0;
    D64 a1;
    S32 tot;
    S16 wnt;
    Nav_get_utc_parameter(GNSS_TYPE_QZSS, &a0, &a1, &tot, &wnt);
    EXPECT_EQ(wnt, 0);
    D64 tau_c;
    Nav_get_glonass_tau_c_parameter(&tau_c);
    EXPECT_EQ(tau_c, 0.0);
}

}  // namespace

namespace {

// What the log delivered: nothing before a set, a change counted for the first set and for each
// set of other values (the same values again count nothing), the latest broadcaster kept; the
// initial GPS leap-second count is no delivery.
TEST_F(NavStoreTest, DeliveriesCountChangesAndKeepTheLatestSource) {
    for (const S16 t : {GNSS_TYPE_GPS, GNSS_TYPE_QZSS, GNSS_TYPE_BD2, GNSS_TYPE_GLO}) {
        for (const NAV_PARAM_T k : {NAV_PARAM_IONO, NAV_PARAM_UTC, NAV_PARAM_LEAP}) {
            const NAV_DELIVERY_T* d = Nav_get_delivery(t, k);
            ASSERT_NE(d, nullptr) << t << " " << int{k};
            EXPECT_EQ(d->delivered, 0) << t << " " << int{k};
            EXPECT_EQ(d->changes, 0U);
        }
    }
    EXPECT_EQ(Nav_has_delta_t_ls(GNSS_TYPE_GPS), 0);
    // A constellation without delivery records yields a null pointer, so callers must check before
    // dereferencing.
    EXPECT_EQ(Nav_get_delivery(GNSS_TYPE_GAL, NAV_PARAM_IONO), nullptr);

    const F32 a[4] = {1.0e-8F, 2.0e-8F, 0.0F, 0.0F};
    const S32 b[4] = {90112, 0, 0, 0};
    Nav_set_iono_parameter(GNSS_TYPE_GPS, a, b);
    Nav_set_delivery_source(GNSS_TYPE_GPS, NAV_PARAM_IONO, 'G', 5, 2253, 172800.0);
    Nav_set_iono_parameter(GNSS_TYPE_GPS, a, b);  // the same from another satellite
    // Only the source differs here: the number moves from 5 to 7 while the change count stays at
    // 1.
    Nav_set_delivery_source(GNSS_TYPE_GPS, NAV_PARAM_IONO, 'G', 7, 2253, 172806.0);
    const NAV_DELIVERY_T* d = Nav_get_delivery(GNSS_TYPE_GPS, NAV_PARAM_IONO);
    EXPECT_EQ(d->delivered, 1);
    EXPECT_EQ(d->changes, 1U);
    EXPECT_EQ(d->number, 7);
    EXPECT_EQ(d->tow, 172806.0);
    const S32 b2[4] = {90112, 16384, 0, 0};
    Nav_set_iono_parameter(GNSS_TYPE_GPS, a, b2);
    // The pointer fetched before this set sees the new count, so it refers to the live record and
    // not to a snapshot.
    EXPECT_EQ(d->changes, 2U);

    // The leap seconds: the count, then the announced leap second, each a change when new.
    Nav_set_delta_t_ls(GNSS_TYPE_GPS, 18);
    // The delivered 18 equals the initial value, so the flag must come from the set call and not
    // from comparing values.
    EXPECT_EQ(Nav_has_delta_t_ls(GNSS_TYPE_GPS), 1);
    Nav_set_leap_event(GNSS_TYPE_GPS, {18, 2185, 7});
    Nav_set_leap_event(GNSS_TYPE_GPS, {18, 2185, 7});
    // Count and event share one record: the 18 gives 1, the first event 2, and the repeated event
    // adds nothing.
    EXPECT_EQ(Nav_get_delivery(GNSS_TYPE_GPS, NAV_PARAM_LEAP)->changes, 2U);
    NAV_LEAP_EVENT_T event = {};
    ASSERT_EQ(Nav_get_leap_event(GNSS_TYPE_GPS, &event), 1);
    EXPECT_EQ(event.wn_lsf, 2185);
    EXPECT_EQ(Nav_get_leap_event(GNSS_TYPE_GLO, &event), 0);

    Nav_set_glonass_tau_c_parameter(0.0);  // a zero tau_c is a delivery too
    // The tau_c delivery is filed under the UTC kind of GLONASS, although the UTC get finds no
    // entry for that constellation.
    EXPECT_EQ(Nav_get_delivery(GNSS_TYPE_GLO, NAV_PARAM_UTC)->delivered, 1);

    Nav_reset();
    // Reset clears the delivery records along with the values, so a new run does not inherit
    // deliveries from the last one.
    EXPECT_EQ(Nav_get_delivery(GNSS_TYPE_GPS, NAV_PARAM_IONO)->delivered, 0);
    EXPECT_EQ(Nav_get_delivery(GNSS_TYPE_GLO, NAV_PARAM_UTC)->delivered, 0);
}

}  // namespace
