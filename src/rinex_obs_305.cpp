// RINEX 3.05 observation writer, to the letter of the format document: zero-padded satellite
// numbers and epoch fields, a signal the epoch did not deliver left blank, BeiDou B1I as band 2
// (the code of RINEX 3.03 and later), the header lines the version asks for with the values the
// log and the command line give and blank fields where neither gives one. The 4.00 writer
// (rinex_obs_400.cpp) writes the same records and most of the same header lines.
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "nav.h"
#include "obs.h"
#include "rinex.h"
#include "rinex_format.h"
#include "rinex_internal.h"
#include "rinex_obs_writer.h"
#include "rinex_record_sink.h"
#include "run_options.h"
#include "signals.h"

namespace {

constexpr F32 RINEX_VERSION = 3.05F;

constexpr const char* FMT_VERSION_TYPE = "%9.2f%-11s%-20s%c%-19s%-20s\n";
constexpr const char* FMT_PHASE_SHIFT = "%c%-59s%-20s\n";
constexpr const char* FMT_BIAS = " %-3s %8s";
constexpr const char* FMT_BIAS_END = "%8s%-20s\n";

constexpr const char* LABEL_VERSION_TYPE = "RINEX VERSION / TYPE";
constexpr const char* LABEL_MARKER_TYPE = "MARKER TYPE";
constexpr const char* LABEL_SIGNAL_STRENGTH_UNIT = "SIGNAL STRENGTH UNIT";
constexpr const char* LABEL_PHASE_SHIFT = "SYS / PHASE SHIFT";
constexpr const char* LABEL_GLONASS_BIAS = "GLONASS COD/PHS/BIS";

constexpr const char* OBSERVATION_DATA = "OBSERVATION DATA";
constexpr const char* SIGNAL_STRENGTH_UNIT = "DBHZ";

// The four GLONASS code-phase biases the line has room for; the log gives none of them, which
// the format writes as blank values.
constexpr std::array<const char*, 4> GLONASS_BIAS_CODES = {"C1C", "C1P", "C2C", "C2P"};

// System letter of line 1, indexed by RINEX_SYS_*.
constexpr std::array<char, RINEX_SYS_ALL + 1> RINEX_SYS_LETTER = {'G', 'J', 'S', 'R',
                                                                  'E', 'C', 'M'};

// RINEX 3.03 and later write BeiDou B1I on band 2 (B1-2 in the documents' naming), which 3.02
// called band 1.
constexpr const char* BEIDOU_B1I_CODE = "2I";

// ---- The columns of a constellation's lines ----

// One observation type: the store slot it reads and which of the four values.
struct Column {
    U08 slot;
    U08 kind;  // index into OBS_TYPE_LETTERS: pseudorange, carrier phase, Doppler, strength
};

// The types of one constellation's SYS / # / OBS TYPES line and the columns of its satellite
// lines, in the same order.
struct ColumnPlan {
    int n;
    std::array<Column, MAX_OBS_TYPES_PER_GNSS> col;
    std::array<std::array<char, 4>, MAX_OBS_TYPES_PER_GNSS> type;
};

const char* signal_code(S16 gnss_type, int signal) {
    if (gnss_type == GNSS_TYPE_BD2 && signal == BD2_SIGNAL_TYPE_B1I) {
        return BEIDOU_B1I_CODE;
    }
    return GNSS_SIGNALS[static_cast<std::size_t>(gnss_type)]
        .rinex[static_cast<std::size_t>(signal)];
}

void add_column(ColumnPlan& p, int slot, int kind, const char* code) {
    const auto i = static_cast<std::size_t>(p.n++);
    p.col[i] = {static_cast<U08>(slot), static_cast<U08>(kind)};
    p.type[i] = {OBS_TYPE_LETTERS[static_cast<std::size_t>(kind)], code[0], code[1], '\0'};
}

// Single-frequency lines: the first signal; BeiDou's dual-frequency line: B1I and B2I, each type
// on both before the next (the order of the 3.02 file); all-signals lines: the four types of
// every signal the log carries.
ColumnPlan plan_of(S16 gnss_type, S16 freq_mode) {
    ColumnPlan p{};
    if (freq_mode == FREQ_MODE_ALL_SIGNALS) {
        const U08 listed = rinex_signals_listed(gnss_type);
        for (int s = 0; s < OBS_NUM_SLOTS; ++s) {
            if ((listed >> s & 1U) == 0) {
                continue;
            }
            for (int kind = 0; kind < OBS_TYPES_PER_SIGNAL; ++kind) {
                add_column(p, s, kind, signal_code(gnss_type, s));
            }
        }
        return p;
    }
    const S16 second = GNSS_SIGNALS[static_cast<std::size_t>(gnss_type)].second_freq;
    const bool dual = freq_mode == FREQ_MODE_DUAL && gnss_type == GNSS_TYPE_BD2 && second >= 0;
    for (int kind = 0; kind < OBS_TYPES_PER_SIGNAL; ++kind) {
        add_column(p, 0, kind, signal_code(gnss_type, 0));
        if (dual) {
            add_column(p, 1, kind, signal_code(gnss_type, second));
        }
    }
    return p;
}

// ---- Header ----

void put_types_lines(HeaderText& h) {
    const S16 freq_mode = Obs_get_freq_mode();
    for (const S16 type : SIGNALS_HEADER_ORDER) {
        if (RINEX_is_able_to_output_measurement(type) != 1 ||
            (type == GNSS_TYPE_GAL && freq_mode != FREQ_MODE_ALL_SIGNALS)) {
            continue;
        }
        const ColumnPlan p = plan_of(type, freq_mode);
        std::array<const char*, MAX_OBS_TYPES_PER_GNSS> types{};
        for (std::size_t i = 0; i < static_cast<std::size_t>(p.n); ++i) {
            types[i] = p.type[i].data();
        }
        obs_put_types_lines(h, Constellation_of(type).letter, p.n, types.data());
    }
}

// The log does not say whether the receiver shifted any carrier phase: one line per system with
// the letter alone, the form of an unknown phase shift.
void put_phase_shift_lines(HeaderText& h) {
    const S16 freq_mode = Obs_get_freq_mode();
    for (const S16 type : SIGNALS_HEADER_ORDER) {
        if (RINEX_is_able_to_output_measurement(type) != 1 ||
            (type == GNSS_TYPE_GAL && freq_mode != FREQ_MODE_ALL_SIGNALS)) {
            continue;
        }
        header_put(h, FMT_PHASE_SHIFT, Constellation_of(type).letter, OBS_BLANK, LABEL_PHASE_SHIFT);
    }
}

void put_glonass_bias_line(HeaderText& h) {
    for (const char* code : GLONASS_BIAS_CODES) {
        header_put(h, FMT_BIAS, code, OBS_EMPTY);
    }
    header_put(h, FMT_BIAS_END, OBS_EMPTY, LABEL_GLONASS_BIAS);
}

}  // namespace

