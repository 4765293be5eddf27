#pragma once
// The open project of one document window: every timeline of the project (the
// open one live for editing, the others stored by id), the file it belongs to,
// and its undo history of whole-project snapshots.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dravkit/sequence/records.h"
#include "quor/edit/places.h"
#include "quor/document/kept_texts.h"
#include "quor/document/undo_history.h"

namespace quor {

using dravkit::sequence::Sequence;

// What an FCPXML import reported. Its fields belong to the interchange
// importer; the document only keeps, moves and drops the report whole and
// names the source format it gives first.
struct ImportReport {
    std::string sourceFormat;
    std::shared_ptr<const void> detail;
};

// The length of a song's sound as its decoder describes it.
struct SongFacts {
    double sampleRate = 0;
    std::int64_t frames = 0;
    std::string description;  // the decoder's one-line description
};

// Readers that opening a file needs from subsystems outside the document;
// each is installed by the subsystem that owns it. An empty one refuses that
// kind of file.
struct OpenServices {
    std::function<bool(const std::string& path, Sequence& out, ImportReport& report,
                       std::string& why)>
        importFcpxml;
    // Throws a standard exception with a readable text when the file cannot be decoded.
    std::function<SongFacts(const std::string& path)> describeSong;
    std::function<bool(const std::string& text, const std::string& path, double songSeconds,
                       Sequence& out, std::string& why, std::vector<std::string>* notes)>
        importCadrellProject;
};
OpenServices& openServices();

// Moves the six project-wide lists from one sequence to another; from is left
// without them. Nothing happens when both are the same sequence.
void moveProjectLists(Sequence& from, Sequence& to);

class Document : public UndoHistory {
public:
    using Edit = std::function<void(Sequence&)>;

    struct TimelineEntry {
        std::string id;
        Sequence sequence;  // an empty placeholder while the timeline is open
    };

    struct CachedTimeline {
        std::uint64_t stamp = ~std::uint64_t(0);
        Sequence sequence;
        std::uint64_t contentKey = 0;
    };

    struct TimelineInfo {
        std::string id;
        std::string name;
        std::int64_t length = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
        dravkit::sequence::Rate rate;
        bool isOpen = false;
    };

    std::function<void(const Sequence&)> beforeEdit;
    std::function<void(const edit::ItemPlaces&, Sequence&)> afterEdit;
    std::function<bool(const Sequence&)> wantsFollowers;

    Sequence live;
    std::vector<TimelineEntry> timelines;
    std::string openId;
    std::string filePath;
    std::string sourcePath;
    std::string cloudId;
    std::optional<ImportReport> importReport;
    std::vector<std::string> migrationNotes;
    std::map<std::string, CachedTimeline> timelineCache;

    // A new document: one timeline "tl1", "Untitled Timeline", with two tracks.
    Document();
    Document(Document&&) = default;
    Document& operator=(Document&&) = default;

    // Timelines by id.
    const Sequence* timeline(const std::string& id);
    Sequence* sequenceById(const std::string& id);
    const Sequence* sequenceById(const std::string& id) const;
    std::string timelineName(const std::string& id) const;
    std::vector<TimelineInfo> timelineList() const;
    std::string describeTimeline() const;
    std::string displayName() const;
    std::string sourceDescription() const;
    std::uint64_t contentKey(const std::string& id);
    dravkit::sequence::Project project() const;
    // The project as it is now, by reference, for writing.
    dravkit::sequence::ProjectView projectView() const;
    void load(dravkit::sequence::Project&& project);
    void noteItemFloor();
    bool setMediaBookmark(const std::string& path, const std::string& bookmark, bool countAsChange);
    bool setMediaFacts(const std::string& path, std::int64_t size, double duration,
                       const std::string& mtime);
    bool setMediaMusic(const std::string& path, const dravkit::sequence::MusicInfo& rights);

