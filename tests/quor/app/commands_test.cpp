#include <gtest/gtest.h>

#include "app_test_support.h"
#include "dravkit/ui/key_event.h"
#include "quor/app/app_commands.h"

namespace {

using dravkit::ui::KeyEvent;

TEST(KeyChord, ReadsModifiersAndKeys) {
    struct Case {
        const char* chord;
        int key;
        unsigned modifiers;
        int character;
    } cases[] = {
        {"cmd+shift+z", 'Z', 8 | 1, 'z'},
        {"command+k", 'K', 8, 'k'},
        {"super+opt+alt+option+ctrl+control+1", '1', 8 | 4 | 2, '1'},
        {"shift+=", '=', 1, '='},
        {"cmd++", -1, 0, 0},  // "+" is no key
        {"space", 32, 0, ' '},
        {"escape", 256, 0, 0},
        {"return", 257, 0, 0},
        {"cmd+backslash", 92, 8, '\\'},
        {"lbracket", 91, 0, '['},
        {"f1", 290, 0, 0},
        {"f12", 301, 0, 0},
        {"`", '`', 0, '`'},
    };
    for (const Case& c : cases) {
        KeyEvent k;
        const bool read = quor::parseKeyChord(c.chord, k);
        EXPECT_EQ(read, c.key >= 0) << c.chord;
        if (!read) continue;
        EXPECT_EQ(k.key, c.key) << c.chord;
        EXPECT_EQ(k.modifiers, c.modifiers) << c.chord;
        EXPECT_EQ(k.character, c.character) << c.chord;
    }
}

TEST(KeyChord, RefusesWhatIsNotAKey) {
    for (const char* chord : {"cmd+K", "f01", "f0", "f13", "hyper+k", "", "Z", "cmd+", "pgup", "shift"}) {
        KeyEvent k;
        EXPECT_FALSE(quor::parseKeyChord(chord, k)) << chord;
    }
}

TEST(Dispatcher, UnknownNamesAnswerNothing) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    for (const char* name : {"", "zoom", "key", "nothing.at.all"}) EXPECT_EQ(app->command(name, "test"), "") << name;
}

TEST(Dispatcher, KeyChordsRunThroughTheWindowsKeys) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    EXPECT_EQ(app->command("key:cmd+K", "test"), "no such key: cmd+K");
    EXPECT_EQ(app->command("key:f01", "test"), "no such key: f01");
    EXPECT_EQ(app->command("key:hyper+k", "test"), "no such key: hyper+k");

    std::vector<KeyEvent> seen;
    app->keyDispatch = [&](const KeyEvent& k, const std::string& via) {
        seen.push_back(k);
        return "ran " + via;
    };
    EXPECT_EQ(app->command("key:cmd+shift+z", "test"), "ran cmd+shift+z");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].key, 'Z');
    EXPECT_EQ(seen[0].modifiers, 9u);
}

TEST(Dispatcher, FamiliesRunInTheOrderOfTheirSteps) {
    const auto& families = quor::commandFamilies();
    for (std::size_t i = 1; i < families.size(); ++i)
        EXPECT_LE(int(families[i - 1].step), int(families[i].step)) << families[i].name;
}

TEST(Dispatcher, FilePanelsWaitForTheFrameOrAreRefusedInScriptedRuns) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    EXPECT_EQ(app->filePanel(6, "--import-project F.cquor"), "");
    EXPECT_EQ(app->deferredPanel, 6);

    quor::QuorOptions scripted;
    scripted.save = "/tmp/x.cquor";
    auto run = apptest::makeApp(clock, scripted);
    EXPECT_EQ(run->filePanel(14, "--import-project F.cquor"),
              "a file panel: not in a scripted run (--import-project F.cquor)");
    EXPECT_EQ(run->filePanel(4, ""), "a file panel: not in a scripted run");
    EXPECT_EQ(run->deferredPanel, 0);
}

TEST(CommandValues, ByteSizesAndLeadingNumbers) {
    EXPECT_EQ(quor::byteSizeText(1048575), "1024 KB");
    EXPECT_EQ(quor::byteSizeText(1048576), "1.0 MB");
    EXPECT_EQ(quor::byteSizeText(1073741824.0), "1.00 GB");

    EXPECT_EQ(quor::leadingInteger("12x"), 12);
    EXPECT_EQ(quor::leadingInteger("-3"), -3);
    EXPECT_EQ(quor::leadingInteger("+7 beats"), 7);
    EXPECT_EQ(quor::leadingInteger("x"), 0);
    EXPECT_EQ(quor::leadingInteger(" 5"), 0);  // no trimming
    EXPECT_DOUBLE_EQ(quor::leadingReal("1.5x"), 1.5);
    EXPECT_DOUBLE_EQ(quor::leadingReal("-.25"), -0.25);
    EXPECT_DOUBLE_EQ(quor::leadingReal("2e3%"), 2000);
    EXPECT_DOUBLE_EQ(quor::leadingReal("inf"), 0);
    EXPECT_DOUBLE_EQ(quor::leadingReal("0x10"), 0);
}

}  // namespace
