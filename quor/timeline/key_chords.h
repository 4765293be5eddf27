#pragma once
// Key chords as the timeline's keys see them: their names and labels, and
// which chords the timeline and the Video Window have.

#include <string>

#include "dravkit/ui/key_event.h"

namespace quor {

// The key's name: a letter or digit itself, "F1"..."F12", the name of an
// arrow, punctuation or named key, else "key " and its code.
std::string keyName(const dravkit::ui::KeyEvent& key);
// The held modifiers as glyphs (Control, Option, Shift, Command) and the name.
std::string keyLabel(const dravkit::ui::KeyEvent& key);
// Whether the timeline has the chord.
bool timelineTakesKey(const dravkit::ui::KeyEvent& key);
// Whether the Video Window passes the chord on to the timeline.
bool videoWindowTakesKey(const dravkit::ui::KeyEvent& key);

}  // namespace quor
