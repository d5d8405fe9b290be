// RINEX 3.02 observation file: the header (written before the log is read and again after it)
// and one record per complete epoch.
#include <sys/types.h>
#include <array>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "epoch_window.h"
#include "obs.h"
#include "rinex.h"
#include "rinex_format.h"
#include "rinex_internal.h"
#include "rinex_record_sink.h"
#include "run_options.h"

namespace {

// ---- Header ----

constexpr F32 RINEX_VERSION = 3.02F;

constexpr const char* FMT_VERSION_TYPE = "%9.2f%-11s%-20s%-20s%-20s\n";
constexpr const char* FMT_PGM_RUN_BY_DATE = "%-20s%-20s%20sPGM / RUN BY / DATE \n";
constexpr const char* FMT_TEXT60 = "%-60.60s%-20s\n";
constexpr const char* FMT_TEXT20_40 = "%-20.20s%-40.40s%-20s\n";
constexpr const char* FMT_TEXT20_20_20 = "%-20.20s%-20.20s%-20.20s%-20s\n";
constexpr const char* FMT_XYZ = "%14.4f%14.4f%14.4f%-18s%-20s\n";
constexpr const char* FMT_XYZ_TEXT = "%14s%14s%14s%-18s%-20s\n";
constexpr const char* FMT_OBS_TYPES =
    "%c  %3d %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s  SYS / # / OBS "
    "TYPES \n";
// A continuation line of the same label: six blanks where the letter and the count stand.
constexpr const char* FMT_OBS_TYPES_CONTINUED =
    "       %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s  SYS / # / OBS "
    "TYPES \n";
constexpr const char* FMT_INTERVAL = "%10.3f%-50s%-20s\n";
constexpr const char* FMT_OBS_TIME = "%6d%6d%6d%6d%6d%13.7f     %-12s%-20s\n";
constexpr const char* FMT_SLOT_COUNT = "%3d";
constexpr const char* FMT_SLOT_NO_COUNT = "   ";
constexpr const char* FMT_SLOT = " R%02d %2d";
constexpr const char* FMT_SLOT_EMPTY = " %6s";
constexpr const char* FMT_SLOT_LABEL = " %-20s\n";

constexpr const char* LABEL_VERSION_TYPE = "RINEX VERSION / TYPE";
constexpr const char* LABEL_COMMENT = "COMMENT";
constexpr const char* LABEL_MARKER_NAME = "MARKER NAME";
constexpr const char* LABEL_MARKER_NUMBER = "MARKER NUMBER";
constexpr const char* LABEL_MARKER_TYPE = "MARKER TYPE";
constexpr const char* LABEL_OBSERVER_AGENCY = "OBSERVER / AGENCY";
constexpr const char* LABEL_REC_TYPE_VERS = "REC # / TYPE / VERS";
constexpr const char* LABEL_ANT_TYPE = "ANT # / TYPE";
constexpr const char* LABEL_APPROX_POSITION = "APPROX POSITION XYZ";
constexpr const char* LABEL_ANTENNA_DELTA = "ANTENNA: DELTA H/E/N";
constexpr const char* LABEL_INTERVAL = "INTERVAL";
constexpr const char* LABEL_TIME_OF_FIRST_OBS = "TIME OF FIRST OBS";
constexpr const char* LABEL_TIME_OF_LAST_OBS = "TIME OF LAST OBS";
constexpr const char* LABEL_GLONASS_SLOT = "GLONASS SLOT / FRQ #";
constexpr const char* LABEL_END_OF_HEADER = "END OF HEADER";

constexpr const char* OBSERVATION_DATA = "OBSERVATION DATA";
constexpr const char* PROGRAM_NAME = "convert_veltrox_raw";
constexpr const char* AGENCY = "Veltrox Corp.";
constexpr const char* COMMENT_TEXT = "Test version 0.1";
constexpr const char* TIME_SYSTEM = "GPS";
constexpr const char* BLANK = " ";
constexpr const char* EMPTY = "";

// System text of line 1, indexed by RINEX_SYS_*.
constexpr std::array<const char*, RINEX_SYS_ALL + 1> RINEX_SYS_TEXT = {
    "G: GPS", "J: QZSS", "S: SBAS Payload", "R: GLONASS", "E: Galielo", "C: BeiDou", "M: Mixed"};

constexpr std::size_t OBS_TYPE_FIELDS = 13;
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

constexpr int NUM_GLO_SLOTS = GLO_NSAT;
constexpr int SLOTS_PER_LINE = 8;

// Room for the longest header: 17 fixed lines, the command line's comment lines (at most 100),
// twelve observation-type lines, three slot lines, and values that overflow their fields (a
// double printed in full takes over 300 characters).
constexpr std::size_t HEADER_CAP = 16384;

// A header assembled in memory before it goes to the file in one write.
struct HeaderText {
    std::array<char, HEADER_CAP> data;
    std::size_t len;
    bool overflow;
};

[[gnu::format(printf, 2, 3)]] void put(HeaderText& h, const char* fmt, ...) {
    if (h.overflow) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(h.data.data() + h.len, HEADER_CAP - h.len, fmt, ap);
    va_end(ap);
    if (n < 0 || static_cast<std::size_t>(n) >= HEADER_CAP - h.len) {
        h.overflow = true;
        return;
    }
    h.len += static_cast<std::size_t>(n);
}

// A coordinate of the position line in its 14 columns. One too large for them (a damaged
// position message can carry any double) fills them with '*', so that the line keeps its 80
// characters.
constexpr int XYZ_WIDTH = 14;

void xyz_field(D64 v, std::array<char, XYZ_WIDTH + 1>& out) {
    const int n = std::snprintf(out.data(), out.size(), "%14.4f", v);
    if (n > XYZ_WIDTH) {
        std::memset(out.data(), '*', XYZ_WIDTH);
        out[XYZ_WIDTH] = '\0';
    }
}

// Thirteen types a line; the letter and the count open the first line, further lines continue
// the list.
void put_obs_types_lines(HeaderText& h, char letter, int ntypes, const char* const* types) {
    const auto n = static_cast<std::size_t>(ntypes);
    std::size_t first = 0;
    do {
        std::array<const char*, OBS_TYPE_FIELDS> f{};
        for (std::size_t i = 0; i < OBS_TYPE_FIELDS; ++i) {
            f[i] = first + i < n ? types[first + i] : BLANK;
        }
        if (first == 0) {
            put(h, FMT_OBS_TYPES, letter, ntypes, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7],
                f[8], f[9], f[10], f[11], f[12]);
        } else {
            put(h, FMT_OBS_TYPES_CONTINUED, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8],
                f[9], f[10], f[11], f[12]);
        }
        first += OBS_TYPE_FIELDS;
    } while (first < n);
}

