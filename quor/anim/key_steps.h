#pragma once
// A keyframe command on the open timeline of a document, as one undo step.

#include <cstdint>

#include "quor/anim/keys.h"

namespace quor {

class Document;

// Runs the command at a timeline frame as one undo step labelled with the
// command, the owner and the channel, and logs the channel's keys after it
// under "automation". Nothing is committed, and the result is false, when
// the command would change nothing.
bool commitKeyCommand(Document& document, const FxOwner& owner, const AnimChannel& channel, int64_t timelineFrame,
                      KeyCommand command);

}  // namespace quor
