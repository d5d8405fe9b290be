// Compact RINEX (Hatanaka) encoder: turns the text of a RINEX observation file, as it is written,
// into the compact form that the restorers of the format turn back into the file: Compact RINEX
// 3.0 for a RINEX 3 or 4 file, 1.0 for a RINEX 2 file (the version the file's first line gives).
//
// The compact file is the format's two lines (CRINEX VERS / TYPE, CRINEX PROG / DATE), the RINEX
// header as it is, then per epoch: the epoch line (its first 41 columns and the satellites of the
// epoch, one after the other) as a text difference from the previous epoch line, the receiver
// clock offset as a numeric difference (an empty line without one), and per satellite its values
// as numeric differences of up to the third order, followed by the text difference of its LLI and
// signal-strength flags. A value's arc is initialised ("3&value") for a satellite not in the
// previous epoch, for a value missing in the previous epoch (a gap) and for a value whose
// difference would be larger than 10^11 (a jump, such as a phase written as 0.000). An event
// epoch (flags 2 to 5) and its lines are kept as they are; the epoch after it is written whole,
// every satellite and the clock offset initialised. A loss of lock leaves the carrier phase's arc
// going: a cycle slip costs three differences of the size of the slip, less than a new arc of the
// whole phase. These are the choices of the format's reference compressor, whose output this
// encoder's matches byte for byte after the header.
//
// Compact RINEX 1.0 differs in the epoch and the satellites only. The epoch line of RINEX 2 (its
// first 32 columns, the satellites of its continuation lines appended to those of the first line)
// is the text difference; an epoch line written whole, and the line of an event, has '&' in its
// first column, which RINEX 2 leaves blank. The clock offset is the F12.9 of columns 69-80. The
// satellites' lines of an epoch follow the epoch line's list, five values a line: the values of
// one satellite make one compact line, as in 3.0; a new satellite's flags stand as they are, and
// a missing value's flags turn blank without a mark in the flags' difference (flags beside a
// missing value cannot be held).
//
// Values are the file's numbers in units of their last decimal (1/1000, fewer decimals of a value
// too wide for its field scaled up): the compact file holds numbers, not their text, so "-0.000"
// comes back as "0.000". Streaming: memory is what one epoch and one state per satellite and
// value need, whatever the file's length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "byte_sink.h"

// Length of the two lines that precede the RINEX header in the compact file: the header of the
// compact file lies there shifted by this much.
constexpr std::size_t CRX_PREFIX_LENGTH = 2 * 81;

// The two versions of the format: 3.0 for RINEX 3 and 4 files, 1.0 for RINEX 2 files.
enum class CrxFormat { V3_0, V1_0 };

// The version of the format for a RINEX observation file, from its first line (1.0 for a file of
// RINEX 2, 3.0 for any other).
CrxFormat Crx_format_of(std::string_view rinex_header);

// The format's two first lines: its version ("3.0" unless said otherwise), then the program (at
// most 40 characters) and the date of creation (at most 20, "dd-Mon-yy hh:mm" by custom).
std::string Crx_prefix_lines(std::string_view program, std::string_view date,
                             CrxFormat format = CrxFormat::V3_0);

class CrxEncoder : public ByteSink {
  public:
    CrxEncoder() = default;
    CrxEncoder(const CrxEncoder&) = delete;
    CrxEncoder& operator=(const CrxEncoder&) = delete;
    ~CrxEncoder() = default;

    // Starts a compact file written to out, with the given program and date in its second line.
    void begin(ByteSink* out, std::string_view program, std::string_view date);
    // The next bytes of the RINEX file, split anywhere. False once the text is not a RINEX 2, 3
    // or 4 observation file the format can hold (or out failed); nothing more is written then.
    bool write(const char* data, std::size_t n) override;
    // The end of the RINEX file (a last line without its newline included): hands out everything.
    bool finish();

    bool failed() const { return failed_; }
    // What went wrong first, for the diagnostics of tests and tools.
    const std::string& error() const { return error_; }

    // Between two records (after a record's last line, nothing of the next one written): what
    // decides the bytes of everything that follows, as text. Two encoders of the same header
    // whose states are equal write the same bytes for whatever text follows, however they got
    // there (every member that decides later bytes belongs in it). This lets an encoder started
    // a few records before a point stand in for one that encoded the whole file up to it.
    std::string continuation_state() const;

  private:
    // One value's arc: its differences of order 0 (the value) up to the arc's order.
    struct Arc {
        std::array<std::int64_t, 4> diff{};
        int order = -1;  // -1: no arc
    };
    struct Satellite {
        std::uint64_t last_epoch = 0;  // the data epoch that last held it (counted from 1)
        std::vector<Arc> arcs;
        std::string flags;  // LLI and signal-strength characters of its last line
    };
    enum class Part { HEADER, EPOCH, EPOCH_LIST, SATELLITES, EVENT_LINES };

    bool fail(const char* what);
    bool line(std::string_view text);
    bool header_line(std::string_view text);
    bool obs_types_line(std::string_view text);
    bool obs_types_line_2(std::string_view text);
    bool epoch_line(std::string_view text);
    bool epoch_line_2(std::string_view text);
    bool epoch_list_line_2(std::string_view text);
    bool event_line(std::string_view text, std::size_t count);
    bool satellite_line(std::string_view text);
    bool satellite_line_2(std::string_view text);
    bool satellite(std::string_view id, const char* fields, std::size_t ntypes);
    bool end_epoch();
    static char* put_difference(char* p, Arc& arc, std::int64_t value, std::int64_t limit);
    bool flush_out();

    ByteSink* out_ = nullptr;
    bool failed_ = false;
    std::string error_;
    std::string program_;
    std::string date_;
    std::string pending_;  // a line not yet complete
    std::string out_buffer_;
    Part part_ = Part::HEADER;
    bool prefix_written_ = false;
    CrxFormat format_ = CrxFormat::V3_0;

    // Observation types per system letter (the header's SYS / # / OBS TYPES).
    std::array<std::vector<std::string>, 26> types_;
    char types_system_ = 0;  // the system whose continuation lines may follow
    std::size_t types_expected_ = 0;
    // RINEX 2: the one list of types (# / TYPES OF OBSERV) of every system.
    std::size_t types_2_ = 0;

    // The epoch being read.
    std::string epoch_text_;  // the first 41 columns and the satellites so far
    std::string clock_text_;  // its clock offset field
    std::string body_;        // the compact lines of its satellites
    std::string padded_;      // a satellite line shorter than its fields, filled up
    std::string flags_;       // the flags of the satellite line being read
    std::size_t satellites_left_ = 0;
    // RINEX 2: satellites of the epoch line's list still to come on continuation lines, the
    // satellite whose lines are being read, and its fields so far.
    std::size_t list_left_ = 0;
    std::size_t satellite_at_ = 0;
    std::string record_;
    std::size_t event_lines_left_ = 0;
    std::uint64_t epoch_number_ = 0;
    // The previous data epoch.
    std::string last_epoch_text_;
    bool whole_epoch_next_ = true;
    Arc clock_;
    bool clock_present_ = false;

    std::array<Satellite, 26 * 100> satellites_;
};
