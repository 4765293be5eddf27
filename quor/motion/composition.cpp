#include "quor/motion/composition.h"

#include <algorithm>
#include <string_view>

namespace quor::motion {

namespace {

using dravkit::sequence::Json;

double numberOr(const Json& o, std::string_view key, double fallback) {
    const Json* v = o.find(key);
    return v && v->kind == Json::Number ? v->number : fallback;
}

std::string textOf(const Json& o, std::string_view key) {
    const Json* v = o.find(key);
    return v && v->kind == Json::String ? v->text : std::string();
}

// The members of a layer that the layer's own fields hold.
constexpr std::string_view kLayerKeys[] = {"ty", "nm", "ind", "parent", "ip", "op", "st", "sr", "hd", "ddd",
                                           "ao", "bm", "tt", "td", "tp", "ks", "masksProperties", "shapes",
                                           "refId", "w", "h", "tm", "sc", "sw", "sh", "t", "pe", "ef", "mb"};

Layer readLayer(const Json& o) {
    Layer layer;
    if (const Json* v = o.find("ty"); v && v->kind == Json::Number) layer.rawKind = int(v->integer(3));
    layer.kind = layer.rawKind >= 0 && layer.rawKind <= 15 ? layer.rawKind : 3;
    layer.name = textOf(o, "nm");
    if (const Json* v = o.find("ind"); v && v->kind == Json::Number) layer.index = int(v->integer(0));
    layer.extras = Json::makeObject();
    for (const auto& [key, value] : o.members)
        if (std::find(std::begin(kLayerKeys), std::end(kLayerKeys), key) == std::end(kLayerKeys))
            layer.extras.members.emplace_back(key, value);
    return layer;
}

}  // namespace

bool readComposition(const Json& root, const std::string& baseFolder, Composition& c, std::string& error) {
    c = Composition();
    if (root.kind != Json::Object) {
        error = "not an object";
        return false;
    }
    c.frameRate = numberOr(root, "fr", 0);
    c.inPoint = numberOr(root, "ip", 0);
    c.outPoint = numberOr(root, "op", -1);
    const Json* layers = root.find("layers");
    if (!(c.frameRate > 0) || !(c.outPoint >= 0) || !layers || layers->kind != Json::Array) {
        error = "no frame rate, out point and layers at its top";
        return false;
    }
    c.version = textOf(root, "v");
    c.name = textOf(root, "nm");
    c.width = numberOr(root, "w", 0);
    c.height = numberOr(root, "h", 0);
    c.baseFolder = baseFolder;
    for (const Json& e : layers->elements)
        if (e.kind == Json::Object) c.layers.push_back(readLayer(e));
    if (const Json* fonts = root.find("fonts"); fonts && fonts->kind == Json::Object)
        if (const Json* list = fonts->find("list"); list && list->kind == Json::Array)
            for (const Json& e : list->elements)
                if (e.kind == Json::Object) c.fonts.push_back({textOf(e, "fName"), textOf(e, "fFamily"), textOf(e, "fStyle")});
    return true;
}

const Font* Composition::fontByName(const std::string& fontName) const {
    for (const Font& f : fonts)
        if (f.name == fontName) return &f;
    return nullptr;
}

}  // namespace quor::motion
