#include "quor/inspector/effect_stack_json.h"

#include "cadrell/effect_stack_json.h"
#include "quor/effects/ofx_plugins.h"

namespace quor {

using dravkit::sequence::Json;

namespace {

Json paramJson(const cadrell::EffectStack::Param& p) {
    if (!p.text.empty() || p.numbers.empty()) return Json::makeString(p.text);
    if (p.numbers.size() == 1) return Json::makeNumber(p.numbers[0]);
    Json list = Json::makeArray();
    for (double v : p.numbers) list.push(Json::makeNumber(v));
    return list;
}

}  // namespace

cadrell::EffectStack effectStackFromJson(const Json& value) {
    // The document's form may wrap the engine's bare array with its switch.
    if (value.kind != Json::Object) return cadrell::readEffectStack(&value);
    cadrell::EffectStack out = cadrell::readEffectStack(value.find("stack"));
    out.off = cadrell::boolOr(value.find("off"), false);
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
