#include "quor/document/undo_history.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A project that is one text.
struct TextHistory : quor::UndoHistory {
    std::string state = "0";
    std::string snapshot() const override { return state; }
    void readBack(const std::string& text) override { state = text; }
    void commit(const std::string& label, const std::string& to) {
        commitWith(label, [&] { state = to; });
    }
};

std::uint64_t bytesOfLists(const quor::UndoHistory& h) {
    std::uint64_t n = 0;
    for (const auto& s : h.undoSteps) n += s.snapshot.size();
    for (const auto& s : h.redoSteps) n += s.snapshot.size();
    return n;
}

TEST(UndoHistory, GenerationsFollowTheSavedState) {
    TextHistory h;
    h.changeCounter = 1;  // as just opened: generation 0, saved 0
    std::vector<std::string> labels;
    h.onStep = [&](const std::string& l) { labels.push_back(l); };
    h.commit("A", "a");
    EXPECT_EQ(h.generation, 2u);
    h.commit("B", "b");
    EXPECT_EQ(h.generation, 3u);
    EXPECT_TRUE(h.unsaved());
    ASSERT_TRUE(h.undo());
    EXPECT_EQ(h.generation, 2u);
    EXPECT_EQ(h.state, "a");
    ASSERT_TRUE(h.undo());
    EXPECT_EQ(h.generation, 0u);
    EXPECT_FALSE(h.unsaved());
    EXPECT_EQ(h.state, "0");
    EXPECT_FALSE(h.undo());
    ASSERT_TRUE(h.redo());
    EXPECT_EQ(h.generation, 2u);
    EXPECT_EQ(h.state, "a");
    EXPECT_EQ(h.lastStepLabel(), "A");
    EXPECT_EQ(h.lastRedoLabel(), "B");
    EXPECT_EQ(labels, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(h.snapshotBytes, bytesOfLists(h));
    EXPECT_EQ(h.revision, 5u);
}

TEST(UndoHistory, ScrubKeysMergeWhileNothingCanBeRedone) {
    TextHistory h;
    std::uint64_t key = 7;
    h.scrubKey = [&] { return key; };
    h.commit("Drag", "1");
    h.commit("Drag", "2");
    EXPECT_EQ(h.undoSteps.size(), 1u);
    EXPECT_EQ(h.state, "2");
    ASSERT_TRUE(h.undo());
    EXPECT_EQ(h.state, "0");

    // With a step to redo, the same key starts a new step.
    h.commit("Drag", "3");
    ASSERT_TRUE(h.undo());
    ASSERT_TRUE(h.redo());  // comes back with key 0
    h.commit("Drag", "4");
    EXPECT_EQ(h.undoSteps.size(), 2u);
    EXPECT_EQ(h.undoSteps.front().scrubKey, 0u);

    key = 0;  // 0 never merges
    h.commit("Set", "5");
    h.commit("Set", "6");
    EXPECT_EQ(h.undoSteps.size(), 4u);
    EXPECT_EQ(h.snapshotBytes, bytesOfLists(h));
}

TEST(UndoHistory, NoteChangeKeepsRedoAndCommitDropsIt) {
    TextHistory h;
    h.commit("A", "a");
    h.commit("B", "bb");
    ASSERT_TRUE(h.undo());
    auto gen = h.generation;
    h.noteChangeWith("Drag", [&] { h.state = "a2"; }, "the drag's step");
    EXPECT_EQ(h.redoSteps.size(), 1u);
    EXPECT_GT(h.generation, gen);
    h.commit("C", "c");
    EXPECT_TRUE(h.redoSteps.empty());
    EXPECT_EQ(h.snapshotBytes, bytesOfLists(h));
}

TEST(UndoHistory, LimitsDropTheOldestSteps) {
    TextHistory h;
    for (int i = 1; i <= 501; ++i) h.commit(std::string("S") += std::to_string(i), std::to_string(i));
    EXPECT_EQ(h.undoSteps.size(), 500u);
    EXPECT_EQ(h.undoSteps.front().label, "S2");
    EXPECT_EQ(h.snapshotBytes, bytesOfLists(h));

    // One snapshot over the size limit goes at once; the change stays.
    TextHistory big;
    big.pushStep({"Huge", std::string(quor::UndoHistory::kMaxSnapshotBytes + 1, 'x'), 0, 0}, "");
    EXPECT_TRUE(big.undoSteps.empty());
    EXPECT_EQ(big.snapshotBytes, 0u);
    EXPECT_TRUE(big.unsaved());
}

TEST(UndoHistory, FailedEditMakesNoStep) {
    TextHistory h;
    h.commit("A", "a");
    auto gen = h.generation, rev = h.revision;
    EXPECT_THROW(h.commitWith("Bad", [] { throw std::runtime_error("no"); }), std::runtime_error);
    EXPECT_EQ(h.undoSteps.size(), 1u);
    EXPECT_EQ(h.generation, gen);
    EXPECT_EQ(h.revision, rev);
}

TEST(UndoHistory, PushedStepEmptiesRedo) {
    TextHistory h;
    h.commit("A", "a");
    ASSERT_TRUE(h.undo());
    quor::UndoHistory::Step s{"Rename Timeline", h.snapshot(), h.generation, 0};
    h.state = "renamed";
    h.pushStep(std::move(s), "detail");
    EXPECT_TRUE(h.redoSteps.empty());
    EXPECT_EQ(h.lastStepLabel(), "Rename Timeline");
    ASSERT_TRUE(h.undo());
    EXPECT_EQ(h.state, "0");
    EXPECT_FALSE(h.unsaved());
}

}  // namespace
