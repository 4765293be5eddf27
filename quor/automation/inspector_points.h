#pragma once
// Scripted points of the inspector's controls ("inspector:NAME") and of the
// floating effect palettes ("palette:NAME"), by the names the panels give
// their controls when they draw. Names of controls that moved in the
// inspector are taken to the controls' new places; a plug-in's parameter
// leads into its palette, opened when needed.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dravkit/ui/rect.h"

namespace quor {

// What the resolver asks of the open effect palettes.
class PalettePoints {
public:
    virtual ~PalettePoints() = default;
    // The point of a control drawn in an open palette, with its key.
    virtual bool controlPoint(const std::string& name, float& x, float& y, std::string& key) const = 0;
    virtual bool isOpen(const std::string& key) const = 0;
    virtual std::string titleOf(const std::string& key) const = 0;
    // Opens the palette; answers a refusal, empty when it opens.
    virtual std::string open(const std::string& key, const std::string& why) = 0;
};

// The moves' log lines, each once per process.
struct MovedNameNotes {
    bool stabilization = false, soundPages = false, proxies = false, masterPages = false, trackFx = false,
         pluginParameters = false;
};
MovedNameNotes& processMovedNameNotes();

struct InspectorPointContext {
    struct Control {
        dravkit::ui::Rect rect;
        int cells = 1;
    };
    // Read: the inspector's controls as last drawn, their cell edges where
    // recorded, the plug-in rows' name prefixes with their palettes' keys.
    std::function<const Control*(const std::string& name)> control;
    std::function<const std::vector<float>*(const std::string& name)> edges;
    std::map<std::string, std::string> pluginRows;
    PalettePoints* palettes = nullptr;  // none until effect palettes exist
    MovedNameNotes* notes = &processMovedNameNotes();

    // Written: the palette the point lies in (empty for the main window),
    // whether the point waits for a palette to draw, and a blend popup's
    // scripted choice (left as it was unless a blend name is met).
    std::string window;
    bool waiting = false;
    int blendChoice = -1;
};

bool palettePoint(InspectorPointContext& context, const std::string& name, float& x, float& y, std::string& reason);
// `name` is the text after "inspector:".
bool inspectorPoint(InspectorPointContext& context, const std::string& name, float& x, float& y, std::string& reason);

}  // namespace quor