void put_obs_types_line(HeaderText& h, const ObsTypesLine& line) {
    put_obs_types_lines(h, line.letter, line.ntypes, line.types.data());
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
        put_obs_types_lines(h, Constellation_of(type).letter, t.ntypes, types.data());
    }
}

void put_obs_time_line(HeaderText& h, const UTC_TIME_T& t, const char* label) {
    put(h, FMT_OBS_TIME, t.year, t.month, t.day, t.hour, t.minute, t.sec, TIME_SYSTEM, label);
}

// Lines of the slot group: one per started group of eight slots seen, at least one.
int glonass_slot_line_count(int nslots) {
    return nslots == 0 ? 1 : (nslots - 1) / SLOTS_PER_LINE + 1;
}

int glonass_slots_seen() {
    int n = 0;
    for (S16 slot = 1; slot <= NUM_GLO_SLOTS; ++slot) {
        n += Obs_has_slot(slot) != 0 ? 1 : 0;
    }
    return n;
}

// One line per started group of eight slots seen, at least one line; the count opens the first.
void put_glonass_slot_lines(HeaderText& h) {
    std::array<S16, NUM_GLO_SLOTS> valid_slot_ary{};
    int n = 0;
    for (S16 slot = 1; slot <= NUM_GLO_SLOTS; ++slot) {
        if (Obs_has_slot(slot) != 0) {
            valid_slot_ary[static_cast<std::size_t>(n++)] = slot;
        }
    }
    const int total_line = glonass_slot_line_count(n);
    int output_slot_num = 0;
    for (int line = 0; line < total_line; ++line) {
        if (line == 0) {
            put(h, FMT_SLOT_COUNT, n);
        } else {
            put(h, FMT_SLOT_NO_COUNT);
        }
        for (int k = 0; k < SLOTS_PER_LINE; ++k, ++output_slot_num) {
            if (output_slot_num < n) {
                const S16 slot = valid_slot_ary[static_cast<std::size_t>(output_slot_num)];
                put(h, FMT_SLOT, slot, Obs_get_k_num(slot));
            } else {
                put(h, FMT_SLOT_EMPTY, EMPTY);
            }
        }
        put(h, FMT_SLOT_LABEL, LABEL_GLONASS_SLOT);
    }
}

