#pragma once
// The inspector's word-wrapped text field drawn with a given interface
// context and input (the Motion Editor's windows pass their own).
#include <string>

#include "dravkit/ui/rect.h"
#include "quor/inspector/typing.h"

namespace dravkit::ui {
class Ui;
struct Input;
}  // namespace dravkit::ui

namespace quor {

class QuorApp;

// Draws the field `name` in r and answers the height it used: `value` while
// it does not type, `placeholder` when that is empty.
float textArea(QuorApp& app, const std::string& name, const dravkit::ui::Rect& r, const std::string& value,
               const std::string& placeholder, const TypingCommit& commit, dravkit::ui::Ui& ui,
               dravkit::ui::Input* input);

}  // namespace quor
