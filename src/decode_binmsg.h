// Dispatch of every checked frame payload to the decoder of its message, per-id counters, and
// emission of observation epochs and navigation records.
#pragma once

#include "data_type.h"

// buf is the payload (byte 0 is the message id), len the number of payload bytes received.
S16 Decode_binary_message_process(U08 msg_id, const U08* buf, U16 len);
S32 Decode_get_number_of_epoch();
void Decode_show_decoded_msg_number();
// Counters back to zero.
void Decode_reset();
// After the last frame of the log: writes an epoch still held (all-signals mode holds each epoch
// until a message of another epoch arrives).
void Decode_finish();
