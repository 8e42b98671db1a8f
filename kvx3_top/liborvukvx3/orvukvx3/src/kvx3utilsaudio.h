// Audio buffer utilities: sine tones (one for all channels or one per channel), a counting
// test pattern, and a copy of selected channels out of captured audio. Samples are
// interleaved, one per channel per sample frame; the caller owns the running sample counter.
#ifndef KVX3UTILSAUDIO_H
#define KVX3UTILSAUDIO_H

#include <cstdint>

class KVX3Buffer;

// Bytes written (numSamples x numChannels x 4), 0 for a null buffer.
uint32_t AddAudioTone(uint32_t* buffer, uint32_t& sampleCounter, uint32_t numSamples,
                      double sampleRate, double amplitude, double frequency, uint32_t numBits,
                      bool byteSwap, uint32_t numChannels);
// 16-bit samples: bytes written (numSamples x numChannels x 2), 0 for a null buffer.
uint32_t AddAudioTone(uint16_t* buffer, uint32_t& sampleCounter, uint32_t numSamples,
                      double sampleRate, double amplitude, double frequency, uint32_t numBits,
                      bool byteSwap, uint32_t numChannels);
// False (bytesWritten 0, nothing written) when the buffer is empty or too small.
bool AddAudioTone(uint32_t& bytesWritten, KVX3Buffer& buffer, uint32_t& sampleCounter,
                  uint32_t numSamples, double sampleRate, double amplitude, double frequency,
                  uint32_t numBits, bool byteSwap, uint32_t numChannels);
// One tone per channel (at most 16 channels; more give 0 and write nothing).
uint32_t AddAudioTone(uint32_t* buffer, uint32_t& sampleCounter, uint32_t numSamples,
                      double sampleRate, const double* amplitudes, const double* frequencies,
                      uint32_t numBits, bool byteSwap, uint32_t numChannels);
uint32_t AddAudioTestPattern(uint32_t* buffer, uint32_t& sampleCounter, uint32_t numSamples,
                             uint32_t modulus, bool byteSwap, uint32_t numChannels);

// Copies channels firstChannel .. firstChannel + channelCount - 1 of each six-word block of
// captured data (32-bit words, or their upper halves as 16-bit values) into destination.
// Never reads past byteCount; 0 for a channel window outside the block. Returns the blocks
// copied.
int32_t RecordCopyAudio(const uint32_t* captured, void* destination, uint32_t startSample,
                        uint32_t byteCount, uint32_t firstChannel, uint32_t channelCount,
                        bool keep24Bits);

#endif // KVX3UTILSAUDIO_H
