#pragma once
// The plug-in host on this platform: no plug-in is looked for, loaded or
// run. Every call answers with the reason, every list is empty. What stays
// real: the text saying how a plug-in would render, and the pixel
// conversions between frames and the host's float images.
#include "dravkit/ofxhost/plugin.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dravkit::ofxhost {

struct Instance {
    std::string plugin; // identifier of the instance's plug-in
    std::string label;
    std::string context;
    std::vector<std::string> parameters;
    std::vector<std::string> clips;
    std::vector<std::string> messages;
};

struct CatalogueEntry {
    std::string group;
    std::string identifier;
    std::string label;
};

struct PluginProcess {
    std::string plugin;
    int pid = 0;
};

struct RenderRequest {
    double time = 0;
    int width = 0;
    int height = 0;
};

// Four floats per pixel (R, G, B, A), rows from the bottom of the picture up.
struct FloatImage {
    int width = 0;
    int height = 0;
    std::vector<float> pixels;

    void fromRgba8(const std::uint8_t* src, int width, int height, std::size_t stride);
    void toRgba8(std::uint8_t* dst, std::size_t stride) const;
};

void declareUnavailable();
std::string unavailableText();
std::string unavailableFor(const std::string& identifier);

const std::vector<PluginDescription>& plugins();
const std::vector<CatalogueEntry>& catalogue();
std::vector<PluginProcess> processes(int& timeouts, int& failures);
bool scan(const std::string& cachePath, std::string& error);
Instance* createInstance(const PluginDescription& plugin, int width, int height, std::string& error);
FloatImage* sourceImage(Instance* instance, int width, int height, std::string& error);
bool render(Instance* instance, const RenderRequest& request, std::string& error);
bool renderAt(Instance* instance, double seconds, std::string& error);
bool setParameter(Instance* instance, const std::string& name, const std::string& value, std::string* error);
std::map<std::string, std::string> parameterValues(Instance* instance);
std::string instancePlugin(const Instance* instance);
double lastRenderSeconds(const Instance* instance);

std::string renderDescription(const PluginDescription& plugin);

// Packed rows run from the top of the picture at `stride` bytes; float images
// from the bottom. With `opaque`, alpha read is 1 and alpha written is full.
void fromBgra8(const std::uint8_t* src, int width, int height, std::size_t stride, float* dst, bool opaque);
void fromRgba8(const std::uint8_t* src, int width, int height, std::size_t stride, float* dst, bool opaque);
void fromArgb16(const std::uint8_t* src, int width, int height, std::size_t stride, float* dst, bool opaque);
void toBgra8(const float* src, int width, int height, std::uint8_t* dst, std::size_t stride, bool opaque);
void toRgba8(const float* src, int width, int height, std::uint8_t* dst, std::size_t stride, bool opaque);
void toRgba16(const float* src, int width, int height, std::uint8_t* dst, std::size_t stride, bool opaque);
void toRgb10(const float* src, int width, int height, std::uint8_t* dst, std::size_t stride);

} // namespace dravkit::ofxhost

namespace dravkit {

struct AudioUnitEffect {
    std::string name;
    std::string identifier;
};
// Audio Unit effects do not exist on this platform.
std::vector<AudioUnitEffect> audioUnitEffects();

} // namespace dravkit
