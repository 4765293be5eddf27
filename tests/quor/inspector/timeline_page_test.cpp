// The timeline's page: format and rate cells and fields driven through the
// toolkit, the colour rows, and the format and rate commands with the Auto
// Cadrell items they carry along.
#include "tests/quor/inspector/panel_fixture.h"

namespace inspectortest {
namespace {

struct TimelinePage : PanelTest {
    void SetUp() override {
        panel.h = 1400;  // the whole page in the room
        PanelTest::SetUp();
    }
    // Cell k of a named choice row.
    void pick(const std::string& name, int k) {
        const Rect r = rect(name);
        const int n = app->namedRects.at(name).segments;
        click(Rect{r.x + r.w * float(k) / float(n), r.y, r.w / float(n), r.h});
    }
    ds::Item& cadrellItem(const std::string& id, std::int64_t start, std::size_t track) {
        ds::Item& i = addClip(id, start, 100, "", track);
        i.kind = ds::ItemKind::cadrell;
        return i;
    }
    // The Auto Cadrell controls: each key stored in the item's settings,
    // joining the newest step when asked.
    void installCadrellControls() {
        app->editServices.cadrellSet = [this](const std::string& id, const std::string& key, const std::string& value,
                                              const std::string&, bool join) {
            auto edit = [&](ds::Sequence& s) {
                ds::Json& settings = s.findItem(id)->cadrell.settings;
                if (settings.kind != ds::Json::Object) settings = ds::Json::makeObject();
                settings.set(key, ds::Json::makeString(value));
            };
            if (join) app->document.noteChange("Set " + key, edit, "the test");
            else app->document.commitStep("Set " + key, edit);
            return std::string();
        };
    }
    std::string setting(const std::string& id, const std::string& key) {
        const ds::Json* v = item(id).cadrell.settings.find(key);
        return v ? v->string() : "";
    }
};

TEST_F(TimelinePage, FormatCellsChangeOnlyAnotherSize) {
    EXPECT_EQ(quor::formatPresetOf(1920, 1080), 0);
    EXPECT_EQ(quor::formatPresetOf(1080, 1350), 5);
    EXPECT_EQ(quor::formatPresetOf(1000, 1000), -1);  // Custom
    struct Case {
        int width, height;
        const char* row;
        int cell;
        int stepsAdded, newWidth, newHeight;
    } cases[] = {
        {1920, 1080, "timeline.format", 0, 0, 1920, 1080},    // the selected 1080p
        {1000, 1000, "timeline.format2", 2, 0, 1000, 1000},   // Custom changes nothing
        {1920, 1080, "timeline.format2", 2, 0, 1920, 1080},
        {1920, 1080, "timeline.format", 3, 1, 1080, 1920},    // 9:16
        {1000, 1000, "timeline.format2", 1, 1, 1080, 1350},   // 4:5
    };
    for (const Case& c : cases) {
        app->document.live.width = c.width, app->document.live.height = c.height;
        frame();
        const std::size_t before = steps();
        pick(c.row, c.cell);
        EXPECT_EQ(steps(), before + std::size_t(c.stepsAdded)) << c.row << " " << c.cell;
        EXPECT_EQ(app->document.live.width, c.newWidth);
        EXPECT_EQ(app->document.live.height, c.newHeight);
    }
    EXPECT_EQ(lastLabel(), "Change Format");
}

TEST_F(TimelinePage, TypedSizesAreClampedTo16Through16384) {
    struct Case {
        const char* typed;
        int width;
    } cases[] = {{"8", 16}, {"20000", 16384}, {"1280.6", 1281}};
    for (const Case& c : cases) {
        retype("timeline.width", c.typed);
        EXPECT_EQ(app->document.live.width, c.width) << c.typed;
        EXPECT_EQ(app->document.live.height, 1080);
    }
    EXPECT_EQ(app->setSequenceFormat(1281, 1080, "the test", false), "the format is 1281x1080 already");
}

TEST_F(TimelinePage, ARateCellRetimesOnlyAnotherRate) {
    ds::Item& clip = addClip("c1", 50, 25);
    struct Case {
        ds::Rate before;
        int stepsAdded;
    } cases[] = {{{25, 1}, 0}, {{50, 2}, 1}};  // 50/2 is no preset: "25" is a change
    for (const Case& c : cases) {
        app->document.live.rate = c.before;
        frame();
        const std::size_t before = steps();
        pick("timeline.rate", 2);
        EXPECT_EQ(steps(), before + std::size_t(c.stepsAdded));
        EXPECT_EQ(app->document.live.rate.num, 25);
        EXPECT_EQ(app->document.live.rate.den, 1);
    }
    pick("timeline.rate2", 1);  // 50: the clip keeps its seconds
    EXPECT_EQ(lastLabel(), "Change Frame Rate");
    EXPECT_EQ(clip.start, 100);
    EXPECT_EQ(clip.duration, 50);
}

TEST_F(TimelinePage, RatesAnswerTheirTextOrARefusal) {
    struct Case {
        ds::Rate rate;
        std::string answer;
    } cases[] = {
        {{24000, 1001}, "frame rate 23.976"},
        {{48, 1}, "frame rate 48"},
        {{48, 1}, "the frame rate is that already"},
        {{0, 1}, "no frame rate 0/1: a rate is a positive count over a positive count, 1 to 1000 frames per second"},
        {{25, 0}, "no frame rate 25/0: a rate is a positive count over a positive count, 1 to 1000 frames per second"},
        {{-25, -1}, "no frame rate -25/-1: a rate is a positive count over a positive count, 1 to 1000 frames per second"},
        {{1, 2}, "no frame rate 1/2: a rate is a positive count over a positive count, 1 to 1000 frames per second"},
        {{1001, 1}, "no frame rate 1001/1: a rate is a positive count over a positive count, 1 to 1000 frames per second"},
    };
    for (const Case& c : cases) {
        const ds::Rate was = app->document.live.rate;
        const std::size_t before = steps();
        EXPECT_EQ(app->setSequenceRate(c.rate, "MCP set_control"), c.answer);
        if (c.answer.rfind("frame rate ", 0) != 0) {
            EXPECT_EQ(steps(), before);
            EXPECT_TRUE(quor::sameRational(app->document.live.rate, was));
        }
    }
}

TEST_F(TimelinePage, ToneMapCellsFollowTheOutputSpace) {
    struct Case {
        const char* output;
        const char* stored;
        int cells;
        int pickCell;  // a cell other than the one shown selected
        const char* label;
        const char* value;
    } cases[] = {
        {"hlg", "", 3, 1, "Change HDR Tone Mapping", "1000"},
        {"pq", "1000", 3, 2, "Change HDR Tone Mapping", "4000"},
        {"rec709", "1000", 2, 1, "Change SDR Tone Mapping", "soft"},  // "1000" shows None on SDR
    };
    apptest::LogTap log("inspector");
    for (const Case& c : cases) {
        app->document.live.outputSpace = c.output;
        app->document.live.toneMap = c.stored;
        frame();
        EXPECT_EQ(app->namedRects.at("timeline.tonemap").segments, c.cells) << c.output;
        pick("timeline.tonemap", c.pickCell);
        EXPECT_EQ(lastLabel(), c.label);
        EXPECT_EQ(saved().toneMap, c.value);
    }
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "the SDR tone mapping Soft (an undo step): idle: the working space holds nothing above white"),
              lines.end());
    // None on SDR when stored "1000": picking None again is no change.
    app->document.live.toneMap = "1000";
    frame();
    const std::size_t before = steps();
    pick("timeline.tonemap", 0);
    EXPECT_EQ(steps(), before);
}