    // Undo steps.
    void commitStep(const std::string& label, const Edit& edit);
    void noteChange(const std::string& label, const Edit& edit, const std::string& note);
    void applyEdit(Sequence& sequence, const Edit& edit);
    std::string snapshot() const override;
    void readBack(const std::string& text) override;
    SnapshotText keep() override;
    SnapshotText exchange(const SnapshotText& kept) override;

    // Files.
    bool openFile(const std::string& path, std::string& why);
    bool write(const std::string& path, std::string& why);
    void markSaved(const std::string& path);
    std::string projectText(const std::string& path) const;

    // Timelines of the project.
    std::string newTimelineId() const;
    std::string newTimeline();
    bool openTimeline(const std::string& id);
    bool renameTimeline(const std::string& id, const std::string& name);
    std::string duplicateTimeline(const std::string& sourceId, const std::string& wantedName,
                                  std::string& nameGiven);
    void addTimelines(const std::string& label, std::vector<TimelineEntry>&& entries,
                      const Edit& edit);
    void addTimeline(const std::string& label, const std::string& id, Sequence&& sequence,
                     const Edit& edit);
    bool removeUnplayedTimeline(const std::string& label, const Edit& edit, const std::string& id);
    // The same two operations under the names compound clips call them by.
    void addTimelineWithEdit(const std::string& label, const std::string& id, Sequence&& sequence,
                             const Edit& edit) {
        addTimeline(label, id, std::move(sequence), edit);
    }
    bool editDroppingTimeline(const std::string& label, const Edit& edit, const std::string& id) {
        return removeUnplayedTimeline(label, edit, id);
    }
    std::vector<std::pair<std::string, std::string>> addTimelinesFrom(
        dravkit::sequence::Project&& other, const std::string& otherPath, std::string& note,
        const std::string& label);

    // Nesting and players.
    void forEachTimeline(const std::function<void(const Sequence&, bool isOpen)>& fn) const;
    void changeEveryTimeline(const std::string& label,
                             const std::function<void(Sequence&, bool isOpen)>& fn);
    bool timelinePlayed(const std::string& id) const;
    std::vector<Sequence*> mediaUse();
    std::string nestingRefusal(const std::string& what, const std::string& into) const;
    void editOpenTimeline(const Edit& edit);

private:
    KeptTexts keptTexts;

    // Reads a kept snapshot back from its parts, taking the items whose
    // texts are the same as now from the project as it is; false, with
    // nothing changed, when the snapshot has no parts or they cannot be
    // read so.
    bool readBackParts(const SnapshotText& kept);
    // A default sequence with that name and the two tracks "t1" and "t2".
    static Sequence twoTrackSequence(std::string name);
    void fitPlayers(double oldSeconds);
    void takeSingleTimeline(Sequence&& sequence);
    std::uint64_t contentKeyOf(const std::string& id, std::vector<std::string>& inProgress);
    std::int64_t highestItemNumberOfProject() const;
};

// Turns the relative media paths of another project's JSON into paths that exist from here.
void resolveRelativePaths(dravkit::sequence::Json& value, const std::string& folder);
double songSeconds(const std::string& song, std::string& why);
std::string songPathOfProjectFile(const std::string& path);

dravkit::sequence::MediaRef resolvedMediaRef(const std::string& folder,
                                             const dravkit::sequence::MediaRef& ref);
// name, or name + " N" for the first N from 2 that is not taken.
std::string freeName(const std::string& name, const std::vector<std::string>& taken);
// "tl" and the smallest number not taken; the id is added to taken.
std::string freeTimelineId(std::vector<std::string>& taken);
// Another project's source groups: one of ours with the same name stands for
// it, else it is added under the next "sg" number. Fills their id -> ours and
// answers the groups to add.
std::vector<dravkit::sequence::SourceGroup> matchSourceGroups(
    const std::vector<dravkit::sequence::SourceGroup>& own,
    const std::vector<dravkit::sequence::SourceGroup>& incoming, std::map<std::string, std::string>& ids);
std::string mappedOrSame(const std::map<std::string, std::string>& map, const std::string& key);
std::string mappedOrEmpty(const std::map<std::string, std::string>& map, const std::string& key);

}  // namespace quor
