#include "quor/library/media_cache.h"

#include <exception>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "dravkit/log.h"
#include "dravkit/ui/movie_names.h"
#include "dravkit/ui/r3d.h"
#include "quor/document/project_file.h"
#include "quor/library/media_kind.h"

namespace quor {

std::string soundUnreadableReason(const std::string& path, const SoundFacts& facts) {
    const std::string ext = lowerExtension(path);
    const std::string where = ext.empty() ? "this file" : "an " + ext;
    const std::string what = !facts.codecName.empty() ? facts.codecName : !facts.codec.empty() ? facts.codec : "its sound";
    if (what == "opus")
        return "Opus in " + where + ": FFmpeg cannot decode it; convert it to AAC";
    if (facts.compressed)
        return what + " in " + where + ": FFmpeg cannot decode it (no frame of it read, its duration 0); convert it to AAC";
    return what + " in " + where + ": it holds no sound (0 frames)";
}

MediaCache::MediaCache(Services services, std::function<void()> wake) : services_(std::move(services)) {
    pool_ = std::make_unique<cadrell::MediaPool>(services_.pool, services_.poolConfig, std::move(wake));
}

std::int32_t MediaCache::probe(const std::string& path) {
    if (path.empty()) return -1;
    if (auto it = indices_.find(path); it != indices_.end()) return it->second;
    const int kind = mediaKind(path);
    const std::string name = path.substr(path.find_last_of('/') + 1);
    std::int32_t index = -1;
    if (kind == kVideoMedia && dravkit::ui::isR3dPath(name) && !dravkit::ui::isMoviePath(name)) {
        const std::string message = dravkit::ui::r3dNotReadMessage(path);
        refusals_[path] = message;
        dravkit::logMessage("library", "%s: unreadable: %s", name.c_str(), message.c_str());
        static std::once_flag sdkLogged;
        std::call_once(sdkLogged, [] {
            dravkit::logMessage("r3d", "RED's R3D SDK: %s", dravkit::ui::r3dSdkSummary().c_str());
        });
    } else if (kind == kVideoMedia || kind == kStillMedia) {
        std::string error;
        index = pool_->addFile(path, error);
        if (index < 0) {
            index = -1;
            dravkit::logMessage("library", "%s: %s", path.c_str(), error.c_str());
        }
    } else {
        // Sounds and other files are never kept under an index.
        return -1;
    }
    indices_[path] = index;
    return index;
}

const SoundEntry* MediaCache::sound(const std::string& path) {
    if (mediaKind(path) != kAudioMedia) return nullptr;
    if (auto it = sounds_.find(path); it != sounds_.end()) return &it->second;

    SoundEntry entry;
    entry.path = path;
    entry.narrowPath = path;  // UTF-8 is this system's narrow text
    std::error_code ec;
    const bool regular = std::filesystem::is_regular_file(path, ec);
    SoundFacts facts;
    try {
        if (!services_.describeSound) throw std::runtime_error("no sound decoder");
        facts = services_.describeSound(path);
        entry.sampleRate = facts.sampleRate;
        entry.channels = facts.channels;
        entry.duration = facts.sampleRate > 0 ? double(facts.frames) / facts.sampleRate : 0;
        entry.description = facts.description;
        if (facts.frames > 0 && facts.sampleRate > 0) {
            if (facts.mp4Tables)
                dravkit::logMessage("library",
                                    "%s: %s, %.3f s (%lld frames at %.0f Hz): FFmpeg's MPEG-4 reader gives its Opus no "
                                    "frames, its packets read from the file's sample tables and decoded by libopus",
                                    entry.narrowPath.c_str(), entry.description.c_str(), entry.duration,
                                    static_cast<long long>(facts.frames), facts.sampleRate);
        } else {
            // Only a sound without frames or rate is unreadable.
            entry.reason = soundUnreadableReason(path, facts);
        }
    } catch (const std::exception& e) {
        entry.reason = e.what();
    }
    if (!entry.reason.empty())
        dravkit::logMessage("library", "%s: its sound cannot be read: %s", entry.narrowPath.c_str(), entry.reason.c_str());

    if (regular) {
        entry.tags = readMusicTags(path);
        const std::string name = path.substr(path.find_last_of('/') + 1);
        entry.rights = musicRightsOf(entry.tags, name);
        if (auto it = rightsByHand_.find(path); it != rightsByHand_.end()) entry.rights = it->second;
        const MusicRights& r = entry.rights;
        dravkit::logMessage("music", "%s: %s%s%s (%s)%s%s; tags: %s", entry.narrowPath.c_str(), musicRightsName(r.kind),
                            r.source.empty() ? "" : ", ", r.source.c_str(), r.reason.c_str(),
                            r.licenceUrl.empty() ? "" : "; licence ", r.licenceUrl.c_str(),
                            describeMusicTags(entry.tags).c_str());
    }
    return &(sounds_[path] = std::move(entry));
}

bool MediaCache::info(const std::string& path, double& duration, std::int32_t& width, std::int32_t& height,
                      bool& hasSound) {
    duration = 0;
    width = height = 0;
    hasSound = false;
    const int kind = mediaKind(path);
    if (kind == kAudioMedia) {
        const SoundEntry* entry = sound(path);
        if (!entry || !entry->reason.empty()) return false;
        duration = entry->duration;
        hasSound = true;
        return true;
    }
    if (kind != kVideoMedia && kind != kStillMedia) return false;
    const cadrell::MediaSource* source = pool_->source(probe(path));
    if (!source || source->status != 1) return false;
    if (kind == kVideoMedia) {
        duration = source->info.durationSeconds;
        width = source->info.width;
        height = source->info.height;
        hasSound = source->info.soundStreams > 0;
    } else {
        width = source->still.width;
        height = source->still.height;
    }
    return true;
}

bool MediaCache::retry(const std::string& path) {
    bool again = false;
    if (refusals_.erase(path) > 0) {
        indices_.erase(path);
        again = true;
    }
    if (auto it = indices_.find(path); it != indices_.end() && it->second >= 0) again = pool_->reopen(it->second);
    if (auto it = sounds_.find(path); it != sounds_.end() && !it->second.reason.empty()) {
        sounds_.erase(it);
        again = true;
    }
    return again;
}

void MediaCache::setRights(const std::string& path, const MusicRights& rights) {
    rightsByHand_[path] = rights;
    if (auto it = sounds_.find(path); it != sounds_.end()) it->second.rights = rights;
}

bool MediaCache::step(std::int64_t frame) { return pool_->update(frame, 2); }

bool MediaCache::busy() const { return pool_->isBusy(); }

std::string MediaCache::refusal(const std::string& path) const {
    auto it = refusals_.find(path);
    return it == refusals_.end() ? std::string() : it->second;
}

}  // namespace quor
