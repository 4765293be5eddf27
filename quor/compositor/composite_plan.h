#pragma once
// The pieces of composite planning that need no window: which plug-ins of an
// owner are active and why they cannot run, which items show a picture, and
// how an owner's picture is cut into spans of at most ten seconds.

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cadrell/effect_stack.h"

namespace dravkit::sequence {
class Json;
struct Item;
struct Rate;
}  // namespace dravkit::sequence

namespace quor {

using FrameSpan = std::pair<std::int64_t, std::int64_t>;  // [first, end)

// The enabled entries of a document's "effects" in order; none when the
// stack is switched off.
cadrell::EffectStack activePlugins(const dravkit::sequence::Json& effects);
// A stable text of the entries and their values; its hash names the made file.
std::string pluginKeyText(const cadrell::EffectStack& plugins);
// The plug-ins' names, ", " between.
std::string pluginNamesText(const cadrell::EffectStack& plugins);
// The first plug-in that cannot run here, ": " and why; empty when all can.
std::string unrunnablePluginText(const cadrell::EffectStack& plugins);

// "master", or a nested timeline's master ("t5/master").
bool compositeOwnerIsMaster(const std::string& owner);

// An enabled item that shows a picture (subtitles and effect regions never do).
bool pictureItem(const dravkit::sequence::Item& item);

// Frames per second; 0 when the rate has none.
double compositeFps(const dravkit::sequence::Rate& rate);
// Ten seconds and one second of frames, at least one frame each.
std::int64_t compositePieceLength(double fps);
std::int64_t compositeMinimumGap(double fps);

// The master's pieces from its cut points (0 and the length among them):
// points closer than the gap to the last one taken are dropped, and a short
// last stretch joins the piece before it.
std::vector<FrameSpan> masterPieces(const std::set<std::int64_t>& cuts, std::int64_t length, std::int64_t gap);
// Each piece cut from its start into spans of at most pieceLength frames.
std::vector<FrameSpan> cutIntoSpans(const std::vector<FrameSpan>& pieces, std::int64_t pieceLength);

}  // namespace quor
