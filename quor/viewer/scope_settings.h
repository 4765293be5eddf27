#pragma once
// The scopes' settings in the open timeline's state object (which scopes are
// on, their corners, the shared gain, the measured signal), read with the
// defaults a missing or odd value gets, and written without an undo step.

#include <string>

#include "quor/viewer/scope.h"

namespace dravkit::sequence {
class Json;
struct Sequence;
}  // namespace dravkit::sequence

namespace quor {

class QuorApp;

// "scope" is "waveform" (on) or "off"; the other scopes' keys hold "on" or "off".
bool scopeOn(const dravkit::sequence::Json& state);
bool extraScopeOn(const dravkit::sequence::Json& state, int kind);
// "scopeParade", "scopeHistogram", "scopeVectorscope"; "scope" for the waveform.
const char* scopeStateKey(int kind);
// The command that turns the scope of that kind on and off ("view.scope.parade" …).
const char* scopeCommandName(int kind);
double scopeGainOf(const dravkit::sequence::Json& state);
int scopeCornerOf(const dravkit::sequence::Json& state, int kind);
bool scopeMeasuresBefore(const dravkit::sequence::Json& state);
// The state object, made one when it is not.
dravkit::sequence::Json& scopeState(dravkit::sequence::Sequence& timeline);

// Which scope a dragged colour control shows: the vectorscope for the
// controls of hue and saturation, else the waveform.
int scopeKindForControl(const std::string& key);
std::string describeScopeSignal(const dravkit::sequence::Sequence& timeline, bool before);
ScopeMarks scopeMarksOf(const dravkit::sequence::Sequence& timeline);

// Sets the shared gain (clamped) of the open timeline; answers the command's text.
std::string scopeGainTo(QuorApp& app, double gain, const std::string& source);

}  // namespace quor
