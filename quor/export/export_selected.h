#pragma once
// Export Selected: chosen clips of an Auto Cadrell item written as one movie
// of joined parts, or as one movie per clip one after the other.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "quor/export/export_movie.h"

namespace dravkit::sequence {
struct Item;
}

namespace quor {

struct CadrellResult;
class QuorApp;

// One movie to write: its path, the Auto Cadrell item's id and its clip
// numbers (from 0, sorted, without repeats).
struct ExportSelectedJob {
    std::string path;
    std::string itemId;
    std::vector<std::int32_t> clips;
};

// What a window keeps for Export Selected: the per-clip movies of a
// one-file-per-clip run not started yet, the panel's check box as it was last
// left, and what the Auto Cadrell inspector tells (none of these set: no
// Group scope, and every item exports its renders).
struct ExportSelectedState {
    std::deque<ExportSelectedJob> queue;
    bool perClip = false;
    // The inspector's effects scope is Group.
    std::function<bool()> groupScope;
    // The clips of the group the item's inspector shows.
    std::function<std::vector<std::int32_t>(const std::string& itemId)> shownGroupClips;
    // The item's RENDERS "Export" choice: true for Renders, false for Originals.
    std::function<bool(const std::string& itemId)> exportsRenders;
};

// The window's state; it goes with the window.
ExportSelectedState& exportSelectedState(const QuorApp& app);

// The clip numbers chosen in an Auto Cadrell item (unsorted), `itemId`
// getting their item: the item's clip selection, else with the Group scope
// the shown group of the first selected item that has one. Empty when none.
std::vector<std::int32_t> selectedCadrellClips(const QuorApp& app, std::string& itemId);

// File > Export Selected can run: no export in the window (a still's too)
// and a clip chosen.
bool canExportSelected(const QuorApp& app);

// Starts Export Selected: one movie of the chosen clips, or one per clip
// (queued). The answer begins with "Export Selected:" when an export started.
std::string exportSelected(QuorApp& app, const std::string& path, bool perClip, const std::string& sourceName);
// Starts one movie; false when it did not start (shown and logged).
bool startExportSelected(QuorApp& app, const ExportSelectedJob& job, const std::string& sourceName);
// After the window's export ended with `state`: the next queued clip follows
// a written one, anything else empties the queue. Answers the failure a
// scripted run stops on, else empty.
std::string continueExportSelected(QuorApp& app, int state);

// Sorted ascending without repeats.
std::vector<std::int32_t> sortedClips(std::vector<std::int32_t> clips);

// The frames of sorted clip numbers of an Auto Cadrell item's cut plan,
// clamped to the item; neighbouring clips that touch make one part.
std::vector<ExportPart> cadrellClipParts(const dravkit::sequence::Item& item, const CadrellResult& result, double fps,
                                         const std::vector<std::int32_t>& clips);

// "…/Cut.mov" and clip number 20 -> "…/Cut-clip-21.mov".
std::string perClipPath(const std::string& path, std::int32_t clip);

// "00:00:04:10+36, 00:00:09:00+12": each part's first frame as a timecode
// from `startTimecode` at the rate, and its frame count.
std::string partsText(const std::vector<ExportPart>& parts, std::int64_t startTimecode,
                      const dravkit::sequence::Rate& rate);

}  // namespace quor
