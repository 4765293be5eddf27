#pragma once
// The playback device API the system uses, on SDL2 audio: a context (SDL's
// own driver, or the null back end), a 48 kHz float stereo playback device
// with a data callback, and the device facts callers read. Names follow
// miniaudio's so callers read as they would there.
//
// The null back end is SDL's "dummy" driver when it can still be chosen (no
// SDL device is open in the process: switching drivers closes them all);
// otherwise it is a thread of our own that runs the data callback at the
// device's pace and throws the sound away. SDL's "disk" driver is a real
// device.

#include <cstdint>

typedef std::uint32_t ma_uint32;
typedef std::uint8_t ma_bool8;

typedef enum ma_result {
    MA_SUCCESS = 0,
    MA_ERROR = -1,
    MA_INVALID_ARGS = -2,
    MA_NO_BACKEND = -203,
    MA_FAILED_TO_OPEN_BACKEND_DEVICE = -302,
    MA_FAILED_TO_START_BACKEND_DEVICE = -303,
} ma_result;

typedef enum ma_backend {
    ma_backend_sdl = 0,  // a device SDL opened (its "disk" driver too)
    ma_backend_null = 1, // no device: the data callback runs at the device's pace into nothing
} ma_backend;

typedef enum ma_device_type { ma_device_type_playback = 1 } ma_device_type;
typedef enum ma_format { ma_format_unknown = 0, ma_format_f32 = 5 } ma_format;

typedef struct ma_context {
    ma_backend backend;
    ma_bool8 sdlDummy;  // null back end on SDL's "dummy" driver; else our own thread
} ma_context;

typedef struct ma_device ma_device;
typedef void (*ma_device_data_proc)(ma_device* pDevice, void* pOutput, const void* pInput, ma_uint32 frameCount);

typedef struct ma_device_config {
    ma_device_type deviceType;
    ma_uint32 sampleRate;
    ma_uint32 periodSizeInFrames;  // 0: 1024
    struct {
        ma_format format;
        ma_uint32 channels;
    } playback;
    ma_device_data_proc dataCallback;
    void* pUserData;
    ma_bool8 noPreSilencedOutputBuffer;
    ma_bool8 noFixedSizedCallback;
} ma_device_config;

struct ma_null_device;

struct ma_device {
    ma_context* pContext;
    ma_device_data_proc onData;
    void* pUserData;
    struct {
        char name[256];
        ma_format format;
        ma_uint32 channels;
        ma_uint32 internalSampleRate;          // the rate the device really runs at
        ma_uint32 internalPeriodSizeInFrames;  // frames per data callback
        ma_uint32 internalPeriods;
    } playback;
    struct {
        ma_uint32 deviceID;         // SDL's audio device id; 0 when none is open
        ma_uint32 obtainedSamples;  // the buffer SDL gave, in frames
        ma_uint32 obtainedRate;     // the rate SDL gave
        char driverName[32];        // SDL's audio driver ("pulseaudio", "alsa", "disk"…)
    } sdl;
    ma_null_device* pNull;  // our own null device's thread
};

ma_device_config ma_device_config_init(ma_device_type deviceType);

// backends null (or count 0): SDL's default driver. Only ma_backend_null may
// be listed otherwise.
ma_result ma_context_init(const ma_backend* backends, ma_uint32 backendCount, const void* config,
                          ma_context* pContext);
ma_result ma_context_uninit(ma_context* pContext);

// pContext null: SDL's current driver; a device on SDL's "dummy" driver then
// reports the null back end. The format and channels are exactly the
// config's (SDL may change nothing), else the open fails.
ma_result ma_device_init(ma_context* pContext, const ma_device_config* pConfig, ma_device* pDevice);
ma_result ma_device_start(ma_device* pDevice);
// Stops the callbacks; start calls them again.
ma_result ma_device_stop(ma_device* pDevice);
// Returns once no callback runs any more.
void ma_device_uninit(ma_device* pDevice);

// Ours, for tests and start-up: makes SDL's audio use that driver. Refused
// while an SDL device is open (the switch would close it).
ma_result ma_sdl_use_driver(const char* driverName);
// SDL's current audio driver, or "" when SDL's audio is not running.
const char* ma_sdl_driver(void);
