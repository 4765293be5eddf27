// Clip settings copied in one window paste in another through the GTK
// clipboard, under its own target; an unusable text there gives way to the
// process's own copy.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "cq/app/format_clipboard_gtk.h"
#include "quor/edit/clipboard.h"
#include "tests/quor/app/app_test_support.h"

namespace {

namespace ds = dravkit::sequence;

void pump() {
    for (int i = 0; i < 50; ++i) {
        while (gtk_events_pending()) gtk_main_iteration();
        g_usleep(2000);
    }
}

std::unique_ptr<quor::QuorApp> window(apptest::FakeClock& clock) {
    auto app = apptest::makeApp(clock);
    ds::Track track;
    track.id = app->document.live.newTrackId();
    app->document.live.tracks.push_back(track);
    return app;
}

ds::Item& clip(quor::QuorApp& app, const std::string& id, double gain) {
    ds::Item item;
    item.id = id;
    item.duration = 50;
    item.name = id;
    item.clip.source.path = "/m/" + id + ".mov";
    item.clip.gainDb = gain;
    auto& items = app.document.live.tracks.at(0).items;
    items.push_back(item);
    app.timeline.selection = {id};
    return items.back();
}

void giveGarbage(GtkClipboard*, GtkSelectionData* data, guint, gpointer) {
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, reinterpret_cast<const guchar*>("{}"), 2);
}

TEST(PasteSettingsClipboard, TwoWindowsThroughTheGtkClipboard) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    cq::app::installGtkFormatClipboard();
    apptest::FakeClock clock;
    auto first = window(clock);
    auto second = window(clock);
    clip(*first, "a", -9);
    clip(*second, "b", 0);

    EXPECT_EQ(first->copySettings("test"), "settings copied from a");
    pump();
    EXPECT_TRUE(quor::hasClipSettings(false));
    EXPECT_EQ(quor::systemClipboard().has(quor::clipsFormat()), false);
    quor::ClipSettings settings;
    std::string origin;
    ASSERT_TRUE(quor::readCopiedSettings(false, settings, origin));
    EXPECT_EQ(origin, "the pasteboard");
    EXPECT_EQ(second->pasteSettings(settings, {false, false, false, true, false}, origin, "test"),
              "Sound pasted onto 1 sound");
    EXPECT_EQ(second->document.live.findItem("b")->clip.gainDb, -9);

    // Another owner's unusable text under the target: the process's copy.
    const std::string target = quor::clipboardTarget(quor::clipSettingsFormat());
    GtkTargetEntry entry{const_cast<gchar*>(target.c_str()), 0, 0};
    ASSERT_TRUE(gtk_clipboard_set_with_data(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), &entry, 1, giveGarbage,
                                            nullptr, nullptr));
    pump();
    EXPECT_TRUE(quor::hasClipSettings(false));
    ASSERT_TRUE(quor::readCopiedSettings(false, settings, origin));
    EXPECT_EQ(origin, "this app's copy");
    EXPECT_EQ(settings.from, "a");
}

}  // namespace