// A header text given on the command line, or the fallback.
const char* given_or(int field, const char* fallback) {
    const char* text = Opt_get_header_text(field);
    return text != nullptr ? text : fallback;
}

void build_obs_header(HeaderText& h) {
    h.len = 0;
    h.overflow = false;

    const S16 sys = RINEX_get_sys_type();
    const char* sys_text =
        sys >= 0 && sys <= RINEX_SYS_ALL ? RINEX_SYS_TEXT[static_cast<std::size_t>(sys)] : EMPTY;
    std::array<char, 22> rinex_sys_str{};
    std::snprintf(rinex_sys_str.data(), rinex_sys_str.size(), "%-20s", sys_text);
    std::array<char, 22> date_str{};
    get_create_utc_time(date_str.data());

    POS_T rcvr_pos{};
    // A position given on the command line stands instead of the receiver's own solution.
    if (Opt_get_position(&rcvr_pos) == 0) {
        Obs_get_receiver_pos(&rcvr_pos);
    }
    std::array<D64, 3> ant_HEN = {0.0, 0.0, 0.0};
    Opt_get_antenna_delta(&ant_HEN);
    UTC_TIME_T utc_time_start{};
    UTC_TIME_T utc_time_end{};
    Epoch_get_header_span(&utc_time_start, &utc_time_end);
    // The program's own text stands in the observer's field until an observer or an agency is
    // given.
    const char* agency = Opt_get_header_text(OPT_AGENCY);
    const char* observer = given_or(OPT_OBSERVER, agency != nullptr ? BLANK : AGENCY);

    put(h, FMT_VERSION_TYPE, static_cast<D64>(RINEX_VERSION), EMPTY, OBSERVATION_DATA,
        rinex_sys_str.data(), LABEL_VERSION_TYPE);
    put(h, FMT_PGM_RUN_BY_DATE, PROGRAM_NAME, AGENCY, date_str.data());
    put(h, FMT_TEXT60, COMMENT_TEXT, LABEL_COMMENT);
    for (std::size_t i = 0; i < Opt_get_comment_count(); ++i) {
        put(h, FMT_TEXT60, Opt_get_comment(i), LABEL_COMMENT);
    }
    put(h, FMT_TEXT60, given_or(OPT_MARKER_NAME, BLANK), LABEL_MARKER_NAME);
    put(h, FMT_TEXT20_40, given_or(OPT_MARKER_NUMBER, BLANK), BLANK, LABEL_MARKER_NUMBER);
    put(h, FMT_TEXT20_40, given_or(OPT_MARKER_TYPE, BLANK), BLANK, LABEL_MARKER_TYPE);
    put(h, FMT_TEXT20_40, observer, agency != nullptr ? agency : BLANK, LABEL_OBSERVER_AGENCY);
    put(h, FMT_TEXT20_20_20, given_or(OPT_REC_NUMBER, BLANK), given_or(OPT_REC_TYPE, BLANK),
        given_or(OPT_REC_VERSION, BLANK), LABEL_REC_TYPE_VERS);
    put(h, FMT_TEXT20_20_20, given_or(OPT_ANT_NUMBER, BLANK), given_or(OPT_ANT_TYPE, BLANK), BLANK,
        LABEL_ANT_TYPE);
    std::array<std::array<char, XYZ_WIDTH + 1>, 3> xyz{};
    xyz_field(rcvr_pos.px, xyz[0]);
    xyz_field(rcvr_pos.py, xyz[1]);
    xyz_field(rcvr_pos.pz, xyz[2]);
    put(h, FMT_XYZ_TEXT, xyz[0].data(), xyz[1].data(), xyz[2].data(), BLANK, LABEL_APPROX_POSITION);
    put(h, FMT_XYZ, ant_HEN[0], ant_HEN[1], ant_HEN[2], BLANK, LABEL_ANTENNA_DELTA);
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
    if (Opt_get_interval(&interval) != 0) {
        put(h, FMT_INTERVAL, interval, BLANK, LABEL_INTERVAL);
    }
    put_obs_time_line(h, utc_time_start, LABEL_TIME_OF_FIRST_OBS);
    put_obs_time_line(h, utc_time_end, LABEL_TIME_OF_LAST_OBS);
    if (RINEX_is_able_to_output_measurement(GNSS_TYPE_GLO) == 1) {
        put_glonass_slot_lines(h);
    }
    put(h, FMT_TEXT60, EMPTY, LABEL_END_OF_HEADER);
}

