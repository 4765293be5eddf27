#include "quor/inspector/effect_stack_json.h"

#include "quor/effects/ofx_plugins.h"

namespace quor {

using dravkit::sequence::Json;

namespace {

// A parameter from one member of "params"; false for null and objects.
bool paramOf(const Json& value, cadrell::EffectStack::Param& out) {
    out = {};
    switch (value.kind) {
    case Json::String: out.text = value.text; return true;
    case Json::Number: out.numbers.push_back(value.number); return true;
    case Json::Bool: out.numbers.push_back(value.boolean ? 1.0 : 0.0); return true;
    case Json::Array:
        for (const Json& e : value.elements)
            if (e.kind == Json::Number) out.numbers.push_back(e.number);
        return true;
    default: return false;
    }
}

Json paramJson(const cadrell::EffectStack::Param& p) {
    if (!p.text.empty() || p.numbers.empty()) return Json::makeString(p.text);
    if (p.numbers.size() == 1) return Json::makeNumber(p.numbers[0]);
    Json list = Json::makeArray();
    for (double v : p.numbers) list.push(Json::makeNumber(v));
    return list;
}

}  // namespace

cadrell::EffectStack effectStackFromJson(const Json& value) {
    cadrell::EffectStack out;
    const Json* list = &value;
    if (value.kind == Json::Object) {
        const Json* off = value.find("off");
        out.off = off && off->kind == Json::Bool && off->boolean;
        list = value.find("stack");
    }
    if (!list || list->kind != Json::Array) return out;
    for (const Json& element : list->elements) {
        const Json* plugin = element.find("plugin");
        if (!plugin || plugin->kind != Json::String || plugin->text.empty()) continue;
        cadrell::EffectStack::Entry entry;
        entry.plugin = plugin->text;
        const Json* enabled = element.find("enabled");
        entry.enabled = !(enabled && enabled->kind == Json::Bool) || enabled->boolean;
        const Json* params = element.find("params");
        if (params && params->kind == Json::Object)
            for (const Json::Member& m : params->members) {
                cadrell::EffectStack::Param p;
                if (paramOf(m.second, p)) entry.params[m.first] = std::move(p);
            }
        out.stack.push_back(std::move(entry));
    }
    return out;
}

Json effectStackToJson(const cadrell::EffectStack& stack) {
    if (stack.stack.empty()) return Json();
    Json list = Json::makeArray();
    for (const cadrell::EffectStack::Entry& e : stack.stack) {
        Json entry = Json::makeObject();
        entry.set("plugin", Json::makeString(e.plugin));
        entry.set("label", Json::makeString(ofxPluginLabel(e.plugin)));
        entry.set("scope", Json::makeString("clip"));
        entry.set("enabled", Json::makeBool(e.enabled));
        Json params = Json::makeObject();
        for (const auto& [name, p] : e.params) params.set(name, paramJson(p));
        entry.set("params", std::move(params));
        list.push(std::move(entry));
    }
    if (!stack.off) return list;
    Json object = Json::makeObject();
    object.set("stack", std::move(list));
    object.set("off", Json::makeBool(true));
    return object;
}

}  // namespace quor