void obs_std_put_body_lines(HeaderText& h) {
    obs_put_program_and_marker_lines(h);
    if (const char* type = Opt_get_header_text(OPT_MARKER_TYPE)) {
        header_put(h, OBS_FMT_TEXT20_40, type, OBS_BLANK, LABEL_MARKER_TYPE);
    }
    obs_put_observer_receiver_antenna_lines(h);
    obs_put_position_lines(h);
    put_types_lines(h);
    header_put(h, OBS_FMT_TEXT20_40, SIGNAL_STRENGTH_UNIT, OBS_BLANK, LABEL_SIGNAL_STRENGTH_UNIT);
    obs_put_interval_line(h, obs_header_interval());
    obs_put_obs_time_lines(h);
    put_phase_shift_lines(h);
    if (RINEX_is_able_to_output_measurement(GNSS_TYPE_GLO) == 1) {
        obs_put_glonass_slot_lines(h);
        put_glonass_bias_line(h);
    }
    if (obs_has_leap_seconds()) {
        obs_put_leap_seconds_line(h);
    }
}

int obs_std_late_lines() {
    return obs_glonass_slot_lines() + (obs_has_leap_seconds() ? 1 : 0);
}

void obs_std_put_version_line(HeaderText& h, F32 version) {
    const S16 sys = RINEX_get_sys_type();
    const char letter =
        sys >= 0 && sys <= RINEX_SYS_ALL ? RINEX_SYS_LETTER[static_cast<std::size_t>(sys)] : 'M';
    header_put(h, FMT_VERSION_TYPE, static_cast<D64>(version), OBS_EMPTY, OBSERVATION_DATA, letter,
               OBS_EMPTY, LABEL_VERSION_TYPE);
}

// ---- Records ----

