// Observation summary: counts taken from every written epoch as it leaves the store, so that the
// tables describe exactly what the observation file holds. Memory is one record per satellite
// the store can hold and a bounded list of gaps; nothing grows with the number of epochs.
#include "obs_summary.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "epoch_satellites.h"
#include "obs.h"

namespace {

// Gaps listed one by one; the count and the total length cover all of them.
constexpr std::size_t MAX_LISTED_GAPS = 256;

constexpr const char* TITLE = "Observation summary";
constexpr const char* NO_TIME = "-";
constexpr const char* NO_VALUE = "-";

// Every data line starts with its table's word, so a script picks a table by its first field;
// the column heads above each table start with '#' and line up with its columns.
constexpr const char* EPOCHS_HEAD_FORMAT = "%-6s %7s %-23s %-23s %6s %11s\n";
constexpr const char* EPOCHS_FORMAT = "epochs %7" PRIu32 " %-23s %-23s %6" PRIu32 " %11.3f\n";
constexpr const char* SYS_HEAD_FORMAT = "%-5s %8s %7s %7s %s\n";
// No newline at the end here or in SAT_FORMAT: print_signals adds the signal fields and closes the
// line. The literal start must stay as wide as the head's first column: "sys G" fills the 5 of
// SYS_HEAD_FORMAT, "sat G01" the 7 of SAT_HEAD_FORMAT.
constexpr const char* SYS_FORMAT = "sys %c %8u %7" PRIu32 " %7" PRIu32;
constexpr const char* SAT_HEAD_FORMAT = "%-7s %-23s %-23s %7s %8s %7s %7s %s\n";
constexpr const char* SAT_FORMAT = "sat %c%02d %-23s %-23s %7" PRIu32 " %8s %7s %7" PRIu32;
constexpr const char* SIGNAL_FORMAT = " %s=%" PRIu32;
constexpr const char* GAP_HEAD_FORMAT = "%-3s %-23s %-23s %11s\n";
constexpr const char* GAP_FORMAT = "gap %-23s %-23s %11.3f\n";
constexpr const char* GAPS_NOT_LISTED_FORMAT = "# %" PRIu32 " more gaps not listed\n";

// Relies on starting zeroed: epochs == 0 marks a satellite not yet seen, whose times mean nothing,
// and cn0_count == 0 does the same for cn0_sum and cn0_min.
struct SatStats {
    std::int64_t first_ms;
    std::int64_t last_ms;
    U32 epochs;
    U32 lli_epochs;  // epochs with a loss of lock on any of its signals
    std::array<U32, EPOCH_SIGNAL_TYPES> obs;
    std::uint64_t cn0_sum;  // first signal
    U32 cn0_count;
    S16 cn0_min;
};

// sats stays empty until Summary_enable sizes it; its length is the bound for every index taken
// from a satellite number.
struct SystemStats {
    std::vector<SatStats> sats;  // internal number n at n - 1
    U32 epochs;                  // epochs with at least one of its satellites
};

struct Gap {
    std::int64_t from_ms;
    std::int64_t to_ms;
};

// systems runs parallel to EPOCH_CONSTELLATIONS, the same index in both. gap_count and gap_ms go
// on growing after gaps has reached its limit, so the list may be shorter than the count.
struct SummaryState {
    S16 enabled = 0;
    std::array<SystemStats, EPOCH_CONSTELLATIONS.size()> systems;
    U32 epochs = 0;
    std::int64_t first_ms = 0;
    std::int64_t last_ms = 0;
    std::vector<Gap> gaps;
    U32 gap_count = 0;
    std::int64_t gap_ms = 0;
};

SummaryState St;

// "YYYY-MM-DDThh:mm:ss.sss" in GPS time: one field, no blank.
using TimeText = std::array<char, 64>;

// Returned by value, so several results can be used in one printf: each temporary lives until the
// end of the full expression that contains the call.
TimeText time_text(std::int64_t gps_ms) {
    const UTC_TIME_T t = Epoch_calendar(gps_ms);
    TimeText text{};
    // Width 6 with a leading zero keeps the seconds at two digits and three decimals: 5.25 gives
    // "05.250".
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%06.3f", t.year, t.month,
                  t.day, t.hour, t.minute, t.sec);
    return text;
}

void count_satellite(SatStats& st, const EPOCH_SATELLITE_T& sat, std::int64_t t_ms) {
    if (st.epochs == 0) {
        st.first_ms = t_ms;
    }
    st.last_ms = t_ms;
    ++st.epochs;
    // Collected over all signals first, so a satellite that loses lock on two signals in one epoch
    // still adds 1 to lli_epochs.
    bool lost = false;
    Epoch_for_each_signal(sat, [&](const OBS_VALUES_T& v) {
        if (v.signal_type < EPOCH_SIGNAL_TYPES) {
            ++st.obs[v.signal_type];
        }
        lost = lost || v.lli != 0;
        if (v.signal_type == EPOCH_FIRST_SIGNAL) {
            // The first value is taken as it is, because the zeroed cn0_min would otherwise win
            // every comparison. Values 45, 38 and 41 give a minimum of 38 and a sum of 124,
            // printed as a mean of 41.3.
            st.cn0_min = st.cn0_count == 0 ? v.cn0 : std::min(st.cn0_min, v.cn0);
            // A negative value counts as 0 in the sum, since the cast to unsigned would turn it
            // into a huge number.
            st.cn0_sum += static_cast<std::uint64_t>(std::max<S16>(v.cn0, 0));
            ++st.cn0_count;
        }
    });
    if (lost) {
        ++st.lli_epochs;
    }
}

