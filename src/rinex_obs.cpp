// The observation file of every RINEX version: the epoch taken from the store as data, handed to
// the writer of the chosen version; the header written before the log is read and again after
// it, in place; the header pieces that every version writes alike.
#include <sys/types.h>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "epoch_window.h"
#include "nav.h"
#include "obs.h"
#include "rinex.h"
#include "rinex_format.h"
#include "rinex_internal.h"
#include "rinex_long_names.h"
#include "rinex_obs_writer.h"
#include "rinex_record_sink.h"
#include "rinex_version.h"
#include "run_options.h"

#ifndef VTX_PROGRAM_VERSION
#define VTX_PROGRAM_VERSION "0.0"
#endif

namespace {

constexpr const char* FMT_OBS_TYPES =
    "%c  %3d %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s  SYS / # / OBS "
    "TYPES \n";
// A continuation line of the same label: six blanks where the letter and the count stand.
constexpr const char* FMT_OBS_TYPES_CONTINUED =
    "       %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s %-3s  SYS / # / OBS "
    "TYPES \n";
constexpr const char* FMT_XYZ_TEXT = "%14s%14s%14s%-18s%-20s\n";
constexpr const char* FMT_INTERVAL = "%10.3f%-50s%-20s\n";
constexpr const char* FMT_OBS_TIME = "%6d%6d%6d%6d%6d%13.7f     %-12s%-20s\n";
constexpr const char* FMT_SLOT_COUNT = "%3d";
constexpr const char* FMT_SLOT_NO_COUNT = "   ";
constexpr const char* FMT_SLOT = " R%02d %2d";
constexpr const char* FMT_SLOT_EMPTY = " %6s";
constexpr const char* FMT_SLOT_LABEL = " %-20s\n";

constexpr const char* LABEL_APPROX_POSITION = "APPROX POSITION XYZ";
constexpr const char* LABEL_ANTENNA_DELTA = "ANTENNA: DELTA H/E/N";
constexpr const char* LABEL_INTERVAL = "INTERVAL";
constexpr const char* LABEL_TIME_OF_FIRST_OBS = "TIME OF FIRST OBS";
constexpr const char* LABEL_TIME_OF_LAST_OBS = "TIME OF LAST OBS";
constexpr const char* LABEL_GLONASS_SLOT = "GLONASS SLOT / FRQ #";
constexpr const char* LABEL_END_OF_HEADER = "END OF HEADER";
constexpr const char* TIME_SYSTEM = "GPS";

constexpr const char* FMT_PGM_RUN_BY_DATE = "%-20.20s%-20.20s%-20.20sPGM / RUN BY / DATE \n";
constexpr const char* FMT_PROGRAM_COMMENT = "%s %s";
constexpr const char* FMT_LEAP_SECONDS = "%6d%-54s%-20s\n";

constexpr const char* LABEL_COMMENT = "COMMENT";
constexpr const char* LABEL_MARKER_NAME = "MARKER NAME";
constexpr const char* LABEL_MARKER_NUMBER = "MARKER NUMBER";
constexpr const char* LABEL_OBSERVER_AGENCY = "OBSERVER / AGENCY";
constexpr const char* LABEL_REC_TYPE_VERS = "REC # / TYPE / VERS";
constexpr const char* LABEL_ANT_TYPE = "ANT # / TYPE";
constexpr const char* LABEL_LEAP_SECONDS = "LEAP SECONDS";

constexpr std::size_t OBS_TYPE_FIELDS = 13;
constexpr int NUM_GLO_SLOTS = GLO_NSAT;
constexpr int SLOTS_PER_LINE = 8;

// A coordinate of the position or antenna line in its 14 columns, by the field check that also
// refuses such values on the command line and positions of the receiver's messages. One too
// large for them fills them with '*', so that the line keeps its 80 characters; an infinity or
// NaN is written as the C library writes it, in the width.
constexpr int XYZ_WIDTH = RINEX_XYZ_WIDTH;
constexpr int XYZ_DECIMALS = RINEX_XYZ_DECIMALS;

void xyz_field(D64 v, std::array<char, XYZ_WIDTH + 1>& out) {
    if (RINEX_fits_fixed_field(v, XYZ_WIDTH, XYZ_DECIMALS) || !std::isfinite(v)) {
        std::snprintf(out.data(), out.size(), "%14.4f", v);
    } else {
        std::memset(out.data(), '*', XYZ_WIDTH);
        out[XYZ_WIDTH] = '\0';
    }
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

const OBS_WRITER_T& writer() {
    switch (RINEX_get_version()) {
        case RINEX_VERSION_305:
            return RINEX_OBS_WRITER_305;
        case RINEX_VERSION_400:
            return RINEX_OBS_WRITER_400;
        case RINEX_VERSION_211:
            return RINEX_OBS_WRITER_211;
        case RINEX_VERSION_302:
        default:
            return RINEX_OBS_WRITER_302;
    }
}

// Where the header of the current file lies: the first write into a file is the provisional
// header; every later write replaces the header found there.
struct HeaderPlace {
    U32 file;  // RecordSink::file_number of the file, 0 before any header
    off_t start;
    off_t len;
    int late_lines;  // header lines of what the log delivered that the header there holds
};
HeaderPlace Header_place{};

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
// single one the provisional header reserved (more than eight GLONASS slots seen), a later
// version a LEAP SECONDS line: the records then move forward by the difference, so that they
// follow the header unchanged.
void replace_header(RecordSink& file, const HeaderText& h, off_t file_end) {
    const auto new_len = static_cast<off_t>(h.len);
    const off_t old_end = Header_place.start + Header_place.len;
    if (file.header_apart()) {
        // A compressed file takes its header whole, of any length.
    } else if (new_len > Header_place.len) {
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

void build_header(HeaderText& h) {
    h.len = 0;
    h.overflow = false;
    writer().header(h);
}

// Epochs between two looks at the late header lines, a power of two.
constexpr unsigned SLOT_CHECK_EVERY_MASK = 63;
unsigned Epochs_since_slot_check = 0;

// The smallest step between two written epochs, for the header's INTERVAL and the long file
// names (0 until two epochs were written). Kept only when a writer or a name needs it.
struct IntervalSeen {
    bool has_last;
    UTC_TIME_T first_time;  // the first written epoch
    D64 first;              // its seconds (Opt_calendar_seconds)
    D64 last;               // seconds of the last written epoch
    D64 smallest;
};
IntervalSeen Interval_seen{};

// Steps below a millisecond are rounding of the same epoch time; the receiver's periods are
// whole milliseconds.
constexpr D64 INTERVAL_RESOLUTION = 0.001;
// "%10.3f" of the INTERVAL line.
constexpr int INTERVAL_WIDTH = 10;
constexpr int INTERVAL_DECIMALS = 3;

void note_epoch_time(const UTC_TIME_T& t) {
    const D64 s = Opt_calendar_seconds(t);
    if (Interval_seen.has_last) {
        const D64 step = s - Interval_seen.last;
        if (step >= INTERVAL_RESOLUTION &&
            (Interval_seen.smallest == 0.0 || step < Interval_seen.smallest)) {
            Interval_seen.smallest = std::round(step / INTERVAL_RESOLUTION) * INTERVAL_RESOLUTION;
        }
    }
    if (!Interval_seen.has_last) {
        Interval_seen.first_time = t;
        Interval_seen.first = s;
    }
    Interval_seen.has_last = true;
    Interval_seen.last = s;
}

// The records written so far move forward as soon as the final header is known to need more
// lines than the room before them holds (the ninth and the seventeenth slot seen, the leap
// seconds), not after the whole log: these arrive early in a log, so few records move, and the
// final header then replaces the bytes before the records exactly. Nothing is read before the
// records, which stay where the stream last wrote them until then.
void make_room_for_late_lines(RecordSink& file) {
    const int lines = writer().late_lines();
    if (lines <= Header_place.late_lines || file.header_apart()) {
        return;
    }
    Header_place.late_lines = lines;
    static HeaderText header;
    build_header(header);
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

// A satellite gets a line only when a signal its line prints was measured in the epoch (the
// first frequency, on BeiDou's dual-frequency line the second as well, in all-signals mode any
// signal): a satellite that delivered only a signal the line leaves out (GPS L2C outside that
// line) would be a line of zeros, which readers take as measured values. RINEX 2.11 has lines
// of its own (rinex_211_lined_satellites).
[[gnu::always_inline]] inline OBS_SV_MASK_T lined_satellites(S16 type, S16 freq_mode) {
    if (RINEX_get_version() == RINEX_VERSION_211) [[unlikely]] {
        return rinex_211_lined_satellites(type, freq_mode);
    }
    if (freq_mode == FREQ_MODE_L1_ONLY || (freq_mode == FREQ_MODE_DUAL && type != GNSS_TYPE_BD2))
        [[likely]] {
        return Obs_get_first_slot_mask(type);
    }
    return Obs_get_measurement_mask(type);
}

}  // namespace

void header_put(HeaderText& h, const char* fmt, ...) {
    if (h.overflow) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(h.data.data() + h.len, OBS_HEADER_CAP - h.len, fmt, ap);
    va_end(ap);
    if (n < 0 || static_cast<std::size_t>(n) >= OBS_HEADER_CAP - h.len) {
        h.overflow = true;
        return;
    }
    h.len += static_cast<std::size_t>(n);
}

const char* obs_given_or(int field, const char* fallback) {
    const char* text = Opt_get_header_text(field);
    return text != nullptr ? text : fallback;
}

const char* obs_marker_name() {
    const char* station = RINEX_long_names_marker();
    return obs_given_or(OPT_MARKER_NAME, station != nullptr ? station : OBS_BLANK);
}

void obs_put_program_and_marker_lines(HeaderText& h) {
    const std::array<char, 22> date_str = obs_creation_stamp();
    const char* agency = Opt_get_header_text(OPT_AGENCY);
    header_put(h, FMT_PGM_RUN_BY_DATE, OBS_PROGRAM_NAME, agency != nullptr ? agency : OBS_BLANK,
               date_str.data());
    // The program's name fills the 20 columns of PGM; its version follows in a comment.
    std::array<char, 61> program{};
    std::snprintf(program.data(), program.size(), FMT_PROGRAM_COMMENT, OBS_PROGRAM_NAME,
                  VTX_PROGRAM_VERSION);
    header_put(h, OBS_FMT_TEXT60, program.data(), LABEL_COMMENT);
    for (std::size_t i = 0; i < Opt_get_comment_count(); ++i) {
        header_put(h, OBS_FMT_TEXT60, Opt_get_comment(i), LABEL_COMMENT);
    }
    header_put(h, OBS_FMT_TEXT60, obs_marker_name(), LABEL_MARKER_NAME);
    // Optional: only what the command line gave.
    if (const char* number = Opt_get_header_text(OPT_MARKER_NUMBER)) {
        header_put(h, OBS_FMT_TEXT60, number, LABEL_MARKER_NUMBER);
    }
}

void obs_put_observer_receiver_antenna_lines(HeaderText& h) {
    const char* agency = Opt_get_header_text(OPT_AGENCY);
    header_put(h, OBS_FMT_TEXT20_40, obs_given_or(OPT_OBSERVER, OBS_BLANK),
               agency != nullptr ? agency : OBS_BLANK, LABEL_OBSERVER_AGENCY);
    header_put(h, OBS_FMT_TEXT20_20_20, obs_given_or(OPT_REC_NUMBER, OBS_BLANK),
               obs_given_or(OPT_REC_TYPE, OBS_BLANK), obs_given_or(OPT_REC_VERSION, OBS_BLANK),
               LABEL_REC_TYPE_VERS);
    header_put(h, OBS_FMT_TEXT20_20_20, obs_given_or(OPT_ANT_NUMBER, OBS_BLANK),
               obs_given_or(OPT_ANT_TYPE, OBS_BLANK), OBS_BLANK, LABEL_ANT_TYPE);
}

bool obs_has_leap_seconds() {
    return Nav_has_delta_t_ls(GNSS_TYPE_GPS) != 0;
}

void obs_put_leap_seconds_line(HeaderText& h) {
    header_put(h, FMT_LEAP_SECONDS, Nav_get_delta_t_ls(GNSS_TYPE_GPS), OBS_BLANK,
               LABEL_LEAP_SECONDS);
}

void obs_put_types_lines(HeaderText& h, char letter, int ntypes, const char* const* types) {
    const auto n = static_cast<std::size_t>(ntypes);
    std::size_t first = 0;
    do {
        std::array<const char*, OBS_TYPE_FIELDS> f{};
        for (std::size_t i = 0; i < OBS_TYPE_FIELDS; ++i) {
            f[i] = first + i < n ? types[first + i] : OBS_BLANK;
        }
        if (first == 0) {
            header_put(h, FMT_OBS_TYPES, letter, ntypes, f[0], f[1], f[2], f[3], f[4], f[5], f[6],
                       f[7], f[8], f[9], f[10], f[11], f[12]);
        } else {
            header_put(h, FMT_OBS_TYPES_CONTINUED, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7],
                       f[8], f[9], f[10], f[11], f[12]);
        }
        first += OBS_TYPE_FIELDS;
    } while (first < n);
}

void obs_put_position_lines(HeaderText& h) {
    POS_T rcvr_pos{};
    // A position given on the command line stands instead of the receiver's own solution.
    if (Opt_get_position(&rcvr_pos) == 0) {
        Obs_get_receiver_pos(&rcvr_pos);
    }
    std::array<D64, 3> ant_HEN = {0.0, 0.0, 0.0};
    Opt_get_antenna_delta(&ant_HEN);
    std::array<std::array<char, XYZ_WIDTH + 1>, 3> xyz{};
    xyz_field(rcvr_pos.px, xyz[0]);
    xyz_field(rcvr_pos.py, xyz[1]);
    xyz_field(rcvr_pos.pz, xyz[2]);
    header_put(h, FMT_XYZ_TEXT, xyz[0].data(), xyz[1].data(), xyz[2].data(), OBS_BLANK,
               LABEL_APPROX_POSITION);
    xyz_field(ant_HEN[0], xyz[0]);
    xyz_field(ant_HEN[1], xyz[1]);
    xyz_field(ant_HEN[2], xyz[2]);
    header_put(h, FMT_XYZ_TEXT, xyz[0].data(), xyz[1].data(), xyz[2].data(), OBS_BLANK,
               LABEL_ANTENNA_DELTA);
}

void obs_put_obs_time_lines(HeaderText& h) {
    UTC_TIME_T first{};
    UTC_TIME_T last{};
    Epoch_get_header_span(&first, &last);
    header_put(h, FMT_OBS_TIME, first.year, first.month, first.day, first.hour, first.minute,
               first.sec, TIME_SYSTEM, LABEL_TIME_OF_FIRST_OBS);
    header_put(h, FMT_OBS_TIME, last.year, last.month, last.day, last.hour, last.minute, last.sec,
               TIME_SYSTEM, LABEL_TIME_OF_LAST_OBS);
}

void obs_put_interval_line(HeaderText& h, D64 interval) {
    header_put(h, FMT_INTERVAL, interval, OBS_BLANK, LABEL_INTERVAL);
}

void obs_put_glonass_slot_lines(HeaderText& h) {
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
            header_put(h, FMT_SLOT_COUNT, n);
        } else {
            header_put(h, FMT_SLOT_NO_COUNT);
        }
        for (int k = 0; k < SLOTS_PER_LINE; ++k, ++output_slot_num) {
            if (output_slot_num < n) {
                const S16 slot = valid_slot_ary[static_cast<std::size_t>(output_slot_num)];
                header_put(h, FMT_SLOT, slot, Obs_get_k_num(slot));
            } else {
                header_put(h, FMT_SLOT_EMPTY, OBS_EMPTY);
            }
        }
        header_put(h, FMT_SLOT_LABEL, LABEL_GLONASS_SLOT);
    }
}

int obs_glonass_slot_lines() {
    return RINEX_is_able_to_output_measurement(GNSS_TYPE_GLO) == 1
               ? glonass_slot_line_count(glonass_slots_seen())
               : 0;
}

void obs_put_end_of_header(HeaderText& h) {
    header_put(h, OBS_FMT_TEXT60, OBS_EMPTY, LABEL_END_OF_HEADER);
}

std::array<char, 22> obs_creation_stamp() {
    std::array<char, 22> date_str{};
    get_create_utc_time(date_str.data());
    return date_str;
}

D64 obs_header_interval() {
    D64 interval = 0.0;
    if (Epoch_get_header_interval(&interval) != 0) {
        return interval;
    }
    // The measurement period the receiver states in its time messages; a log that states none
    // has the smallest step between the written epochs.
    S32 wn = 0;
    D64 tow = 0.0;
    U16 period_ms = 0;
    Obs_get_meas_time(&wn, &tow, &period_ms);
    if (period_ms != 0) {
        return static_cast<D64>(period_ms) * INTERVAL_RESOLUTION;
    }
    // A step the field cannot hold (epochs more than eleven days apart, no sampling interval) is
    // none: the line keeps its 80 columns.
    return RINEX_fits_fixed_field(Interval_seen.smallest, INTERVAL_WIDTH, INTERVAL_DECIMALS)
               ? Interval_seen.smallest
               : 0.0;
}

D64 rinex_obs_written_interval() {
    return obs_header_interval();
}

S16 rinex_obs_written_span(UTC_TIME_T* first_p, D64* span_p) {
    if (!Interval_seen.has_last) {
        return 0;
    }
    *first_p = Interval_seen.first_time;
    *span_p = Interval_seen.last - Interval_seen.first + obs_header_interval();
    return 1;
}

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

void RINEX_put_obs_header() {
    RecordSink& file = rinex_obs_file();
    if (!file.is_open()) {
        return;
    }
    // The provisional header goes into a new, empty file; a later write finds it there.
    off_t start = 0;
    off_t file_end = 0;
    if (!file.tell(&start) || !file.seek_end(&file_end) || !file.seek(start)) {
        return;
    }
    const bool new_file = Header_place.file != file.file_number() || file_end == 0;
    if (new_file) {
        // A new file: what the writer remembered belongs to the one before, also for the
        // provisional header (an earlier run's interval would widen it).
        Epochs_since_slot_check = 0;
        Interval_seen = {};
        writer().new_file();
    }
    static HeaderText header;
    build_header(header);
    if (header.overflow) {
        file.fail();
        return;
    }
    if (new_file) {
        if (file.write(header.data.data(), header.len)) {
            Header_place = {file.file_number(), start, static_cast<off_t>(header.len),
                            writer().late_lines()};
        }
        return;
    }
    replace_header(file, header, file_end);
}

void RINEX_put_obs_body() {
    RecordSink& file = rinex_obs_file();
    if (!file.is_open()) {
        return;
    }
    OBS_EPOCH_T epoch;
    Obs_get_utc_time(&epoch.time);
    epoch.flag = 0;
    epoch.freq_mode = Obs_get_freq_mode();
    S16 nsat = 0;
    for (S16 type : OBS_COUNT_ORDER) {
        const auto t = static_cast<std::size_t>(type);
        OBS_SV_MASK_T lined = 0;
        if (RINEX_is_able_to_output_measurement(type) == 1) {
            lined = lined_satellites(type, epoch.freq_mode);
            nsat = static_cast<S16>(nsat + Obs_mask_count(lined));
        }
        epoch.lined[t] = lined;
        epoch.second_slot[t] = lined != 0 ? Obs_get_second_slot_mask(type) : 0;
        epoch.records[t] = lined != 0 ? Obs_get_measurement_records(type) : nullptr;
        epoch.extra[t] = lined != 0 ? Obs_get_extra_slot_records(type) : nullptr;
    }
    epoch.lined[GNSS_TYPE_NONE] = 0;
    epoch.second_slot[GNSS_TYPE_NONE] = 0;
    epoch.records[GNSS_TYPE_NONE] = nullptr;
    epoch.extra[GNSS_TYPE_NONE] = nullptr;
    if (nsat == 0) {
        return;  // no record: see RINEX_has_obs_body_line
    }
    epoch.nsat = nsat;
    if (RINEX_get_version() != RINEX_VERSION_302 || RINEX_long_names_id() != nullptr) {
        note_epoch_time(epoch.time);
    }
    // Looking now and then is enough: records written after a new late line became due move
    // with the others, here or under the final header.
    if (Header_place.file == file.file_number() &&
        (Epochs_since_slot_check++ & SLOT_CHECK_EVERY_MASK) == 0) {
        make_room_for_late_lines(file);
    }
    const CursorPlace at = writer().record({file, file.cursor(), file.limit()}, epoch);
    file.advance(at.p);
}

S16 RINEX_has_obs_body_line() {
    const S16 freq_mode = Obs_get_freq_mode();
    for (S16 type : OBS_COUNT_ORDER) {
        if (RINEX_is_able_to_output_measurement(type) == 1 &&
            lined_satellites(type, freq_mode) != 0) {
            return 1;
        }
    }
    return 0;
}