namespace {

// "> YYYY MM DD HH MM SS.SSSSSSS  F NNN": A1,1X,I4,4(1X,I2.2),F11.7,2X,I1,I3; the receiver clock
// offset is not known and is left out.
// I2.2 ("%02d") of a month, day, hour or minute: two digits from 0 to 99, else as printf
// writes it.
char* put_two_digits(char* p, int v) {
    if (v >= 0 && v < 100) {
        p[0] = static_cast<char>('0' + v / 10);
        p[1] = static_cast<char>('0' + v % 10);
        return p + 2;
    }
    const int n = std::snprintf(p, INT_FIELD_MAX + 1, "%02d", v);
    return p + (n > 0 ? n : 0);
}

char* put_epoch_line(char* p, const OBS_EPOCH_T& e) {
    const UTC_TIME_T& t = e.time;
    p = put_two(p, '>', ' ');
    p = int_format(p, t.year, 4);
    for (const int v : {t.month, t.day, t.hour, t.minute}) {
        *p++ = ' ';
        p = put_two_digits(p, v);
    }
    p = F11_7_format(p, t.sec);
    p = put_two(p, ' ', ' ');
    *p++ = static_cast<char>('0' + e.flag % 10);
    p = int_format(p, e.nsat, 3);
    *p++ = '\n';
    return p;
}

char* put_column(char* p, const Column& c, const OBS_DATA_T& rec, const OBS_EXTRA_SLOTS_T* extra) {
    if (rec.valid[c.slot] == 0 || (c.slot >= OBS_NUM_FREQ && extra == nullptr)) {
        std::memset(p, ' ', OBS_FIELD_COLUMNS);
        return p + OBS_FIELD_COLUMNS;
    }
    const OBS_VALUES_T& v =
        c.slot < OBS_NUM_FREQ ? rec.slot[c.slot] : extra->slot[c.slot - OBS_NUM_FREQ];
    switch (c.kind) {
        case 0:
            return obs_put_standard_value(p, v.pr, ' ');
        case 1:
            return obs_put_standard_phase(p, v.carr_phase, v.lli);
        case 2:
            return obs_put_standard_value(p, static_cast<D64>(v.doppler), ' ');
        default:
            return F14_3_whole_format_then_blanks(p, v.cn0);
    }
}

}  // namespace