// The signals a constellation's lines list: those the store keeps, then any other seen.
std::array<bool, EPOCH_SIGNAL_TYPES> listed_signals(const EPOCH_CONSTELLATION_T& c,
                                                    const SystemStats& s) {
    std::array<bool, EPOCH_SIGNAL_TYPES> listed{};
    for (std::size_t i = 0; i < c.kept_count; ++i) {
        listed[c.kept_signals[i]] = true;
    }
    for (const SatStats& st : s.sats) {
        for (std::size_t sig = 0; sig < EPOCH_SIGNAL_TYPES; ++sig) {
            // A signal without a name is left out, because print_signals passes the name straight
            // to %s.
            listed[sig] = listed[sig] || (st.obs[sig] != 0 && c.signal_names[sig] != nullptr);
        }
    }
    return listed;
}

void print_signals(const EPOCH_CONSTELLATION_T& c,
                   const std::array<bool, EPOCH_SIGNAL_TYPES>& listed,
                   const std::array<U32, EPOCH_SIGNAL_TYPES>& obs) {
    // The store's own signals first, in the order of the table, then the others by enumerator.
    std::array<bool, EPOCH_SIGNAL_TYPES> done{};
    // Kept signals are printed even with a count of 0. As every satellite line of a constellation
    // gets the same listed set, these lines all show the same signals in the same order.
    for (std::size_t i = 0; i < c.kept_count; ++i) {
        const U08 sig = c.kept_signals[i];
        std::printf(SIGNAL_FORMAT, c.signal_names[sig], obs[sig]);
        done[sig] = true;
    }
    for (std::size_t sig = 0; sig < EPOCH_SIGNAL_TYPES; ++sig) {
        if (listed[sig] && !done[sig]) {
            std::printf(SIGNAL_FORMAT, c.signal_names[sig], obs[sig]);
        }
    }
    std::printf("\n");
}

// A gap the console reported, closed by the epoch at t_ms.
void add_gap(std::int64_t t_ms) {
    S32 last_wn = 0;
    D64 last_tow = 0.0;
    Obs_get_last_meas_time(&last_wn, &last_tow);
    // The gap starts at the epoch time received before this one, which need not be an epoch that
    // was written.
    const Gap gap{Epoch_gps_ms(last_wn, last_tow), t_ms};
    ++St.gap_count;
    St.gap_ms += gap.to_ms - gap.from_ms;
    if (St.gaps.size() < MAX_LISTED_GAPS) {
        St.gaps.push_back(gap);
    }
}

}  // namespace

void Summary_enable() {
    St.enabled = 1;
    for (std::size_t i = 0; i < EPOCH_CONSTELLATIONS.size(); ++i) {
        // assign replaces earlier records with zeroed ones, which count_satellite needs to
        // recognise a satellite's first epoch.
        St.systems[i].sats.assign(Epoch_satellite_places(EPOCH_CONSTELLATIONS[i].gnss_type),
                                  SatStats{});
        St.systems[i].epochs = 0;
    }
    St.gaps.clear();
    // add_gap stops at this same limit, so its push_back never has to reallocate.
    St.gaps.reserve(MAX_LISTED_GAPS);
}

S16 Summary_is_enabled() {
    return St.enabled;
}

void Summary_add_epoch(bool written, S16 gap_reported) {
    S32 wn = 0;
    D64 tow = 0.0;
    U16 period = 0;
    Obs_get_meas_time(&wn, &tow, &period);
    const std::int64_t t_ms = Epoch_gps_ms(wn, tow);
    // Comes before the test of written, so that a gap closed by an unwritten epoch is still
    // recorded.
    if (gap_reported != 0) {
        add_gap(t_ms);
    }
    if (!written) {
        return;
    }
    if (St.epochs == 0) {
        St.first_ms = t_ms;
    }
    St.last_ms = t_ms;
    ++St.epochs;

    for (std::size_t i = 0; i < EPOCH_CONSTELLATIONS.size(); ++i) {
        const S16 type = EPOCH_CONSTELLATIONS[i].gnss_type;
        if (!Epoch_is_written(type)) {
            continue;
        }
        SystemStats& s = St.systems[i];
        bool any = false;
        Epoch_for_each_satellite(type, [&](const EPOCH_SATELLITE_T& sat) {
            // Number 1 goes to index 0. A number of 0 would wrap to the largest size_t and fail
            // the range test below, as does a number past the end or any number while the tables
            // are unsized.
            const auto index = static_cast<std::size_t>(sat.svid - 1);
            if (index < s.sats.size()) {
                count_satellite(s.sats[index], sat, t_ms);
                any = true;
            }
        });
        // Once per epoch however many satellites were counted, so s.epochs cannot exceed
        // St.epochs.
        if (any) {
            ++s.epochs;
        }
    }
}

