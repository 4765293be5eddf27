#include "cq/ofx/host_stubs.h"

#include "dravkit/log.h"
#include "dravkit/ofxhost/refusal.h"

#include <cstring>
#include <mutex>

namespace dravkit::ofxhost {
namespace {

constexpr const char* kNotHosted =
    "OFX plugins are not hosted on Linux yet (they come after parity, in the site's copy)";
constexpr const char* kNotAvailable =
    "OFX plugins are not available on Linux yet (they come after parity, in the site's copy)";

// Float to an integer channel of `max`: 0 unless above 0 (NaN too), max from 1.
std::uint32_t quantize(float v, std::uint32_t max) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return max;
    return std::uint32_t(double(v) * double(max) + 0.5);
}

// Calls `pixel(packedRow, floatRow, x)` for every pixel, flipping the rows.
template <typename F>
void eachPixel(int width, int height, F pixel) {
    for (int i = 0; i < height; ++i)
        for (int x = 0; x < width; ++x) pixel(std::size_t(i), std::size_t(height - 1 - i), std::size_t(x));
}

template <int R, int G, int B, int A>
void from8(const std::uint8_t* src, int width, int height, std::size_t stride, float* dst, bool opaque) {
    eachPixel(width, height, [&](std::size_t row, std::size_t frow, std::size_t x) {
        const std::uint8_t* p = src + row * stride + x * 4;
        float* q = dst + (frow * std::size_t(width) + x) * 4;
        q[0] = p[R] * (1.0f / 255.0f);
        q[1] = p[G] * (1.0f / 255.0f);
        q[2] = p[B] * (1.0f / 255.0f);
        q[3] = opaque ? 1.0f : p[A] * (1.0f / 255.0f);
    });
}

template <int R, int G, int B, int A>
void to8(const float* src, int width, int height, std::uint8_t* dst, std::size_t stride, bool opaque) {
    eachPixel(width, height, [&](std::size_t row, std::size_t frow, std::size_t x) {
        const float* p = src + (frow * std::size_t(width) + x) * 4;
        std::uint8_t* q = dst + row * stride + x * 4;
        q[R] = std::uint8_t(quantize(p[0], 255));
        q[G] = std::uint8_t(quantize(p[1], 255));
        q[B] = std::uint8_t(quantize(p[2], 255));
        q[A] = opaque ? 255 : std::uint8_t(quantize(p[3], 255));
    });
}

} // namespace

void declareUnavailable() {
    static std::once_flag once;
    std::call_once(once, [] {
        setRefusalReason(kNotHosted);
        logMessage("ofx", "%s: no plugin is looked for, loaded or run", kNotHosted);
    });
}

std::string unavailableText() {
    const std::string* reason = refusalReason();
    return reason ? *reason : kNotAvailable;
}

std::string unavailableFor(const std::string& identifier) { return identifier + ": " + unavailableText(); }

const std::vector<PluginDescription>& plugins() {
    static const std::vector<PluginDescription> none;
    return none;
}

const std::vector<CatalogueEntry>& catalogue() {
    static const std::vector<CatalogueEntry> none;
    return none;
}

std::vector<PluginProcess> processes(int& timeouts, int& failures) {
    timeouts = failures = 0;
    return {};
}

bool scan(const std::string&, std::string& error) {
    error = unavailableText();
    return false;
}

Instance* createInstance(const PluginDescription&, int, int, std::string& error) {
    error = unavailableText();
    return nullptr;
}

FloatImage* sourceImage(Instance*, int, int, std::string& error) {
    error = unavailableText();
    return nullptr;
}

bool render(Instance*, const RenderRequest&, std::string& error) {
    error = unavailableText();
    return false;
}

bool renderAt(Instance*, double, std::string& error) {
    error = unavailableText();
    return false;
}

bool setParameter(Instance*, const std::string&, const std::string&, std::string* error) {
    if (error) *error = unavailableText();
    return false;
}

std::map<std::string, std::string> parameterValues(Instance*) { return {}; }

std::string instancePlugin(const Instance* instance) { return instance ? instance->plugin : std::string(); }

double lastRenderSeconds(const Instance*) { return -1.0; }

