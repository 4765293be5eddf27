#include "cq/app/gfx.h"

#include <cstdlib>
#include <cstring>

#include <epoxy/egl.h>

#include "compat/bgfx/bgfx.h"
#include "dravkit/log.h"

namespace cq::app::gfx {

struct Target {
    bgfx::FrameBufferHandle frameBuffer = BGFX_INVALID_HANDLE;
    bgfx::TextureHandle colour = BGFX_INVALID_HANDLE;  // offscreen only
    unsigned long xid = 0;
    int width = 1;
    int height = 1;
};

namespace {

struct Device {
    bool tried = false;
    bool running = false;
    bool software = false;
    int preference = 0;
    std::string error;
    Target* current = nullptr;
    bgfx::ViewId nextView = 0;
};

Device& device() {
    static Device* d = new Device();
    return *d;
}

std::uint16_t clampSize(int v) { return std::uint16_t(v < 1 ? 1 : v > 16384 ? 16384 : v); }

bool makeOffscreen(Target& t) {
    t.colour = bgfx::createTexture2D(clampSize(t.width), clampSize(t.height), false, 1, bgfx::TextureFormat::RGBA8,
                                     BGFX_TEXTURE_RT | BGFX_SAMPLER_U_CLAMP | BGFX_SAMPLER_V_CLAMP);
    if (!bgfx::isValid(t.colour)) return false;
    t.frameBuffer = bgfx::createFrameBuffer(1, &t.colour, true);
    return bgfx::isValid(t.frameBuffer);
}

}  // namespace

int rendererPreference(const std::string& setting) {
    if (setting == "d3d11") return 1;
    if (setting == "d3d12") return 2;
    if (setting == "warp") return 3;
    return 0;
}

void setRendererPreference(int preference) { device().preference = preference; }

bool warpForcedBy(const char* value) {
    if (!value) return false;
    const std::size_t n = std::strlen(value);
    return n >= 1 && n <= 7 && value[0] == '1';
}

bool softwareWanted() { return device().preference == 3 || warpForcedBy(std::getenv("CQ_DEV_WARP")); }

bool start(void* x11Display) {
    Device& d = device();
    if (d.tried) return d.running;
    d.tried = true;
    d.software = softwareWanted();
    bgfx::renderFrame();
    bgfx::Init init;
    init.type = bgfx::RendererType::OpenGL;
    init.vendorId = d.software ? BGFX_PCI_ID_SOFTWARE_RASTERIZER : BGFX_PCI_ID_NONE;
    init.platformData.ndt = x11Display;
    init.resolution.reset = BGFX_RESET_NONE;
    d.running = bgfx::init(init);
    if (!d.running) {
        d.error = x11Display ? "OpenGL 3.3 could not start on the display" : "OpenGL 3.3 could not start without a display";
        dravkit::logMessage("gpu", "bgfx cannot run: %s", d.error.c_str());
    }
    return d.running;
}

bool isRunning() { return device().running; }
bool isSoftware() { return device().software; }
const std::string& lastError() { return device().error; }

unsigned long windowVisualId() {
    if (!isRunning()) return 0;
    EGLDisplay dpy = eglGetCurrentDisplay();
    const bgfx::InternalData* data = bgfx::getInternalData();
    if (dpy == EGL_NO_DISPLAY || !data || !data->context) return 0;
    EGLint configId = 0;
    if (!eglQueryContext(dpy, static_cast<EGLContext>(data->context), EGL_CONFIG_ID, &configId)) return 0;
    const EGLint attribs[] = {EGL_CONFIG_ID, configId, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(dpy, attribs, &config, 1, &count) || count < 1) return 0;
    EGLint visual = 0;
    if (!eglGetConfigAttrib(dpy, config, EGL_NATIVE_VISUAL_ID, &visual)) return 0;
    return static_cast<unsigned long>(visual);
}

Target* windowTarget(unsigned long xid, int width, int height) {
    if (!isRunning() || !xid) return nullptr;
    auto* t = new Target();
    t->xid = xid;
    t->width = clampSize(width);
    t->height = clampSize(height);
    t->frameBuffer = bgfx::createFrameBuffer(reinterpret_cast<void*>(xid), std::uint16_t(t->width),
                                             std::uint16_t(t->height));
    if (!bgfx::isValid(t->frameBuffer)) {
        dravkit::logMessage("gpu", "no swap chain for the window's panel (%dx%d)", t->width, t->height);
        delete t;
        return nullptr;
    }
    return t;
}

Target* offscreenTarget(int width, int height) {
    if (!isRunning()) return nullptr;
    auto* t = new Target();
    t->width = clampSize(width);
    t->height = clampSize(height);
    if (!makeOffscreen(*t)) {
        if (bgfx::isValid(t->frameBuffer)) bgfx::destroy(t->frameBuffer);
        else if (bgfx::isValid(t->colour)) bgfx::destroy(t->colour);
        delete t;
        return nullptr;
    }
    return t;
}

void resizeTarget(Target* t, int width, int height) {
    if (!t) return;
    const int w = clampSize(width), h = clampSize(height);
    if (w == t->width && h == t->height) return;
    t->width = w;
    t->height = h;
    if (t->xid) {
        bgfx::resizeFrameBuffer(t->frameBuffer, std::uint16_t(w), std::uint16_t(h));
        return;
    }
    bgfx::destroy(t->frameBuffer);
    makeOffscreen(*t);
}

void releaseTarget(Target* t) {
    if (!t) return;
    Device& d = device();
    if (d.current == t) d.current = nullptr;
    if (bgfx::isValid(t->frameBuffer)) {
        bgfx::destroy(t->frameBuffer);
        // A window surface must go before its X window does: let the
        // device free it now rather than at the next frame.
        if (t->xid) bgfx::frame();
    }
    delete t;
}

bool useTarget(Target* t) {
    if (!t || !isRunning() || !bgfx::isValid(t->frameBuffer)) return false;
    device().current = t;
    return true;
}

void beginFrame(int width, int height, std::uint32_t rgba) {
    Device& d = device();
    if (!d.current) return;
    resizeTarget(d.current, width, height);
    const bgfx::ViewId view = d.nextView;
    bgfx::setViewFrameBuffer(view, d.current->frameBuffer);
    bgfx::setViewRect(view, 0, 0, std::uint16_t(d.current->width), std::uint16_t(d.current->height));
    bgfx::setViewClear(view, BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH | BGFX_CLEAR_STENCIL, rgba, 1.0f, 0);
    bgfx::touch(view);
}

void endFrame() {
    Device& d = device();
    if (!d.current) return;
    if (d.nextView < 250) ++d.nextView;
    d.current = nullptr;
}

void present() {
    if (!isRunning()) return;
    bgfx::frame();
    device().nextView = 0;
}

bool readTarget(Target* t, std::vector<std::uint8_t>& rgba, int& width, int& height) {
    if (!t || t->xid || !bgfx::isValid(t->colour)) return false;
    width = t->width;
    height = t->height;
    rgba.assign(std::size_t(width) * std::size_t(height) * 4, 0);
    if (bgfx::readTexture(t->colour, rgba.data()) == UINT32_MAX) return false;
    bgfx::frame();
    return true;
}

void releaseContext() {
    EGLDisplay dpy = eglGetCurrentDisplay();
    if (dpy != EGL_NO_DISPLAY) eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void shutdown() {
    Device& d = device();
    if (d.running) bgfx::shutdown();
    d.running = false;
    d.tried = false;
    d.current = nullptr;
}

}  // namespace cq::app::gfx
