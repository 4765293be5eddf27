// Cut All at the Playhead: every item strictly across the playhead on the
// unlocked tracks is cut, in one undo step.

#include "dravkit/log.h"
#include "dravkit/sequence/records.h"
#include "quor/edit/primitives.h"
#include "quor/app/quor_app.h"
#include "quor/document/timecode.h"

namespace quor {

using dravkit::sequence::Item;
using dravkit::sequence::Sequence;
using dravkit::sequence::Track;

std::string QuorApp::cutAllAtPlayhead(const std::string& why) {
    const Sequence& seq = document.live;
    const std::int64_t p = frame.playhead;
    const std::string t = formatTimecode(p + seq.startTimecode, seq.rate);
    std::vector<std::string> cutTracks, cutItems, summaries, labels, locked, edges;
    for (const Track& track : seq.tracks)
        for (const Item& item : track.items) {
            const std::int64_t end = item.start + item.duration;
            if (item.start < p && p < end) {
                if (track.locked) {
                    locked.push_back(itemSummary(seq, track, item));
                    continue;
                }
                if (std::find(cutTracks.begin(), cutTracks.end(), track.id) == cutTracks.end())
                    labels.push_back(seq.trackLabel(track));
                cutTracks.push_back(track.id);
                cutItems.push_back(item.id);
                summaries.push_back(itemSummary(seq, track, item));
            } else if (item.start == p || end == p) {
                edges.push_back(item.id + " (" + seq.trackLabel(track) + ")");
            }
        }
    const std::string lockedText = locked.empty() ? "" : "; locked, left whole: " + joinList(locked);
    const std::string edgeText = edges.empty() ? "" : "; an edge at the playhead, not cut: " + joinList(edges);
    const char* lockedNote = locked.empty() ? "" : " (a locked track's item left whole)";

    if (cutItems.empty()) {
        const std::string n = "nothing across the playhead at " + t;
        dravkit::logMessage("edit", "Cut All at the Playhead (%s): %s%s%s", why.c_str(), n.c_str(), lockedText.c_str(),
                            edgeText.c_str());
        showMessage("Cut All at the Playhead: " + n + lockedNote, 1);
        return n + lockedText;
    }

    std::vector<std::string> pieces;
    document.commitStep("Cut All at the Playhead",
                        [&](Sequence& s) { edit::splitItems(s, cutTracks, p, &pieces); });
    const Sequence& after = document.live;
    const bool matched = pieces.size() == cutItems.size();
    std::string cutList, itemList, animations, keys;
    for (std::size_t i = 0; i < cutItems.size(); ++i) {
        const std::string piece = matched ? pieces[i] : std::string();
        if (i) cutList += ", ", itemList += ", ";
        cutList += summaries[i] + (piece.empty() ? "" : " | " + piece);
        itemList += cutItems[i] + (piece.empty() ? "" : "|" + piece);
        const Item* left = after.findItem(cutItems[i]);
        const Item* right = piece.empty() ? nullptr : after.findItem(piece);
        if (!left || !right) continue;
        auto pair = [&](std::string& list, const std::string& a, const std::string& b) {
            list += dravkit::formatString("%s%s: %s | %s: %s", list.empty() ? "" : "; ", cutItems[i].c_str(),
                                          a.c_str(), piece.c_str(), b.c_str());
        };
        if (const std::string seg = segmentSummary(*left); !seg.empty()) pair(animations, seg, segmentSummary(*right));
        if (const std::string k = keyframeSummary(after, *left); !k.empty()) pair(keys, k, keyframeSummary(after, *right));
    }
    const std::string s = dravkit::formatString("%zu %s", cutItems.size(), cutItems.size() == 1 ? "item" : "items");
    dravkit::logMessage("edit", "Cut All at the Playhead (%s): %s cut at %s on %s: %s%s%s", why.c_str(), s.c_str(),
                        t.c_str(), joinList(labels).c_str(), cutList.c_str(), lockedText.c_str(), edgeText.c_str());
    if (!matched)
        dravkit::logMessage("edit", "Cut All at the Playhead: %zu piece(s) made for %s: %s", pieces.size(), s.c_str(),
                            itemList.c_str());
    if (!keys.empty()) dravkit::logMessage("edit", "Cut All at the Playhead: the keyframes over each piece: %s", keys.c_str());
    if (!animations.empty())
        dravkit::logMessage("edit", "Cut All at the Playhead: each text or Motion Graphics clip's pieces its whole's: %s",
                            animations.c_str());
    showMessage("Cut All at the Playhead: " + s + " at " + t + lockedNote, 0);
    return s + " cut at " + t + ": " + itemList + lockedText;
}

}  // namespace quor
