// The observation writers of the rinex unit: one per RINEX version, each turning the header's
// values and the epoch (rinex_obs_epoch.h) into lines. Below them the file: the record sink,
// whose blocks go to the plain file (the first link of the file chain, rinex_record_sink.h).
// Shared between the files of the rinex unit only.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "rinex_format.h"
#include "rinex_internal.h"
#include "rinex_obs_epoch.h"
#include "rinex_record_sink.h"
#include "rinex_version.h"

// ---- Header text ----

// Room for the longest header: 21 fixed lines, the command line's comment lines (at most 100),
// twelve observation-type lines, phase-shift lines, three slot lines, and values that overflow
// their fields (a double printed in full takes over 300 characters).
constexpr std::size_t OBS_HEADER_CAP = 16384;

// A header assembled in memory before it goes to the file in one write.
struct HeaderText {
    std::array<char, OBS_HEADER_CAP> data;
    std::size_t len;
    bool overflow;
};

[[gnu::format(printf, 2, 3)]] void header_put(HeaderText& h, const char* fmt, ...);

// Header pieces every version writes the same way (rinex_obs.cpp).
constexpr const char* OBS_FMT_TEXT60 = "%-60.60s%-20s\n";
constexpr const char* OBS_FMT_TEXT20_40 = "%-20.20s%-40.40s%-20s\n";
constexpr const char* OBS_FMT_TEXT20_20_20 = "%-20.20s%-20.20s%-20.20s%-20s\n";
constexpr const char* OBS_BLANK = " ";
constexpr const char* OBS_EMPTY = "";
constexpr const char* OBS_PROGRAM_NAME = "convert_veltrox_raw";

// A header text given on the command line, or the fallback.
const char* obs_given_or(int field, const char* fallback);
// MARKER NAME: the -marker text, else the station of -long_names, else blank.
const char* obs_marker_name();
// The SYS / # / OBS TYPES lines of one constellation: thirteen types a line, the letter and the
// count opening the first line.
void obs_put_types_lines(HeaderText& h, char letter, int ntypes, const char* const* types);
// APPROX POSITION XYZ (the -position value, else the receiver's) and ANTENNA: DELTA H/E/N.
void obs_put_position_lines(HeaderText& h);
// TIME OF FIRST OBS and TIME OF LAST OBS in GPS time.
void obs_put_obs_time_lines(HeaderText& h);
// INTERVAL with the value given.
void obs_put_interval_line(HeaderText& h, D64 interval);
// The GLONASS SLOT / FRQ # group: one line per started group of eight slots seen, at least one.
void obs_put_glonass_slot_lines(HeaderText& h);
int obs_glonass_slot_lines();
void obs_put_end_of_header(HeaderText& h);
// The creation stamp of PGM / RUN BY / DATE.
std::array<char, 22> obs_creation_stamp();
// The lines 3.05, 4.00 and 2.11 open their headers with after the version line: PGM / RUN BY /
// DATE (each field cut to its 20 columns), the program's name and version in a COMMENT, the
// -comment lines, MARKER NAME and, when given, MARKER NUMBER.
void obs_put_program_and_marker_lines(HeaderText& h);
// OBSERVER / AGENCY, REC # / TYPE / VERS and ANT # / TYPE: what the command line gave, blank
// fields where it gave nothing (3.05, 4.00, 2.11).
void obs_put_observer_receiver_antenna_lines(HeaderText& h);
// LEAP SECONDS, the GPS leap seconds, once the log delivered them (subframe 4 page 18); the
// time-system field left blank means GPS (3.05, 4.00, 2.11).
bool obs_has_leap_seconds();
void obs_put_leap_seconds_line(HeaderText& h);

// ---- Records ----

// Where the next line goes in the observation file's record sink; the sink hands its records
// to the file before a line could outgrow its room.
struct RecordCursor {
    RecordSink& file;
    char* p;
    char* limit;
};

inline char* line_room(RecordCursor& c) {
    if (c.p >= c.limit) [[unlikely]] {
        c.p = c.file.hand_over(c.p);
        c.limit = c.file.limit();
    }
    return c.p;
}

