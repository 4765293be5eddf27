#include "dravkit/ui/platform/panel_events.h"

#include "dravkit/log.h"
#include "dravkit/translation.h"

namespace dravkit::ui::platform {

void PanelEvents::setFormats(const std::vector<PanelChoice>& entries) {
    extensions_.clear();
    available_.clear();
    refusals_.clear();
    soundOnly_.clear();
    for (const PanelChoice& e : entries) {
        extensions_.push_back(e.extension);
        available_.push_back(e.available);
        refusals_.push_back(choiceRefusal(e));
        soundOnly_.push_back(e.soundOnly);
    }
}

void PanelEvents::setControls(bool statusLine, bool audioBox, bool option1Box, bool audioSetting) {
    statusLine_ = statusLine;
    audioBox_ = audioBox;
    option1Box_ = option1Box;
    rememberedAudio_ = audioSetting;
}

void PanelEvents::applyAudioLock(PanelControls& c, int entry) {
    if (soundOnly_.empty()) return;
    const bool locked = entry >= 0 && entry < int(soundOnly_.size()) && soundOnly_[std::size_t(entry)];
    if (locked == audioLocked_) return;
    audioLocked_ = locked;
    if (audioBox_) {
        if (locked) {
            bool ticked = false;
            if (c.checked(kAudioBox, ticked)) rememberedAudio_ = ticked;
            c.setChecked(kAudioBox, true);
            c.setEnabled(kAudioBox, false);
        } else {
            c.setEnabled(kAudioBox, true);
            c.setChecked(kAudioBox, rememberedAudio_);
        }
    }
    if (option1Box_) c.setEnabled(kOption1Box, !locked);
}

void PanelEvents::showChoiceStatus(PanelControls& c, int entry) {
    if (!statusLine_) return;
    if (entry >= 0 && entry < int(available_.size()) && !available_[std::size_t(entry)])
        c.setText(kStatusLine, "\xE2\x9A\xA0 " + dravkit::translate(refusals_[std::size_t(entry)]) + " \xE2\x80\x94 " +
                                   dravkit::translate("Save refuses it"));
    else
        c.setText(kStatusLine, "");
}

void PanelEvents::itemSelected(PanelControls& c, int control, int entry) {
    if (control != kFormatMenu || entry < 0 || entry >= int(extensions_.size())) return;
    c.setDefaultExtension(extensions_[std::size_t(entry)]);
    c.selectType(entry + 1);
    showChoiceStatus(c, entry);
    applyAudioLock(c, entry);
}

void PanelEvents::typeChanged(PanelControls& c) {
    if (extensions_.empty()) return;
    const int type = c.selectedType();
    if (type <= 0 || type > int(extensions_.size())) return;
    int selected = -1;
    if (c.selectedItem(kFormatMenu, selected) && selected == type - 1) {
        showChoiceStatus(c, selected);
        return;
    }
    c.selectItem(kFormatMenu, type - 1);
    c.setDefaultExtension(extensions_[std::size_t(type - 1)]);
    showChoiceStatus(c, type - 1);
    applyAudioLock(c, type - 1);
}

bool PanelEvents::fileOk(PanelControls& c) {
    if (available_.empty()) return true;
    int selected = -1;
    if (!c.selectedItem(kFormatMenu, selected) || selected < 0 || selected >= int(available_.size())) return true;
    if (available_[std::size_t(selected)]) return true;
    std::string reason = refusals_[std::size_t(selected)];
    if (reason.empty()) reason = "This choice cannot be written on this computer.";
    dravkit::logMessage("platform", "save panel: Save refused, the choice is grey on this computer (%s)",
                        reason.c_str());
    c.refuse(dravkit::translate(reason) + "\n\n" + dravkit::translate("Choose another one in the menu."));
    return false;
}

void PanelEvents::buttonClicked(int control) {
    if (control == kChooseFolderButton) chooseFolderPressed_ = true;
}

}  // namespace dravkit::ui::platform