// Where the header of the current file lies: the first write into a file is the provisional
// header; every later write replaces the header found there.
struct HeaderPlace {
    U32 file;  // RecordSink::file_number of the file, 0 before any header
    off_t start;
    off_t len;
    int slot_lines;  // GLONASS slot lines the header there holds, 0 without GLONASS
};
HeaderPlace Header_place{};

int slot_lines_needed() {
    return RINEX_is_able_to_output_measurement(GNSS_TYPE_GLO) == 1
               ? glonass_slot_line_count(glonass_slots_seen())
               : 0;
}

// Records are moved in chunks of this size when the final header needs more room.
constexpr std::size_t MOVE_CHUNK = std::size_t{1} << 20;
std::array<char, MOVE_CHUNK> Move_buf;

// Moves the bytes [from, to) of the file forward by delta, last chunk first, so that every
// chunk is read before the bytes it lies on are overwritten.
bool move_records_forward(RecordSink& file, off_t from, off_t to, off_t delta) {
    off_t pos = to;
    while (pos > from) {
        const off_t left = pos - from;
        const std::size_t n =
            left < static_cast<off_t>(MOVE_CHUNK) ? static_cast<std::size_t>(left) : MOVE_CHUNK;
        pos -= static_cast<off_t>(n);
        if (!file.seek(pos) || !file.read(Move_buf.data(), n) || !file.seek(pos + delta) ||
            !file.write(Move_buf.data(), n)) {
            return false;
        }
    }
    return true;
}

// Puts the final header over the provisional one. The slot group can need more lines than the
// single one the provisional header reserved (more than eight GLONASS slots seen): the records
// then move forward by the difference, so that they follow the header unchanged.
void replace_header(RecordSink& file, const HeaderText& h, off_t file_end) {
    const auto new_len = static_cast<off_t>(h.len);
    const off_t old_end = Header_place.start + Header_place.len;
    if (new_len > Header_place.len) {
        if (file_end < old_end ||
            !move_records_forward(file, old_end, file_end, new_len - Header_place.len)) {
            file.fail();
            return;
        }
    } else if (new_len < Header_place.len) {
        // Every field of the provisional header is at its narrowest, so the final header is never
        // shorter; a shorter one would leave provisional bytes behind.
        file.fail();
        return;
    }
    if (file.seek(Header_place.start) && file.write(h.data.data(), h.len)) {
        Header_place.len = new_len;
    }
}

// ---- Records ----

// Room for the longest line: the letter, a satellite number of at most six characters, ten
// fields of at most FIXED_FIELD_MAX characters each followed by two columns, the newline. The
// epoch line is shorter: five integers of at most six characters, the seconds and 27 columns.
// The record sink of the observation file has room for a line of this length past its limit.
static_assert(1 + INT_FIELD_MAX + 10 * (FIXED_FIELD_MAX + 2) + 1 <= RECORD_LINE_CAP);
static_assert(6 * INT_FIELD_MAX + FIXED_FIELD_MAX + 27 + 1 <= RECORD_LINE_CAP);
static_assert(SIGNALS_LINE_MAX <= RECORD_LINE_CAP);

// Loss-of-lock column of a carrier phase: '1' for any indicator set, blank otherwise.
constexpr std::array<char, 256> LLI_CHAR = [] {
    std::array<char, 256> t{};
    for (std::size_t i = 0; i < t.size(); ++i) {
        t[i] = i != 0 ? '1' : ' ';
    }
    return t;
}();

char lli_char(U08 lli) {
    return LLI_CHAR[lli];
}

// The two columns that follow a field.
char* put_two(char* p, char first, char second) {
    p[0] = first;
    p[1] = second;
    return p + 2;
}

// A value of a satellite line with its two following columns. A value too large for its 14
// columns with three decimals keeps its columns with fewer decimals, the decimal point always
// written (the carrier phase -1e9 of the wrap is "-1000000000.00"); one too large even with a
// single decimal (no receiver measures one; a damaged message can carry any double), and a NaN or
// an infinity, which no reader of the file could parse, is written as a missing observation: the
// 16 columns are blank, loss of lock included. The line keeps its width.
constexpr std::ptrdiff_t OBS_FIELD_COLUMNS = 16;
constexpr int OBS_VALUE_COLUMNS = 14;

