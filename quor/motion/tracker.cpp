#include "quor/motion/tracker.h"

#include "dravkit/sequence/paths.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace quor::motion {

using dravkit::sequence::Json;

std::shared_ptr<const Composition> itemComposition(const dravkit::sequence::Item& item, std::string& reason) {
    if (item.kind != dravkit::sequence::ItemKind::lottie) {
        reason = "not a Motion Graphics clip";
        return nullptr;
    }
    std::string text;
    std::string folder;
    if (item.lottie.animation) {
        text = *item.lottie.animation;
    } else {
        const std::string& path = item.lottie.file.path;
        if (path.empty()) {
            reason = "no animation file";
            return nullptr;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            reason = "cannot read " + path;
            return nullptr;
        }
        std::ostringstream ss;
        ss << in.rdbuf();
        text = ss.str();
        folder = dravkit::sequence::folderOf(path);
    }
    Json root;
    if (!Json::parse(text, root, reason)) return nullptr;
    auto composition = std::make_shared<Composition>();
    if (!readComposition(root, folder, *composition, reason)) return nullptr;
    return composition;
}

bool readTrackerLayer(const Layer& layer, TrackerLayerData& data) {
    if (layer.kind != 3 || layer.extras.kind != Json::Object) return false;
    data = TrackerLayerData();
    const Json* tracker = layer.extras.find("tracker");
    if (!tracker || tracker->kind != Json::Object) return false;
    if (const Json* v = tracker->find("clip"); v && v->kind == Json::String) data.clip = v->text;
    if (const Json* v = tracker->find("file"); v && v->kind == Json::String) data.file = v->text;
    if (const Json* v = tracker->find("ref"); v && v->kind == Json::Number) data.ref = v->number;
    if (const Json* v = tracker->find("lost"); v && v->kind == Json::Number) data.lost = v->number;
    if (const Json* v = tracker->find("scale"); v && v->kind == Json::Bool) data.scale = v->boolean;
    if (const Json* frames = tracker->find("frames"); frames && frames->kind == Json::Array) {
        for (const Json& row : frames->elements) {
            if (row.kind != Json::Array || row.elements.size() < 6) continue;
            std::array<double, 10> values{};
            for (size_t i = 0; i < values.size() && i < row.elements.size(); ++i)
                if (row.elements[i].kind == Json::Number) values[i] = row.elements[i].number;
            data.frames.push_back(values);
        }
        std::stable_sort(data.frames.begin(), data.frames.end(),
                         [](const auto& a, const auto& b) { return a[0] < b[0]; });
    }
    return true;
}

}  // namespace quor::motion
