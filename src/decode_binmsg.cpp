// Placeholder: the real unit replaces this file.
#include "decode_binmsg.h"
#include "decode_binmsg_internal.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

S16 Decode_binary_message_process(U08 msg_id, const U08* buf, U16 len) { return {}; }
S32 Decode_get_number_of_epoch() { return {}; }
void Decode_show_decoded_msg_number() {}
void Decode_reset() {}
void byte_reverse_order(U08* buf, int len) {}
