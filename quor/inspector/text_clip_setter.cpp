// The text clip page's setter.

#include "quor/inspector/text_clip_setter.h"

#include "quor/app/quor_app.h"

namespace quor {

void TextClipSetter::operator()(const char* field, const std::string& value, const char* source,
                                bool dragStep) const {
    const std::string answer = app->setTextClip(clipId, field, value, source, dragStep);
    // Kind 1 is an error: it stays in the status line past an ordinary message's time.
    if (!answer.empty()) app->showMessage(answer, 1);
}

}  // namespace quor
