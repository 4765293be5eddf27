#pragma once
// Copied timeline items and the clipboard they travel on: the record, its
// JSON text, the system clipboard (filled in by the shell) and the
// process-private pasteboard of scripted and hidden runs, the process-wide
// own copy, and the ids of document windows.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dravkit/sequence/records.h"
#include "quor/edit/lanes.h"

namespace quor {

class Document;

// The timeline copied from and the T number of each track that held a copied item.
struct TrackRanks {
    std::string timelineId;
    std::map<std::string, std::int32_t> ranks;
};

struct CopiedClips {
    std::vector<std::pair<std::string, dravkit::sequence::Item>> items;  // relative starts
    edit::Lanes lanes;  // only within the process
    TrackRanks trackRanks;
    std::string owner;
    std::string project;
    std::string path;
    dravkit::sequence::Rate rate;
    std::vector<std::pair<std::string, dravkit::sequence::Sequence>> timelines;
    std::vector<dravkit::sequence::MediaEntry> media;
    std::vector<dravkit::sequence::SourceGroup> sourceGroups;
    std::vector<dravkit::sequence::StabilizationEntry> stabilization;
};

// The system clipboard, keyed by format name. The shell fills it (the GTK
// clipboard, with "application/x-cadrell-quor-" and the format's name as the
// target); while a member is empty that operation finds no clipboard: a
// write does nothing, a read gives an empty text.
struct SystemClipboard {
    std::function<void(const std::string& format, const std::string& text)> write;
    std::function<std::string(const std::string& format)> read;
    std::function<bool(const std::string& format)> has;
    // Changes whenever anything on the clipboard changes.
    std::function<std::uint64_t()> sequenceNumber;
};
SystemClipboard& systemClipboard();
// The target under which the shell offers a format.
std::string clipboardTarget(const std::string& format);

std::string clipsFormat();
std::string clipSettingsFormat();

std::string clipsJson(const CopiedClips& clips);
bool parseClipsJson(const std::string& text, CopiedClips& out, std::string& error);

std::size_t putClips(CopiedClips&& clips, bool isPrivate);
// `unreadable`, when given, receives why clips text on the pasteboard could
// not be read (empty when there was none or it was read).
bool readClips(bool isPrivate, CopiedClips& out, std::string& source, std::string* unreadable = nullptr);
bool canPaste(bool isPrivate);

std::string newWindowId();

std::string readClipsText(bool isPrivate, std::uint64_t& sequence);
std::uint64_t writeClipsText(const std::string& text, bool isPrivate);
bool hasClipsText(bool isPrivate);
std::string readClipSettingsText(bool isPrivate);
void writeClipSettingsText(const std::string& text, bool isPrivate);
bool hasClipSettings(bool isPrivate);

// The five groups of Paste Settings, in the panel's order.
using PasteTicks = std::array<bool, 5>;
void setPasteSettingsTicks(const PasteTicks& ticks, bool isPrivate);
PasteTicks pasteSettingsTicks(bool isPrivate);

// Copy and Cut.
CopiedClips copyItems(const Document& document, const std::set<std::string>& ids, const std::string& windowId);
TrackRanks trackRanksOf(const dravkit::sequence::Sequence& sequence, const std::string& timelineId,
                        const std::vector<std::pair<std::string, dravkit::sequence::Item>>& items);

// Which target track takes each copied track's items (source id -> target id).
using TrackMap = std::map<std::string, std::string>;
TrackMap mapTracksByLabel(dravkit::sequence::Sequence& target, const std::string& targetTimelineId,
                          const TrackRanks& ranks, std::string& description, int& made);
TrackMap mapTracksOnto(dravkit::sequence::Sequence& target, const TrackRanks& ranks, const std::string& trackId,
                       std::string& description, int& made);

// Copied items of another project, in terms of the open one.
struct ForeignPaste {
    std::vector<std::pair<std::string, dravkit::sequence::Item>> items;
    std::vector<std::pair<std::string, dravkit::sequence::Sequence>> timelines;
    std::vector<dravkit::sequence::SourceGroup> sourceGroups;
    std::vector<dravkit::sequence::MediaEntry> media;
    std::vector<dravkit::sequence::StabilizationEntry> stabilization;
    std::vector<std::string> grantPaths;
    std::string summary;
};
bool convertForeignClips(const Document& document, const CopiedClips& copy, ForeignPaste& out,
                         std::string& refusal);

}  // namespace quor