void Summary_print() {
    if (St.enabled == 0) {
        return;
    }
    std::printf("\n%s\n", TITLE);
    std::printf(EPOCHS_HEAD_FORMAT, "#", "epochs", "first", "last", "gaps", "gap_seconds");
    const bool any = St.epochs != 0;
    std::printf(EPOCHS_FORMAT, St.epochs, any ? time_text(St.first_ms).data() : NO_TIME,
                any ? time_text(St.last_ms).data() : NO_TIME, St.gap_count,
                static_cast<D64>(St.gap_ms) / 1000.0);

    std::printf(SYS_HEAD_FORMAT, "# sys", "sats", "epochs", "lli", "signals");
    for (std::size_t i = 0; i < EPOCH_CONSTELLATIONS.size(); ++i) {
        const EPOCH_CONSTELLATION_T& c = EPOCH_CONSTELLATIONS[i];
        if (!Epoch_is_written(c.gnss_type)) {
            continue;
        }
        const SystemStats& s = St.systems[i];
        unsigned sats = 0;
        U32 lli = 0;
        std::array<U32, EPOCH_SIGNAL_TYPES> obs{};
        for (const SatStats& st : s.sats) {
            sats += st.epochs != 0 ? 1U : 0U;
            // Sums satellite epochs: three satellites losing lock in the same epoch add 3, so this
            // column can exceed the constellation's epochs.
            lli += st.lli_epochs;
            for (std::size_t sig = 0; sig < EPOCH_SIGNAL_TYPES; ++sig) {
                obs[sig] += st.obs[sig];
            }
        }
        std::printf(SYS_FORMAT, c.letter, sats, s.epochs, lli);
        print_signals(c, listed_signals(c, s), obs);
    }

    std::printf(SAT_HEAD_FORMAT, "# sat", "first", "last", "epochs", "cn0_mean", "cn0_min", "lli",
                "signals");
    for (std::size_t i = 0; i < EPOCH_CONSTELLATIONS.size(); ++i) {
        const EPOCH_CONSTELLATION_T& c = EPOCH_CONSTELLATIONS[i];
        if (!Epoch_is_written(c.gnss_type)) {
            continue;
        }
        const SystemStats& s = St.systems[i];
        const std::array<bool, EPOCH_SIGNAL_TYPES> listed = listed_signals(c, s);
        for (std::size_t n = 0; n < s.sats.size(); ++n) {
            const SatStats& st = s.sats[n];
            if (st.epochs == 0) {
                continue;
            }
            // Held as text because the column shows either a number or NO_VALUE. A satellite seen
            // only on other signals has cn0_count 0 and keeps the dash, which also avoids dividing
            // by zero.
            std::array<char, 16> mean{};
            std::array<char, 16> min{};
            std::snprintf(mean.data(), mean.size(), "%s", NO_VALUE);
            std::snprintf(min.data(), min.size(), "%s", NO_VALUE);
            if (st.cn0_count != 0) {
                std::snprintf(mean.data(), mean.size(), "%.1f",
                              static_cast<D64>(st.cn0_sum) / st.cn0_count);
                std::snprintf(min.data(), min.size(), "%d", st.cn0_min);
            }
            // The index is turned back into the internal number, n + 1, before conversion to the
            // number printed after the letter.
            const S16 rinex_svid =
                Obs_convert_internal_svid_to_rinex_svid(c.gnss_type, static_cast<S16>(n + 1));
            std::printf(SAT_FORMAT, c.letter, rinex_svid, time_text(st.first_ms).data(),
                        time_text(st.last_ms).data(), st.epochs, mean.data(), min.data(),
                        st.lli_epochs);
            print_signals(c, listed, st.obs);
        }
    }

    std::printf(GAP_HEAD_FORMAT, "#", "from", "to", "seconds");
    for (const Gap& g : St.gaps) {
        std::printf(GAP_FORMAT, time_text(g.from_ms).data(), time_text(g.to_ms).data(),
                    static_cast<D64>(g.to_ms - g.from_ms) / 1000.0);
    }
    // With 300 gaps, 256 are listed and this line reports the other 44. The cast matches the
    // argument to PRIu32, as the subtraction may yield a wider size_t.
    if (St.gap_count > St.gaps.size()) {
        std::printf(GAPS_NOT_LISTED_FORMAT, static_cast<U32>(St.gap_count - St.gaps.size()));
    }
}

// Also drops the satellite tables, so Summary_enable has to run again before satellites can be
// counted.
void Summary_reset() {
    St = SummaryState{};
}