[[gnu::noinline]] char* put_wide_obs_value(char* p, D64 x, char next1, char next2) {
    if (!std::isfinite(x)) {
        std::memset(p, ' ', OBS_FIELD_COLUMNS);
        return p + OBS_FIELD_COLUMNS;
    }
    char* end = F14_3_format_then(p, x, next1, next2);
    if (end - p > OBS_FIELD_COLUMNS) {
        std::array<char, 32> text{};
        int n = 0;
        for (int decimals = 2; decimals >= 1; --decimals) {
            n = std::snprintf(text.data(), text.size(), "%14.*f", decimals, x);
            if (n == OBS_VALUE_COLUMNS) {
                break;
            }
        }
        if (n == OBS_VALUE_COLUMNS) {
            std::memcpy(p, text.data(), OBS_VALUE_COLUMNS);
            p[OBS_VALUE_COLUMNS] = next1;
            p[OBS_VALUE_COLUMNS + 1] = next2;
        } else {
            std::memset(p, ' ', OBS_FIELD_COLUMNS);
        }
        end = p + OBS_FIELD_COLUMNS;
    }
    return end;
}

// Inline on every field of a line; only a value outside the common range (the fast path refuses
// NaN and the infinities too) leaves the line.
[[gnu::always_inline]] inline char* put_obs_value(char* p, D64 x, char next1, char next2) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        if (rinex_format_detail::f14_3_words(x, head, tail)) [[likely]] {
            // The two blanks of the tail become next1 and next2 (nothing to do for blanks).
            tail ^= std::uint64_t{static_cast<unsigned char>(next1 ^ ' ')} << 48 |
                    std::uint64_t{static_cast<unsigned char>(next2 ^ ' ')} << 56;
            std::memcpy(p, &head, 8);
            std::memcpy(p + 8, &tail, 8);
            return p + OBS_FIELD_COLUMNS;
        }
    }
    return put_wide_obs_value(p, x, next1, next2);
}

