// The status line's render texts, hint and log keys for the renders and
// background work it gathered.
#include <gtest/gtest.h>

#include "quor/app/background_work.h"
#include "quor/timeline/render_map_status.h"

namespace {

using quor::BackgroundWork;
using quor::WorkRow;

WorkRow running(const std::string& name, const std::string& kind, double progress) {
    return {name, kind, progress, true, true};
}
WorkRow waiting(const std::string& name) { return {name, "Effects", -1, false, true}; }

TEST(RenderStatusTexts, StatusHintAndKeyByWhatRendersAndWaits) {
    struct Case {
        const char* what;
        BackgroundWork work;
        const char* status;
        const char* hint;
        const char* key;
    };
    BackgroundWork stabilizing;
    stabilizing.cadrellWaiting = 2;
    BackgroundWork held = stabilizing;
    held.pausedBy = "the export";
    BackgroundWork five;
    five.rows = {running("a.mov", "", 0.9996), waiting("r1"), waiting("r2"), waiting("r3"), waiting("r4"),
                 waiting("r5")};
    BackgroundWork two;
    two.rows = {running("", "Stabilization", -1), running("b.mov", "Effects", 0.5)};
    BackgroundWork neither;
    neither.rows = {{"the master's composite at 00:00:01:00", "Composite", -1, false, false}};
    const Case cases[] = {
        {"nothing", {}, "", "", ""},
        {"stabilizations", stabilizing, "Renders waiting \xC2\xB7 2 left",
         "Next: 2 after their source's stabilization", "waiting|2|"},
        {"held", held, "Renders paused \xC2\xB7 2 left",
         "Held by the export \xC2\xB7 Next: 2 after their source's stabilization", "waiting|2|the export"},
        {"five waiting", five, "Rendering a.mov \xC2\xB7 Effects 99% \xC2\xB7 5 left",
         "Next: r1 (Effects); r2 (Effects); r3 (Effects); and 2 more", "rendering|a.mov||5|"},
        {"two running", two, "Rendering a render \xC2\xB7 Stabilization \xC2\xB7 1 left",
         "Also rendering: b.mov (Effects) \xC2\xB7 Nothing else waits", "rendering||Stabilization|1|"},
        {"neither", neither, "Renders waiting \xC2\xB7 0 left", "Nothing else waits", "waiting|0|"},
    };
    for (const Case& c : cases) {
        const quor::AppServices::WorkTexts texts = quor::workTextsOf(c.work);
        EXPECT_EQ(texts.render, c.status) << c.what;
        EXPECT_EQ(texts.hint, c.hint) << c.what;
        EXPECT_EQ(texts.renderKey, c.key) << c.what;
    }
}

TEST(RenderStatusTexts, ProgressNeverChangesTheKey) {
    BackgroundWork work;
    work.rows = {running("a.mov", "Effects", 0.1), waiting("b.mov")};
    const std::string key = quor::renderStateKey(work);
    const std::string text = quor::renderStatusText(work);
    work.rows[0].progress = 0.7;
    EXPECT_EQ(quor::renderStateKey(work), key);
    EXPECT_NE(quor::renderStatusText(work), text);
}

TEST(RenderStatusTexts, PercentAndBackgroundWork) {
    EXPECT_EQ(quor::percentText(0.9996), "99%");
    EXPECT_EQ(quor::percentText(1.5), "99%");
    EXPECT_EQ(quor::percentText(-0.2), "0%");

    BackgroundWork work;
    work.counts = {{"thumbnails", -1}, {"proxies", 0}, {"waveforms", 12}};
    EXPECT_EQ(quor::backgroundText(work), "thumbnails \xC2\xB7 proxies 0 left \xC2\xB7 waveforms 12 left");
    EXPECT_EQ(quor::backgroundKey(work), "thumbnails, proxies, waveforms");
    EXPECT_EQ(quor::backgroundText({}), "");
    EXPECT_EQ(quor::workTextsOf(work).render, "");
}

}  // namespace
