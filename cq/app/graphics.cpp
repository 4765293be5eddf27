#include "cq/app/graphics.h"

#include <epoxy/egl.h>

#include "compat/bgfx/bgfx.h"
#include "cq/gpu/gpu.h"

namespace cq::app {

int rendererPreference(const std::string& setting) {
    if (setting == "d3d11") return 1;
    if (setting == "d3d12") return 2;
    if (setting == "warp") return 3;
    return 0;
}

bool softwareWanted(int preference) { return preference == 3 || cq::gpu::warpForced(); }

unsigned long deviceVisualId() {
    if (!cq::gpu::ensureRunning()) return 0;
    const bgfx::InternalData* data = bgfx::getInternalData();
    if (!data || !data->context) return 0;
    EGLDisplay dpy = eglGetCurrentDisplay();
    if (dpy == EGL_NO_DISPLAY) return 0;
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

void releaseDeviceContext() {
    EGLDisplay dpy = eglGetCurrentDisplay();
    if (dpy != EGL_NO_DISPLAY) eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

}  // namespace cq::app
