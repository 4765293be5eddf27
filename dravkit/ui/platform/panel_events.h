#pragma once
// What keeps a save panel's controls together while it is open: the format
// menu and the type menu follow each other, a status line says why a grey
// format cannot be saved, Save is refused for it, and a sound-only format
// ticks and locks the Audio box (giving the user's tick back after). The
// panel's toolkit reaches its widgets through PanelControls.

#include <string>
#include <vector>

#include "dravkit/ui/platform/file_panels.h"

namespace dravkit::ui::platform {

// Control ids shared by the open and save panels.
enum PanelControl {
    kChooseFolderButton = 900,
    kFormatMenu = 901,
    kMessageLine = 902,
    kStatusLine = 903,
    kExportMenu = 910,
    kAudioBox = 911,
    kOption1Box = 912,
    kOption2Box = 913,
    kWarningLine = 914,
    kExportGroup = 920,
    kFormatGroup = 921,
};

class PanelControls {
public:
    virtual ~PanelControls() = default;
    virtual bool checked(int control, bool& ticked) = 0;  // false when it cannot be read
    virtual void setChecked(int control, bool ticked) = 0;
    virtual void setEnabled(int control, bool enabled) = 0;
    virtual void setText(int control, const std::string& text) = 0;
    virtual bool selectedItem(int control, int& index) = 0;  // false when it cannot be read
    virtual void selectItem(int control, int index) = 0;
    virtual int selectedType() = 0;  // 1-based, 0 for none
    virtual void selectType(int type) = 0;
    virtual void setDefaultExtension(const std::string& extension) = 0;
    // A warning over the panel, which stays open.
    virtual void refuse(const std::string& text) = 0;
};

class PanelEvents {
public:
    // The format menu's entries (recorded in order) and which controls exist.
    void setFormats(const std::vector<PanelChoice>& entries);
    void setControls(bool statusLine, bool audioBox, bool option1Box, bool audioSetting);

    void applyAudioLock(PanelControls& c, int entry);
    void showChoiceStatus(PanelControls& c, int entry);
    void itemSelected(PanelControls& c, int control, int entry);
    void typeChanged(PanelControls& c);
    // False when Save must be refused (the refusal has been shown).
    bool fileOk(PanelControls& c);
    void buttonClicked(int control);

    bool chooseFolderPressed() const { return chooseFolderPressed_; }
    bool audioLocked() const { return audioLocked_; }
    bool rememberedAudio() const { return rememberedAudio_; }
    const std::vector<std::string>& extensions() const { return extensions_; }

private:
    bool chooseFolderPressed_ = false;
    std::vector<std::string> extensions_;
    std::vector<bool> available_;
    std::vector<std::string> refusals_;
    bool statusLine_ = false;
    std::vector<bool> soundOnly_;
    bool audioBox_ = false;
    bool option1Box_ = false;
    bool rememberedAudio_ = true;
    bool audioLocked_ = false;
};

}  // namespace dravkit::ui::platform
