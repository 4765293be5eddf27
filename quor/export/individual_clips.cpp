// Individual clips: one movie per picture clip of the timeline, each an
// ordinary Export Movie of the clip's span, made one after the other into
// a folder named as the chosen file.

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "dravkit/log.h"
#include "dravkit/ui/platform/file_services.h"
#include "quor/app/quor_app.h"
#include "quor/audio/audio_output.h"
#include "quor/document/groups.h"
#include "quor/document/timecode.h"
#include "quor/edit/common.h"
#include "quor/export/exporter.h"

namespace quor {

namespace ds = dravkit::sequence;
namespace fs = std::filesystem;
using ll = long long;

std::vector<IndividualClip> QuorApp::individualClips(std::string& description) const {
    const ds::Sequence& s = document.live;
    const std::string base = mediaFolderOf(document);
    const auto isPictureClip = [](const ds::Item& item) {
        return item.kind == ds::ItemKind::clip && item.clip.picture;
    };
    bool selectionCounts = false;
    for (const std::string& id : timeline.selection)
        if (const ds::Item* item = s.findItem(id); item && isPictureClip(*item)) selectionCounts = true;
    const std::int64_t end = s.endFrame();
    std::vector<IndividualClip> clips;
    for (std::size_t t = 0; t < s.tracks.size(); ++t) {
        const ds::Track& track = s.tracks[t];
        if (!track.enabled) continue;
        for (const ds::Item& item : track.items) {
            if (!isPictureClip(item) || !item.enabled || item.duration <= 0) continue;
            if (selectionCounts && !timeline.selection.count(item.id)) continue;
            IndividualClip c;
            c.first = std::clamp<std::int64_t>(item.start, 0, end);
            c.end = std::clamp<std::int64_t>(item.start + item.duration, 0, end);
            if (c.end <= c.first) continue;
            c.itemId = item.id;
            c.name = individualClipName(item, base);
            c.trackLabel = s.trackLabel(track);
            c.trackIndex = t;
            clips.push_back(std::move(c));
        }
    }
    std::stable_sort(clips.begin(), clips.end(), [](const IndividualClip& a, const IndividualClip& b) {
        return a.first != b.first ? a.first < b.first : a.trackIndex < b.trackIndex;
    });
    description = dravkit::formatString(selectionCounts ? "the %zu selected" : "all %zu", clips.size());
    return clips;
}

bool QuorApp::exportIndividualClips(const std::string& path, const ExportMovieRequest& request,
                                    const std::string& sourceName) {
    std::string description;
    std::vector<IndividualClip> clips = individualClips(description);
    if (clips.empty()) {
        dravkit::logError("Export Movie (%s): Individual clips: no picture clip in the timeline", sourceName.c_str());
        showMessage("Export Movie: no clip to export", 1);
        return false;
    }
    const std::string extension = individualClipsExtension(path);
    const fs::path chosen(path);
    const fs::path folder = chosen.parent_path() / chosen.stem();
    const std::string folderName = folder.filename().string();
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    if (fs::exists(status) && !fs::is_directory(status)) {
        dravkit::logError("Export Movie (%s): Individual clips: %s is a file, not a folder", sourceName.c_str(),
                          folder.c_str());
        showMessage("Export Movie: " + folderName + " is a file: choose another name", 1);
        return false;
    }
    const bool made = fs::create_directories(folder, ec);
    if (ec) {
        dravkit::logError("Export Movie (%s): Individual clips: the folder %s could not be made: %s",
                          sourceName.c_str(), folder.c_str(), ec.message().c_str());
        showMessage("Export Movie: the folder " + folderName + " could not be made (" + ec.message() + ")", 1);
        return false;
    }
    const int digits = individualClipDigits(clips.size());
    std::int64_t frames = 0;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        IndividualClip& c = clips[i];
        c.path = (folder / (dravkit::formatString("%0*zu ", digits, i + 1) + c.name + extension)).string();
        frames += c.end - c.first;
    }
    IndividualClipsRun& run = exportCommands.clipsRun;
    run = IndividualClipsRun{};
    run.folder = folder.string();
    run.sourceName = sourceName;
    run.request = request;
    run.request.range = ExportRange::whole;
    run.request.noMusicCopy = run.request.noMusicPass = false;
    run.total = clips.size();
    run.started = steadyNowSeconds();
    run.pending.assign(clips.begin() + 1, clips.end());
    dravkit::logMessage("export", "Individual clips (%s): %s, %zu movie(s) of %lld frames in all, one after the other, into %s (%s)",
                        sourceName.c_str(), description.c_str(), clips.size(), ll(frames), run.folder.c_str(),
                        made ? "a new folder" : "the folder there: a movie of the same name replaced");
    if (startIndividualClip(clips.front())) return true;
    run = IndividualClipsRun{};
    return false;
}

