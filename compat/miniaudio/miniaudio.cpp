#include "compat/miniaudio/miniaudio.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

struct ma_null_device {
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> quit{false};
};

namespace {

constexpr ma_uint32 kDefaultPeriod = 1024;

std::mutex gMutex;
int gOpenSdlDevices = 0;  // under gMutex
ma_context gSdlContext{ma_backend_sdl, 0};
ma_context gSdlDummyContext{ma_backend_null, 1};

bool isDummy() {
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver && std::strcmp(driver, "dummy") == 0;
}

// SDL's audio with a driver; the caller holds gMutex. A driver chosen by
// ma_sdl_use_driver or the null context is never started over here.
bool sdlAudioUp() {
    if (SDL_GetCurrentAudioDriver()) return true;
    if (!SDL_WasInit(SDL_INIT_AUDIO)) SDL_InitSubSystem(SDL_INIT_AUDIO);
    if (!SDL_GetCurrentAudioDriver()) SDL_AudioInit(nullptr);
    return SDL_GetCurrentAudioDriver() != nullptr;
}

void copyText(char* to, std::size_t size, const char* from) {
    std::strncpy(to, from ? from : "", size - 1);
    to[size - 1] = 0;
}

void sdlCallback(void* user, Uint8* stream, int bytes) {
    auto* device = static_cast<ma_device*>(user);
    const ma_uint32 frames = ma_uint32(bytes) / (sizeof(float) * device->playback.channels);
    device->onData(device, stream, nullptr, frames);
}

// Our own null device: callbacks at the device's pace into a buffer nobody hears.
void runNull(ma_device* device) {
    const ma_uint32 period = device->playback.internalPeriodSizeInFrames;
    std::vector<float> buffer(std::size_t(period) * device->playback.channels);
    const auto tick = std::chrono::duration<double>(double(period) / device->playback.internalSampleRate);
    auto next = std::chrono::steady_clock::now();
    ma_null_device& null = *device->pNull;
    while (!null.quit.load()) {
        if (null.running.load()) device->onData(device, buffer.data(), nullptr, period);
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(tick);
        const auto now = std::chrono::steady_clock::now();
        if (next < now) next = now;  // a stall is not made up in a burst
        std::this_thread::sleep_until(next);
    }
}

}  // namespace

ma_device_config ma_device_config_init(ma_device_type deviceType) {
    ma_device_config config{};
    config.deviceType = deviceType;
    return config;
}

ma_result ma_context_init(const ma_backend* backends, ma_uint32 backendCount, const void*, ma_context* pContext) {
    if (!pContext) return MA_INVALID_ARGS;
    if (!backends || backendCount == 0) {
        std::lock_guard lock(gMutex);
        if (!sdlAudioUp()) return MA_NO_BACKEND;
        *pContext = gSdlContext;
        return MA_SUCCESS;
    }
    for (ma_uint32 i = 0; i < backendCount; ++i)
        if (backends[i] != ma_backend_null) return MA_NO_BACKEND;
    std::lock_guard lock(gMutex);
    *pContext = {ma_backend_null, 0};
    // SDL's dummy driver when no open device would be closed by the switch.
    if (gOpenSdlDevices == 0 && !isDummy()) {
        SDL_AudioQuit();
        SDL_AudioInit("dummy");
    }
    pContext->sdlDummy = isDummy();
    return MA_SUCCESS;
}

ma_result ma_context_uninit(ma_context* pContext) {
    if (!pContext) return MA_INVALID_ARGS;
    return MA_SUCCESS;
}

