// Writes the seed corpus of the fuzz target: small logs of every message id, valid and damaged,
// each prefixed by the byte that chooses the command line (see fuzz_convert.cpp).
//
//   fuzz_corpus_gen <directory>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "log_builder.h"

using vtx_test::Bytes;
using vtx_test::DdRecord;
using vtx_test::E5Record;
using vtx_test::FrameFaults;
using vtx_test::LogBuilder;

namespace {

// Choice byte: bits 0-4 letters G J S R C, bit 5 "-dual_freq", bit 6 lower case, bit 7 "A".
constexpr std::uint8_t ALL = 0x00;
constexpr std::uint8_t GPS = 0x01;
constexpr std::uint8_t QZSS = 0x02;
constexpr std::uint8_t SBAS = 0x04;
constexpr std::uint8_t GLO = 0x08;
constexpr std::uint8_t BDS = 0x10;
constexpr std::uint8_t DUAL = 0x20;
// Has an effect only together with letters: command_line in fuzz_convert.cpp uses bit 6 while it
// appends G, J, S, R or C, so LOWER alone gives the same arguments as ALL.
constexpr std::uint8_t LOWER = 0x40;
constexpr std::uint8_t LETTER_A = 0x80;

// Linear congruential generator modulo 2^32, the wrap coming from unsigned overflow. A given seed
// repeats its sequence of draws, so no clock or system randomness enters the seeds.
struct Rng {
    std::uint32_t state;
    std::uint32_t next() {
        state = state * 1664525U + 1013904223U;
        // The low bits of a power-of-two modulus repeat with short periods, so they are dropped. A
        // draw therefore has 24 bits, and callers that need 32 must combine two.
        return state >> 8;
    }
};

// Navigation word of IS-GPS-200: data bit n (1 = first transmitted) in U32 bit 30 - n.
void put_gps(std::uint32_t& word, int start, int width, std::uint32_t value) {
    // start counts from 1 at the most significant data bit, and start + width must not exceed 31.
    // For start 1 and width 8 the shift is 22, so the field covers U32 bits 29 to 22.
    const int shift = 31 - start - width;
    const std::uint32_t mask = ((1U << width) - 1U) << shift;
    // The old field is cleared first because the words may already hold random bits. A value wider
    // than the field loses its high bits and cannot spill into its neighbours.
    word = (word & ~mask) | ((value << shift) & mask);
}

// Fills all ten words with random data and then overwrites the fields that must be right, so the
// random fill has to come first. Subframes 1, 2 and 3 of one data set need the same iod; for
// subframe 4 the argument is the data ID instead.
std::array<U32, 10> gps_subframe(int sfid, int iod, Rng& rng) {
    std::array<U32, 10> w{};
    for (U32& x : w) {
        // The 24 random bits land in U32 bits 29 to 6. The six parity positions below them stay
        // zero.
        x = (rng.next() & 0xFFFFFFU) << 6;
    }
    put_gps(w[0], 1, 8, 0x8B);
    put_gps(w[1], 20, 3, static_cast<U32>(sfid));
    if (sfid == 1) {
        // The ten-bit value is split: the top two bits go to word 3 and the low eight to word 8.
        // Subframes 2 and 3 repeat just the low eight. For 10 the parts are 0 and 10.
        put_gps(w[2], 23, 2, static_cast<U32>(iod >> 8));
        put_gps(w[7], 1, 8, static_cast<U32>(iod & 0xFF));
    } else if (sfid == 2) {
        put_gps(w[2], 1, 8, static_cast<U32>(iod & 0xFF));
    } else if (sfid == 3) {
        put_gps(w[9], 1, 8, static_cast<U32>(iod & 0xFF));
    } else if (sfid == 4) {
        put_gps(w[2], 1, 2, static_cast<U32>(iod));  // data ID
        put_gps(w[2], 3, 6, 56);                     // SV ID 56: page 18
        put_gps(w[8], 1, 8, 18);                     // leap seconds
    }
    return w;
}

// GLONASS string bit n (ICD numbering, 9..80) in the three-element layout.
void put_glo(std::array<U32, 3>& w, int first_bit, int width, U32 value) {
    // Bit k of the value goes to string bit first_bit + k, so first_bit is the least significant
    // one, unlike in put_gps.
    for (int k = 0; k < width; ++k) {
        const int n = first_bit + k;
        // Element 0 holds the highest string bits. Bit 70 gives 2 - 69 / 32 = 0 and position 69 %
        // 32 = 5, while bit 9 gives element 2, position 8. Bits above 96 would make the index
        // negative.
        const int idx = 2 - (n - 1) / 32;
        const U32 bit = 1U << ((n - 1) % 32);
        w[static_cast<std::size_t>(idx)] = ((value >> k) & 1U) != 0U
                                               ? (w[static_cast<std::size_t>(idx)] | bit)
                                               : (w[static_cast<std::size_t>(idx)] & ~bit);
    }
}

// The string number is not written into the words: it selects which field to set, and callers also
// hand it to msg_e1. Strings other than 2 and 4 stay purely random.
std::array<U32, 3> glo_string(int strid, int slot, int tb_index, Rng& rng) {
    // The three elements receive string bits 80 to 65, 64 to 33 and 32 to 9; the lowest eight bits
    // stay zero. The middle element needs a second draw, shifted by 8, because one draw leaves its
    // top byte empty.
    std::array<U32, 3> w{rng.next() & 0xFFFFU, rng.next() ^ (rng.next() << 8),
                         (rng.next() & 0xFFFFFFU) << 8};
    if (strid == 2) {
        put_glo(w, 70, 7, static_cast<U32>(tb_index));
    }
    if (strid == 4) {
        put_glo(w, 11, 5, static_cast<U32>(slot));
    }
    return w;
}

// BeiDou word bit n (1 = first information bit) in U32 bit 30 - n.
void put_bd(U32& word, int start, int width, U32 value) {
    put_gps(word, start, width, value);
}

// Unlike gps_subframe this leaves all remaining bits zero. The page matters for subframe 5 alone,
// and callers pass 0 otherwise.
std::array<U32, 10> bd_d1_subframe(int sfid, int page) {
    std::array<U32, 10> w{};
    put_bd(w[0], 1, 11, 0x712);  // preamble 11100010010
    put_bd(w[0], 16, 3, static_cast<U32>(sfid));
    if (sfid == 5) {
        put_bd(w[1], 14, 7, static_cast<U32>(page));
        put_bd(w[2], 1, 6, 4);
    }
    return w;
}

std::array<U32, 10> bd_d2_page(int page, U32 sow) {
    std::array<U32, 10> w{};
    put_bd(w[0], 1, 11, 0x712);
    put_bd(w[0], 16, 3, 1);
    // The 20-bit second of week is split over two words, high eight bits here and low twelve in
    // the next. For 18003 (0x4653) the parts are 4 and 0x653.
    put_bd(w[0], 19, 8, sow >> 12);
    put_bd(w[1], 1, 12, sow & 0xFFFU);
    // Four bits hold pages up to 15, enough for the out-of-range page 11 that odd_numbers asks
    // for.
    put_bd(w[1], 13, 4, static_cast<U32>(page));
    return w;
}

DdRecord dd(U08 svid, double pr, U08 indicator = 0) {
    // The fourth value is computed from pr, so a NaN or infinite pr makes both non-finite;
    // non_finite_values relies on this.
    return DdRecord{svid, 42, pr, pr / 0.19 + 1.5e9, -1234.5F, indicator};
}

// gnss codes: 0 GPS, 1 SBAS, 2 GLONASS, 3 Galileo, 4 QZSS, 5 BeiDou.
E5Record e5(U08 gnss, U08 signal, U08 svid, S16 k = 0, U16 ch = 0) {
    // The two large values grow with svid, so satellites differ while the signals of one satellite
    // agree: svid 3 gives 21003000.0 for the first of them.
    return E5Record{gnss,         signal,  svid, k, 9, 40, 2.1e7 + svid * 1000.0,
                    1.1e8 + svid, 321.25F, 1,    2, 3, ch};
}

// The k of a GLONASS slot, indexed by slot - 1: slot 10 has -7, the same value glonass_navigation
// passes by hand. Values run from -7 to 6.
constexpr std::array<S16, 24> K_NUM{1,  -4, 5, 6,  1, -4, 5, 6, -2, -7, 0, -1,
                                    -2, -7, 0, -1, 4, -3, 3, 2, 4,  -3, 3, 2};

LogBuilder original_epochs(int epochs) {
    LogBuilder b;
    b.frame(vtx_test::msg_df(3, -2694685.473, -4293642.366, 3857878.924));
    for (int e = 0; e < epochs; ++e) {
        // Shared by the three messages of one epoch, which ties them together. It starts at 1 and,
        // being eight bits wide, would repeat after 256 epochs.
        const U08 iod = static_cast<U08>(e + 1);
        b.frame(vtx_test::msg_dc(iod, 2400, 345600000 + e * 1000, 1000));
        // Satellite 12 gets indicator 0x08 in the second epoch alone, so with three epochs the
        // flag is seen clear, set and clear again.
        b.frame(vtx_test::msg_dd(
            iod, {dd(5, 2.2e7), dd(12, 2.3e7, e == 1 ? 0x08 : 0), dd(40, 3.8e7), dd(66, 2.1e7),
                  dd(193, 3.9e7), dd(203, 3.7e7), dd(210, 2.4e7), dd(52, 1.0e7)}));
        b.frame(vtx_test::msg_de(iod, 3));
    }
    b.frame(vtx_test::msg_df(2, 1.0, 2.0, 3.0));
    return b;
}

// Each epoch is one message of 13 fixed records plus the GLONASS ones. With 24 slots that is 37,
// still under the 64 records a message may hold.
LogBuilder extended_epochs(int epochs, int glonass_slots) {
    LogBuilder b;
    for (int e = 0; e < epochs; ++e) {
        // The last record uses code 7, which is outside the known codes 0 to 5, so an unknown
        // system sits among valid measurements.
        std::vector<E5Record> r{e5(0, 0, 3),   e5(0, 2, 3),  e5(0, 4, 3),   e5(0, 0, 17, 0, 0x0008),
                                e5(1, 0, 127), e5(3, 0, 11), e5(4, 0, 193), e5(4, 2, 194),
                                e5(5, 0, 2),   e5(5, 4, 2),  e5(5, 0, 11),  e5(5, 6, 12),
                                e5(7, 0, 1)};
        for (int s = 1; s <= glonass_slots; ++s) {
            // Moves the block of slots on by 5 per epoch and wraps it into 1 to 24, so satellites
            // appear and vanish. With nine slots the epochs see 1-9, 6-14 and 11-19; for s = 20 in
            // the second epoch, 24 % 24 + 1 gives slot 1.
            const int slot = (s + e * 5 - 1) % 24 + 1;
            r.push_back(e5(2, static_cast<U08>(s % 3 == 0 ? 2 : 0), static_cast<U08>(slot),
                           K_NUM[static_cast<std::size_t>(slot - 1)]));
        }
        // The epochs straddle midnight: 86399000 ms is one second before a full day, so the second
        // epoch falls exactly on the day and hour boundary. This matters for the window and for
        // files split by the hour.
        b.frame(vtx_test::msg_e5(1, static_cast<U08>(e), 2400,
                                 static_cast<U32>(86399000 + e * 1000), 1000, 0, r));
    }
    // An epoch without records, after a gap of more than a minute.
    b.frame(vtx_test::msg_e5(1, 9, 2400, 86500000, 1000, 0, {}));
    return b;
}

LogBuilder gps_navigation(bool qzss) {
    LogBuilder b;
    // Separate seeds give the GPS and QZSS logs different random contents.
    Rng rng{qzss ? 7U : 3U};
    b.frame(vtx_test::msg_dc(1, 2400, 345600000, 1000));
    for (int set = 0; set < 2; ++set) {
        for (int sf = 1; sf <= 3; ++sf) {
            // Both sets are complete: subframes 1 to 3 with iod 10, then again with 11, so the
            // second reads as a new issue and not as a repeat.
            const auto w = gps_subframe(sf, 10 + set, rng);
            b.frame(vtx_test::msg_e0(qzss ? 195 : 7, static_cast<U08>(sf), w.data()));
        }
    }
    const auto w4 = gps_subframe(4, qzss ? 3 : 1, rng);
    b.frame(vtx_test::msg_e0(qzss ? 195 : 7, 4, w4.data()));
    return b;
}

LogBuilder glonass_navigation() {
    LogBuilder b;
    Rng rng{11};
    for (int frame = 0; frame < 2; ++frame) {
        for (int strid = 1; strid <= 5; ++strid) {
            const auto w = glo_string(strid, 10, 40 + frame, rng);
            b.frame(vtx_test::msg_e1(64 + 10, static_cast<U08>(strid), w.data()));
        }
    }
    // The k of slot 10 arrives after its strings. Slot 24, sent below, gets no such record, so
    // this log holds navigation data both with and without a known k.
    b.frame(vtx_test::msg_e5(1, 1, 2400, 345600000, 1000, 0, {e5(2, 0, 10, -7)}));
    for (int strid = 1; strid <= 5; ++strid) {
        // 95 is the last quarter-hour index of a day (23:45), the upper end of the range.
        const auto w = glo_string(strid, 24, 95, rng);
        b.frame(vtx_test::msg_e1(64 + 24, static_cast<U08>(strid), w.data()));
    }
    return b;
}

LogBuilder beidou_navigation() {
    LogBuilder b;
    for (int sf : {1, 2, 3}) {
        const auto w = bd_d1_subframe(sf, 0);
        b.frame(vtx_test::msg_e2(210, static_cast<U08>(sf), w.data()));
    }
    const auto w5 = bd_d1_subframe(5, 10);
    b.frame(vtx_test::msg_e2(210, 5, w5.data()));
    for (int page = 1; page <= 10; ++page) {
        // Pages follow three seconds apart: page 1 carries 18003 and page 10 carries 18030.
        const auto w = bd_d2_page(page, 3600 * 5 + static_cast<U32>(page) * 3);
        b.frame(vtx_test::msg_e3(202, 1, w.data()));
    }
    b.frame(vtx_test::Payload(0xE4).zeros(20));
    return b;
}

LogBuilder concat(const std::vector<LogBuilder>& parts) {
    LogBuilder b;
    for (const LogBuilder& p : parts) {
        // The parts already consist of finished frames, so their bytes go in raw; calling frame
        // here would wrap them a second time.
        b.noise(p.data());
    }
    return b;
}

LogBuilder damaged_frames() {
    LogBuilder b;
    // Each of these four frames departs from the usual faults in one field alone, so a rejection
    // can be traced to a single cause. Their differing first arguments and times tell them apart.
    b.frame(vtx_test::msg_dc(1, 2400, 1000, 1000), FrameFaults{true, false, false, -1});
    b.frame(vtx_test::msg_dc(2, 2400, 2000, 1000), FrameFaults{false, true, false, -1});
    b.frame(vtx_test::msg_dc(3, 2400, 3000, 1000), FrameFaults{false, false, true, -1});
    b.frame(vtx_test::msg_dc(4, 2400, 4000, 1000), FrameFaults{false, false, false, 2000});
    // A stray A0 stands before the sync pair A0 A1. A search that skips both A0 bytes after the
    // first mismatch would lose this frame.
    b.noise({0xA0, 0xA0, 0xA1, 0x00, 0x01, 0xE4, 0xE4, 0x0D, 0x0A});
    b.frame({}, {});                         // N = 0
    b.frame(vtx_test::Payload(0xDB).u8(1));  // unknown ids
    b.frame(vtx_test::Payload(0xE6).u8(1));
    b.frame(vtx_test::Payload(0xDC).u8(1).u16(2400));  // shorter than its fixed part
    b.frame(vtx_test::Payload(0xDF).zeros(40));
    return b;
}

LogBuilder overlong_counts() {
    LogBuilder b;
    b.frame(vtx_test::msg_dc(1, 2400, 1000, 1000));
    // The extra last argument disagrees with the records supplied: 80 against a single one here,
    // and 64 against one in the msg_e5 call below. A reader must bound its loop by the payload
    // length and not by the count.
    b.frame(vtx_test::msg_dd(1, {dd(5, 2.2e7)}, 80));
    b.frame(vtx_test::msg_de(1, 2, 255));
    b.frame(vtx_test::msg_de(1, 96));
    b.frame(vtx_test::msg_e5(1, 2, 2400, 2000, 1000, 0, {e5(0, 0, 5)}, 64));
    return b;
}

LogBuilder odd_numbers() {
    LogBuilder b;
    // Numbers at and beyond the edges of their ranges: GPS 0 and 33 enclose 1 to 32, and GLONASS
    // slot 25 comes with k = 8, above the largest entry of K_NUM.
    b.frame(
        vtx_test::msg_e5(1, 1, 2400, 1000, 1000, 0,
                         {e5(0, 0, 0), e5(0, 0, 33), e5(0, 0, 255), e5(1, 0, 119), e5(1, 0, 158),
                          e5(1, 0, 159), e5(2, 0, 0), e5(2, 0, 25, 8), e5(2, 0, 200), e5(4, 0, 192),
                          e5(4, 0, 202), e5(4, 0, 203), e5(5, 0, 0), e5(5, 0, 63), e5(5, 4, 64)}));
    const std::array<U32, 10> zero{};
    const std::array<U32, 3> zero3{};
    // Zero words contain neither a preamble nor a subframe number, while the message arguments
    // still claim one, so the two sources contradict each other.
    b.frame(vtx_test::msg_e0(0, 1, zero.data()));
    b.frame(vtx_test::msg_e0(0, 4, zero.data()));
    b.frame(vtx_test::msg_e0(33, 2, zero.data()));
    b.frame(vtx_test::msg_e0(203, 3, zero.data()));
    // 64 and 89 stand for slots 0 and 25, one step outside 1 to 24. String 6 below is one past the
    // five strings that glonass_navigation sends.
    b.frame(vtx_test::msg_e1(64, 1, zero3.data()));
    b.frame(vtx_test::msg_e1(89, 5, zero3.data()));
    b.frame(vtx_test::msg_e1(70, 6, zero3.data()));
    b.frame(vtx_test::msg_e2(203, 1, zero.data()));
    b.frame(vtx_test::msg_e2(3, 1, zero.data()));  // C59, a GEO satellite
    b.frame(vtx_test::msg_e3(7, 1, zero.data()));  // C63
    b.frame(vtx_test::msg_e3(202, 1, zero.data()));
    // One page past the ten that beidou_navigation sends, this time with a proper preamble and
    // time.
    const auto p11 = bd_d2_page(11, 7200);
    b.frame(vtx_test::msg_e3(202, 1, p11.data()));
    return b;
}

// Frames of other protocols around receiver frames: NMEA sentences and an RTCM 3 frame.
LogBuilder foreign_protocols() {
    LogBuilder b;
    const std::string nmea =
        "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
    b.noise(Bytes(nmea.begin(), nmea.end()));
    b.frame(vtx_test::msg_dc(1, 2400, 1000, 1000));
    // A complete RTCM frame of 25 bytes: three of header, the 19 (0x13) announced by its length
    // field, and three of CRC. It contains no A0 A1 pair.
    b.noise({0xD3, 0x00, 0x13, 0x3E, 0xD7, 0xD3, 0x02, 0x02, 0x98, 0x0E, 0xDE, 0xEF, 0x34,
             0xB4, 0xBD, 0x62, 0xAC, 0x09, 0x41, 0x98, 0x6F, 0x33, 0x36, 0x0B, 0x98});
    b.frame(vtx_test::msg_dd(1, {dd(5, 2.2e7), dd(66, 2.1e7)}));
    b.noise(Bytes(nmea.begin(), nmea.end()));
    return b;
}

// Takes the log by value, so the caller's bytes stay intact for the next seed.
Bytes flip_bits(Bytes data, std::uint32_t seed, int flips) {
    Rng rng{seed};
    // The empty test guards the modulo below against division by zero. Positions may repeat, and
    // two hits on one bit cancel out, so at most flips bits differ.
    for (int k = 0; k < flips && !data.empty(); ++k) {
        const std::size_t pos = rng.next() % data.size();
        data[pos] = static_cast<U08>(data[pos] ^ (1U << (rng.next() % 8)));
    }
    return data;
}

// Epochs whose records take two and three 0xE5 messages (at most 64 records a message), each
// satellite's signals together, as a receiver tracking many satellites on three signals sends
// them; then an epoch of one message.
LogBuilder split_epochs() {
    LogBuilder b;
    for (int e = 0; e < 2; ++e) {
        std::vector<E5Record> all;
        for (U08 sv = 1; sv <= 32; ++sv) {
            for (const U08 sig : {U08{0}, U08{2}, U08{4}}) {
                all.push_back(e5(0, sig, sv));
            }
        }
        // Four BeiDou satellites give 96 + 12 = 108 records, sent as 64 and 44; 24 give 96 + 72 =
        // 168, sent as 64, 64 and 40.
        for (U08 sv = 1; sv <= (e == 0 ? 4 : 24); ++sv) {
            for (const U08 sig : {U08{0}, U08{4}, U08{6}}) {
                all.push_back(e5(5, sig, sv));
            }
        }
        // The cut ignores satellite limits: record 64 is the first signal of GPS satellite 22, and
        // its other two signals open the next message.
        for (std::size_t at = 0; at < all.size(); at += 64) {
            const std::size_t n = std::min<std::size_t>(64, all.size() - at);
            const std::vector<E5Record> part(all.begin() + static_cast<long>(at),
                                             all.begin() + static_cast<long>(at + n));
            // All parts of an epoch repeat the same number and time, the sign by which a reader
            // can join them.
            b.frame(vtx_test::msg_e5(1, static_cast<U08>(e + 1), 2400,
                                     static_cast<U32>(345600000 + e * 1000), 1000, 0, part));
        }
    }
    b.frame(vtx_test::msg_e5(1, 3, 2400, 345602000, 1000, 0, {e5(0, 0, 3), e5(5, 0, 2)}));
    return b;
}

// Values that are not numbers: NaN and infinite measurements and positions.
LogBuilder non_finite_values() {
    LogBuilder b;
    const D64 nan = std::numeric_limits<D64>::quiet_NaN();
    const D64 inf = std::numeric_limits<D64>::infinity();
    // A finite position comes first, so the two broken ones that follow meet a value already in
    // place.
    b.frame(vtx_test::msg_df(3, -2694685.473, -4293642.366, 3857878.924));
    b.frame(vtx_test::msg_df(3, nan, 1.0, 2.0));
    b.frame(vtx_test::msg_df(3, 1.0, -inf, 2.0));
    // Each of the three records has one broken field, and a fully finite GLONASS record travels in
    // the same message, so good and bad values share an epoch.
    E5Record a = e5(0, 0, 3);
    a.pr = nan;
    E5Record c = e5(0, 2, 3);
    c.carrier_cycle = inf;
    E5Record d = e5(5, 4, 2);
    d.doppler_in_hz = -std::numeric_limits<F32>::infinity();
    b.frame(vtx_test::msg_e5(1, 1, 2400, 345600000, 1000, 0, {a, c, d, e5(2, 0, 5, 1)}));
    b.frame(vtx_test::msg_dc(2, 2400, 345601000, 1000));
    b.frame(vtx_test::msg_dd(2, {dd(5, nan), dd(12, inf)}));
    return b;
}

int Written = 0;

// The options byte of a seed (byte 1 of the input, see fuzz_convert.cpp).
constexpr std::uint8_t ALL_SIGNALS = 0x01;
constexpr std::uint8_t SUMMARY_PLOT = 0x06;
// The window closes at 2026-01-08T00:00:00.5. Week 2400 begins on 2026-01-04, so 345600000 ms is
// midnight of the 8th: the first epoch of original_epochs lies inside, and those one and two
// seconds later lie outside.
constexpr std::uint8_t WINDOW_INTERVAL = 0x18;
constexpr std::uint8_t HEADER_FIELDS = 0x20;
constexpr std::uint8_t OUT_DIR = 0x40;
// Selects a window in 2030, while the valid seeds date from 2026, so no epoch of theirs falls
// inside.
constexpr std::uint8_t EMPTY_WINDOW = 0x80;

// The version and name byte of a seed (byte 2 of the input).
constexpr std::uint8_t RINEX_305 = 0x01;
// Bits 0 and 1 form one number, not two flags: RINEX_305 | RINEX_400 would be 3, which asks for
// 3.02 by name.
constexpr std::uint8_t RINEX_400 = 0x02;
constexpr std::uint8_t OUT_NAME = 0x04;
constexpr std::uint8_t CRX = 0x08;
constexpr std::uint8_t GZ = 0x10;
constexpr std::uint8_t SPLIT = 0x20;
// Takes precedence over the two version bits, which add no argument when this one is set.
constexpr std::uint8_t RINEX_211 = 0x40;
// Switches OUT_NAME off, since add_version_and_name leaves out "-out_name" beside "-long_names".
constexpr std::uint8_t LONG_NAMES = 0x80;

// The three control bytes become part of the file name, so one log can be stored under many
// command lines: "mixed" with more = 0x18 becomes mixed_000018.bin. An equal name with equal bytes
// would overwrite the earlier file.
void write_seed(const std::string& dir, const std::string& name, std::uint8_t choice,
                const Bytes& log, std::uint8_t options = 0, std::uint8_t more = 0) {
    char suffix[12];
    std::snprintf(suffix, sizeof suffix, "_%02x%02x%02x", choice, options, more);
    std::ofstream out(dir + "/" + name + suffix + ".bin", std::ios::binary);
    // The order choice, options, more must match bytes 0 to 2 as LLVMFuzzerTestOneInput reads
    // them; the log starts at byte 3.
    out.put(static_cast<char>(choice));
    out.put(static_cast<char>(options));
    out.put(static_cast<char>(more));
    out.write(reinterpret_cast<const char*>(log.data()), static_cast<long>(log.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), name.c_str());
        std::exit(1);
    }
    ++Written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_corpus_gen <directory>\n");
        return 2;
    }
    const std::string dir = argv[1];
    // The result is ignored because the directory may exist already. Parent directories are not
    // created, and a directory that cannot be used shows up when write_seed fails to open its
    // first file.
    mkdir(dir.c_str(), 0755);

    const LogBuilder original = original_epochs(3);
    const LogBuilder extended = extended_epochs(3, 9);
    const LogBuilder all_slots = extended_epochs(2, 24);
    const LogBuilder gps_nav = gps_navigation(false);
    const LogBuilder qzss_nav = gps_navigation(true);
    const LogBuilder glo_nav = glonass_navigation();
    const LogBuilder bd_nav = beidou_navigation();
    const LogBuilder mixed = concat({extended_epochs(1, 4), gps_nav, glo_nav, bd_nav, qzss_nav});

    // Three control bytes and no log. The target expects the failure status here, as there is no
    // A0 A1 to find.
    write_seed(dir, "empty", ALL, {});
    // The cast is needed because | yields int, and a braced list of mixed types has no deducible
    // element type.
    for (std::uint8_t c : {ALL, GPS, SBAS, GLO, QZSS, BDS, static_cast<std::uint8_t>(GPS | GLO)}) {
        write_seed(dir, "original", c, original.data());
    }
    for (std::uint8_t c : {ALL, DUAL, static_cast<std::uint8_t>(BDS | DUAL), GLO,
                           static_cast<std::uint8_t>(GPS | QZSS | LOWER), SBAS, LETTER_A}) {
        write_seed(dir, "extended", c, extended.data());
    }
    write_seed(dir, "all_slots", GLO, all_slots.data());
    write_seed(dir, "all_slots", DUAL, all_slots.data());
    write_seed(dir, "gps_nav", GPS, gps_nav.data());
    // Navigation data of a constellation that the command line leaves out; beidou_nav under GPS
    // does the same.
    write_seed(dir, "gps_nav", QZSS, gps_nav.data());
    write_seed(dir, "qzss_nav", QZSS, qzss_nav.data());
    write_seed(dir, "qzss_nav", ALL, qzss_nav.data());
    write_seed(dir, "glonass_nav", GLO, glo_nav.data());
    write_seed(dir, "beidou_nav", BDS, bd_nav.data());
    write_seed(dir, "beidou_nav", GPS, bd_nav.data());
    write_seed(dir, "mixed", ALL, mixed.data());
    write_seed(dir, "mixed", DUAL, mixed.data());
    write_seed(dir, "damaged_frames", ALL, damaged_frames().data());
    write_seed(dir, "overlong_counts", ALL, overlong_counts().data());
    write_seed(dir, "odd_numbers", ALL, odd_numbers().data());
    write_seed(dir, "odd_numbers", DUAL, odd_numbers().data());
    write_seed(dir, "foreign_protocols", ALL, foreign_protocols().data());

    const LogBuilder split = split_epochs();
    for (std::uint8_t o : {std::uint8_t{0}, ALL_SIGNALS}) {
        write_seed(dir, "split_epochs", ALL, split.data(), o);
        write_seed(dir, "split_epochs", DUAL, split.data(), o);
    }
    write_seed(dir, "non_finite", ALL, non_finite_values().data());
    write_seed(dir, "non_finite", DUAL, non_finite_values().data(), ALL_SIGNALS);
    // The modes and options over the valid logs.
    for (const std::uint8_t o :
         {ALL_SIGNALS, SUMMARY_PLOT, WINDOW_INTERVAL, HEADER_FIELDS, OUT_DIR, EMPTY_WINDOW,
          static_cast<std::uint8_t>(ALL_SIGNALS | SUMMARY_PLOT | WINDOW_INTERVAL)}) {
        write_seed(dir, "extended", ALL, extended.data(), o);
        write_seed(dir, "mixed", ALL, mixed.data(), o);
        write_seed(dir, "original", ALL, original.data(), o);
    }

    // The later versions and a name of one's own.
    for (const std::uint8_t m :
         {RINEX_305, RINEX_400, OUT_NAME, static_cast<std::uint8_t>(RINEX_400 | OUT_NAME)}) {
        // These values of m stay within the low three bits, so the target checks the two outputs
        // by their expected paths.
        write_seed(dir, "mixed", ALL, mixed.data(), 0, m);
        write_seed(dir, "mixed", DUAL, mixed.data(), ALL_SIGNALS, m);
        write_seed(dir, "original", ALL, original.data(), 0, m);
        write_seed(dir, "non_finite", ALL, non_finite_values().data(), 0, m);
    }

    // The file forms: compact, gzip, a pair per hour, RINEX 2.11, the archives' names.
    for (const std::uint8_t m : {CRX, GZ, static_cast<std::uint8_t>(CRX | GZ), SPLIT, RINEX_211,
                                 static_cast<std::uint8_t>(RINEX_211 | CRX | GZ), LONG_NAMES,
                                 static_cast<std::uint8_t>(SPLIT | CRX | RINEX_400),
                                 static_cast<std::uint8_t>(SPLIT | RINEX_211 | LONG_NAMES)}) {
        // Every m here has one of the bits 0xF8 set, which makes the target check all files it
        // finds through check_every_output.
        write_seed(dir, "mixed", ALL, mixed.data(), 0, m);
        write_seed(dir, "mixed", DUAL, mixed.data(), ALL_SIGNALS, m);
        write_seed(dir, "extended", ALL, extended.data(), WINDOW_INTERVAL, m);
        write_seed(dir, "non_finite", ALL, non_finite_values().data(), 0, m);
    }

    // Damaged copies of the valid logs: cut short, and with bit errors.
    const std::vector<std::pair<std::string, const LogBuilder*>> valid{
        {"original", &original}, {"extended", &extended}, {"mixed", &mixed}};
    for (const auto& [name, log] : valid) {
        for (int cut : {3, 2, 1}) {
            Bytes d = log->data();
            // Multiplying before dividing matters: cut / 4 alone would be 0 in integers. The cuts
            // keep three, two and one quarter of the bytes, wherever in a frame that falls.
            d.resize(d.size() * static_cast<std::size_t>(cut) / 4);
            write_seed(dir, name + "_cut" + std::to_string(cut), ALL, d);
        }
        for (std::uint32_t seed : {1U, 2U, 3U}) {
            write_seed(dir, name + "_flips" + std::to_string(seed), ALL,
                       flip_bits(log->data(), seed, 8));
        }
    }
    std::printf("%d seed files written to %s\n", Written, dir.c_str());
    return 0;
}
