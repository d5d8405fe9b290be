/*
 * Turns BeiDou values in physical units into navigation words in two stages. counts_of scales the
 * ephemeris to integer counts, checks them against their field widths and keeps them as raw bit
 * patterns; the subframe and page encoders then start from a zeroed array, write the common head
 * and place the counts with put_bd2_field. Ionosphere and UTC values bypass counts_of and are
 * converted where they are placed. No state outlives a call, and a value that does not fit throws
 * before an array is returned.
 */
#include "encode_beidou.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace synth {

namespace {

constexpr double PI = 3.1415926535898;  // the semicircle of the interface documents
constexpr double TGD_STEP = 1.0e-10;    // 0.1 ns
// Fills 11 bits, 11100010010, sent in that order.
constexpr U32 PREAMBLE = 0x712;
constexpr int WORD1_INFO_BITS = 26;
constexpr int WORD_INFO_BITS = 22;
constexpr U32 D1_SUBFRAME_SECONDS = 6;
constexpr U32 D2_FRAME_SECONDS = 3;
// Seconds per count of toc and toe. A whole week of 604800 s is 75600 counts, which their 17 bits
// can hold.
constexpr double TIME_STEP = 8.0;

// Must stay ascending for the search in urai_from_meters. The last two entries are equal, so the
// search answers 14 for 6144 m and 15 is left for larger values.
constexpr std::array<double, 16> URAI_METERS = {2.4,    3.4,    4.85,   6.85,  9.65,  13.65,
                                                24.0,   48.0,   96.0,   192.0, 384.0, 768.0,
                                                1536.0, 3072.0, 6144.0, 6144.0};

double p2(int n) {
    return std::ldexp(1.0, n);
}

U32 checked_unsigned(const char* name, long long raw, int nbits) {
    // For a 32-bit field the middle test is skipped and the last comparison sets the limit.
    if (raw < 0 || (nbits < 32 && raw >= (1LL << nbits)) || raw > 0xFFFFFFFFLL) {
        throw std::out_of_range(std::string("BeiDou field ") + name +
                                " out of range: " + std::to_string(raw));
    }
    return static_cast<U32>(raw);
}

U32 checked_signed(const char* name, long long raw, int nbits) {
    // Two's complement range, one count wider on the negative side: 8 bits take -128 to 127.
    if (raw < -(1LL << (nbits - 1)) || raw >= (1LL << (nbits - 1))) {
        throw std::out_of_range(std::string("BeiDou field ") + name +
                                " out of range: " + std::to_string(raw));
    }
    // Shifting a 32-bit value by 32 is undefined, so the full mask is given directly. For -1 in 8
    // bits the cast yields 0xFFFFFFFF and the mask leaves 0xFF.
    const U32 mask = nbits >= 32 ? 0xFFFFFFFFU : (U32{1} << nbits) - 1U;
    return static_cast<U32>(raw) & mask;
}

// The count of lsb nearest to value.
long long count(double value, double lsb) {
    // Halves round away from zero. A value between two steps is rounded, not refused: a toc of
    // 7203 s becomes 900 counts, just as 7200 s does.
    return std::llround(value / lsb);
}

U32 unsigned_count(const char* name, double value, double lsb, int nbits) {
    return checked_unsigned(name, count(value, lsb), nbits);
}
U32 signed_count(const char* name, double value, double lsb, int nbits) {
    return checked_signed(name, count(value, lsb), nbits);
}
U32 signed_semicircles(const char* name, double radians, double lsb, int nbits) {
    // Angles are not wrapped. At 2^-31 semicircles per count, 32 bits reach from -1 to just under
    // 1 semicircle, so an M0 of -PI fits while +PI gives 2^31 counts and throws. The caller has to
    // bring angles into that range.
    return checked_signed(name, count(radians / PI, lsb), nbits);
}

// Words 1 and 2 heads: preamble, Rev 0, FraID, SOW.
void put_head(U32* words, int nwords, int fraid, U32 sow) {
    put_bd2_field(words, nwords, 1, 1, 11, PREAMBLE);
    put_bd2_field(words, nwords, 1, 12, 4, 0);
    put_bd2_field(words, nwords, 1, 16, 3, checked_unsigned("FraID", fraid, 3));
    // SOW starts at bit 19 of word 1, so its high 8 bits end that word and its low 12 bits open
    // word 2. This is why the payload of each layout begins at word 2, bit 13 or later.
    put_bd2_field(words, nwords, 1, 19, 20, checked_unsigned("SOW", sow, 20));
}

// The raw counts of one ephemeris, shared by the D1 and D2 layouts.
struct Counts {
    // Signed members hold two's complement patterns already masked to their field width, not
    // numbers to calculate with. That form lets high_part and low_part cut a field in two with
    // plain shifts.
    U32 sat_h1, aodc, urai, wn, toc, tgd1, tgd2, a0, a1, a2, aode;
    U32 delta_n, cuc, m0, e, cus, crc, crs, sqrt_a, toe, i0, cic, omega_dot, cis, idot, omega0,
        omega;
};

// Converts the whole ephemeris even when the caller needs only part of it, so an out-of-range
// value makes an encoder throw although its own subframe or page does not carry that value.
Counts counts_of(const BeidouEphemerisValues& v) {
    Counts c{};
    // Each width below must equal the width the encoders place, because put_bd2_field uses the low
    // nbits of raw and silently drops the rest. For example, a1 has 22 bits here and goes out as
    // 22 in D1 and as 4 + 18 in D2.
    c.sat_h1 = checked_unsigned("SatH1", v.sat_h1, 1);
    c.aodc = checked_unsigned("AODC", v.aodc, 5);
    c.urai = checked_unsigned("URAI", v.urai, 4);
    c.wn = checked_unsigned("WN", v.week, 13);
    c.toc = unsigned_count("toc", v.toc, TIME_STEP, 17);
    c.tgd1 = signed_count("TGD1", v.tgd1, TGD_STEP, 10);
    c.tgd2 = signed_count("TGD2", v.tgd2, TGD_STEP, 10);
    c.a0 = signed_count("a0", v.af0, p2(-33), 24);
    c.a1 = signed_count("a1", v.af1, p2(-50), 22);
    c.a2 = signed_count("a2", v.af2, p2(-66), 11);
    c.aode = checked_unsigned("AODE", v.aode, 5);
    c.delta_n = signed_semicircles("delta_n", v.delta_n, p2(-43), 16);
    c.cuc = signed_count("Cuc", v.cuc, p2(-31), 18);
    c.m0 = signed_semicircles("M0", v.m0, p2(-31), 32);
    c.e = unsigned_count("e", v.e, p2(-33), 32);
    c.cus = signed_count("Cus", v.cus, p2(-31), 18);
    c.crc = signed_count("Crc", v.crc, p2(-6), 18);
    c.crs = signed_count("Crs", v.crs, p2(-6), 18);
    c.sqrt_a = unsigned_count("sqrt_A", v.sqrt_a, p2(-19), 32);
    c.toe = unsigned_count("toe", v.toe, TIME_STEP, 17);
    c.i0 = signed_semicircles("i0", v.i0, p2(-31), 32);
    c.cic = signed_count("Cic", v.cic, p2(-31), 18);
    c.omega_dot = signed_semicircles("Omega_dot", v.omega_dot, p2(-43), 24);
    c.cis = signed_count("Cis", v.cis, p2(-31), 18);
    c.idot = signed_semicircles("IDOT", v.idot, p2(-43), 14);
    c.omega0 = signed_semicircles("Omega_0", v.omega0, p2(-31), 32);
    c.omega = signed_semicircles("omega", v.omega, p2(-31), 32);
    return c;
}

// The high (nbits - low_nbits) bits and the low low_nbits bits of an nbits-wide count.
U32 high_part(U32 raw, int nbits, int low_nbits) {
    const U32 v = raw >> low_nbits;
    const int high_nbits = nbits - low_nbits;
    return high_nbits >= 32 ? v : v & ((U32{1} << high_nbits) - 1U);
}
U32 low_part(U32 raw, int low_nbits) {
    return raw & ((U32{1} << low_nbits) - 1U);
}

}  // namespace