bool QuorApp::startIndividualClip(const IndividualClip& clip) {
    const IndividualClipsRun& run = exportCommands.clipsRun;
    const ds::Sequence& s = document.live;
    const std::size_t number = run.total - run.pending.size();
    dravkit::logMessage("movie", "clip %zu of %zu: %s \"%s\" (%s) %s-%s, %lld frames -> %s", number, run.total,
                        clip.itemId.c_str(), clip.name.c_str(), clip.trackLabel.c_str(),
                        formatTimecode(s.startTimecode + clip.first, s.rate).c_str(),
                        formatTimecode(s.startTimecode + clip.end, s.rate).c_str(), ll(clip.end - clip.first),
                        clip.path.c_str());
    const double rate = edit::fpsOf(s);
    const std::string source =
        dravkit::formatString("%s, Individual clips, clip %zu of %zu", run.sourceName.c_str(), number, run.total);
    // A copy: a refused start may reset the run that holds the request.
    const ExportMovieRequest request = run.request;
    return exportMovie(clip.path, request, double(clip.first) / rate, double(clip.end) / rate, source,
                       ExportMode::now);
}

void QuorApp::individualClipsStep(int endState, const std::string& writtenPath, bool reveal) {
    IndividualClipsRun& run = exportCommands.clipsRun;
    if (endState != 1) {
        dravkit::logMessage("export", "Individual clips: clip %zu of %zu %s: the %zu after it not made (%zu made in %s)",
                            run.total - run.pending.size(), run.total, endState == 3 ? "cancelled" : "failed",
                            run.pending.size(), run.made.size(), run.folder.c_str());
        run = IndividualClipsRun{};
        return;
    }
    run.made.push_back(writtenPath);
    if (!run.pending.empty()) {
        const IndividualClip next = run.pending.front();
        run.pending.pop_front();
        if (startIndividualClip(next)) {
            exportCommands.reveal = reveal;
            return;
        }
        dravkit::logMessage("export",
                            "Individual clips: clip %zu of %zu could not start: the %zu after it not made (%zu made in %s)",
                            run.total - run.pending.size(), run.total, run.pending.size(), run.made.size(),
                            run.folder.c_str());
        run = IndividualClipsRun{};
        if (options.scripted()) progress.errorFlag = true;
        return;
    }
    dravkit::logMessage("export", "Individual clips: the %zu movie(s) made in %.1f s, in %s", run.made.size(),
                        steadyNowSeconds() - run.started, run.folder.c_str());
    showMessage(dravkit::formatString("exported %zu clips into %s", run.made.size(),
                                      fs::path(run.folder).filename().c_str()),
                0);
    if (reveal && !options.scripted() && !options.hideWindow) {
        dravkit::ui::platform::revealFile(run.made);
        dravkit::logMessage("export", "revealed the %zu movie(s) in File Explorer", run.made.size());
    }
    run = IndividualClipsRun{};
}

}  // namespace quor
