#include "quor/document/undo_history.h"

#include "dravkit/log.h"

namespace quor {

namespace {

double megabytes(std::uint64_t bytes) { return static_cast<double>(bytes) / 1048576.0; }

// Undo and redo alike: the last step of one list is read back, and the state
// it replaces goes to the other list under the same label.
template <class From, class To>
bool stepAcross(UndoHistory& h, From& from, To& to) {
    if (from.empty()) return false;
    UndoHistory::Step now{from.back().label, h.exchange(from.back().snapshot), h.generation, 0};
    UndoHistory::Step kept = std::move(from.back());
    from.pop_back();
    h.snapshotBytes += now.snapshot.size();
    h.snapshotBytes -= kept.snapshot.size();
    h.generation = kept.generation;
    ++h.revision;
    to.push_back(std::move(now));
    return true;
}

}  // namespace

void UndoHistory::countChange() {
    generation = ++changeCounter;
    ++revision;
}

UndoHistory::Step UndoHistory::stepOfNow(const std::string& label) {
    return Step{label, keep(), generation, 0};
}

void UndoHistory::recordStep(Step&& step) {
    snapshotBytes += step.snapshot.size();
    undoSteps.push_back(std::move(step));
    for (const Step& s : redoSteps) snapshotBytes -= s.snapshot.size();
    redoSteps.clear();
    trimUndo();
}

void UndoHistory::resetHistory() {
    changeCounter = 1;
    undoSteps.clear();
    redoSteps.clear();
    snapshotBytes = 0;
    ++revision;
}

void UndoHistory::commitWith(const std::string& label, const std::function<void()>& apply) {
    std::uint64_t key = scrubKey ? scrubKey() : 0;
    if (key != 0 && !undoSteps.empty() && undoSteps.back().scrubKey == key && redoSteps.empty()) {
        apply();
        countChange();
        dravkit::logMessage("edit", "%s (%s)", label.c_str(), "the scrub's step");
        return;
    }
    Step step = stepOfNow(label);
    step.scrubKey = key;
    apply();  // an exception here leaves lists and counters as they were
    countChange();
    recordStep(std::move(step));
    dravkit::logMessage("edit", "%s (undo: %zu step(s), %.1f MB)", label.c_str(), undoSteps.size(),
                megabytes(snapshotBytes));
    if (onStep) onStep(label);
}

void UndoHistory::noteChangeWith(const std::string& label, const std::function<void()>& apply,
                                 const std::string& note) {
    apply();
    countChange();
    dravkit::logMessage("edit", "%s (%s)", label.c_str(), note.c_str());
}

void UndoHistory::pushStep(Step&& step, const std::string& note) {
    std::string label = step.label;
    countChange();
    recordStep(std::move(step));
    dravkit::logMessage("edit", "%s (%s; undo: %zu step(s), %.1f MB)", label.c_str(), note.c_str(),
                undoSteps.size(), megabytes(snapshotBytes));
    if (onStep) onStep(label);
}

void UndoHistory::trimUndo() {
    while (!undoSteps.empty() &&
           (undoSteps.size() > kMaxUndoSteps || snapshotBytes > kMaxSnapshotBytes)) {
        snapshotBytes -= undoSteps.front().snapshot.size();
        undoSteps.pop_front();
    }
}

bool UndoHistory::undo() { return stepAcross(*this, undoSteps, redoSteps); }

bool UndoHistory::redo() { return stepAcross(*this, redoSteps, undoSteps); }

std::string UndoHistory::lastStepLabel() const {
    return undoSteps.empty() ? std::string() : undoSteps.back().label;
}

std::string UndoHistory::lastRedoLabel() const {
    return redoSteps.empty() ? std::string() : redoSteps.back().label;
}

}  // namespace quor
