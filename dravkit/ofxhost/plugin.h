#pragma once
// What the effects browser and the FX editor know of a plug-in.
#include <string>

namespace dravkit::ofxhost {

// Support of a GPU interface: 0 none, 1 supported, 2 needed.
struct PluginDescription {
    std::string identifier;
    std::string label;
    int metal = 0;
    int openCL = 0;
    int cuda = 0;
    int openGL = 0;
    bool rendersOnGpu = false;  // in this process
    std::string pixelDepth;     // an OpenFX bit-depth name, e.g. "OfxBitDepthFloat"
};

} // namespace dravkit::ofxhost
