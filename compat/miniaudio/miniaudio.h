#pragma once
// The playback device API the system uses, on SDL2 audio: the device record
// callers read. Names follow miniaudio's so callers read as they would there.

#include <cstdint>

typedef std::uint32_t ma_uint32;

typedef enum ma_backend {
    ma_backend_sdl = 0,  // a device SDL opened (its "disk" driver too)
    ma_backend_null = 1, // no device: a thread runs the data callback at the device's pace
} ma_backend;

typedef struct ma_context {
    ma_backend backend;
} ma_context;

typedef struct ma_device {
    ma_context* pContext;
    struct {
        ma_uint32 internalSampleRate;          // the rate the device really runs at
        ma_uint32 internalPeriodSizeInFrames;  // frames per data callback
    } playback;
    struct {
        ma_uint32 deviceID;         // SDL's audio device id; 0 when none is open
        ma_uint32 obtainedSamples;  // the buffer SDL gave, in frames
        ma_uint32 obtainedRate;     // the rate SDL gave
        char driverName[32];        // SDL's audio driver ("pulseaudio", "alsa", "disk"…)
    } sdl;
} ma_device;
