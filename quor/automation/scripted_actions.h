#pragma once
// The scripted actions' runner state and the pieces of their values: key
// test answers, pointer gestures' modifiers and paths.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quor {

// The answer of an AI service key check.
struct GeminiKeyCheck {
    bool ok = false;
    std::string message;
    std::string detail;
    std::vector<std::string> lines;
};

// A key check in flight: the check's thread fills it under the mutex.
struct AiKeyTest {
    std::mutex mutex;
    bool done = false;
    GeminiKeyCheck result;
};

// The gesture options above the toolkit's 16 modifier bits.
enum ActionModifier : std::uint32_t {
    kActionDouble = 0x10000,
    kActionKeyN = 0x20000,
    kActionFlipAlt = 0x40000,
    kActionZoomHeld = 0x80000,
    kActionHover = 0x100000,
    kActionQuick = 0x200000,
};

struct ActionPoint {
    float x = 0, y = 0;
};

// Where the window's scripted actions are; the list itself stays in the
// launch options.
struct ScriptedActionRun {
    std::uint64_t next = 0;  // the action that runs now or next
    std::int32_t step = -1;  // frames the current action used; -1 not started
    double waitDeadline = 0;
    bool done = false;
    double endTime = 0;
    double currentSince = -1;  // when the current action became current
    std::shared_ptr<AiKeyTest> keyTest;
    double stillStart = 0;

    // The pointer gesture.
    ActionPoint from, to, via;
    bool hasVia = false;
    std::string palette;  // the effect palette's key; empty for the window
    std::int32_t retries = 0;
    std::uint32_t modifiers = 0;
    bool hold = false;
    bool heldAtEnd = false;
    std::uint64_t changeCountAtStart = 0;
    std::string description;
};

// "shift+double", "cmd,hold": the flags and the hold word; false when a word
// is none of the gesture's.
bool parseActionModifiers(const std::string& text, std::uint32_t& flags, bool& hold);
// One piece of a drag's value: the point's text and what follows its comma.
void splitActionPoint(const std::string& piece, std::string& point, std::string& rest);
// The point at fraction t of a path from `from` to `to`, through `via` at its
// middle when there is one.
ActionPoint dragPointAt(const ActionPoint& from, const ActionPoint& to, const ActionPoint* via, double t);

// A drop's value taken apart: the paths as given, the point's text and the
// modifier text (empty when none).
struct DropParts {
    std::vector<std::string> paths;
    std::string point;
    std::string modifiers;
};
DropParts splitDropValue(const std::string& value);

// An AI service key as the logs may name it: its kind and its length.
std::string describeAiKey(const std::string& key);

}  // namespace quor
