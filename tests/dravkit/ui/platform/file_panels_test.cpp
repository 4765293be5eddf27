// File panels as the portable code sees them: type menus, the ready-made
// variants' requests, menu entries of the save panel, the extension fix,
// and the events that keep the save panel's controls together.
#include <gtest/gtest.h>

#include <map>

#include "dravkit/ui/platform/file_panels.h"
#include "dravkit/ui/platform/panel_events.h"

namespace {

using namespace dravkit::ui::platform;

const std::string kAudioPattern = "*.wav;*.aif;*.aiff;*.aifc;*.mp3;*.m4a;*.aac;*.flac;*.caf;*.ogg;*.opus;*.wma";

TEST(FileTypes, GroupsAndExtensions) {
    const FileTypes audio = fileTypeGroups(false, false, true);
    EXPECT_EQ(audio.names, (std::vector<std::string>{"Media", "Audio", "All files"}));
    EXPECT_EQ(audio.patterns, (std::vector<std::string>{kAudioPattern, kAudioPattern, "*.*"}));

    const FileTypes none = fileTypeGroups(false, false, false);
    EXPECT_EQ(none.names, (std::vector<std::string>{"Media", "All files"}));
    EXPECT_EQ(none.patterns, (std::vector<std::string>{"", "*.*"}));

    const FileTypes all = fileTypeGroups(true, true, true);
    EXPECT_EQ(all.names, (std::vector<std::string>{"Media", "Movies", "Images", "Audio", "All files"}));
    EXPECT_EQ(all.patterns[0], all.patterns[1] + ";" + all.patterns[2] + ";" + all.patterns[3]);
    EXPECT_EQ(all.patterns[1].substr(0, 12), "*.mov;*.mp4;");

    const FileTypes subtitles = fileTypesForExtensions({"srt", "", "vtt"});
    EXPECT_EQ(subtitles.names, std::vector<std::string>{"srt, vtt"});
    EXPECT_EQ(subtitles.patterns, std::vector<std::string>{"*.srt;*.vtt"});
    EXPECT_TRUE(fileTypesForExtensions({}).empty());
    EXPECT_TRUE(fileTypesForExtensions({"", ""}).empty());
}

TEST(FileTypes, MatchIgnoringCase) {
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"CLIP.MOV", "*.mov;*.mp4", true}, {"clip.Mp4", "*.mov;*.mp4", true}, {"clip.mkv", "*.mov;*.mp4", false},
        {"mov", "*.mov", false},           {"README", "*.*", true},           {"a.srt", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(matchesFileType(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

// Records the requests the variants make and answers from a script.
struct Presenter {
    std::vector<OpenRequest> opened;
    std::vector<SaveRequest> saved;
    std::vector<std::string> answer;
    std::function<void(SaveOptions*)> onSave;

    void install() {
        setPanelPresenters({[this](const OpenRequest& r) {
                                opened.push_back(r);
                                return answer;
                            },
                            [this](const SaveRequest& r, SaveOptions* o) -> std::optional<std::string> {
                                saved.push_back(r);
                                if (onSave) onSave(o);
                                if (answer.empty()) return std::nullopt;
                                return answer.front();
                            }});
    }
    ~Presenter() { setPanelPresenters({}); }
};

TEST(FilePanels, WithoutAPresenterEveryPanelIsCancelled) {
    setPanelPresenters({});
    EXPECT_TRUE(chooseMediaToImport("/tmp", "Import").empty());
    EXPECT_FALSE(chooseFile("", "Open", {"cquor"}));
    EXPECT_FALSE(chooseSaveFile("", "a.cquor", "Save", "cquor"));
    ExportPanelModel model;
    model.audio = false;
    EXPECT_FALSE(exportMoviePanel("", "movie.mp4", "Export Movie", model));
    EXPECT_FALSE(model.audio);
}

TEST(FilePanels, VariantsAskForTheirPanels) {
    Presenter p;
    p.install();
    p.answer = {"/m/a.wav", "/m/b.wav"};
    EXPECT_EQ(chooseAudioFile("/m", "Music"), std::optional<std::string>("/m/a.wav"));
    EXPECT_EQ(chooseMediaToImport("/m", "Import Media").size(), 2u);
    chooseFolder("/m", "Folder");
    chooseForRelink("/m", "Relink", "Press \xE2\x8C\x98R", "Relink");
    // A folder panel never gets file types, whatever the caller passes.
    openPanel("", "Folders", fileTypeGroups(true, false, false), false, true, false, "", "");
    ASSERT_EQ(p.opened.size(), 5u);

    EXPECT_EQ(p.opened[0].types.names.size(), 3u);
    EXPECT_FALSE(p.opened[0].many);
    const OpenRequest& import = p.opened[1];
    EXPECT_TRUE(import.many && import.offerFolders && !import.folders);
    EXPECT_EQ(import.okLabel, "Import");
    EXPECT_EQ(import.types.names.size(), 5u);
    EXPECT_TRUE(p.opened[2].folders);
    EXPECT_EQ(p.opened[2].okLabel, "Choose");
    EXPECT_EQ(p.opened[3].types.patterns, std::vector<std::string>{"*.*"});
    EXPECT_EQ(p.opened[3].message, "Press Ctrl+R");
    EXPECT_TRUE(p.opened[4].types.empty());

    p.answer.clear();
    EXPECT_FALSE(chooseFile("", "Open", {"cquor"}));
}

TEST(FilePanels, ExportMoviePanelReadsAndWritesTheModel) {
    Presenter p;
    p.install();
    p.answer = {"/out/movie.mov"};
    SaveOptions seen;
    p.onSave = [&](SaveOptions* o) {
        ASSERT_NE(o, nullptr);
        seen = *o;
        *o->formatIndex = 2;
        *o->audio = false;
        *o->option2 = true;
    };
    ExportPanelModel model;
    model.codecs = {{"H.264", "", "mp4", true, false}, {"HEVC", "", "mp4", true, false}, {"ProRes", "", "mov", true, false}};
    model.exports = {{"Movie", "", "", true, false}};
    model.option1Label = "Open when done";
    model.option2Label = "Chapters";
    model.warning = "Renders missing";
    EXPECT_EQ(exportMoviePanel("/out", "movie.mp4", "Export Movie", model), std::optional<std::string>("/out/movie.mov"));
    EXPECT_EQ(seen.formatLabel, "Codec:");
    EXPECT_EQ(seen.formatChoices, &model.codecs);
    EXPECT_EQ(seen.exportChoices, &model.exports);
    EXPECT_EQ(seen.option1, &model.option1);
    EXPECT_EQ(seen.warning, "Renders missing");
    EXPECT_EQ(model.codecIndex, 2);
    EXPECT_FALSE(model.audio);
    EXPECT_TRUE(model.option2);

    std::string text;
    model.codecs = {{"K", "", "k", true, false}, {"L", "", "l", false, false}, {"M", "", "m", true, true}};
    EXPECT_FALSE(exportPanelPicture(model, text));
    EXPECT_EQ(text, "not on Linux: Export Movie's panel is the system's save dialog, which draws no picture of its "
                    "options without opening (its codecs: K, L, M (chosen))");
}

const std::vector<PanelChoice> kKLM = {
    {"K", "", "mov", true, false},
    {"L", "L: needs a newer encoder", "mp4", false, false},
    {"M", "", "m4a", true, true},
};

TEST(SaveChoices, AvailableEntryLabelsAndReasons) {
    struct Case {
        int preferred;
        std::vector<PanelChoice> entries;
        int chosen;
    } cases[] = {
        {1, kKLM, 0}, {2, kKLM, 2}, {-1, kKLM, 0}, {7, kKLM, 0}, {0, {{"L", "", "x", false, false}}, -1}, {0, {}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(chooseAvailable(c.entries, c.preferred), c.chosen) << c.preferred;

    EXPECT_EQ(choiceLabel(kKLM[0]), "K");
    EXPECT_EQ(choiceLabel({"K", "fast", "mov", true, false}), "K (fast)");
    EXPECT_EQ(choiceLabel(kKLM[1]), "L \xE2\x80\x94 needs a newer encoder");
    EXPECT_EQ(choiceLabel({"N", "", "n", false, false}), "N \xE2\x80\x94 not on this computer");
    EXPECT_EQ(choiceReason({"N", "other: text", "n", false, false}), "other: text");
    EXPECT_EQ(choiceRefusal(kKLM[1]), "L: needs a newer encoder");
    EXPECT_EQ(choiceRefusal(kKLM[0]), "");
    EXPECT_EQ(choiceRefusal({"N", "", "n", false, false}), "N: not on this computer");
}

TEST(SaveChoices, Extensions) {
    const std::vector<std::string> formats = {"mov", "mp4", "m4a"};
    struct Case {
        const char* typed;
        const char* fixed;
    } cases[] = {
        {"/v/clip.MOV", "/v/clip.mp4"},          {"/v/notes.txt", "/v/notes.txt.mp4"}, {"/v/clip", "/v/clip.mp4"},
        {"/v/clip.mp4", "/v/clip.mp4"},          {"/v/clip.MP4", "/v/clip.MP4"},       {"/v/.mov", "/v/.mov.mp4"},
        {"/v.mov/clip", "/v.mov/clip.mp4"},      {"clip.m4a", "clip.mp4"},
    };
    for (const Case& c : cases) EXPECT_EQ(fixSaveExtension(c.typed, "mp4", formats), c.fixed) << c.typed;
    EXPECT_EQ(fixSaveExtension("/v/clip.mov", "", formats), "/v/clip.mov");

    const std::vector<std::string> subtitles = {"srt", "vtt"};
    EXPECT_EQ(withDefaultExtension("/s/subs", "srt", subtitles), "/s/subs.srt");
    EXPECT_EQ(withDefaultExtension("/s/subs.VTT", "srt", subtitles), "/s/subs.VTT");
    EXPECT_EQ(withDefaultExtension("/s/notes.txt", "srt", subtitles), "/s/notes.txt.srt");
    EXPECT_EQ(withDefaultExtension("/s/Name.CQUOR", "cquor", {"cquor"}), "/s/Name.CQUOR");
    EXPECT_EQ(withDefaultExtension("/s/subs", "", {}), "/s/subs");
    EXPECT_EQ(pathExtension(".."), "");
    EXPECT_EQ(pathExtension("a/.hidden"), "");
    EXPECT_EQ(pathExtension("a/b.TAR.GZ"), ".gz");
}

// The panel's widgets as plain values, with what the events did to them.
struct FakeControls : PanelControls {
    std::map<int, bool> ticks{{kAudioBox, false}};
    std::map<int, bool> enabled{{kAudioBox, true}, {kOption1Box, true}};
    std::map<int, std::string> texts;
    int format = 0;
    int type = 1;
    std::string defaultExtension = "mov";
    std::vector<std::string> refusals;

    bool checked(int id, bool& t) override {
        if (!ticks.count(id)) return false;
        t = ticks[id];
        return true;
    }
    void setChecked(int id, bool t) override { ticks[id] = t; }
    void setEnabled(int id, bool e) override { enabled[id] = e; }
    void setText(int id, const std::string& t) override { texts[id] = t; }
    bool selectedItem(int id, int& index) override {
        index = format;
        return id == kFormatMenu && format >= 0;
    }
    void selectItem(int, int index) override { format = index; }
    int selectedType() override { return type; }
    void selectType(int t) override { type = t; }
    void setDefaultExtension(const std::string& e) override { defaultExtension = e; }
    void refuse(const std::string& text) override { refusals.push_back(text); }
};

TEST(PanelEvents, FormatMenuStatusRefusalAndAudioLock) {
    PanelEvents events;
    events.setFormats(kKLM);
    events.setControls(true, true, true, false);
    FakeControls c;
    events.applyAudioLock(c, 0);
    EXPECT_FALSE(events.audioLocked());

    // L: the status line says why, and Save is refused with the same reason.
    c.format = 1;
    events.itemSelected(c, kFormatMenu, 1);
    EXPECT_EQ(c.type, 2);
    EXPECT_EQ(c.defaultExtension, "mp4");
    EXPECT_EQ(c.texts[kStatusLine], "\xE2\x9A\xA0 L: needs a newer encoder \xE2\x80\x94 Save refuses it");
    EXPECT_FALSE(events.fileOk(c));
    EXPECT_EQ(c.refusals, std::vector<std::string>{"L: needs a newer encoder\n\nChoose another one in the menu."});

    // M ticks and locks Audio; K gives the user's tick back.
    c.format = 2;
    events.itemSelected(c, kFormatMenu, 2);
    EXPECT_TRUE(c.ticks[kAudioBox]);
    EXPECT_FALSE(c.enabled[kAudioBox]);
    EXPECT_FALSE(c.enabled[kOption1Box]);
    EXPECT_EQ(c.texts[kStatusLine], "");
    EXPECT_TRUE(events.fileOk(c));
    c.format = 0;
    events.itemSelected(c, kFormatMenu, 0);
    EXPECT_FALSE(c.ticks[kAudioBox]);
    EXPECT_TRUE(c.enabled[kAudioBox]);
    EXPECT_TRUE(c.enabled[kOption1Box]);

    // Picking type 3 in the type menu moves the format menu and locks again.
    c.type = 3;
    events.typeChanged(c);
    EXPECT_EQ(c.format, 2);
    EXPECT_EQ(c.defaultExtension, "m4a");
    EXPECT_TRUE(events.audioLocked());
    EXPECT_FALSE(events.rememberedAudio());
    // Other controls and entries out of range change nothing.
    events.itemSelected(c, kExportMenu, 0);
    events.itemSelected(c, kFormatMenu, 3);
    c.type = 0;
    events.typeChanged(c);
    EXPECT_EQ(c.format, 2);
    EXPECT_EQ(c.type, 0);
}

TEST(PanelEvents, WithoutFormatsSaveIsAcceptedAndNothingMoves) {
    PanelEvents events;
    FakeControls c;
    c.format = -1;
    EXPECT_TRUE(events.fileOk(c));
    events.typeChanged(c);
    events.applyAudioLock(c, 0);
    EXPECT_EQ(c.format, -1);
    EXPECT_TRUE(c.refusals.empty());
    events.buttonClicked(kChooseFolderButton);
    EXPECT_TRUE(events.chooseFolderPressed());
}

}  // namespace