// The cursor goes in and out of a writer by value: a cursor whose address reached a call that
// is not inlined would be kept in memory in the writer's loops.
struct CursorPlace {
    char* p;
    char* limit;
};

// Loss-of-lock column of a carrier phase: '1' for any indicator set, blank otherwise.
constexpr std::array<char, 256> OBS_LLI_CHAR = [] {
    std::array<char, 256> t{};
    for (std::size_t i = 0; i < t.size(); ++i) {
        t[i] = i != 0 ? '1' : ' ';
    }
    return t;
}();

inline char lli_char(U08 lli) {
    return OBS_LLI_CHAR[lli];
}

// The satellite of a 3.05, 4.00 or 2.11 record line: its letter and its number in I2.2.
inline char* obs_put_satellite(char* p, char letter, S16 number) {
    *p++ = letter;
    if (number >= 0 && number < 100) {
        *p++ = static_cast<char>('0' + number / 10);
        *p++ = static_cast<char>('0' + number % 10);
        return p;
    }
    return int_format(p, number, 2);
}

// The two columns that follow a field.
inline char* put_two(char* p, char first, char second) {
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

// A satellite line's head as the record writers keep it: the system letter and the file's
// number in the first three bytes of a word, one per internal number a mask can name (index
// n - 1), for every constellation; the tables of the versions hold two digits of the number.
using OBS_LINE_HEAD_T = std::uint32_t;
constexpr std::size_t OBS_LINE_HEAD_INDICES = 8 * sizeof(OBS_SV_MASK_T);
static_assert(
    [] {
        for (const CONSTELLATION_T& sys : Constellation_table) {
            if (sys.rinex_offset < 0 ||
                static_cast<std::size_t>(sys.rinex_offset) + OBS_LINE_HEAD_INDICES >= 100) {
                return false;
            }
        }
        return true;
    }(),
    "every number a mask can name has two digits or fewer");
constexpr int OBS_VALUE_COLUMNS = 14;

char* put_wide_obs_value(char* p, D64 x, char next1, char next2);

// Inline on every field of a line; only a value outside the common range (the fast path refuses
// NaN and the infinities too) leaves the line.
[[gnu::always_inline]] inline char* put_obs_value(char* p, D64 x, char next1, char next2) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        if (rinex_format_detail::f14_3_words(x, head, tail)) [[likely]] {
            return rinex_format_detail::put_field_words(p, head, tail, next1, next2);
        }
    }
    return put_wide_obs_value(p, x, next1, next2);
}

// The same for a value usually below 10^5 in magnitude (a Doppler shift), which takes a shorter
// way to its digits.
[[gnu::always_inline]] inline char* put_small_obs_value(char* p, D64 x, char next1, char next2) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        if (rinex_format_detail::f14_3_words_small(x, head, tail)) [[likely]] {
            return rinex_format_detail::put_field_words(p, head, tail, next1, next2);
        }
    }
    return put_wide_obs_value(p, x, next1, next2);
}

// A value of a 3.05, 4.00 or 2.11 record in F14.3 with its two columns. One that does not fit (no
// receiver measures one; a damaged message can carry any double), a NaN and an infinity are a
// missing observation, 16 blanks: these versions keep no wider field.
inline char* obs_put_standard_value(char* p, D64 x, char next1) {
    if constexpr (std::endian::native == std::endian::little) {
        // The common way gives a finite value in its 14 columns, or refuses it.
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        if (rinex_format_detail::f14_3_words(x, head, tail)) [[likely]] {
            tail ^= std::uint64_t{static_cast<unsigned char>(next1 ^ ' ')} << 48;
            std::memcpy(p, &head, 8);
            std::memcpy(p + 8, &tail, 8);
            return p + OBS_FIELD_COLUMNS;
        }
    }
    char* const end = F14_3_format_then(p, x, next1, ' ');
    if (end - p != OBS_FIELD_COLUMNS || !std::isfinite(x)) [[unlikely]] {
        std::memset(p, ' ', OBS_FIELD_COLUMNS);
        return p + OBS_FIELD_COLUMNS;
    }
    return end;
}

