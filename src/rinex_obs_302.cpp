// RINEX 3.02 observation writer, the files as the receiver firmware writes them (the default
// output): its header lines, and its epoch records with blank-padded numbers and zeros for a
// second frequency the epoch did not deliver.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "epoch_window.h"
#include "obs.h"
#include "rinex.h"
#include "rinex_format.h"
#include "rinex_internal.h"
#include "rinex_obs_writer.h"
#include "rinex_record_sink.h"
#include "run_options.h"

namespace {

// ---- Header ----

constexpr F32 RINEX_VERSION = 3.02F;

constexpr const char* FMT_VERSION_TYPE = "%9.2f%-11s%-20s%-20s%-20s\n";
constexpr const char* FMT_PGM_RUN_BY_DATE = "%-20s%-20s%20sPGM / RUN BY / DATE \n";

constexpr const char* LABEL_VERSION_TYPE = "RINEX VERSION / TYPE";
constexpr const char* LABEL_COMMENT = "COMMENT";
constexpr const char* LABEL_MARKER_NAME = "MARKER NAME";
constexpr const char* LABEL_MARKER_NUMBER = "MARKER NUMBER";
constexpr const char* LABEL_MARKER_TYPE = "MARKER TYPE";
constexpr const char* LABEL_OBSERVER_AGENCY = "OBSERVER / AGENCY";
constexpr const char* LABEL_REC_TYPE_VERS = "REC # / TYPE / VERS";
constexpr const char* LABEL_ANT_TYPE = "ANT # / TYPE";

constexpr const char* OBSERVATION_DATA = "OBSERVATION DATA";
constexpr const char* AGENCY = "Veltrox Corp.";
constexpr const char* COMMENT_TEXT = "Test version 0.1";

// System text of line 1, indexed by RINEX_SYS_*.
constexpr std::array<const char*, RINEX_SYS_ALL + 1> RINEX_SYS_TEXT = {
    "G: GPS", "J: QZSS", "S: SBAS Payload", "R: GLONASS", "E: Galielo", "C: BeiDou", "M: Mixed"};

struct ObsTypesLine {
    S16 gnss_type;
    char letter;
    int ntypes;
    std::array<const char*, 8> types;
};
// In the order the header lists them; BeiDou has its own line for each frequency mode.
constexpr std::array<ObsTypesLine, 4> SINGLE_FREQ_OBS_TYPES = {{
    {GNSS_TYPE_GPS, 'G', 4, {"C1C", "L1C", "D1C", "S1C"}},
    {GNSS_TYPE_QZSS, 'J', 4, {"C1C", "L1C", "D1C", "S1C"}},
    {GNSS_TYPE_SBAS, 'S', 4, {"C1C", "L1C", "D1C", "S1C"}},
    {GNSS_TYPE_GLO, 'R', 4, {"C1C", "L1C", "D1C", "S1C"}},
}};
constexpr ObsTypesLine BEIDOU_DUAL_OBS_TYPES = {
    GNSS_TYPE_BD2, 'C', 8, {"C1I", "C7I", "L1I", "L7I", "D1I", "D7I", "S1I", "S7I"}};
constexpr ObsTypesLine BEIDOU_SINGLE_OBS_TYPES = {
    GNSS_TYPE_BD2, 'C', 4, {"C1I", "L1I", "D1I", "S1I"}};

void put_obs_types_line(HeaderText& h, const ObsTypesLine& line) {
    obs_put_types_lines(h, line.letter, line.ntypes, line.types.data());
}

// All-signals mode: every selected constellation with the signals the log carries for it.
void put_signals_obs_types_lines(HeaderText& h) {
    for (const S16 type : SIGNALS_HEADER_ORDER) {
        if (RINEX_is_able_to_output_measurement(type) != 1) {
            continue;
        }
        const SIGNAL_OBS_TYPES_T t = rinex_signals_obs_types(type);
        std::array<const char*, MAX_OBS_TYPES_PER_GNSS> types{};
        for (std::size_t i = 0; i < static_cast<std::size_t>(t.ntypes); ++i) {
            types[i] = t.types[i].data();
        }
        obs_put_types_lines(h, Constellation_of(type).letter, t.ntypes, types.data());
    }
}

void header_302(HeaderText& h) {
    const S16 sys = RINEX_get_sys_type();
    const char* sys_text = sys >= 0 && sys <= RINEX_SYS_ALL
                               ? RINEX_SYS_TEXT[static_cast<std::size_t>(sys)]
                               : OBS_EMPTY;
    std::array<char, 22> rinex_sys_str{};
    std::snprintf(rinex_sys_str.data(), rinex_sys_str.size(), "%-20s", sys_text);
    const std::array<char, 22> date_str = obs_creation_stamp();

    // The program's own text stands in the observer's field until an observer or an agency is
    // given.
    const char* agency = Opt_get_header_text(OPT_AGENCY);
    const char* observer = obs_given_or(OPT_OBSERVER, agency != nullptr ? OBS_BLANK : AGENCY);

    header_put(h, FMT_VERSION_TYPE, static_cast<D64>(RINEX_VERSION), OBS_EMPTY, OBSERVATION_DATA,
               rinex_sys_str.data(), LABEL_VERSION_TYPE);
    header_put(h, FMT_PGM_RUN_BY_DATE, OBS_PROGRAM_NAME, AGENCY, date_str.data());
    header_put(h, OBS_FMT_TEXT60, COMMENT_TEXT, LABEL_COMMENT);
    for (std::size_t i = 0; i < Opt_get_comment_count(); ++i) {
        header_put(h, OBS_FMT_TEXT60, Opt_get_comment(i), LABEL_COMMENT);
    }
    header_put(h, OBS_FMT_TEXT60, obs_marker_name(), LABEL_MARKER_NAME);
    header_put(h, OBS_FMT_TEXT20_40, obs_given_or(OPT_MARKER_NUMBER, OBS_BLANK), OBS_BLANK,
               LABEL_MARKER_NUMBER);
    header_put(h, OBS_FMT_TEXT20_40, obs_given_or(OPT_MARKER_TYPE, OBS_BLANK), OBS_BLANK,
               LABEL_MARKER_TYPE);
    header_put(h, OBS_FMT_TEXT20_40, observer, agency != nullptr ? agency : OBS_BLANK,
               LABEL_OBSERVER_AGENCY);
    header_put(h, OBS_FMT_TEXT20_20_20, obs_given_or(OPT_REC_NUMBER, OBS_BLANK),
               obs_given_or(OPT_REC_TYPE, OBS_BLANK), obs_given_or(OPT_REC_VERSION, OBS_BLANK),
               LABEL_REC_TYPE_VERS);
    header_put(h, OBS_FMT_TEXT20_20_20, obs_given_or(OPT_ANT_NUMBER, OBS_BLANK),
               obs_given_or(OPT_ANT_TYPE, OBS_BLANK), OBS_BLANK, LABEL_ANT_TYPE);
    obs_put_position_lines(h);
    if (Obs_get_freq_mode() == FREQ_MODE_ALL_SIGNALS) {
        put_signals_obs_types_lines(h);
    } else {
        for (const ObsTypesLine& line : SINGLE_FREQ_OBS_TYPES) {
            if (RINEX_is_able_to_output_measurement(line.gnss_type) == 1) {
                put_obs_types_line(h, line);
            }
        }
        if (RINEX_is_able_to_output_measurement(GNSS_TYPE_BD2) == 1) {
            put_obs_types_line(h, Obs_get_freq_mode() == FREQ_MODE_DUAL ? BEIDOU_DUAL_OBS_TYPES
                                                                        : BEIDOU_SINGLE_OBS_TYPES);
        }
    }
    D64 interval = 0.0;
    if (Epoch_get_header_interval(&interval) != 0) {
        obs_put_interval_line(h, interval);
    }
    obs_put_obs_time_lines(h);
    if (RINEX_is_able_to_output_measurement(GNSS_TYPE_GLO) == 1) {
        obs_put_glonass_slot_lines(h);
    }
    obs_put_end_of_header(h);
}

// ---- Records ----

// Room for the longest line: the letter, a satellite number of at most six characters, ten
// fields of at most FIXED_FIELD_MAX characters each followed by two columns, the newline. The
// epoch line is shorter: five integers of at most six characters, the seconds and 27 columns.
// The record sink of the observation file has room for a line of this length past its limit.
static_assert(1 + INT_FIELD_MAX + 10 * (FIXED_FIELD_MAX + 2) + 1 <= RECORD_LINE_CAP);
static_assert(6 * INT_FIELD_MAX + FIXED_FIELD_MAX + 27 + 1 <= RECORD_LINE_CAP);
static_assert(SIGNALS_LINE_MAX <= RECORD_LINE_CAP);

// "%2d" of the satellite numbers 0 to 99.
constexpr std::array<char, 200> SVID_2D = [] {
    std::array<char, 200> t{};
    for (std::size_t i = 0; i < 100; ++i) {
        t[2 * i] = i < 10 ? ' ' : static_cast<char>('0' + i / 10);
        t[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

// "%c%2d" of every satellite a record line can name, per constellation and internal number
// (index n - 1, one per bit of a mask): the system letter and the file's number as the first
// three bytes of a word, the first column in the lowest byte, and a blank that the line's first
// field overwrites.
using LineHead = OBS_LINE_HEAD_T;
constexpr std::size_t LINE_HEAD_INDICES = OBS_LINE_HEAD_INDICES;
constexpr auto LINE_HEADS = [] {
    std::array<std::array<LineHead, LINE_HEAD_INDICES>, GNSS_NTYPE> t{};
    for (std::size_t type = 0; type < t.size(); ++type) {
        const CONSTELLATION_T& sys = Constellation_table[type];
        for (std::size_t i = 0; i < LINE_HEAD_INDICES; ++i) {
            // The offsets are positive and small (checked in rinex_obs_writer.h).
            const std::size_t number = static_cast<std::size_t>(sys.rinex_offset) + i + 1;
            t[type][i] =
                static_cast<LineHead>(static_cast<unsigned char>(sys.letter)) |
                static_cast<LineHead>(static_cast<unsigned char>(SVID_2D[2 * number])) << 8 |
                static_cast<LineHead>(static_cast<unsigned char>(SVID_2D[2 * number + 1])) << 16 |
                LineHead{' '} << 24;
        }
    }
    return t;
}();

char* put_line_head(char* p, LineHead head) {
    std::memcpy(p, &head, sizeof head);
    return p + 3;
}

// "%3d" of the satellite counts 0 to 999.
constexpr std::array<char, 3000> COUNT_3D = [] {
    std::array<char, 3000> t{};
    for (std::size_t i = 0; i < 1000; ++i) {
        t[3 * i] = i < 100 ? ' ' : static_cast<char>('0' + i / 100);
        t[3 * i + 1] = i < 10 ? ' ' : static_cast<char>('0' + i / 10 % 10);
        t[3 * i + 2] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

// The epoch line up to the seconds ("> 2026 12 22  5 14") changes once a minute: it is kept with
// the fields it was written from and written again only when one of them changes.
struct EpochPrefix {
    S16 year;
    U08 month;
    U08 day;
    U08 hour;
    U08 minute;
    bool valid;
    std::size_t len;
    std::array<char, 2 + 4 * (1 + INT_FIELD_MAX) + INT_FIELD_MAX> text;
};
EpochPrefix Epoch_prefix{};

// "> %4d %2d %2d %2d %2d%11.7f  %1d%3d      %15s\n" with an epoch flag of 0 and an empty
// receiver clock offset.
char* put_epoch_line(char* p, const UTC_TIME_T& utc_time, S16 nsat) {
    const auto month = static_cast<U08>(utc_time.month);
    const auto day = static_cast<U08>(utc_time.day);
    const auto hour = static_cast<U08>(utc_time.hour);
    const auto minute = static_cast<U08>(utc_time.minute);
    EpochPrefix& e = Epoch_prefix;
    if (!e.valid || e.year != utc_time.year || e.month != month || e.day != day || e.hour != hour ||
        e.minute != minute) {
        char* q = put_two(e.text.data(), '>', ' ');
        q = int_format(q, utc_time.year, 4);
        *q++ = ' ';
        q = int_format(q, month, 2);
        *q++ = ' ';
        q = int_format(q, day, 2);
        *q++ = ' ';
        q = int_format(q, hour, 2);
        *q++ = ' ';
        q = int_format(q, minute, 2);
        e.year = utc_time.year;
        e.month = month;
        e.day = day;
        e.hour = hour;
        e.minute = minute;
        e.valid = true;
        e.len = static_cast<std::size_t>(q - e.text.data());
    }
    std::memcpy(p, e.text.data(), e.len);
    p += e.len;
    p = F11_7_format(p, utc_time.sec);
    p = put_two(p, ' ', ' ');
    *p++ = '0';
    if (nsat >= 0 && nsat < 1000) {
        std::memcpy(p, COUNT_3D.data() + 3 * static_cast<std::size_t>(nsat), 3);
        p += 3;
    } else {
        p = int_format(p, nsat, 3);
    }
    constexpr std::size_t TAIL_BLANKS = 6 + 15;
    std::memset(p, ' ', TAIL_BLANKS);
    p += TAIL_BLANKS;
    *p++ = '\n';
    return p;
}

// "%c%2d%14.3lf  %14.3lf%1c %14.3f  %14.3f  \n": C, L, D and S of the first frequency.
char* put_single_line(char* p, LineHead head, const OBS_DATA_T& m) {
    p = put_line_head(p, head);
    p = put_obs_value(p, m.slot[0].pr, ' ', ' ');
    p = put_obs_value(p, m.slot[0].carr_phase, lli_char(m.slot[0].lli), ' ');
    p = put_small_obs_value(p, static_cast<D64>(m.slot[0].doppler), ' ', ' ');
    p = F14_3_whole_format_then_blanks(p, m.slot[0].cn0);
    *p++ = '\n';
    return p;
}

// "%c%2d%14.3lf  %14.3lf  %14.3lf%1c %14.3lf%1c %14.3f  %14.3f  %14.3f  %14.3f  \n": C, L, D
// and S of both frequencies.
char* put_dual_line(char* p, LineHead head, const OBS_DATA_T& m) {
    p = put_line_head(p, head);
    p = put_obs_value(p, m.slot[0].pr, ' ', ' ');
    p = put_obs_value(p, m.slot[1].pr, ' ', ' ');
    p = put_obs_value(p, m.slot[0].carr_phase, lli_char(m.slot[0].lli), ' ');
    p = put_obs_value(p, m.slot[1].carr_phase, lli_char(m.slot[1].lli), ' ');
    p = put_obs_value(p, static_cast<D64>(m.slot[0].doppler), ' ', ' ');
    p = put_obs_value(p, static_cast<D64>(m.slot[1].doppler), ' ', ' ');
    p = F14_3_whole_format_then_blanks(p, m.slot[0].cn0);
    p = F14_3_whole_format_then_blanks(p, m.slot[1].cn0);
    *p++ = '\n';
    return p;
}

// The 16 columns of a value of a slot without this epoch's measurement: Obs_get_measurement hands
// such a slot out as zeros, so each of its values is "%14.3f" of zero with two blanks (the
// loss-of-lock column of a zero indicator is a blank, too).
constexpr std::array<char, OBS_FIELD_COLUMNS> ZERO_FIELD = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                                            ' ', '0', '.', '0', '0', '0', ' ', ' '};

char* put_zero_field(char* p) {
    std::memcpy(p, ZERO_FIELD.data(), ZERO_FIELD.size());
    return p + OBS_FIELD_COLUMNS;
}

// The dual-frequency line of a satellite measured on the first frequency only: the second
// frequency's columns are zeros.
char* put_first_frequency_dual_line(char* p, LineHead head, const OBS_VALUES_T& v) {
    p = put_line_head(p, head);
    p = put_obs_value(p, v.pr, ' ', ' ');
    p = put_zero_field(p);
    p = put_obs_value(p, v.carr_phase, lli_char(v.lli), ' ');
    p = put_zero_field(p);
    p = put_small_obs_value(p, static_cast<D64>(v.doppler), ' ', ' ');
    p = put_zero_field(p);
    p = F14_3_whole_format_then_blanks(p, v.cn0);
    p = put_zero_field(p);
    *p++ = '\n';
    return p;
}

// Dual-frequency mode, an epoch without a measurement on the second frequency of the
// constellation (every epoch of a log whose raw measurements carry one signal): every line
// needs the first frequency's values only, for satellites measured on it. Kept out of the record
// writer, like the lines of all-signals mode, so that its loop keeps its registers.
[[gnu::noinline]] CursorPlace put_first_frequency_dual_lines(RecordCursor out,
                                                             const LineHead* heads,
                                                             const OBS_DATA_T* records,
                                                             OBS_SV_MASK_T lined) {
    for (OBS_SV_MASK_T mask = lined; mask != 0; mask &= mask - 1) {
        const int index = std::countr_zero(mask);
        out.p = put_first_frequency_dual_line(line_room(out), heads[index], records[index].slot[0]);
    }
    return {out.p, out.limit};
}

// A record whose line needs a slot without this epoch's measurement, as Obs_get_measurement
// hands it out: the values of such a slot are zeros (the second slot is always one outside
// dual-frequency mode). Records come here seldom.
[[gnu::noinline]] OBS_DATA_T with_missing_slots_zero(const OBS_DATA_T& rec, bool dual) {
    OBS_DATA_T m{};
    for (std::size_t f = 0; f < (dual ? 2U : 1U); ++f) {
        if (rec.valid[f] != 0) {
            m.slot[f] = rec.slot[f];
        }
    }
    return m;
}

// All-signals mode: the lines of one constellation's measured satellites, each with the signals
// its header line lists. Kept out of the record writer, whose default lines it would otherwise
// crowd out of the inlining the writer relies on.
// The cursor goes in and out by value: a cursor whose address reached a call that is not inlined
// would be kept in memory in the writer's default loop too.
[[gnu::noinline]] CursorPlace put_signals_lines(RecordCursor out, S16 type, OBS_SV_MASK_T lined) {
    const OBS_DATA_T* const records = Obs_get_measurement_records(type);
    const OBS_EXTRA_SLOTS_T* const extra = Obs_get_extra_slot_records(type);
    const U08 listed = rinex_signals_listed(type);
    const LineHead* const heads = LINE_HEADS[static_cast<std::size_t>(type)].data();
    for (OBS_SV_MASK_T mask = lined; mask != 0; mask &= mask - 1) {
        const int index = std::countr_zero(mask);
        out.p = rinex_put_signals_line(line_room(out), heads[index], records[index], extra[index],
                                       listed);
    }
    return {out.p, out.limit};
}

// The lines of one constellation's measured satellites: both frequencies on a line (BeiDou in
// dual-frequency mode) or the first. One copy of the loop for each, so that neither asks which
// line it writes and each keeps its own values in registers.
template <bool DUAL_LINE>
[[gnu::always_inline]] inline CursorPlace put_lines(RecordCursor out, const LineHead* heads,
                                                    const OBS_DATA_T* records,
                                                    OBS_SV_MASK_T lined) {
    OBS_DATA_T with_zeros;  // set before use, seldom
    for (OBS_SV_MASK_T mask = lined; mask != 0; mask &= mask - 1) {
        const int index = std::countr_zero(mask);
        const OBS_DATA_T* rec = &records[index];
        if (rec->valid[0] == 0 || (DUAL_LINE && rec->valid[1] == 0)) [[unlikely]] {
            with_zeros = with_missing_slots_zero(*rec, DUAL_LINE);
            rec = &with_zeros;
        }
        char* const line = line_room(out);
        out.p = DUAL_LINE ? put_dual_line(line, heads[index], *rec)
                          : put_single_line(line, heads[index], *rec);
    }
    return {out.p, out.limit};
}

CursorPlace record_302(RecordCursor out, const OBS_EPOCH_T& epoch) {
    const bool dual = epoch.freq_mode == FREQ_MODE_DUAL;
    out.p = put_epoch_line(line_room(out), epoch.time, epoch.nsat);

    if (epoch.freq_mode == FREQ_MODE_ALL_SIGNALS) [[unlikely]] {
        for (S16 type = GNSS_TYPE_NONE; type <= GNSS_TYPE_SBAS; ++type) {
            const OBS_SV_MASK_T lined = epoch.lined[static_cast<std::size_t>(type)];
            if (lined != 0) {
                const CursorPlace at = put_signals_lines(out, type, lined);
                out.p = at.p;
                out.limit = at.limit;
            }
        }
        return {out.p, out.limit};
    }
    for (S16 type = GNSS_TYPE_NONE; type <= GNSS_TYPE_SBAS; ++type) {
        const OBS_SV_MASK_T lined = epoch.lined[static_cast<std::size_t>(type)];
        if (lined == 0) {
            continue;
        }
        // The measured satellites in ascending number, read in place: those Obs_get_measurement
        // gives, with its values; each line opens with its satellite's letter and number.
        const OBS_DATA_T* const records = epoch.records[static_cast<std::size_t>(type)];
        const LineHead* const heads = LINE_HEADS[static_cast<std::size_t>(type)].data();
        const bool dual_line = dual && type == GNSS_TYPE_BD2;
        // Without a second frequency in the epoch, every lined satellite is measured on the first
        // (the lined ones are those measured on either).
        if (dual_line && epoch.second_slot[static_cast<std::size_t>(type)] == 0) {
            const CursorPlace at = put_first_frequency_dual_lines(out, heads, records, lined);
            out.p = at.p;
            out.limit = at.limit;
            continue;
        }
        const CursorPlace at = dual_line ? put_lines<true>(out, heads, records, lined)
                                         : put_lines<false>(out, heads, records, lined);
        out.p = at.p;
        out.limit = at.limit;
    }
    return {out.p, out.limit};
}

void new_file_302() {
    Epoch_prefix = {};
}

}  // namespace

const OBS_WRITER_T RINEX_OBS_WRITER_302 = {header_302, obs_glonass_slot_lines, record_302,
                                           new_file_302};
