// Navigation data messages: GPS/QZSS subframes (0xE0), GLONASS strings (0xE1), BeiDou D1
// subframes (0xE2) and D2 subframes (0xE3). Each payload is unpacked into navigation words,
// filtered by satellite range, subframe or string number and constellation selection, and
// handed to its collector; a newly completed ephemeris becomes a record request.
#include "const.h"
#include "decode_binmsg_internal.h"
#include "rinex.h"
#include "subframe.h"
#include "word_extract.h"

namespace {

// 0xE0 carries GPS and QZSS in their own numbers (PRN); the QZSS collector takes internal
// numbers. The other messages carry the receiver's numbers, made internal by a fixed shift.
constexpr CONSTELLATION_T GPS = Constellation_table[GNSS_TYPE_GPS];
constexpr CONSTELLATION_T QZSS = Constellation_table[GNSS_TYPE_QZSS];
constexpr SV_SET_T GLO_NAV_SV = Constellation_table[GNSS_TYPE_GLO].nav;
constexpr SV_SET_T BD2_D1_SV = Constellation_table[GNSS_TYPE_BD2].nav;
// Eph_beidou_get_reference chooses the D2 table by this same set, so a satellite accepted for D2
// here has its record there.
constexpr SV_SET_T BD2_D2_SV = Constellation_table[GNSS_TYPE_BD2].nav_geo;
constexpr U08 GLO_SLOT_OFFSET = 64;
constexpr U08 GLO_STRING_LAST = 5;
constexpr U08 BD2_SAT_OFFSET = 56;  // 200 + PRN, plus 56 modulo 256, is the PRN
constexpr U08 BD2_D2_LAST_PAGE = 10;

constexpr int GPS_SF_WORDS = 10;
// Bytes 1 and 2 hold the satellite and subframe numbers, so the words fill bytes 3 to 32, three
// bytes each.
constexpr int GPS_WORD_OFFSET = 3;
constexpr int GPS_WORD_BYTES = 3;
constexpr int GPS_DATA_SHIFT = 6;  // 24 data bits at U32 bits 29..6

constexpr int BD2_D1_WORDS = 10;
constexpr int BD2_D2_WORDS = 5;
constexpr int BD2_INFO_OFFSET = 3;
constexpr U32 BD2_PREAMBLE = 0x38900000;
// The mask covers bits 29..19, the 11 bits of the preamble at the top of a 30-bit word; the bits
// below it vary and must not take part in the comparison.
constexpr U32 BD2_PREAMBLE_MASK = 0x3FF80000;

// The page number of a D2 subframe-1 page.
constexpr NAV_FIELD_T D2_PNUM = {NAV_WORDS_T::BD2_D2, {2, 13, 4}, {}, NAV_SIGN_T::U, 1.0};

// Runs only when a collector reports a completed set. On every other path the three outputs keep
// what the caller put there.
void request_record(S16* enable_put_p, S16* gnss_type_p, S16* svid_p, S16 gnss_type, S16 svid) {
    *enable_put_p = 1;
    *gnss_type_p = gnss_type;
    *svid_p = svid;
}

bool selected(S16 gnss_type) {
    return RINEX_is_able_to_output_measurement(gnss_type) != 0;
}

}  // namespace

void extract_gps_subframe_msg(const U08* buf, U16 len, S16* enable_put_p, S16* gnss_type_p,
                              S16* svid_p) {
    if (len < MSG_E0_MIN_LEN) {
        return;
    }
    const U08 prn = buf[1];
    const U08 sfid = buf[2];
    U32 sf_words[GPS_SF_WORDS];
    for (int i = 0; i < GPS_SF_WORDS; ++i) {
        const U08* w = buf + GPS_WORD_OFFSET + GPS_WORD_BYTES * i;
        // The low six bits, where the parity would sit, stay zero: bytes 8B 00 00 become
        // 0x22C00000.
        sf_words[i] = ((static_cast<U32>(w[0]) << 16) | (static_cast<U32>(w[1]) << 8) | w[2])
                      << GPS_DATA_SHIFT;
    }
    const bool is_qzss = QZSS.own.contains(prn);
    // PRN 0 passes this test, so subframes 1 to 3 need their own check for it below.
    if (prn > GPS.own.last && !is_qzss) {
        return;
    }
    if (sfid >= 1 && sfid <= 3) {
        // PRN 0 has no ephemeris table entry.
        if (prn == 0) {
            return;
        }
        if (!is_qzss && selected(GNSS_TYPE_GPS)) {
            if (SF_gps_collect_subframe123(prn, sfid, sf_words) != 0) {
                request_record(enable_put_p, gnss_type_p, svid_p, GNSS_TYPE_GPS, prn);
            }
        } else if (is_qzss && selected(GNSS_TYPE_QZSS)) {
            // The record request carries this internal number, not the broadcast PRN.
            const auto number = static_cast<U08>(prn - QZSS.internal_offset);
            if (SF_qzss_collect_subframe123(number, sfid, sf_words) != 0) {
                request_record(enable_put_p, gnss_type_p, svid_p, GNSS_TYPE_QZSS, number);
            }
        }
    } else if (sfid == 4) {
        // Subframe 4 is passed on whether or not the constellation is selected for output, and it
        // never requests a record.
        const auto sv = static_cast<U08>(is_qzss ? prn - QZSS.internal_offset : prn);
        SF_gps_qzss_update_subframe4(is_qzss ? 1 : 0, sf_words, sv);
    }
}