// Works bit by bit, so a field may start anywhere and cross a word boundary. nbits may be at most
// 32, the width of raw. If the range check throws midway, the bits already written stay in words.
void put_bd2_field(U32* words, int nwords, int word, int first_bit, int nbits, U32 raw) {
    for (int j = 0; j < nbits; ++j) {
        int w = word;
        int pos = first_bit + j;
        const int info = w == 1 ? WORD1_INFO_BITS : WORD_INFO_BITS;
        // The step to the next word happens once, so a field can touch two words but not three. A
        // longer run fails the check below and has to be placed in two calls.
        if (pos > info) {
            pos -= info;
            ++w;
        }
        if (w < 1 || w > nwords || pos < 1 || pos > WORD_INFO_BITS + (w == 1 ? 4 : 0)) {
            throw std::out_of_range("BeiDou field runs past its words");
        }
        // Bit 1 maps to U32 bit 29 and bit 22 to U32 bit 8, which leaves the check-bit positions
        // untouched.
        const U32 mask = U32{1} << (30 - pos);
        if (((raw >> (nbits - 1 - j)) & 1U) != 0U) {
            words[w - 1] |= mask;
        } else {
            // Zeros are written too, so a field can be placed over older contents.
            words[w - 1] &= ~mask;
        }
    }
}

