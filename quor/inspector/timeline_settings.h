#pragma once
// The open timeline's settings as the inspector edits them: its format and
// rate presets, the Auto Cadrell items that follow it, the typed start
// timecode, and what the Start Timecode panel and an effects reveal keep
// between frames.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dravkit/sequence/json.h"
#include "dravkit/sequence/records.h"
#include "dravkit/ui/rect.h"

namespace quor {

class QuorApp;
struct CommandCall;

struct FormatPreset {
    const char* label;
    int width, height;
};
struct RatePreset {
    const char* label;
    std::int64_t num, den;
};
// "1080p", "UHD", "4K DCI", "9:16", "1:1", "4:5", in cell order.
const std::vector<FormatPreset>& formatPresets();
// "23.976" to "60", in cell order.
const std::vector<RatePreset>& ratePresets();
// The preset cell of a size or a rate; -1 when none matches both numbers.
int formatPresetOf(int width, int height);
int ratePresetOf(const dravkit::sequence::Rate& rate);
// Both numerators and both denominators equal: 24/1 and 48/2 differ.
bool sameRational(const dravkit::sequence::Rate& a, const dravkit::sequence::Rate& b);

// A rate a timeline may take: both numbers positive and 1 to 1000 frames per
// second. Empty when it may, else why not.
std::string rateRefusal(const dravkit::sequence::Rate& rate);

// Every Auto Cadrell item, track by track, in item order.
std::vector<std::string> cadrellItemIds(const dravkit::sequence::Sequence& sequence);
// The Auto Cadrell item the inspector's pages are for when none is
// selected; `which` tells how it was found. Null when there is none.
const dravkit::sequence::Item* cadrellItemFor(const dravkit::sequence::Sequence& sequence,
                                              const dravkit::sequence::Track* track, std::int64_t playhead,
                                              std::string& which);

// A choice row of a settings page at (x, y) reaching to the panel's right
// margin, and the same row between two x positions.
dravkit::ui::Rect settingsRowRect(const dravkit::ui::Rect& panel, float x, float y);
dravkit::ui::Rect rowRectBetween(float x0, float x1, float y);

// A typed start timecode: HH:MM:SS:FF (":" or ";", fewer groups padded at
// the front) or up to 8 digits packed two by two, blanks ignored. False for
// anything else, or a count past what a frame number holds.
bool parseStartTimecode(const std::string& text, const dravkit::sequence::Rate& rate, std::int64_t& frames);

// Video effects: an enabled native effect or a plug-in stack entry switched
// on. Audio effects: an enabled entry.
bool hasVideoEffects(const dravkit::sequence::Json& pluginStack,
                     const std::vector<dravkit::sequence::NativeEffect>& native);
bool hasAudioEffects(const dravkit::sequence::Json& audioEffects);

// The Start Timecode panel of a window.
struct StartDialog {
    bool open = false;
    std::string text;  // the field's committed text
};

// An effects section the inspector scrolls to over the next frames.
struct FxReveal {
    bool pending = false;
    bool audio = false;
    bool both = false;
    int ownerKind = 0;
    std::string ownerId;
    std::string ownerTitle;
    std::string where;
    dravkit::ui::Rect room;
    float titleY = 0;
    float startScroll = -1;
    bool found = false;
    int frames = 0;
};

// The widths of the nothing-selected cells (Timeline, the track, one per
// group) in a row; `showLabel` tells the track cell to show the track's
// short label, the block title not fitting.
std::vector<float> nothingSelectedCellWidths(float rowWidth, int groups, float timelineWidth, float trackLabelWidth,
                                             float blockTitleWidth, bool& showLabel);

// Shows the inspector when it is hidden; true when it was.
bool showInspectorIfHidden(QuorApp& app);

// "movie.settings": Cadrell Settings.
std::optional<std::string> inspectorCommands(QuorApp& app, const CommandCall& call);

}  // namespace quor
