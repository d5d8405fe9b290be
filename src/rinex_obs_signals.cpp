// All-signals observation file: every signal the log's measurements carry, four observation types
// (pseudorange, carrier phase, Doppler, signal strength) per signal. The header's type lists come
// from the first pass over the log, so that they hold exactly the signals present; the satellite
// lines follow those lists field by field.
#include <bit>
#include <cstdint>
#include <cstring>

#include "rinex_internal.h"
#include "rinex_obs_writer.h"
#include "signal_scan.h"

namespace {

constexpr std::ptrdiff_t FIELD_COLUMNS = 16;
constexpr std::size_t SIGNAL_COLUMNS = FIELD_COLUMNS * OBS_TYPES_PER_SIGNAL;

}  // namespace

// The signals a constellation's lines list: those found, or the first one when none was (a
// constellation without measurements lists its first signal, as the default file does).
U08 rinex_signals_listed(S16 gnss_type) {
    const int count = gnss_signal_count(gnss_type);
    if (count == 0) {
        return 0;
    }
    const auto all = static_cast<U08>((1U << count) - 1U);
    const auto found = static_cast<U08>(Signal_scan_present(gnss_type) & all);
    return found != 0 ? found : U08{1};
}

SIGNAL_OBS_TYPES_T rinex_signals_obs_types(S16 gnss_type) {
    SIGNAL_OBS_TYPES_T t{};
    t.listed = rinex_signals_listed(gnss_type);
    const int count = gnss_signal_count(gnss_type);
    for (int s = 0; s < count; ++s) {
        if ((t.listed >> s & 1U) == 0) {
            continue;
        }
        const char* code =
            GNSS_SIGNALS[static_cast<std::size_t>(gnss_type)].rinex[static_cast<std::size_t>(s)];
        for (const char letter : OBS_TYPE_LETTERS) {
            std::array<char, 4>& type = t.types[static_cast<std::size_t>(t.ntypes++)];
            type = {letter, code[0], code[1], '\0'};
        }
    }
    return t;
}

char* rinex_put_signals_line(char* p, std::uint32_t head, const OBS_DATA_T& rec,
                             const OBS_EXTRA_SLOTS_T& extra, U08 listed) {
    std::memcpy(p, &head, sizeof head);
    p += 3;
    for (unsigned bits = listed; bits != 0; bits &= bits - 1) {
        const auto s = static_cast<std::size_t>(std::countr_zero(bits));
        if (s >= static_cast<std::size_t>(OBS_NUM_SLOTS) || rec.valid[s] == 0) {
            std::memset(p, ' ', SIGNAL_COLUMNS);
            p += SIGNAL_COLUMNS;
            continue;
        }
        const OBS_VALUES_T& v = obs_slot_values(rec, extra, static_cast<int>(s));
        p = put_obs_value(p, v.pr, ' ', ' ');
        p = put_obs_value(p, v.carr_phase, lli_char(v.lli), ' ');
        p = put_small_obs_value(p, static_cast<D64>(v.doppler), ' ', ' ');
        p = F14_3_whole_format_then_blanks(p, v.cn0);
    }
    *p++ = '\n';
    return p;
}