BeidouSubframe encode_bd2_d1_subframe1(const BeidouEphemerisValues& v, const BeidouIonoValues& iono,
                                       U32 sow) {
    const Counts c = counts_of(v);
    BeidouSubframe sf{};
    U32* w = sf.data();
    const int n = static_cast<int>(sf.size());
    put_head(w, n, 1, sow);
    put_bd2_field(w, n, 2, 13, 1, c.sat_h1);
    put_bd2_field(w, n, 2, 14, 5, c.aodc);
    put_bd2_field(w, n, 2, 19, 4, c.urai);
    put_bd2_field(w, n, 3, 1, 13, c.wn);
    put_bd2_field(w, n, 3, 14, 17, c.toc);
    put_bd2_field(w, n, 4, 9, 10, c.tgd1);
    put_bd2_field(w, n, 4, 19, 10, c.tgd2);
    // The coefficients have separate steps, from 2^-30 for alpha0 to 2^16 for beta2 and beta3, in
    // 8 signed bits each. A beta0 of 98304 is 48 counts of 2048.
    put_bd2_field(w, n, 5, 7, 8, signed_count("alpha0", iono.alpha[0], p2(-30), 8));
    put_bd2_field(w, n, 5, 15, 8, signed_count("alpha1", iono.alpha[1], p2(-27), 8));
    put_bd2_field(w, n, 6, 1, 8, signed_count("alpha2", iono.alpha[2], p2(-24), 8));
    put_bd2_field(w, n, 6, 9, 8, signed_count("alpha3", iono.alpha[3], p2(-24), 8));
    put_bd2_field(w, n, 6, 17, 8, signed_count("beta0", iono.beta[0], p2(11), 8));
    put_bd2_field(w, n, 7, 3, 8, signed_count("beta1", iono.beta[1], p2(14), 8));
    put_bd2_field(w, n, 7, 11, 8, signed_count("beta2", iono.beta[2], p2(16), 8));
    put_bd2_field(w, n, 7, 19, 8, signed_count("beta3", iono.beta[3], p2(16), 8));
    put_bd2_field(w, n, 8, 5, 11, c.a2);
    put_bd2_field(w, n, 8, 16, 24, c.a0);
    put_bd2_field(w, n, 9, 18, 22, c.a1);
    put_bd2_field(w, n, 10, 18, 5, c.aode);
    return sf;
}

BeidouSubframe encode_bd2_d1_subframe2(const BeidouEphemerisValues& v, U32 sow) {
    const Counts c = counts_of(v);
    BeidouSubframe sf{};
    U32* w = sf.data();
    const int n = static_cast<int>(sf.size());
    put_head(w, n, 2, sow);
    put_bd2_field(w, n, 2, 13, 16, c.delta_n);
    put_bd2_field(w, n, 3, 7, 18, c.cuc);
    put_bd2_field(w, n, 4, 3, 32, c.m0);
    put_bd2_field(w, n, 5, 13, 32, c.e);
    put_bd2_field(w, n, 7, 1, 18, c.cus);
    put_bd2_field(w, n, 7, 19, 18, c.crc);
    put_bd2_field(w, n, 8, 15, 18, c.crs);
    put_bd2_field(w, n, 9, 11, 32, c.sqrt_a);
    // toe does not fit in what is left of word 10, so its top 2 bits go here and the other 15 open
    // subframe 3. A toe of 345600 s is 43200 counts, split into 1 and 10432. Both subframes must
    // therefore come from the same ephemeris.
    put_bd2_field(w, n, 10, 21, 2, high_part(c.toe, 17, 15));
    return sf;
}

