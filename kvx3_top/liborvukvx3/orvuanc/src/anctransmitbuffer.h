// Shared by the GUMP and RTP transmit paths of the list.
#pragma once

class KVX3Buffer;

// Zeroes a buffer over its largest multiple of 8 bytes (a buffer under 8 bytes stays as it is).
void orvuancZeroTransmitBuffer(KVX3Buffer& buffer);
