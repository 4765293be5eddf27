#pragma once
// The engine's JSON form of a plug-in effect stack: a bare array of entries
// (an empty stack is "[]"); the stack's off switch stands beside it under a
// key of its holder, and "scope" names the holder.

#include <string>
#include <string_view>

#include "cadrell/effect_stack.h"
#include "cadrell/json.h"

namespace cadrell {

// Never fails: a value that is not an array gives the empty stack, elements
// without a plug-in are left out; the off switch is false.
EffectStack readEffectStack(const Json* value);

}  // namespace cadrell

namespace quor {

// The entries as a JSON array text, each on its own line after the indent
// and two spaces: "plugin", "label", "scope", "enabled", "params" (by name).
// The off switch is not written. Never fails.
std::string effectStackListing(const cadrell::EffectStack& stack, std::string_view scope, std::string_view indent);
void appendEffectStackListing(std::string& out, const cadrell::EffectStack& stack, std::string_view scope,
                              std::string_view indent);

}  // namespace quor