BeidouSubframe encode_bd2_d1_subframe3(const BeidouEphemerisValues& v, U32 sow) {
    const Counts c = counts_of(v);
    BeidouSubframe sf{};
    U32* w = sf.data();
    const int n = static_cast<int>(sf.size());
    put_head(w, n, 3, sow);
    put_bd2_field(w, n, 2, 13, 15, low_part(c.toe, 15));
    put_bd2_field(w, n, 3, 6, 32, c.i0);
    put_bd2_field(w, n, 4, 16, 18, c.cic);
    put_bd2_field(w, n, 5, 12, 24, c.omega_dot);
    put_bd2_field(w, n, 6, 14, 18, c.cis);
    put_bd2_field(w, n, 7, 10, 14, c.idot);
    put_bd2_field(w, n, 8, 2, 32, c.omega0);
    put_bd2_field(w, n, 9, 12, 32, c.omega);
    return sf;
}

std::array<BeidouSubframe, 3> encode_bd2_d1_ephemeris(const BeidouEphemerisValues& v,
                                                      const BeidouIonoValues& iono, U32 sow) {
    // With sow 345600 the heads carry 345600, 345606 and 345612. The last sum must still fit the
    // 20-bit SOW field.
    return {encode_bd2_d1_subframe1(v, iono, sow),
            encode_bd2_d1_subframe2(v, sow + D1_SUBFRAME_SECONDS),
            encode_bd2_d1_subframe3(v, sow + 2 * D1_SUBFRAME_SECONDS)};
}

BeidouSubframe encode_bd2_d1_subframe5_page10(const BeidouUtcValues& v, U32 sow) {
    BeidouSubframe sf{};
    U32* w = sf.data();
    const int n = static_cast<int>(sf.size());
    put_head(w, n, 5, sow);
    put_bd2_field(w, n, 2, 14, 7, 10);  // Pnum
    put_bd2_field(w, n, 2, 21, 8, checked_signed("delta_t_ls", v.delta_t_ls, 8));
    put_bd2_field(w, n, 3, 7, 8, checked_signed("delta_t_lsf", v.delta_t_lsf, 8));
    // The week number is not reduced to 8 bits here; a value above 255 throws, so the caller
    // passes it already reduced.
    put_bd2_field(w, n, 3, 15, 8, checked_unsigned("WNLSF", v.wn_lsf, 8));
    // 32 signed bits at 2^-30 s cover -2 s to just under 2 s.
    put_bd2_field(w, n, 4, 1, 32, signed_count("A0UTC", v.a0, p2(-30), 32));
    put_bd2_field(w, n, 5, 11, 24, signed_count("A1UTC", v.a1, p2(-50), 24));
    put_bd2_field(w, n, 6, 13, 8, checked_unsigned("DN", v.dn, 8));
    return sf;
}

