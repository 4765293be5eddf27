#pragma once
// A window's retime over a small sequence: its selection, playhead, shown
// messages, log lines and undo steps.

#include <gtest/gtest.h>

#include <mutex>

#include "../edit/notation.h"
#include "dravkit/log.h"
#include "quor/document/document.h"
#include "quor/timeline/retime.h"

namespace retimetest {

struct Retime : ::testing::Test {
    quor::Document document;
    std::set<std::string> selection;
    std::int64_t playhead = 0;
    bool panelOpen = false;
    bool editing = false;
    std::vector<std::string> messages;
    std::vector<std::string> log;
    std::mutex logLock;
    quor::ClipRetime r;

    void SetUp() override {
        r.document = &document;
        r.selection = &selection;
        r.playhead = &playhead;
        r.panelOpen = &panelOpen;
        r.fieldEditing = [this] { return editing; };
        r.showMessage = [this](const std::string& text, int kind) {
            messages.push_back(text + (kind == 1 ? " [held]" : ""));
        };
        dravkit::setLogListener([this](const char* tag, const std::string& text, bool) {
            const std::lock_guard<std::mutex> lock(logLock);
            log.push_back(std::string(tag) + ": " + text);
        });
    }
    void TearDown() override { dravkit::setLogListener({}); }

    void use(const std::string& notation) {
        document = quor::Document();
        document.live = edittest::parse(notation);
        selection.clear();
        messages.clear();
    }
    dravkit::sequence::Item& item(const std::string& id) { return *document.live.findItem(id); }
    std::string text() const { return edittest::dump(document.live); }
    std::string project() const { return edittest::documentOf(document.live); }
    // An answer without the note after it.
    static std::string head(const std::string& answer) { return answer.substr(0, answer.find(';')); }
    bool logged(const std::string& line) {
        const std::lock_guard<std::mutex> lock(logLock);
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    // Runs a refusal: it must answer `answer`, show it held, and change nothing.
    template <class F>
    void expectRefused(F&& run, const std::string& answer) {
        const std::string before = project();
        const std::size_t steps = document.undoSteps.size();
        messages.clear();
        EXPECT_EQ(run(), answer);
        EXPECT_EQ(project(), before);
        EXPECT_EQ(document.undoSteps.size(), steps);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), answer + " [held]");
    }
};

}  // namespace retimetest