ma_result ma_device_init(ma_context* pContext, const ma_device_config* pConfig, ma_device* pDevice) {
    if (!pConfig || !pDevice || !pConfig->dataCallback || pConfig->deviceType != ma_device_type_playback ||
        pConfig->playback.format != ma_format_f32 || pConfig->playback.channels == 0 || pConfig->sampleRate == 0)
        return MA_INVALID_ARGS;
    std::memset(pDevice, 0, sizeof *pDevice);
    pDevice->onData = pConfig->dataCallback;
    pDevice->pUserData = pConfig->pUserData;
    pDevice->playback.format = ma_format_f32;
    pDevice->playback.channels = pConfig->playback.channels;
    const ma_uint32 period = pConfig->periodSizeInFrames ? pConfig->periodSizeInFrames : kDefaultPeriod;

    std::lock_guard lock(gMutex);
    // SDL's dummy driver opens one output at a time: a second null device
    // (a window's scrub player beside its main output) runs on a thread.
    if (pContext && pContext->backend == ma_backend_null && (!pContext->sdlDummy || gOpenSdlDevices > 0)) {
        pDevice->pContext = pContext;
        pDevice->pNull = new ma_null_device;
        copyText(pDevice->playback.name, sizeof pDevice->playback.name, "Null Playback Device");
        pDevice->playback.internalSampleRate = pConfig->sampleRate;
        pDevice->playback.internalPeriodSizeInFrames = period;
        pDevice->playback.internalPeriods = 1;
        pDevice->pNull->thread = std::thread(runNull, pDevice);
        return MA_SUCCESS;
    }
    if (!sdlAudioUp()) return MA_NO_BACKEND;
    if (pContext && pContext->backend == ma_backend_null && !isDummy()) return MA_NO_BACKEND;
    SDL_AudioSpec want{}, have{};
    want.freq = int(pConfig->sampleRate);
    want.format = AUDIO_F32SYS;
    want.channels = Uint8(pConfig->playback.channels);
    want.samples = Uint16(period);
    want.callback = sdlCallback;
    want.userdata = pDevice;
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) return MA_FAILED_TO_OPEN_BACKEND_DEVICE;
    ++gOpenSdlDevices;
    pDevice->pContext = pContext ? pContext : isDummy() ? &gSdlDummyContext : &gSdlContext;
    pDevice->sdl.deviceID = id;
    pDevice->sdl.obtainedSamples = have.samples;
    pDevice->sdl.obtainedRate = ma_uint32(have.freq);
    copyText(pDevice->sdl.driverName, sizeof pDevice->sdl.driverName, SDL_GetCurrentAudioDriver());
    char* name = nullptr;
    SDL_AudioSpec deviceFormat{};
    if (SDL_GetDefaultAudioInfo(&name, &deviceFormat, 0) == 0 && name) {
        copyText(pDevice->playback.name, sizeof pDevice->playback.name, name);
        SDL_free(name);
    } else {
        copyText(pDevice->playback.name, sizeof pDevice->playback.name, "default output");
    }
    pDevice->playback.internalSampleRate = ma_uint32(have.freq);
    pDevice->playback.internalPeriodSizeInFrames = have.samples;
    pDevice->playback.internalPeriods = 1;
    return MA_SUCCESS;
}

ma_result ma_device_start(ma_device* pDevice) {
    if (!pDevice) return MA_INVALID_ARGS;
    if (pDevice->pNull) {
        pDevice->pNull->running.store(true);
        return MA_SUCCESS;
    }
    if (pDevice->sdl.deviceID == 0) return MA_FAILED_TO_START_BACKEND_DEVICE;
    SDL_PauseAudioDevice(pDevice->sdl.deviceID, 0);
    return MA_SUCCESS;
}

ma_result ma_device_stop(ma_device* pDevice) {
    if (!pDevice) return MA_INVALID_ARGS;
    if (pDevice->pNull) {
        pDevice->pNull->running.store(false);
        return MA_SUCCESS;
    }
    if (pDevice->sdl.deviceID) SDL_PauseAudioDevice(pDevice->sdl.deviceID, 1);
    return MA_SUCCESS;
}

void ma_device_uninit(ma_device* pDevice) {
    if (!pDevice) return;
    if (pDevice->pNull) {
        pDevice->pNull->quit.store(true);
        if (pDevice->pNull->thread.joinable()) pDevice->pNull->thread.join();
        delete pDevice->pNull;
        pDevice->pNull = nullptr;
    }
    if (pDevice->sdl.deviceID) {
        SDL_CloseAudioDevice(pDevice->sdl.deviceID);  // waits for a running callback
        std::lock_guard lock(gMutex);
        --gOpenSdlDevices;
        pDevice->sdl.deviceID = 0;
    }
}

ma_result ma_sdl_use_driver(const char* driverName) {
    std::lock_guard lock(gMutex);
    if (gOpenSdlDevices > 0) return MA_ERROR;
    SDL_AudioQuit();
    return SDL_AudioInit(driverName) == 0 ? MA_SUCCESS : MA_NO_BACKEND;
}

const char* ma_sdl_driver(void) {
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver ? driver : "";
}
