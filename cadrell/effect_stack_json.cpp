#include "cadrell/effect_stack_json.h"

namespace cadrell {

namespace {

// A parameter from one member of "params"; false for null and objects.
bool paramOf(const Json& value, EffectStack::Param& out) {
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

}  // namespace

EffectStack readEffectStack(const Json* value) {
    EffectStack out;
    if (!value || value->kind != Json::Array) return out;
    for (const Json& element : value->elements) {
        std::string plugin = stringOr(element.find("plugin"));
        if (plugin.empty()) continue;
        EffectStack::Entry entry;
        entry.plugin = std::move(plugin);
        entry.enabled = boolOr(element.find("enabled"), true);
        if (const Json* params = element.find("params"); params && params->kind == Json::Object)
            for (const Json::Member& m : params->members) {
                EffectStack::Param p;
                if (paramOf(m.second, p)) entry.params[m.first] = std::move(p);
            }
        out.stack.push_back(std::move(entry));
    }
    return out;
}

}  // namespace cadrell

namespace quor {

void appendEffectStackListing(std::string& out, const cadrell::EffectStack& stack, std::string_view scope,
                              std::string_view indent) {
    if (stack.stack.empty()) {
        out += "[]";
        return;
    }
    out += '[';
    bool first = true;
    for (const cadrell::EffectStack::Entry& e : stack.stack) {
        out += first ? "\n" : ",\n";
        first = false;
        out += indent;
        out += "  {\"plugin\": ";
        cadrell::appendQuoted(out, e.plugin);
        // No plug-in is hosted on this platform, so an entry's label is its id.
        out += ", \"label\": ";
        cadrell::appendQuoted(out, e.plugin);
        out += ", \"scope\": ";
        cadrell::appendQuoted(out, scope);
        out += e.enabled ? ", \"enabled\": true, \"params\": {" : ", \"enabled\": false, \"params\": {";
        bool firstParam = true;
        for (const auto& [name, p] : e.params) {
            if (!firstParam) out += ", ";
            firstParam = false;
            cadrell::appendQuoted(out, name);
            out += ": ";
            if (!p.text.empty() || p.numbers.empty()) {
                cadrell::appendQuoted(out, p.text);
            } else if (p.numbers.size() == 1) {
                cadrell::appendNumber(out, p.numbers[0]);
            } else {
                out += '[';
                for (std::size_t i = 0; i < p.numbers.size(); ++i) {
                    if (i) out += ", ";
                    cadrell::appendNumber(out, p.numbers[i]);
                }
                out += ']';
            }
        }
        out += "}}";
    }
    out += '\n';
    out += indent;
    out += ']';
}

std::string effectStackListing(const cadrell::EffectStack& stack, std::string_view scope, std::string_view indent) {
    std::string out;
    appendEffectStackListing(out, stack, scope, indent);
    return out;
}

}  // namespace quor
