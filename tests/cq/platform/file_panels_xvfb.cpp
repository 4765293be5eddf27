// The GTK file panels inside a virtual X server: each test runs a script of
// steps from the panel's own modal loop, acting with xdotool keys and on
// the panel's widgets, and checks what the panel answers.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "cq/app/doc_window.h"
#include "cq/platform/file_panels.h"
#include "dravkit/ui/platform/file_panels.h"
#include "dravkit/ui/platform/panel_events.h"
#include "tests/cq/platform/panel_script.h"

namespace {

namespace fs = std::filesystem;
using namespace dravkit::ui::platform;
using namespace cq::testing;

std::string comboItem(GtkWidget* combo, int index) {
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
    GtkTreeIter it;
    if (!gtk_tree_model_iter_nth_child(model, &it, nullptr, index)) return {};
    gchar* text = nullptr;
    gtk_tree_model_get(model, &it, 0, &text, -1);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

std::string filterName(GtkWidget* dialog) {
    GtkFileFilter* f = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(dialog));
    return f && gtk_file_filter_get_name(f) ? gtk_file_filter_get_name(f) : "";
}

bool active(GtkWidget* box) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(box)); }
bool sensitive(GtkWidget* w) { return gtk_widget_get_sensitive(w); }

class FilePanels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The file chooser keeps its settings: not in this machine's dconf.
        g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    }
    void SetUp() override {
        dir = fs::temp_directory_path() / ("cq-panels-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        cq::platform::installFilePanels();
    }
    void TearDown() override {
        cq::platform::uninstallFilePanels();
        fs::remove_all(dir);
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    }
    std::optional<std::string> showSavePanelFor(SaveOptions& o) {
        return savePanel({dir.string(), "clip", "Export", {}}, &o);
    }
    fs::path dir;
};

const std::vector<PanelChoice> kKLM = {
    {"K", "", "mov", true, false},
    {"L", "L: needs a newer encoder", "mp4", false, false},
    {"M", "", "m4a", true, true},
};

TEST_F(FilePanels, GreyFormatIsRefusedAndSoundOnlyLocksAudio) {
    std::vector<PanelChoice> formats = kKLM;
    int formatIndex = 1;
    bool audio = false, option1 = false, option2 = true;
    SaveOptions o;
    o.formatChoices = &formats;
    o.formatIndex = &formatIndex;
    o.formatLabel = "Codec:";
    o.audio = &audio;
    o.option1Label = "Open when done";
    o.option1 = &option1;
    o.option2Label = "Chapters";
    o.option2 = &option2;
    GtkWidget *combo = nullptr, *audioBox = nullptr, *option1Box = nullptr;
    Script script({
        whenShown(chooser, [&](GtkWidget* d) {
            EXPECT_EQ(cq::app::modalDepth(), 1);
            combo = control(d, kFormatMenu);
            audioBox = control(d, kAudioBox);
            option1Box = control(d, kOption1Box);
            ASSERT_TRUE(combo && audioBox && option1Box);
            // K preselected: L, preferred, is grey.
            EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(combo)), 0);
            EXPECT_EQ(filterName(d), "K");
            EXPECT_EQ(comboItem(combo, 1), "L \xE2\x80\x94 needs a newer encoder");
            gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 1);
            EXPECT_EQ(filterName(d), "L \xE2\x80\x94 needs a newer encoder");
            EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(control(d, kStatusLine))),
                         "\xE2\x9A\xA0 L: needs a newer encoder \xE2\x80\x94 Save refuses it");
            keys("Return");
        }),
        whenShown(message, [&](GtkWidget* m) {
            gchar *text = nullptr, *detail = nullptr;
            g_object_get(m, "text", &text, "secondary-text", &detail, nullptr);
            EXPECT_STREQ(text, "L: needs a newer encoder");
            EXPECT_STREQ(detail, "Choose another one in the menu.");
            g_free(text);
            g_free(detail);
            keys("Return");
        }),
        [&] {
            if (message()) return false;
            EXPECT_NE(chooser(), nullptr);  // still open after the refusal
            gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 2);
            EXPECT_TRUE(active(audioBox));
            EXPECT_FALSE(sensitive(audioBox));
            EXPECT_FALSE(sensitive(option1Box));
            gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
            EXPECT_FALSE(active(audioBox));
            EXPECT_TRUE(sensitive(audioBox));
            EXPECT_TRUE(sensitive(option1Box));
            gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 2);
            keys("Return");
            return true;
        },
    });
    const auto path = showSavePanelFor(o);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(path, std::optional<std::string>((dir / "clip.m4a").string()));
    EXPECT_EQ(formatIndex, 2);
    EXPECT_FALSE(audio);  // the user's tick, not the one M forced
    EXPECT_FALSE(option1);
    EXPECT_TRUE(option2);
    EXPECT_EQ(cq::app::modalDepth(), 0);
}

