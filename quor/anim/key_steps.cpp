#include "quor/anim/key_steps.h"

#include "dravkit/log.h"
#include "quor/anim/describe.h"
#include "quor/anim/short_names.h"
#include "quor/document/document.h"

namespace quor {

bool commitKeyCommand(Document& document, const FxOwner& owner, const AnimChannel& channel, int64_t timelineFrame,
                      KeyCommand command) {
    // A trial on a copy keeps a command that changes nothing out of the undo list.
    Sequence trial = document.live;
    if (!applyKeyCommand(trial, owner, channel, timelineFrame, command)) return false;
    std::string target = animTargetLabel(document.live, owner);
    std::string name = animTargetName(document.live, owner, channel);
    document.commitStep(dravkit::formatString("%s %s %s", keyCommandLabel(command), target.c_str(), name.c_str()),
                        [&](Sequence& s) { applyKeyCommand(s, owner, channel, timelineFrame, command); });
    dravkit::logMessage("automation", "%s %s animation: %s at %s: %s", target.c_str(), name.c_str(),
                        keyCommandStatus(command), keyTimecode(document.live, timelineFrame).c_str(),
                        describeKeyframes(document.live, owner, channel).c_str());
    return true;
}

}  // namespace quor