BeidouD2Page encode_bd2_d2_page(const BeidouEphemerisValues& v, int page, U32 sow) {
    const Counts c = counts_of(v);
    BeidouD2Page pg{};
    U32* w = pg.data();
    const int n = static_cast<int>(pg.size());
    put_head(w, n, 1, sow);
    put_bd2_field(w, n, 2, 13, 4, checked_unsigned("Pnum", page, 4));
    // Each page has room for only part of the ephemeris, so a1, Cuc, e, sqrt_A, Cic, i0, Omega_dot
    // and omega are cut, several of them across neighbouring pages. The widths of the two parts
    // must add up to the width in counts_of.
    switch (page) {
        case 1:
            put_bd2_field(w, n, 2, 17, 1, c.sat_h1);
            put_bd2_field(w, n, 2, 18, 5, c.aodc);
            put_bd2_field(w, n, 3, 1, 4, c.urai);
            put_bd2_field(w, n, 3, 5, 13, c.wn);
            put_bd2_field(w, n, 3, 18, 17, c.toc);
            put_bd2_field(w, n, 4, 13, 10, c.tgd1);
            put_bd2_field(w, n, 5, 1, 10, c.tgd2);
            break;
        case 2:
            break;
        case 3:
            put_bd2_field(w, n, 4, 11, 24, c.a0);
            put_bd2_field(w, n, 5, 13, 4, high_part(c.a1, 22, 18));
            break;
        case 4:
            put_bd2_field(w, n, 2, 17, 18, low_part(c.a1, 18));
            put_bd2_field(w, n, 3, 13, 11, c.a2);
            put_bd2_field(w, n, 4, 2, 5, c.aode);
            put_bd2_field(w, n, 4, 7, 16, c.delta_n);
            put_bd2_field(w, n, 5, 1, 14, high_part(c.cuc, 18, 4));
            break;
        case 5:
            put_bd2_field(w, n, 2, 17, 4, low_part(c.cuc, 4));
            // M0 stays within this page but covers 2 bits of word 2, all 22 of word 3 and 8 of
            // word 4. put_bd2_field spans two words at most, hence the 24 + 8 split; sqrt_A on
            // page 6 and Omega_0 on page 9 are cut for the same reason.
            put_bd2_field(w, n, 2, 21, 24, high_part(c.m0, 32, 8));
            put_bd2_field(w, n, 4, 1, 8, low_part(c.m0, 8));
            put_bd2_field(w, n, 4, 9, 18, c.cus);
            put_bd2_field(w, n, 5, 5, 10, high_part(c.e, 32, 22));
            break;
        case 6:
            put_bd2_field(w, n, 2, 17, 22, low_part(c.e, 22));
            put_bd2_field(w, n, 3, 17, 28, high_part(c.sqrt_a, 32, 4));
            put_bd2_field(w, n, 5, 1, 4, low_part(c.sqrt_a, 4));
            put_bd2_field(w, n, 5, 5, 10, high_part(c.cic, 18, 8));
            break;
        case 7:
            put_bd2_field(w, n, 2, 17, 8, low_part(c.cic, 8));
            put_bd2_field(w, n, 3, 3, 18, c.cis);
            put_bd2_field(w, n, 3, 21, 17, c.toe);
            put_bd2_field(w, n, 4, 16, 21, high_part(c.i0, 32, 11));
            break;
        case 8:
            put_bd2_field(w, n, 2, 17, 11, low_part(c.i0, 11));
            put_bd2_field(w, n, 3, 6, 18, c.crc);
            put_bd2_field(w, n, 4, 2, 18, c.crs);
            put_bd2_field(w, n, 4, 20, 19, high_part(c.omega_dot, 24, 5));
            break;
        case 9:
            put_bd2_field(w, n, 2, 17, 5, low_part(c.omega_dot, 5));
            put_bd2_field(w, n, 2, 22, 23, high_part(c.omega0, 32, 9));
            put_bd2_field(w, n, 4, 1, 9, low_part(c.omega0, 9));
            put_bd2_field(w, n, 4, 10, 27, high_part(c.omega, 32, 5));
            break;
        case 10:
            put_bd2_field(w, n, 2, 17, 5, low_part(c.omega, 5));
            put_bd2_field(w, n, 2, 22, 14, c.idot);
            break;
        // Reached by 0 and 11 to 15, which fit the 4-bit Pnum; other bad page numbers have already
        // thrown there.
        default:
            throw std::out_of_range("D2 subframe 1 has pages 1 to 10");
    }
    return pg;
}

std::array<BeidouD2Page, 10> encode_bd2_d2_subframe1(const BeidouEphemerisValues& v, U32 sow) {
    std::array<BeidouD2Page, 10> pages{};
    for (int p = 1; p <= 10; ++p) {
        // Page p goes to index p - 1 with SOW sow + 3 * (p - 1), so page 10 carries sow + 27.
        pages[static_cast<std::size_t>(p - 1)] =
            encode_bd2_d2_page(v, p, sow + static_cast<U32>(p - 1) * D2_FRAME_SECONDS);
    }
    return pages;
}

int urai_from_meters(double meters) {
    for (std::size_t i = 0; i < URAI_METERS.size(); ++i) {
        // The first entry that is large enough wins: 5.0 m passes over 4.85 and gives 3, and an
        // exact 2.4 m gives 0. A NaN fails every comparison and ends as 15.
        if (URAI_METERS[i] >= meters) {
            return static_cast<int>(i);
        }
    }
    return 15;
}

}  // namespace synth