std::string renderDescription(const PluginDescription& p) {
    if (p.rendersOnGpu) return "GPU (Metal)";
    std::string needed, supported;
    const std::pair<const char*, int> apis[] = {{"Metal", p.metal}, {"OpenCL", p.openCL}, {"CUDA", p.cuda}, {"OpenGL", p.openGL}};
    for (auto [name, level] : apis) {
        std::string& list = level == 2 ? needed : supported;
        if (level != 1 && level != 2) continue;
        if (!list.empty()) list += ", ";
        list += name;
    }
    const char* reason = p.metal == 0 ? "only Metal is served"
                         : p.pixelDepth == "OfxBitDepthFloat" ? "no Metal device"
                                                              : "Metal with 8-bit images is not served";
    if (!needed.empty()) return "GPU only (" + needed + "): not served here (" + reason + ")";
    if (!supported.empty()) return "offers " + supported + " (renders on the CPU here: " + reason + ")";
    return "CPU";
}

void fromBgra8(const std::uint8_t* src, int width, int height, std::size_t stride, float* dst, bool opaque) {
    from8<2, 1, 0, 3>(src, width, height, stride, dst, opaque);
}

void fromRgba8(const std::uint8_t* src, int width, int height, std::size_t stride, float* dst, bool opaque) {
    from8<0, 1, 2, 3>(src, width, height, stride, dst, opaque);
}

void fromArgb16(const std::uint8_t* src, int width, int height, std::size_t stride, float* dst, bool opaque) {
    eachPixel(width, height, [&](std::size_t row, std::size_t frow, std::size_t x) {
        const std::uint8_t* p = src + row * stride + x * 8;
        float* q = dst + (frow * std::size_t(width) + x) * 4;
        auto channel = [&](int i) { return float(p[i * 2] << 8 | p[i * 2 + 1]) / 65535.0f; };
        q[0] = channel(1);
        q[1] = channel(2);
        q[2] = channel(3);
        q[3] = opaque ? 1.0f : channel(0);
    });
}

void toBgra8(const float* src, int width, int height, std::uint8_t* dst, std::size_t stride, bool opaque) {
    to8<2, 1, 0, 3>(src, width, height, dst, stride, opaque);
}

void toRgba8(const float* src, int width, int height, std::uint8_t* dst, std::size_t stride, bool opaque) {
    to8<0, 1, 2, 3>(src, width, height, dst, stride, opaque);
}

void toRgba16(const float* src, int width, int height, std::uint8_t* dst, std::size_t stride, bool opaque) {
    eachPixel(width, height, [&](std::size_t row, std::size_t frow, std::size_t x) {
        const float* p = src + (frow * std::size_t(width) + x) * 4;
        std::uint64_t word = std::uint64_t(quantize(p[0], 65535)) | std::uint64_t(quantize(p[1], 65535)) << 16 |
                             std::uint64_t(quantize(p[2], 65535)) << 32 |
                             std::uint64_t(opaque ? 65535 : quantize(p[3], 65535)) << 48;
        std::memcpy(dst + row * stride + x * 8, &word, 8);
    });
}

void toRgb10(const float* src, int width, int height, std::uint8_t* dst, std::size_t stride) {
    eachPixel(width, height, [&](std::size_t row, std::size_t frow, std::size_t x) {
        const float* p = src + (frow * std::size_t(width) + x) * 4;
        std::uint32_t word = 3u << 30 | quantize(p[0], 1023) << 20 | quantize(p[1], 1023) << 10 | quantize(p[2], 1023);
        std::memcpy(dst + row * stride + x * 4, &word, 4);
    });
}

void FloatImage::fromRgba8(const std::uint8_t* src, int w, int h, std::size_t stride) {
    width = w;
    height = h;
    pixels.assign(std::size_t(w) * std::size_t(h) * 4, 0.0f);
    ofxhost::fromRgba8(src, w, h, stride, pixels.data(), false);
}

void FloatImage::toRgba8(std::uint8_t* dst, std::size_t stride) const {
    ofxhost::toRgba8(pixels.data(), width, height, dst, stride, false);
}

} // namespace dravkit::ofxhost

namespace dravkit {
std::vector<AudioUnitEffect> audioUnitEffects() { return {}; }
} // namespace dravkit