void extract_glonass_string_msg(const U08* buf, U16 len, S16* enable_put_p, S16* gnss_type_p,
                                S16* slot_p) {
    if (len < MSG_E1_MIN_LEN) {
        return;
    }
    // The cast wraps modulo 256: 65 becomes slot 1, while a number below 64 turns into a large
    // one, such as 10 into 202, and is left to the range test.
    const auto slot = static_cast<U08>(buf[1] - GLO_SLOT_OFFSET);
    const U08 strid = buf[2];
    // The 72 string bits come as 16, 32 and 24 bits. The last word is left-aligned with a zero low
    // byte, so bytes 12 34 56 give 0x12345600.
    const U32 str_words[3] = {
        be_u16(buf + 3), be_u32(buf + 5),
        ((static_cast<U32>(buf[9]) << 16) | (static_cast<U32>(buf[10]) << 8) | buf[11]) << 8};
    // Strings above 5 carry almanac data and are dropped here.
    if (GLO_NAV_SV.contains(slot) && strid >= 1 && strid <= GLO_STRING_LAST &&
        selected(GNSS_TYPE_GLO)) {
        if (SF_glonass_collect_string(slot, strid, str_words) != 0) {
            request_record(enable_put_p, gnss_type_p, slot_p, GNSS_TYPE_GLO, slot);
        }
    }
}

void extract_bd2_d1_subframe_msg(const U08* buf, U16 len, S16* enable_put_p, S16* gnss_type_p,
                                 S16* svid_p) {
    if (len < MSG_E2_MIN_LEN) {
        return;
    }
    // For example 201 + 56 = 257, which the cast reduces to PRN 1.
    const auto svid = static_cast<U08>(buf[1] + BD2_SAT_OFFSET);
    const U08 sfid = buf[2];
    U32 sf_words[BD2_D1_WORDS];
    WORDEXTR_unpack_bd2_words(buf + BD2_INFO_OFFSET, BD2_D1_WORDS, sf_words);
    if (!BD2_D1_SV.contains(svid)) {
        return;
    }
    if (sfid >= 1 && sfid <= 3) {
        // The selection is tested first, so an unselected BeiDou never reaches the collector and
        // gathers no subframes.
        if (selected(GNSS_TYPE_BD2) && SF_bd2_d1_collect_subframe123(svid, sfid, sf_words) != 0) {
            request_record(enable_put_p, gnss_type_p, svid_p, GNSS_TYPE_BD2, svid);
        }
    } else if (sfid == 5) {
        // Like GPS subframe 4, this update ignores the selection and requests no record.
        SF_bd2_d1_update_subframe5(svid, sfid, sf_words);
    }
}

void extract_bd2_d2_subframe_msg(const U08* buf, U16 len, S16* enable_put_p, S16* gnss_type_p,
                                 S16* svid_p) {
    if (len < MSG_E3_MIN_LEN) {
        return;
    }
    const auto svid = static_cast<U08>(buf[1] + BD2_SAT_OFFSET);
    const U08 sfid = buf[2];
    U32 sf_words[BD2_D2_WORDS];
    WORDEXTR_unpack_bd2_words(buf + BD2_INFO_OFFSET, BD2_D2_WORDS, sf_words);
    // Checked on the unpacked word, so the unpacking has to come first.
    if ((sf_words[0] & BD2_PREAMBLE_MASK) != BD2_PREAMBLE) {
        return;
    }
    if (!BD2_D2_SV.contains(svid) || sfid != 1) {
        return;
    }
    const auto pnum = static_cast<U08>(WORDEXTR_extract_bits(sf_words, D2_PNUM));
    // The four-bit field can say 0 to 15, but an ephemeris set has only pages 1 to 10; 0 and 11 to
    // 15 are refused before the collector sees them.
    if (pnum == 0 || pnum > BD2_D2_LAST_PAGE) {
        return;
    }
    if (selected(GNSS_TYPE_BD2) &&
        SF_bd2_d2_collect_subframe1_page1_to_10(svid, sfid, sf_words, pnum) != 0) {
        request_record(enable_put_p, gnss_type_p, svid_p, GNSS_TYPE_BD2, svid);
    }
}
