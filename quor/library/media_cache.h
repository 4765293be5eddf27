#pragma once
// What the editor learned of each media file, so that each is probed once:
// movies and stills through the media pool (probed on its own threads),
// sound files through an entry with the sound's description, its tags and
// its rights verdict. Used on the UI thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "cadrell/media_pool.h"
#include "quor/music/music_rights.h"
#include "quor/music/music_tags.h"

namespace quor {

// What the sound decoders tell of a sound file.
struct SoundFacts {
    double sampleRate = 0;
    std::int32_t channels = 0;
    std::int64_t frames = 0;
    std::string description;  // the one-line text of the sound
    std::string codec;        // four characters
    std::string codecName;
    bool compressed = false;
    bool mp4Tables = false;  // Opus packets read from MPEG-4 sample tables
};

struct SoundEntry {
    std::string path;
    std::string narrowPath;  // for log lines
    double duration = 0;     // seconds
    double sampleRate = 0;
    std::int32_t channels = 0;
    std::string description;
    std::string reason;  // why the sound cannot be read; empty when it can
    MusicTags tags;
    MusicRights rights;
};

// Why a sound of no frames cannot be used, naming its coding and extension.
std::string soundUnreadableReason(const std::string& path, const SoundFacts& facts);

class MediaCache {
public:
    struct Services {
        cadrell::MediaPool::Services pool;
        cadrell::MediaPool::Config poolConfig;
        // Throws (a std::exception) when the file cannot be opened or decoded.
        std::function<SoundFacts(const std::string& path)> describeSound;
    };

    explicit MediaCache(Services services, std::function<void()> wake = {});

    // The pool's index of a movie or still, or -1 (refused, not one, not addable).
    std::int32_t probe(const std::string& path);
    // The entry of a sound file; none for other paths.
    const SoundEntry* sound(const std::string& path);
    // Duration, size and sound of a probed file; false while not known.
    bool info(const std::string& path, double& duration, std::int32_t& width, std::int32_t& height, bool& hasSound);
    // Forgets a failed probe so that it is made again; true when it will be.
    bool retry(const std::string& path);
    void setRights(const std::string& path, const MusicRights& rights);
    // The pool's per-frame step; true when something changed.
    bool step(std::int64_t frame);
    bool busy() const;

    const cadrell::MediaPool& pool() const { return *pool_; }
    cadrell::MediaPool& pool() { return *pool_; }  // the timeline asks it for frames
    // Why a path was refused before reaching the pool; empty when it was not.
    std::string refusal(const std::string& path) const;

private:
    Services services_;
    std::unique_ptr<cadrell::MediaPool> pool_;
    std::map<std::string, std::int32_t> indices_;
    std::map<std::string, SoundEntry> sounds_;
    std::map<std::string, MusicRights> rightsByHand_;
    std::map<std::string, std::string> refusals_;
};

}  // namespace quor