TEST_F(TimelinePage, SpacesAreStoredAsTheirKeys) {
    pick("timeline.working", 1);
    EXPECT_EQ(lastLabel(), "Change Working Space");
    pick("timeline.output2", 0);
    EXPECT_EQ(lastLabel(), "Change Output Space");
    const ds::Sequence s = saved();
    EXPECT_EQ(s.workingSpace, "rec709");
    EXPECT_EQ(s.outputSpace, "pq");
    frame();
    EXPECT_EQ(app->namedRects.at("timeline.tonemap").segments, 3);  // HDR from the next frame
}

TEST_F(TimelinePage, FormatAndRateCarryTheAutoCadrellItemsInOneStep) {
    installCadrellControls();
    cadrellItem("ac1", 0, 0);
    cadrellItem("ac2", 200, 1);
    apptest::LogTap log("inspector");
    const std::size_t before = steps();
    EXPECT_EQ(app->setSequenceFormat(1080, 1920, "MCP set_control", false), "format 1080x1920");
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(lastLabel(), "Change Format");
    EXPECT_EQ(setting("ac1", "output"), "1080x1920");
    EXPECT_EQ(setting("ac2", "output"), "1080x1920");
    ASSERT_FALSE(log.lines().empty());
    const std::string line = log.lines().back();
    EXPECT_NE(line.find("; the Cadrell items' OUTPUT: ac1 output 1080x1920; ac2 output 1080x1920"), std::string::npos)
        << line;

    EXPECT_EQ(app->setSequenceRate({30, 1}, "MCP set_control"), "frame rate 30");
    EXPECT_EQ(steps(), before + 2);
    EXPECT_EQ(setting("ac2", "fps"), "30");

    app->undo("the test");  // the rate and the items' fps together
    EXPECT_EQ(setting("ac2", "fps"), "");
    app->undo("the test");
    EXPECT_EQ(app->document.live.width, 1920);
    EXPECT_EQ(setting("ac1", "output"), "");
}

TEST_F(TimelinePage, AFormatInTheLastStepAddsNoStep) {
    app->document.commitStep("Duplicate Timeline", [](ds::Sequence& s) { s.name = "copy"; });
    const std::size_t before = steps();
    app->editServices.setSequenceFormat(1080, 1080, "Duplicate Timeline");
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(app->document.live.width, 1080);
    app->undo("the test");
    EXPECT_EQ(app->document.live.width, 1920);
    EXPECT_NE(app->document.live.name, "copy");
}

}  // namespace
}  // namespace inspectortest
