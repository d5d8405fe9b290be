// Broadcast week numbers are truncated (10 bits for the GPS/QZSS ephemeris week, 8 bits for the
// UTC reference week WNt). The full week is the one congruent to the broadcast value that lies
// nearest to the receiver's own week.
#pragma once

#include "data_type.h"

// The week w congruent to truncated_week modulo `modulus` with w - receiver_week in
// (-modulus/2, modulus/2]: on an exact tie the later week wins.
constexpr S32 resolve_week_near_receiver(S32 truncated_week, S32 modulus, S32 receiver_week) {
    S32 d = (truncated_week - receiver_week) % modulus;
    if (d < 0) {
        d += modulus;
    }
    if (d > modulus / 2) {
        d -= modulus;
    }
    return receiver_week + d;
}
