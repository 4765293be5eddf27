#pragma once
// The undo and redo lists of an open project: whole-project snapshots as text,
// the change counters and the limits. The document supplies what a snapshot is
// and how one is read back.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "quor/document/snapshot_text.h"

namespace quor {

class UndoHistory {
public:
    struct Step {
        std::string label;
        SnapshotText snapshot;         // the whole project as project document text
        std::uint64_t generation = 0;  // of the state the snapshot holds
        std::uint64_t scrubKey = 0;    // 0 never merges
    };

    static constexpr std::size_t kMaxUndoSteps = 500;
    static constexpr std::uint64_t kMaxSnapshotBytes = 268435456;

    UndoHistory() = default;
    UndoHistory(const UndoHistory&) = default;
    UndoHistory(UndoHistory&&) = default;
    UndoHistory& operator=(const UndoHistory&) = default;
    UndoHistory& operator=(UndoHistory&&) = default;
    virtual ~UndoHistory() = default;

    std::function<void(const std::string& label)> onStep;
    std::function<std::uint64_t()> scrubKey;

    std::uint64_t generation = 0;       // differs from savedGeneration exactly while unsaved
    std::uint64_t savedGeneration = 0;
    std::uint64_t changeCounter = 1;    // hands out generations
    std::uint64_t revision = 0;         // caches rebuild when it moves
    std::deque<Step> undoSteps;         // oldest first
    std::vector<Step> redoSteps;        // the step redone next last
    std::uint64_t snapshotBytes = 0;    // snapshot lengths of both lists

    virtual std::string snapshot() const = 0;
    virtual void readBack(const std::string& text) = 0;
    // The snapshot a step keeps; a history may share parts of it with the
    // snapshots it keeps already.
    virtual SnapshotText keep() { return snapshot(); }
    // Reads a kept snapshot back and answers the snapshot of the state it
    // replaced.
    virtual SnapshotText exchange(const SnapshotText& kept) {
        SnapshotText now = keep();
        readBack(kept.str());
        return now;
    }

    // Snapshot, then apply, as one step; merged into the last step while the
    // scrub key matches it and nothing can be redone.
    void commitWith(const std::string& label, const std::function<void()>& apply);
    // A change that belongs to a step already made.
    void noteChangeWith(const std::string& label, const std::function<void()>& apply,
                        const std::string& note);
    // A step the caller built and whose change it made.
    void pushStep(Step&& step, const std::string& note);

    void trimUndo();
    bool undo();
    bool redo();
    std::string lastStepLabel() const;
    std::string lastRedoLabel() const;

    bool unsaved() const { return generation != savedGeneration; }

protected:
    void countChange();
    // Appends an undo step, drops the redo list and trims; counters untouched.
    void recordStep(Step&& step);
    void resetHistory();
    Step stepOfNow(const std::string& label);
};

}  // namespace quor
