#pragma once
// The effect badges of clips and track headers: a click selects the owner
// and shows its effects; scripted runs aim at a clip badge's centre.

#include <string>
#include <vector>

#include "quor/anim/channels.h"

namespace quor {

// An item's title in messages: its id, then its name, or a nameless clip's
// source file name.
std::string itemTitle(const dravkit::sequence::Item& item);
// The owner of a clip's effect list.
FxOwner clipFxOwner(const std::string& itemId);
// The display names joined with ", "; an effect the catalogue does not know
// shows its id; empty for no effects.
std::string nativeFxNames(const std::vector<dravkit::sequence::NativeEffect>& effects);

}  // namespace quor
