// RINEX 2.11 observation writer, for the processing software that reads RINEX 2 only: one list
// of two-character observation types for the whole file, epoch lines with a two-digit year and
// the satellites of the epoch (twelve a line), values five a line, every line within 80
// columns. 2.11 names the bands 1, 2, 5, 6 and 7 and no signal attribute: a signal that would
// share a band with another of its constellation (GPS L1C beside L1 C/A) or has no band of 2.11
// (GLONASS L3) is left out, and so are BeiDou and QZSS, which 2.11 does not define.
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "nav.h"
#include "obs.h"
#include "rinex.h"
#include "rinex_211.h"
#include "rinex_format.h"
#include "rinex_internal.h"
#include "rinex_obs_writer.h"
#include "rinex_record_sink.h"
#include "run_options.h"
#include "signals.h"

namespace {

constexpr F32 RINEX_VERSION = 2.11F;

constexpr const char* FMT_VERSION_TYPE = "%9.2f%-11s%-20s%c%-19s%-20s\n";
constexpr const char* FMT_WAVELENGTH = "%6d%6d%-48s%-20s\n";
constexpr const char* FMT_TYPES_COUNT = "%6d";
constexpr const char* FMT_TYPES_CONTINUED = "      ";
constexpr const char* FMT_TYPE = "    %-2s";
constexpr const char* FMT_TYPE_EMPTY = "%6s";
constexpr const char* FMT_TYPES_LABEL = "%-20s\n";

constexpr const char* LABEL_VERSION_TYPE = "RINEX VERSION / TYPE";
constexpr const char* LABEL_WAVELENGTH = "WAVELENGTH FACT L1/2";
constexpr const char* LABEL_TYPES = "# / TYPES OF OBSERV";

constexpr const char* OBSERVATION_DATA = "OBSERVATION DATA";

// ---- The type list ----

// The bands of 2.11, in the order of the type list.
constexpr std::array<char, 5> BANDS = {'1', '2', '5', '6', '7'};
constexpr std::size_t NUM_BANDS = BANDS.size();
constexpr std::size_t MAX_TYPES = NUM_BANDS * OBS_TYPE_LETTERS.size();
constexpr int TYPES_PER_LINE = 9;
constexpr int VALUES_PER_LINE = 5;
constexpr int NO_SLOT = -1;

using BandSlots = std::array<int, NUM_BANDS>;

// All-signals mode: the store slot (the signal type) of each band per constellation. GPS L1C and
// QZSS, BeiDou, GLONASS L3 have none.
constexpr std::array<BandSlots, GNSS_NTYPE> ALL_SIGNALS_SLOTS = [] {
    std::array<BandSlots, GNSS_NTYPE> t{};
    for (BandSlots& b : t) {
        b.fill(NO_SLOT);
    }
    t[GNSS_TYPE_GPS] = {GPS_SIGNAL_TYPE_L1CA, GPS_SIGNAL_TYPE_L2C, GPS_SIGNAL_TYPE_L5, NO_SLOT,
                        NO_SLOT};
    t[GNSS_TYPE_GLO] = {GLO_SIGNAL_TYPE_L1, GLO_SIGNAL_TYPE_L2, NO_SLOT, NO_SLOT, NO_SLOT};
    t[GNSS_TYPE_GAL] = {GAL_SIGNAL_TYPE_E1, NO_SLOT, GAL_SIGNAL_TYPE_E5A, GAL_SIGNAL_TYPE_E6,
                        GAL_SIGNAL_TYPE_E5B};
    t[GNSS_TYPE_SBAS] = {SBAS_SIGNAL_TYPE_L1CA, NO_SLOT, NO_SLOT, NO_SLOT, NO_SLOT};
    return t;
}();

// The frequency modes: slot 0 the first frequency (band 1), slot 1 the second (band 2) of the
// constellations that have one in 2.11.
constexpr std::array<BandSlots, GNSS_NTYPE> FREQUENCY_SLOTS = [] {
    std::array<BandSlots, GNSS_NTYPE> t{};
    for (BandSlots& b : t) {
        b.fill(NO_SLOT);
    }
    t[GNSS_TYPE_GPS] = {0, 1, NO_SLOT, NO_SLOT, NO_SLOT};
    t[GNSS_TYPE_GLO] = {0, 1, NO_SLOT, NO_SLOT, NO_SLOT};
    t[GNSS_TYPE_SBAS] = {0, NO_SLOT, NO_SLOT, NO_SLOT, NO_SLOT};
    return t;
}();

// The constellations of a 2.11 file, in the order of the record lines.
constexpr std::array<S16, 4> FILE_SYSTEMS = {GNSS_TYPE_GPS, GNSS_TYPE_GLO, GNSS_TYPE_GAL,
                                             GNSS_TYPE_SBAS};

bool in_file(S16 type, S16 freq_mode) {
    if (RINEX_is_able_to_output_measurement(type) != 1) {
        return false;
    }
    return type != GNSS_TYPE_GAL || freq_mode == FREQ_MODE_ALL_SIGNALS;
}

// The types of the file and, per constellation, the store slot each type reads (NO_SLOT: the
// constellation has no such signal, its field stays blank).
struct FilePlan {
    int ntypes;
    bool band2;
    std::array<std::array<char, 3>, MAX_TYPES> type;
    std::array<U08, MAX_TYPES> kind;  // index into OBS_TYPE_LETTERS
    std::array<std::array<int, MAX_TYPES>, GNSS_NTYPE> slot;
};

// The slot of a band in a constellation's records for this mode, NO_SLOT when the mode does not
// write it (single frequency: band 1 only; all signals: the signals the log carries).
int band_slot(S16 type, std::size_t band, S16 freq_mode) {
    const auto t = static_cast<std::size_t>(type);
    if (freq_mode == FREQ_MODE_ALL_SIGNALS) {
        const int s = ALL_SIGNALS_SLOTS[t][band];
        return s != NO_SLOT && (rinex_signals_listed(type) >> s & 1U) != 0 ? s : NO_SLOT;
    }
    if (freq_mode == FREQ_MODE_L1_ONLY && band != 0) {
        return NO_SLOT;
    }
    return FREQUENCY_SLOTS[t][band];
}

FilePlan file_plan(S16 freq_mode) {
    FilePlan p{};
    for (auto& row : p.slot) {
        row.fill(NO_SLOT);
    }
    for (std::size_t band = 0; band < NUM_BANDS; ++band) {
        bool listed = band == 0;  // band 1 always, so that the list is never empty
        for (const S16 type : FILE_SYSTEMS) {
            listed = listed || (in_file(type, freq_mode) && band_slot(type, band, freq_mode) >= 0);
        }
        if (!listed) {
            continue;
        }
        p.band2 = p.band2 || BANDS[band] == '2';
        for (std::size_t kind = 0; kind < OBS_TYPE_LETTERS.size(); ++kind) {
            const auto i = static_cast<std::size_t>(p.ntypes++);
            p.type[i] = {OBS_TYPE_LETTERS[kind], BANDS[band], '\0'};
            p.kind[i] = static_cast<U08>(kind);
            for (const S16 type : FILE_SYSTEMS) {
                if (in_file(type, freq_mode)) {
                    p.slot[static_cast<std::size_t>(type)][i] = band_slot(type, band, freq_mode);
                }
            }
        }
    }
    return p;
}

// What a plan is built from: the mode, the constellations of the file and, in all-signals mode,
// the signals the first pass found for them. Every epoch asks for the plan several times (the
// lined satellites of each constellation, the record): it is built again only when one of these
// changed, so that a plan never outlives what it was built from.
struct PlanInputs {
    S16 freq_mode;
    std::array<bool, FILE_SYSTEMS.size()> in_file;
    std::array<U08, FILE_SYSTEMS.size()> listed;
    bool operator==(const PlanInputs&) const = default;
};

PlanInputs plan_inputs(S16 freq_mode) {
    PlanInputs in{freq_mode, {}, {}};
    for (std::size_t i = 0; i < FILE_SYSTEMS.size(); ++i) {
        in.in_file[i] = in_file(FILE_SYSTEMS[i], freq_mode);
        in.listed[i] =
            freq_mode == FREQ_MODE_ALL_SIGNALS ? rinex_signals_listed(FILE_SYSTEMS[i]) : U08{0};
    }
    return in;
}

struct PlanCache {
    bool built;
    PlanInputs inputs;
    FilePlan plan;
};
PlanCache Plan_cache{};

const FilePlan& current_plan(S16 freq_mode) {
    const PlanInputs in = plan_inputs(freq_mode);
    if (!Plan_cache.built || !(Plan_cache.inputs == in)) {
        Plan_cache = {true, in, file_plan(freq_mode)};
    }
    return Plan_cache.plan;
}

// ---- Header ----

char system_letter(S16 freq_mode) {
    int n = 0;
    char letter = 'M';
    for (const S16 type : FILE_SYSTEMS) {
        if (in_file(type, freq_mode)) {
            ++n;
            letter = Constellation_of(type).letter;
        }
    }
    return n == 1 ? letter : 'M';
}

void put_types_lines(HeaderText& h, const FilePlan& p) {
    int i = 0;
    do {
        if (i == 0) {
            header_put(h, FMT_TYPES_COUNT, p.ntypes);
        } else {
            header_put(h, FMT_TYPES_CONTINUED);
        }
        for (int k = 0; k < TYPES_PER_LINE; ++k, ++i) {
            if (i < p.ntypes) {
                header_put(h, FMT_TYPE, p.type[static_cast<std::size_t>(i)].data());
            } else {
                header_put(h, FMT_TYPE_EMPTY, OBS_EMPTY);
            }
        }
        header_put(h, FMT_TYPES_LABEL, LABEL_TYPES);
    } while (i < p.ntypes);
}

void header_211(HeaderText& h) {
    const S16 freq_mode = Obs_get_freq_mode();
    const FilePlan plan = file_plan(freq_mode);
    header_put(h, FMT_VERSION_TYPE, static_cast<D64>(RINEX_VERSION), OBS_EMPTY, OBSERVATION_DATA,
               system_letter(freq_mode), OBS_EMPTY, LABEL_VERSION_TYPE);
    obs_put_program_and_marker_lines(h);
    obs_put_observer_receiver_antenna_lines(h);
    obs_put_position_lines(h);
    // Full cycles on L1; on L2 as well when the file has the second band, else 0 (a
    // single-frequency file). GLONASS ignores the line.
    header_put(h, FMT_WAVELENGTH, 1, plan.band2 ? 1 : 0, OBS_BLANK, LABEL_WAVELENGTH);
    put_types_lines(h, plan);
    obs_put_interval_line(h, obs_header_interval());
    obs_put_obs_time_lines(h);
    if (obs_has_leap_seconds()) {
        obs_put_leap_seconds_line(h);
    }
    obs_put_end_of_header(h);
}

int late_lines_211() {
    return obs_has_leap_seconds() ? 1 : 0;
}

// ---- Records ----

constexpr int SATS_PER_EPOCH_LINE = 12;
// Columns before the satellite list on the epoch line and its continuation lines.
constexpr std::size_t EPOCH_LIST_COLUMN = 32;
constexpr std::size_t MAX_EPOCH_SATS =
    Constellation_table[GNSS_TYPE_GPS].nsat + Constellation_table[GNSS_TYPE_GLO].nsat +
    Constellation_table[GNSS_TYPE_GAL].nsat + Constellation_table[GNSS_TYPE_SBAS].nsat;

struct EpochSat {
    S16 type;
    S16 index;  // satellite n of the constellation at index n - 1
};

char* put_epoch_sat(char* p, const EpochSat& s) {
    const CONSTELLATION_T& sys = Constellation_of(s.type);
    return obs_put_satellite(p, sys.letter, static_cast<S16>(sys.rinex_offset + s.index + 1));
}

// " YY MM DD HH MM SS.SSSSSSS  F NNN" (1X,I2.2,4(1X,I2),F11.7,2X,I1,I3), then the first twelve
// satellites; the receiver clock offset is not known and is left out.
char* put_epoch_line(char* p, const UTC_TIME_T& t, U08 flag, int nsat, const EpochSat* sats) {
    const int yy = ((t.year % 100) + 100) % 100;
    *p++ = ' ';
    *p++ = static_cast<char>('0' + yy / 10);
    *p++ = static_cast<char>('0' + yy % 10);
    for (const int v : {t.month, t.day, t.hour, t.minute}) {
        p = int_format(p, v, 3);
    }
    p = F11_7_format(p, t.sec);
    p = put_two(p, ' ', ' ');
    *p++ = static_cast<char>('0' + flag % 10);
    p = int_format(p, nsat, 3);
    for (int i = 0; i < nsat && i < SATS_PER_EPOCH_LINE; ++i) {
        p = put_epoch_sat(p, sats[i]);
    }
    *p++ = '\n';
    return p;
}

char* put_blank(char* p) {
    std::memset(p, ' ', OBS_FIELD_COLUMNS);
    return p + OBS_FIELD_COLUMNS;
}

char* put_field(char* p, int slot, U08 kind, const OBS_DATA_T& rec,
                const OBS_EXTRA_SLOTS_T* extra) {
    if (slot < 0 || rec.valid[static_cast<std::size_t>(slot)] == 0 ||
        (slot >= OBS_NUM_FREQ && extra == nullptr)) {
        return put_blank(p);
    }
    const OBS_VALUES_T& v = slot < OBS_NUM_FREQ
                                ? rec.slot[static_cast<std::size_t>(slot)]
                                : extra->slot[static_cast<std::size_t>(slot - OBS_NUM_FREQ)];
    switch (kind) {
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

// A satellite has a line when a signal the file lists was measured in the epoch.
bool has_listed_value(const std::array<int, MAX_TYPES>& slots, int ntypes, const OBS_DATA_T& rec) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(ntypes); ++i) {
        if (slots[i] >= 0 && rec.valid[static_cast<std::size_t>(slots[i])] != 0) {
            return true;
        }
    }
    return false;
}

CursorPlace record_211(RecordCursor out, const OBS_EPOCH_T& epoch) {
    const FilePlan& plan = current_plan(epoch.freq_mode);
    std::array<EpochSat, MAX_EPOCH_SATS> sats{};
    int nsat = 0;
    // The record lines follow the constellation numbers, as in the other versions.
    for (S16 type = GNSS_TYPE_GPS; type <= GNSS_TYPE_SBAS; ++type) {
        const auto t = static_cast<std::size_t>(type);
        const OBS_DATA_T* const records = epoch.records[t];
        if (epoch.lined[t] == 0 || records == nullptr) {
            continue;
        }
        for (OBS_SV_MASK_T mask = epoch.lined[t]; mask != 0; mask &= mask - 1) {
            const int index = std::countr_zero(mask);
            if (has_listed_value(plan.slot[t], plan.ntypes, records[index]) &&
                static_cast<std::size_t>(nsat) < sats.size()) {
                sats[static_cast<std::size_t>(nsat++)] = {type, static_cast<S16>(index)};
            }
        }
    }
    if (nsat == 0) {
        return {out.p, out.limit};  // only satellites 2.11 leaves out
    }
    out.p = put_epoch_line(line_room(out), epoch.time, epoch.flag, nsat, sats.data());
    for (int first = SATS_PER_EPOCH_LINE; first < nsat; first += SATS_PER_EPOCH_LINE) {
        char* p = line_room(out);
        std::memset(p, ' ', EPOCH_LIST_COLUMN);
        p += EPOCH_LIST_COLUMN;
        for (int i = first; i < nsat && i < first + SATS_PER_EPOCH_LINE; ++i) {
            p = put_epoch_sat(p, sats[static_cast<std::size_t>(i)]);
        }
        *p++ = '\n';
        out.p = p;
    }
    for (std::size_t k = 0; k < static_cast<std::size_t>(nsat); ++k) {
        const auto t = static_cast<std::size_t>(sats[k].type);
        const auto index = static_cast<std::size_t>(sats[k].index);
        const OBS_DATA_T& rec = epoch.records[t][index];
        const OBS_EXTRA_SLOTS_T* const extra =
            epoch.extra[t] != nullptr ? &epoch.extra[t][index] : nullptr;
        const std::array<int, MAX_TYPES>& slots = plan.slot[t];
        char* p = line_room(out);
        for (std::size_t i = 0; i < static_cast<std::size_t>(plan.ntypes); ++i) {
            if (i != 0 && i % VALUES_PER_LINE == 0) {
                *p++ = '\n';
                out.p = p;
                p = line_room(out);
            }
            p = put_field(p, slots[i], plan.kind[i], rec, extra);
        }
        *p++ = '\n';
        out.p = p;
    }
    return {out.p, out.limit};
}

void new_file_211() {
    Plan_cache = {};
}

}  // namespace

OBS_SV_MASK_T rinex_211_lined_satellites(S16 type, S16 freq_mode) {
    if (RINEX_is_able_to_output_measurement(type) != 1) {
        return 0;
    }
    if (type == GNSS_TYPE_BD2 || type == GNSS_TYPE_QZSS) {
        if (Obs_get_measurement_mask(type) != 0) {
            rinex_211_note_left_out();
        }
        return 0;
    }
    const OBS_DATA_T* const records = Obs_get_measurement_records(type);
    if (!in_file(type, freq_mode) || records == nullptr) {
        return 0;
    }
    const FilePlan& plan = current_plan(freq_mode);
    const std::array<int, MAX_TYPES>& slots = plan.slot[static_cast<std::size_t>(type)];
    OBS_SV_MASK_T lined = 0;
    for (OBS_SV_MASK_T mask = Obs_get_measurement_mask(type); mask != 0; mask &= mask - 1) {
        const int index = std::countr_zero(mask);
        if (has_listed_value(slots, plan.ntypes, records[index])) {
            lined |= OBS_SV_MASK_T{1} << index;
        }
    }
    return lined;
}

const OBS_WRITER_T RINEX_OBS_WRITER_211 = {header_211, late_lines_211, record_211, new_file_211};
