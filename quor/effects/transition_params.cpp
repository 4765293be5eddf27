#include "quor/effects/transition_params.h"

namespace quor {

using dravkit::sequence::Json;

TransitionSettings readTransitionParams(const Json& params) {
    TransitionSettings s;
    if (params.kind != Json::Object) return s;
    for (const auto& [key, value] : params.members) {
        if (key == "curve" || key == "color" || key == "scope") {
            std::string& field = key == "curve" ? s.curve : key == "color" ? s.color : s.scope;
            if (value.kind == Json::String) field = value.text;
        } else if (key == "tracks") {
            for (const auto& element : value.elements)
                if (element.kind == Json::String) s.tracks.push_back(element.text);
        } else {
            s.rest.emplace_back(key, value);
        }
    }
    return s;
}

Json writeTransitionParams(const TransitionSettings& settings) {
    Json out = Json::makeObject();
    out.set("curve", Json::makeString(settings.curve));
    out.set("color", Json::makeString(settings.color));
    out.set("scope", Json::makeString(settings.scope));
    Json tracks = Json::makeArray();
    for (const auto& id : settings.tracks) tracks.push(Json::makeString(id));
    out.set("tracks", std::move(tracks));
    for (const auto& member : settings.rest) out.members.push_back(member);
    return out;
}

}  // namespace quor
