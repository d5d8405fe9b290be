// A navigation record as data, apart from how a RINEX version writes it: the message it comes
// from, the satellite, and the decoded broadcast values of that message.
#pragma once

#include <string>

#include "data_type.h"
#include "ephemeris.h"

// The broadcast messages the log delivers ephemerides of.
enum class NavMessage : U08 {
    GPS_LNAV,
    QZSS_LNAV,
    GLONASS_FDMA,
    BEIDOU_D1,  // MEO and IGSO satellites
    BEIDOU_D2,  // GEO satellites
};

struct NAV_RECORD_T {
    NavMessage message;
    char system;  // RINEX letter
    U08 number;   // satellite number in the file (GPS PRN, QZSS PRN - 192, slot, BeiDou PRN)
    // GPS, QZSS and BeiDou: the ephemeris and clock.
    EPH_T kepler;
    // GLONASS: the immediate information of strings 1 to 5, and the frequency channel (the one
    // the measurements gave when the log had them, else the one of the slot broadcast).
    GLOEPH_T glonass;
    D64 glonass_channel;
};

// The record of the satellite's current ephemeris; false when the satellite has no table entry.
bool Nav_record_gps_qzss(U08 gnss_type, U08 prn, NAV_RECORD_T* rec);
bool Nav_record_glonass(U08 slot, NAV_RECORD_T* rec);
bool Nav_record_beidou(U08 svid, NAV_RECORD_T* rec);

// Writes a record taken earlier into the navigation file open, by the writer of the version (the
// files of -split begin with the latest record of every satellite).
void RINEX_put_nav_record(const NAV_RECORD_T& rec);
// The same record as text, as the writer of the version lays it down (empty when the version has
// no text of one file).
std::string RINEX_nav_record_text(const NAV_RECORD_T& rec);

// Seconds of the transmission time as RINEX writes them on the last orbit line: in the week of
// toc, so a message sent in the last hours of the week before gets a negative time, one sent in
// the first hours of the week after it 604800 more.
D64 Nav_transmission_time_in_toc_week(S32 toc, U32 start_tow);
