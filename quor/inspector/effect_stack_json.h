#pragma once
// The one JSON form of a plug-in effect stack, as clips, tracks and the
// master keep it in the document ("effects").

#include "cadrell/effect_stack.h"
#include "dravkit/sequence/json.h"

namespace quor {

// Never fails: elements that do not fit are left out, a value of another
// kind gives the empty stack.
cadrell::EffectStack effectStackFromJson(const dravkit::sequence::Json& value);
// An empty stack is null (its switch is not kept); a stack switched off is
// {"stack": [...], "off": true}, else the array itself.
dravkit::sequence::Json effectStackToJson(const cadrell::EffectStack& stack);

}  // namespace quor
