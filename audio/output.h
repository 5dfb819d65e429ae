// The sound as the synthesis makes it and the device plays it: 44,100
// stereo frames a second, each a signed 16-bit little-endian sample for the
// left and then the right side. Every pitch is set against this rate, so the
// device, the recorded WAV files and the registers take it from here.
#pragma once

#include <cstdint>

constexpr int32_t OutputRate = 44100;
constexpr int OutputChannels = 2;
constexpr int BytesPerSample = 2;
constexpr int BytesPerSoundFrame = OutputChannels * BytesPerSample;
