#pragma once
// Clip retime as the window runs it: which clips a retime acts on, a new
// speed, Normal, Hold and Blade Speed, the Custom Speed panel's state and
// keys, and the "retime." commands. Every edit is made on a copy of the open
// sequence and committed as one undo step, or not at all.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dravkit/sequence/records.h"
#include "dravkit/ui/key_event.h"

namespace quor {

class Document;

// The Auto Cadrell item whose sound reference is this item (or its track
// over the item's span); empty when none.
std::string cadrellItemCuttingTo(const dravkit::sequence::Sequence& sequence, const dravkit::sequence::Item& item);

// "%g %%" of a speed factor, to a tenth of a percent.
std::string speedPercentText(double factor);

struct RetimeDialog {
    bool open = false;
    std::vector<std::string> clips;
    double percent = 100;
    std::string durationText;
    bool byDuration = false;
    bool reverse = false;
    bool keepPitch = true;
    double sourceFrames = 0;  // the first clip's media frames at 100 %
};

class ClipRetime {
public:
    // What the window lends: its document, the timeline's selection, the
    // playhead and the status line.
    Document* document = nullptr;
    const std::set<std::string>* selection = nullptr;
    const std::int64_t* playhead = nullptr;
    std::function<void(const std::string& text, int kind)> showMessage;
    // Mirrors the panel's open state into the window's key routing.
    bool* panelOpen = nullptr;
    // True while a text field of the panel is being edited.
    std::function<bool()> fieldEditing;

    RetimeDialog dialog;

    std::vector<std::string> retimeTargets() const;
    std::string clipUnderPlayhead() const;
    std::string retimeSpeed(double speed, std::optional<bool> reverse, std::optional<bool> keepPitch,
                            const std::string& why, const std::vector<std::string>* clips);
    std::string retimeNormal(const std::string& why);
    std::string retimeHold(const std::string& why);
    std::string retimeBlade(const std::string& why);
    void logRetimeMapping(const std::string& id, const std::string& why) const;

    bool openRetimeDialog(const std::string& why);
    std::string closeRetimeDialog(bool apply, const std::string& why);
    std::string retimeDialogKey(const dravkit::ui::KeyEvent& key);
    // The Speed field moved: the duration follows.
    void setDialogPercent(double percent);
    // A typed duration; false (nothing changed) when it is no duration.
    bool setDialogDuration(const std::string& text);

    std::string retimeCommand(const std::string& name, const std::string& why);
    // One "--retime" value; true when a retime was committed.
    bool applyRetimeOption(const std::string& option);

private:
    const dravkit::sequence::Sequence& live() const;
    std::string refuse(const std::string& why, const std::string& reason);
    void setOpen(bool open);
};

}  // namespace quor