namespace {

// The satellite of a line, "%c" and I2.2 of the file's number, for every internal number a mask
// can name (index n - 1), per constellation: three bytes of a word, the first column in the lowest
// byte, and a fourth that the line's first field overwrites.
using LineHead = OBS_LINE_HEAD_T;
constexpr std::size_t LINE_HEAD_INDICES = OBS_LINE_HEAD_INDICES;
constexpr auto STD_LINE_HEADS = [] {
    std::array<std::array<LineHead, LINE_HEAD_INDICES>, GNSS_NTYPE> t{};
    for (std::size_t type = 0; type < t.size(); ++type) {
        const CONSTELLATION_T& sys = Constellation_table[type];
        for (std::size_t i = 0; i < LINE_HEAD_INDICES; ++i) {
            // The offsets are positive and small (checked in rinex_obs_writer.h).
            const std::size_t number = static_cast<std::size_t>(sys.rinex_offset) + i + 1;
            t[type][i] = static_cast<LineHead>(static_cast<unsigned char>(sys.letter)) |
                         static_cast<LineHead>('0' + number / 10) << 8 |
                         static_cast<LineHead>('0' + number % 10) << 16 | LineHead{' '} << 24;
        }
    }
    return t;
}();

char* put_missing(char* p) {
    std::memset(p, ' ', OBS_FIELD_COLUMNS);
    return p + OBS_FIELD_COLUMNS;
}

// A line of the single- and dual-frequency modes: the columns of plan_of for them, each type on
// the first frequency (and on BeiDou's dual-frequency line the second) before the next, as
// put_column writes them.
template <bool DUAL>
[[gnu::always_inline]] inline char* put_frequency_line(char* p, LineHead head,
                                                       const OBS_DATA_T& rec) {
    std::memcpy(p, &head, sizeof head);
    p += 3;
    constexpr std::size_t SLOTS = DUAL ? 2 : 1;
    for (std::size_t s = 0; s < SLOTS; ++s) {
        p = rec.valid[s] != 0 ? obs_put_standard_value(p, rec.slot[s].pr, ' ') : put_missing(p);
    }
    for (std::size_t s = 0; s < SLOTS; ++s) {
        p = rec.valid[s] != 0 ? obs_put_standard_phase(p, rec.slot[s].carr_phase, rec.slot[s].lli)
                              : put_missing(p);
    }
    for (std::size_t s = 0; s < SLOTS; ++s) {
        // The short way of small values on the single-frequency lines (on the longer lines it
        // cost the loop more registers than it saved).
        const D64 doppler = static_cast<D64>(rec.slot[s].doppler);
        p = rec.valid[s] == 0 ? put_missing(p)
            : DUAL            ? obs_put_standard_value(p, doppler, ' ')
                              : obs_put_standard_small_value(p, doppler, ' ');
    }
    for (std::size_t s = 0; s < SLOTS; ++s) {
        p = rec.valid[s] != 0 ? F14_3_whole_format_then_blanks(p, rec.slot[s].cn0) : put_missing(p);
    }
    *p++ = '\n';
    return p;
}

template <bool DUAL>
[[gnu::always_inline]] inline CursorPlace put_frequency_lines(RecordCursor out,
                                                              const LineHead* heads,
                                                              const OBS_DATA_T* records,
                                                              OBS_SV_MASK_T lined) {
    for (OBS_SV_MASK_T mask = lined; mask != 0; mask &= mask - 1) {
        const int index = std::countr_zero(mask);
        out.p = put_frequency_line<DUAL>(line_room(out), heads[index], records[index]);
    }
    return {out.p, out.limit};
}

// All-signals mode: the columns of each constellation's plan.
[[gnu::noinline]] CursorPlace put_planned_lines(RecordCursor out, const OBS_EPOCH_T& epoch) {
    for (S16 type = GNSS_TYPE_NONE; type <= GNSS_TYPE_SBAS; ++type) {
        const auto t = static_cast<std::size_t>(type);
        const OBS_SV_MASK_T lined = epoch.lined[t];
        if (lined == 0) {
            continue;
        }
        const CONSTELLATION_T& sys = Constellation_table[t];
        const ColumnPlan plan = plan_of(type, epoch.freq_mode);
        const OBS_DATA_T* const records = epoch.records[t];
        const OBS_EXTRA_SLOTS_T* const extra = epoch.extra[t];
        for (OBS_SV_MASK_T mask = lined; mask != 0; mask &= mask - 1) {
            const int index = std::countr_zero(mask);
            char* p = obs_put_satellite(line_room(out), sys.letter,
                                        static_cast<S16>(sys.rinex_offset + index + 1));
            for (std::size_t i = 0; i < static_cast<std::size_t>(plan.n); ++i) {
                p = put_column(p, plan.col[i], records[index],
                               extra != nullptr ? &extra[index] : nullptr);
            }
            *p++ = '\n';
            out.p = p;
        }
    }
    return {out.p, out.limit};
}

}  // namespace

CursorPlace obs_std_record(RecordCursor out, const OBS_EPOCH_T& epoch) {
    out.p = put_epoch_line(line_room(out), epoch);
    if (epoch.freq_mode == FREQ_MODE_ALL_SIGNALS) [[unlikely]] {
        return put_planned_lines(out, epoch);
    }
    for (S16 type = GNSS_TYPE_NONE; type <= GNSS_TYPE_SBAS; ++type) {
        const auto t = static_cast<std::size_t>(type);
        const OBS_SV_MASK_T lined = epoch.lined[t];
        if (lined == 0) {
            continue;
        }
        // As plan_of: BeiDou's line in dual-frequency mode has both frequencies.
        const bool dual = epoch.freq_mode == FREQ_MODE_DUAL && type == GNSS_TYPE_BD2 &&
                          GNSS_SIGNALS[t].second_freq >= 0;
        const LineHead* const heads = STD_LINE_HEADS[t].data();
        const CursorPlace at =
            dual ? put_frequency_lines<true>(out, heads, epoch.records[t], lined)
                 : put_frequency_lines<false>(out, heads, epoch.records[t], lined);
        out.p = at.p;
        out.limit = at.limit;
    }
    return {out.p, out.limit};
}

namespace {

void header_305(HeaderText& h) {
    obs_std_put_version_line(h, RINEX_VERSION);
    obs_std_put_body_lines(h);
    obs_put_end_of_header(h);
}

void new_file_std() {}

}  // namespace

const OBS_WRITER_T RINEX_OBS_WRITER_305 = {header_305, obs_std_late_lines, obs_std_record,
                                           new_file_std};