// "%2d" of the satellite numbers 0 to 99 (every number the store hands out).
constexpr std::array<char, 200> SVID_2D = [] {
    std::array<char, 200> t{};
    for (std::size_t i = 0; i < 100; ++i) {
        t[2 * i] = i < 10 ? ' ' : static_cast<char>('0' + i / 10);
        t[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

char* put_svid(char* p, S16 svid) {
    if (svid >= 0 && svid < 100) {
        std::memcpy(p, SVID_2D.data() + 2 * static_cast<std::size_t>(svid), 2);
        return p + 2;
    }
    return int_format(p, svid, 2);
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
char* put_single_line(char* p, char letter, S16 rinex_svid, const OBS_DATA_T& m) {
    *p++ = letter;
    p = put_svid(p, rinex_svid);
    p = put_obs_value(p, m.slot[0].pr, ' ', ' ');
    p = put_obs_value(p, m.slot[0].carr_phase, lli_char(m.slot[0].lli), ' ');
    p = put_obs_value(p, static_cast<D64>(m.slot[0].doppler), ' ', ' ');
    p = F14_3_whole_format_then_blanks(p, m.slot[0].cn0);
    *p++ = '\n';
    return p;
}

// "%c%2d%14.3lf  %14.3lf  %14.3lf%1c %14.3lf%1c %14.3f  %14.3f  %14.3f  %14.3f  \n": C, L, D
// and S of both frequencies.
char* put_dual_line(char* p, char letter, S16 rinex_svid, const OBS_DATA_T& m) {
    *p++ = letter;
    p = put_svid(p, rinex_svid);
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

// Where the next line goes in the observation file's record sink; the sink hands its records
// to the file before a line could outgrow its room.
struct RecordCursor {
    RecordSink& file;
    char* p;
    char* limit;
};

char* line_room(RecordCursor& c) {
    if (c.p >= c.limit) [[unlikely]] {
        c.p = c.file.hand_over(c.p);
        c.limit = c.file.limit();
    }
    return c.p;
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

// Epoch-line count order; the lines themselves follow the constellation numbers. Galileo has
// satellites in the store only in all-signals mode.
constexpr std::array<S16, 6> COUNT_ORDER = {GNSS_TYPE_GPS,  GNSS_TYPE_GLO,  GNSS_TYPE_BD2,
                                            GNSS_TYPE_QZSS, GNSS_TYPE_SBAS, GNSS_TYPE_GAL};

// All-signals mode: the lines of one constellation's measured satellites, each with the signals
// its header line lists. Kept out of the record writer, whose default lines it would otherwise
// crowd out of the inlining the writer relies on.
// The cursor goes in and out by value: a cursor whose address reached a call that is not inlined
// would be kept in memory in the writer's default loop too.
struct CursorPlace {
    char* p;
    char* limit;
};
[[gnu::noinline]] CursorPlace put_signals_lines(RecordCursor out, S16 type, OBS_SV_MASK_T lined) {
    const char letter = Constellation_of(type).letter;
    const OBS_DATA_T* const records = Obs_get_measurement_records(type);
    const OBS_EXTRA_SLOTS_T* const extra = Obs_get_extra_slot_records(type);
    const U08 listed = rinex_signals_obs_types(type).listed;
    const S16 rinex_svid_shift = Obs_convert_internal_svid_to_rinex_svid(type, 0);
    for (OBS_SV_MASK_T mask = lined; mask != 0; mask &= mask - 1) {
        const int index = std::countr_zero(mask);
        const auto rinex_svid = static_cast<S16>(rinex_svid_shift + index + 1);
        out.p = rinex_put_signals_line(line_room(out), letter, rinex_svid, records[index],
                                       extra[index], listed);
    }
    return {out.p, out.limit};
}

// A satellite gets a line only when a signal its line prints was measured in the epoch (the
// first frequency, on BeiDou's dual-frequency line the second as well, in all-signals mode any
// signal): a satellite that delivered only a signal the line leaves out (GPS L2C outside that
// line) would be a line of zeros, which readers take as measured values.
[[gnu::always_inline]] inline OBS_SV_MASK_T lined_satellites(S16 type, S16 freq_mode) {
    if (freq_mode == FREQ_MODE_L1_ONLY || (freq_mode == FREQ_MODE_DUAL && type != GNSS_TYPE_BD2))
        [[likely]] {
        return Obs_get_first_slot_mask(type);
    }
    return Obs_get_measurement_mask(type);
}

}  // namespace

namespace {
// Epochs between two looks at the slots seen, a power of two.
constexpr unsigned SLOT_CHECK_EVERY_MASK = 63;
unsigned Epochs_since_slot_check = 0;
}  // namespace

void RINEX_put_obs_header() {
    RecordSink& file = rinex_obs_file();
    if (!file.is_open()) {
        return;
    }
    static HeaderText header;
    build_obs_header(header);
    if (header.overflow) {
        file.fail();
        return;
    }
    // The provisional header goes into a new, empty file; a later write finds it there.
    off_t start = 0;
    off_t file_end = 0;
    if (!file.tell(&start) || !file.seek_end(&file_end) || !file.seek(start)) {
        return;
    }
    if (Header_place.file != file.file_number() || file_end == 0) {
        // A new file: what the writer remembered belongs to the one before.
        Epochs_since_slot_check = 0;
        Epoch_prefix = {};
        if (file.write(header.data.data(), header.len)) {
            Header_place = {file.file_number(), start, static_cast<off_t>(header.len),
                            slot_lines_needed()};
        }
        return;
    }
    replace_header(file, header, file_end);
}

namespace {

// The records written so far move forward as soon as the final header is known to need more
// slot lines than the room before them holds (the ninth and the seventeenth slot seen), not
// after the whole log: slots appear early in a log, so few records move, and the final header
// then replaces the bytes before the records exactly. Nothing is read before the records,
// which stay where the stream last wrote them until then.
void make_room_for_slot_lines(RecordSink& file) {
    const int lines = slot_lines_needed();
    if (lines <= Header_place.slot_lines) {
        return;
    }
    Header_place.slot_lines = lines;
    static HeaderText header;
    build_obs_header(header);
    const auto new_len = static_cast<off_t>(header.len);
    if (header.overflow || new_len <= Header_place.len) {
        return;  // the final write copes, or reports the overflow
    }
    off_t records_end = 0;
    if (!file.tell(&records_end)) {
        return;
    }
    const off_t records_start = Header_place.start + Header_place.len;
    const off_t delta = new_len - Header_place.len;
    if (records_end < records_start) {
        file.fail();
        return;
    }
    if (move_records_forward(file, records_start, records_end, delta) &&
        file.seek(records_end + delta)) {
        Header_place.len = new_len;
    }
}

}  // namespace

void RINEX_put_obs_body() {
    RecordSink& file = rinex_obs_file();
    if (!file.is_open()) {
        return;
    }
    UTC_TIME_T utc_time{};
    Obs_get_utc_time(&utc_time);
    const S16 freq_mode = Obs_get_freq_mode();
    const bool dual = freq_mode == FREQ_MODE_DUAL;
    const bool all_signals = freq_mode == FREQ_MODE_ALL_SIGNALS;
    std::array<OBS_SV_MASK_T, GNSS_NTYPE> lined{};
    S16 index = 0;
    for (S16 type : COUNT_ORDER) {
        if (RINEX_is_able_to_output_measurement(type) == 1) {
            lined[static_cast<std::size_t>(type)] = lined_satellites(type, freq_mode);
            index = static_cast<S16>(index + std::popcount(lined[static_cast<std::size_t>(type)]));
        }
    }
    if (index == 0) {
        return;  // no record: see RINEX_has_obs_body_line
    }
    // Looking now and then is enough: records written after a new slot line became due move
    // with the others, here or under the final header.
    if (Header_place.file == file.file_number() &&
        (Epochs_since_slot_check++ & SLOT_CHECK_EVERY_MASK) == 0) {
        make_room_for_slot_lines(file);
    }
    RecordCursor out{file, file.cursor(), file.limit()};
    out.p = put_epoch_line(line_room(out), utc_time, index);

    if (all_signals) [[unlikely]] {
        for (S16 type = GNSS_TYPE_NONE; type <= GNSS_TYPE_SBAS; ++type) {
            if (RINEX_is_able_to_output_measurement(type) == 1) {
                const CursorPlace at =
                    put_signals_lines(out, type, lined[static_cast<std::size_t>(type)]);
                out.p = at.p;
                out.limit = at.limit;
            }
        }
        file.advance(out.p);
        return;
    }
    for (S16 type = GNSS_TYPE_NONE; type <= GNSS_TYPE_SBAS; ++type) {
        if (RINEX_is_able_to_output_measurement(type) != 1) {
            continue;
        }
        const CONSTELLATION_T& sys = Constellation_table[static_cast<std::size_t>(type)];
        const char letter = sys.letter;
        // The measured satellites in ascending number, read in place: those Obs_get_measurement
        // gives, with its values.
        const OBS_DATA_T* const records = Obs_get_measurement_records(type);
        const bool dual_line = dual && type == GNSS_TYPE_BD2;
        // The file's numbers are the internal ones shifted by a constant of the constellation
        // (Obs_convert_internal_svid_to_rinex_svid).
        const S16 rinex_svid_shift = sys.rinex_offset;
        OBS_DATA_T with_zeros;  // set before use, seldom
        for (OBS_SV_MASK_T mask = lined[static_cast<std::size_t>(type)]; mask != 0;
             mask &= mask - 1) {
            const int index = std::countr_zero(mask);
            const OBS_DATA_T* rec = &records[index];
            if (rec->valid[0] == 0 || (dual_line && rec->valid[1] == 0)) [[unlikely]] {
                with_zeros = with_missing_slots_zero(*rec, dual);
                rec = &with_zeros;
            }
            const auto rinex_svid = static_cast<S16>(rinex_svid_shift + index + 1);
            char* const line = line_room(out);
            out.p = dual_line ? put_dual_line(line, letter, rinex_svid, *rec)
                              : put_single_line(line, letter, rinex_svid, *rec);
        }
    }
    file.advance(out.p);
}

S16 RINEX_has_obs_body_line() {
    const S16 freq_mode = Obs_get_freq_mode();
    for (S16 type : COUNT_ORDER) {
        if (RINEX_is_able_to_output_measurement(type) == 1 &&
            lined_satellites(type, freq_mode) != 0) {
            return 1;
        }
    }
    return 0;
}

// Out of line: more inlined copies of the field formatting in this unit cost the record writer's
// default lines some of theirs (measured: 0.2% more instructions in the default mode).
[[gnu::noinline]] char* rinex_obs_field(char* p, D64 x, char next1, char next2) {
    return put_obs_value(p, x, next1, next2);
}

[[gnu::noinline]] char* rinex_obs_svid(char* p, S16 svid) {
    return put_svid(p, svid);
}