TEST_F(FilePanels, TypeAndFormatMenusFollowEachOtherAndCancelWritesNothing) {
    std::vector<PanelChoice> formats = kKLM;
    int formatIndex = 0;
    bool audio = true;
    SaveOptions o;
    o.formatChoices = &formats;
    o.formatIndex = &formatIndex;
    o.formatLabel = "Format:";
    o.audio = &audio;
    Script script({
        whenShown(chooser, [&](GtkWidget* d) {
            GtkWidget* combo = control(d, kFormatMenu);
            ASSERT_NE(combo, nullptr);
            GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(d));
            ASSERT_EQ(g_slist_length(filters), 3u);
            gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(d), GTK_FILE_FILTER(g_slist_nth_data(filters, 2)));
            EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(combo)), 2);
            gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
            EXPECT_EQ(gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(d)), g_slist_nth_data(filters, 0));
            gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 2);
            g_slist_free(filters);
            keys("Escape");
        }),
    });
    EXPECT_EQ(showSavePanelFor(o), std::nullopt);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(formatIndex, 0);
    EXPECT_TRUE(audio);
}

TEST_F(FilePanels, ChooseFolderReopensAsAFolderPanel) {
    fs::create_directories(dir / "clips");
    Script script({
        whenShown(chooser, [&](GtkWidget* d) {
            EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(d)), GTK_FILE_CHOOSER_ACTION_OPEN);
            EXPECT_EQ(cq::app::modalDepth(), 1);
            GtkWidget* button = control(d, kChooseFolderButton);
            ASSERT_NE(button, nullptr);
            gtk_button_clicked(GTK_BUTTON(button));
        }),
        whenShown(
            [] {
                GtkWidget* d = chooser();
                return d && gtk_file_chooser_get_action(GTK_FILE_CHOOSER(d)) == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                           ? d
                           : nullptr;
            },
            [&](GtkWidget* d) {
                EXPECT_EQ(cq::app::modalDepth(), 2);
                EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d)), "Import Media");
                GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
                ASSERT_NE(ok, nullptr);
                EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(ok)), "Import");
                EXPECT_TRUE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(d)));
                keys("Escape");
            }),
    });
    EXPECT_TRUE(chooseMediaToImport(dir.string(), "Import Media").empty());
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(cq::app::modalDepth(), 0);
}

TEST_F(FilePanels, ReplacingIsAskedForTheNameWithItsExtension) {
    std::ofstream((dir / "clip.cquor").string()) << "kept";
    Script script({
        whenShown(chooser, [&](GtkWidget*) { keys("Return"); }),
        whenShown(message, [&](GtkWidget* m) {
            gchar* text = nullptr;
            g_object_get(m, "text", &text, nullptr);
            EXPECT_NE(std::string(text).find("\xE2\x80\x9C" "clip.cquor\xE2\x80\x9D"), std::string::npos) << text;
            g_free(text);
            keys("Escape");  // not replaced: the panel stays open
        }),
        [&] {
            GtkWidget* d = chooser();
            if (message() || !d) return false;
            gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(d), "other");
            keys("Return");
            return true;
        },
    });
    EXPECT_EQ(chooseSaveFile(dir.string(), "clip", "Save Sequence", "cquor"),
              std::optional<std::string>((dir / "other.cquor").string()));
    EXPECT_TRUE(script.finished());
    std::ifstream in((dir / "clip.cquor").string());
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "kept");
}

}  // namespace
