// Dispatch of every checked frame payload to the decoder of its message, per-id counters, and
// emission of observation epochs and navigation records.
#pragma once

#include "data_type.h"

// buf is the payload (byte 0 is the message id), len the number of payload bytes received.
S16 Decode_binary_message_process(U08 msg_id, const U08* buf, U16 len);
S32 Decode_get_number_of_epoch();
// The 0xDC messages as they count toward the epoch limit: only in logs whose measurements are
// 0xDC + 0xDD; 0 once the first measurement message was a 0xE5 (such a log has no limit).
S32 Decode_get_number_of_limited_epoch();
void Decode_show_decoded_msg_number();
// Counters back to zero.
void Decode_reset();
// After the last frame of the log: writes the epoch still held (an epoch of 0xE5 messages is held
// until a message of another epoch arrives).
void Decode_finish();