// The same for a value usually below 10^5 in magnitude (a Doppler shift), which takes a shorter
// way to its digits.
inline char* obs_put_standard_small_value(char* p, D64 x, char next1) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        if (rinex_format_detail::f14_3_words_small(x, head, tail)) [[likely]] {
            tail ^= std::uint64_t{static_cast<unsigned char>(next1 ^ ' ')} << 48;
            std::memcpy(p, &head, 8);
            std::memcpy(p + 8, &tail, 8);
            return p + OBS_FIELD_COLUMNS;
        }
    }
    return obs_put_standard_value(p, x, next1);
}

// The format documents' rule for a carrier phase that overflows F14.3: clipped into the field by
// whole 10**9 cycles, with the loss-of-lock indicator set.
constexpr D64 OBS_PHASE_CLIP = 1e9;

inline char* obs_put_standard_phase(char* p, D64 x, U08 lli) {
    if (std::isfinite(x) && (x <= -OBS_PHASE_CLIP + 0.0005 || x >= 10.0 * OBS_PHASE_CLIP - 0.0005))
        [[unlikely]] {
        const D64 clipped = x - std::trunc(x / OBS_PHASE_CLIP) * OBS_PHASE_CLIP + 0.0;
        return obs_put_standard_value(p, clipped, '1');
    }
    return obs_put_standard_value(p, x, lli_char(lli));
}

// Epoch-line count order; the lines themselves follow the constellation numbers. Galileo has
// satellites in the store only in all-signals mode.
constexpr std::array<S16, 6> OBS_COUNT_ORDER = {GNSS_TYPE_GPS,  GNSS_TYPE_GLO,  GNSS_TYPE_BD2,
                                                GNSS_TYPE_QZSS, GNSS_TYPE_SBAS, GNSS_TYPE_GAL};

// ---- Writers ----

struct OBS_WRITER_T {
    // The whole header, from the values known when it is written.
    void (*header)(HeaderText& h);
    // Header lines whose number depends on what the log delivered (the GLONASS slot group, the
    // leap seconds): the records move forward as soon as the final header needs more of them.
    int (*late_lines)();
    // The epoch record at the cursor.
    CursorPlace (*record)(RecordCursor out, const OBS_EPOCH_T& epoch);
    // A new file begins: what the writer remembers of the one before goes.
    void (*new_file)();
};

// RINEX 3.02 as the receiver firmware writes it (rinex_obs_302.cpp).
extern const OBS_WRITER_T RINEX_OBS_WRITER_302;
// RINEX 3.05 and 4.00 to the letter of their format documents (rinex_obs_305.cpp,
// rinex_obs_400.cpp).
extern const OBS_WRITER_T RINEX_OBS_WRITER_305;
extern const OBS_WRITER_T RINEX_OBS_WRITER_400;
// RINEX 2.11, for the software that reads RINEX 2 only (rinex_obs_211.cpp).
extern const OBS_WRITER_T RINEX_OBS_WRITER_211;
// The satellites of a constellation that get a line in 2.11: those with a signal of this epoch
// that the file's type list names (none of BeiDou and QZSS, which 2.11 does not define).
OBS_SV_MASK_T rinex_211_lined_satellites(S16 type, S16 freq_mode);

// ---- Shared by the 3.05 and 4.00 writers (rinex_obs_305.cpp) ----

// Header lines of the standard form, from the PGM line to the slot and bias lines, without the
// first line and END OF HEADER.
void obs_std_put_body_lines(HeaderText& h);
// RINEX VERSION / TYPE of the standard form: the version, the system letter alone.
void obs_std_put_version_line(HeaderText& h, F32 version);
int obs_std_late_lines();
CursorPlace obs_std_record(RecordCursor out, const OBS_EPOCH_T& epoch);
// The interval the header gives: -interval, else the log's measurement period, else the
// smallest step between the written epochs (0 while unknown).
D64 obs_header_interval();
