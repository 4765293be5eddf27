// Which setter an item's control goes to, and which replies are refusals.
#include <gtest/gtest.h>

#include "automation_support.h"

namespace {

using automationtest::LineTap;

struct Calls {
    std::vector<std::string> log;
};

// Every setter slot filled; each records who was asked and answers `reply`.
void fillSetters(quor::QuorApp& app, Calls& calls, const std::string& reply) {
    auto setter = [&calls, reply](const char* name) {
        return [&calls, reply, name](const std::string& item, const std::string& control, const std::string& value,
                                     const std::string&) {
            calls.log.push_back(std::string(name) + " " + item + " " + control + "=" + value);
            return reply;
        };
    };
    quor::ScriptedCallees& c = app.scriptedCallees;
    c.hasFxTarget = [](const std::string& id) { return id == "i1" || id == "i2"; };
    c.setFxControl = setter("fx");
    c.setTransition = setter("transition");
    c.setTextClip = setter("text");
    c.setMotionClip = setter("motion");
    c.setUseAsGrid = [&calls](const std::vector<std::string>& ids, bool on, const std::string&) {
        calls.log.push_back("grid " + ids.front() + (on ? " on" : " off"));
        return std::string(ids.front() == "i2" ? "no sound" : "the grid follows i1");
    };
    app.editServices.cadrellSet = [&calls, reply](const std::string& id, const std::string& key,
                                                  const std::string& value, const std::string&, bool) {
        calls.log.push_back("cadrell " + id + " " + key + "=" + value);
        return reply;
    };
}

TEST(ItemRouter, EachControlGoesToItsSetter) {
    struct Case {
        const char* argument;
        const char* called;
    };
    const Case cases[] = {
        {"i4:fx-mix=0.5", "fx i4 fx-mix=0.5"},  // a transition's plug-in control
        {"i4:duration=12", "transition i4 duration=12"},
        {"i1:fx-gain=2", "fx i1 fx-gain=2"},
        {"i3:text=Hello", "text i3 text=Hello"},
        {"i1:grid=on", "grid i1 on"},
        {"i3:grid=on", "text i3 grid=on"},
        {"i9:bpm-half", "cadrell i9 bpm-half="},  // no "=": an empty value
        {"i1:fx=2", "cadrell i1 fx=2"},           // "fx" alone is no plug-in control
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        apptest::FakeClock clock;
        auto app = apptest::makeApp(clock);
        automationtest::loadThreeTracks(*app);
        Calls calls;
        fillSetters(*app, calls, "");
        app->applyItemSet(c.argument, "--cadrell-set");
        ASSERT_EQ(calls.log.size(), 1u);
        EXPECT_EQ(calls.log.front(), c.called);
    }
}

TEST(ItemRouter, RepliesThatAreNotDoneAreRefusedWithTheCallersName) {
    struct Case {
        const char* argument;
        const char* reply;
        bool done;
        const char* line;
    };
    const Case cases[] = {
        {"i1:grid=maybe", "", false, "error: --then-set i1:grid=maybe: grid=on or grid=off"},
        {"i2:grid=on", "", false, "error: --then-set i2:grid=on: no sound"},
        {"i9:cut=4", "", false, "error: --then-set i9:cut=4: "},  // an empty Auto Cadrell reply
        {"i9:cut=4", "i9 cut 4 (one step)", true, ""},
        {"i9:cut=4", "no Cadrell item i9", false, "error: --then-set i9:cut=4: no Cadrell item i9"},
        {"i4:duration=12", "i4: 12 frames", true, ""},
        {"i4:duration=12", "no such transition", false, "error: --then-set i4:duration=12: no such transition"},
        {"i3:size=9", "", true, ""},
        {"i3:size=9", "no control size", false, "error: --then-set i3:size=9: no control size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.argument) + " / " + c.reply);
        apptest::FakeClock clock;
        auto app = apptest::makeApp(clock);
        automationtest::loadThreeTracks(*app);
        Calls calls;
        fillSetters(*app, calls, c.reply);
        LineTap tap;
        EXPECT_EQ(app->applyItemSet(c.argument, "--then-set"), c.done);
        if (!c.done) EXPECT_TRUE(tap.has(c.line));
    }
}

TEST(ItemRouter, AMissingSetterIsARefusalNotASuccess) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    automationtest::loadThreeTracks(*app);
    LineTap tap;
    EXPECT_FALSE(app->applyItemSet("i4:fx-amount=3", "--cadrell-set"));
    EXPECT_FALSE(app->applyItemSet("i9:cut=4", "--cadrell-set"));
    EXPECT_TRUE(tap.has("error: --cadrell-set i4:fx-amount=3: not in this build"));
    EXPECT_TRUE(tap.has("error: --cadrell-set i9:cut=4: not in this build"));
}

}  // namespace
