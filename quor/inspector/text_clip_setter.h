#pragma once
// The one callable through which the text clip page's controls change the
// clip it shows: a refusal becomes the status line's error message, an
// accepted change shows nothing.

#include <string>

namespace quor {

class QuorApp;

struct TextClipSetter {
    QuorApp* app = nullptr;  // outlives the setter
    std::string clipId;

    // `dragStep`: the change continues a drag whose first change made the
    // undo step.
    void operator()(const char* field, const std::string& value, const char* source, bool dragStep) const;
};

}  // namespace quor
