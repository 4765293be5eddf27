#pragma once
// The whole decoded sound of each source file a document window needs in
// full (its play program, the scrub sound, the clip view, the beat grid,
// transcription, Auto Cadrell items), decoded once on the cache's own thread.
// A process-wide registry of live decodes lets a second window take the
// first one's sound instead of decoding the unchanged file again. Sounds the
// window neither lists as wanted nor asked for in the last 5 s are let go;
// when the last holder drops a sound, its big arrays leave the process at
// once. Everything but the decode thread runs on the window's UI thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cadrell/source_audio.h"

namespace quor {

namespace sound {
class Decoder;  // quor/audio/sound_file.h
}

// The media layer's calls the cache decodes through. An empty slot means
// the layer cannot do that, and the file fails with a text saying so.
struct SoundDecoders {
    // A sound file read whole; false with the reader's error text.
    std::function<bool(const std::string& path, dravkit::AudioBuffer& audio,
                       std::shared_ptr<const sound::MediaInfo>& info, std::string& error)>
        readAudioFile;
    // A movie's description, and its whole sound (no samples when it has
    // none); decoder errors are thrown.
    std::function<std::shared_ptr<const sound::MediaInfo>(const std::string& path)> describeMovie;
    std::function<dravkit::AudioBuffer(const std::string& path)> decodeMovieSound;
    // What the decoded sound will take in bytes, when that can be told
    // before decoding (-1 when not), so that a decode that cannot fit is
    // refused before it allocates.
    std::function<int64_t(const std::string& path)> decodedSize;
    // The sound store's streaming decoder: a movie's sound tracks or a
    // sound file; empty with the reader's error text when it cannot open.
    std::function<std::unique_ptr<sound::Decoder>(const std::string& path, std::string& error)> openStream;
};

// The process's decoders, set by the media layer at start.
SoundDecoders& soundDecoders();

// A new empty sound whose big sample arrays go back to the system at once
// when its last holder lets go.
std::shared_ptr<cadrell::SourceAudio> makeSourceAudio();

using SharedSound = std::shared_ptr<const cadrell::SourceAudio>;

class AudioCache {
public:
    using Clock = std::function<double()>;  // steady seconds

    static constexpr double kKeepSeconds = 5;
    static constexpr double kSweepSeconds = 1;
    static constexpr double kForgetAskedSeconds = 60;
    static constexpr int kWaitSleeps = 6000;  // of 10 ms

    // Starts the decode thread (std::system_error when it cannot start).
    // `wake` is called from that thread, with no lock held, whenever a
    // result is ready; an empty clock is the steady clock.
    explicit AudioCache(std::function<void()> wake, SoundDecoders decoders = soundDecoders(), Clock clock = {});
    // Stops the thread; a decode in progress finishes first.
    ~AudioCache();
    AudioCache(const AudioCache&) = delete;
    AudioCache& operator=(const AudioCache&) = delete;

    // While set, nothing new is queued (the window is dormant or the memory
    // watchdog stopped the decoders).
    bool paused = false;

    // The decoded sound, or null while it is not there (then it is queued:
    // at the front when urgent). Every request keeps the file for 5 s.
    SharedSound request(const std::string& path, bool urgent);
    // The sound, decoding it first if need be (up to about 60 s); null when
    // it failed, was not queued or did not come in time.
    SharedSound wait(const std::string& path);
    // Takes what the decode thread finished; true when anything came.
    bool collect();
    // Files kept whatever their age (the clip view's sources).
    void setWanted(const std::vector<std::string>& paths);
    // The file's failure text, empty when it did not fail.
    std::string statusText(const std::string& path) const;
    // A file is queued or being decoded.
    bool busy() const { return !pending_.empty(); }
    // The decode thread is decoding now.
    bool decoding() const;
    // Bytes of the decoded sounds the window holds.
    int64_t decodedBytes() const;

private:
    struct Outcome {
        SharedSound sound;
        std::string failure;
        bool shared = false;
    };
    void decodeLoop();
    Outcome decodeOne(const std::string& path);
    void letGo(double now);
    double now() const;

    std::function<void()> wake_;
    SoundDecoders decoders_;
    Clock clock_;

    // UI thread only.
    std::map<std::string, SharedSound> decoded_;
    std::map<std::string, std::string> failed_;
    std::map<std::string, double> asked_;
    std::vector<std::string> wanted_;
    double lastSweep_ = 0;
    std::map<std::string, bool> pending_;

    // Shared with the decode thread under mutex_.
    mutable std::mutex mutex_;
    std::condition_variable wakeUp_;
    std::deque<std::string> queue_;
    std::deque<std::pair<std::string, SharedSound>> results_;
    std::map<std::string, bool> shared_;
    std::deque<std::pair<std::string, std::string>> failures_;
    bool working_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace quor
