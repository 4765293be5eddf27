#pragma once
// Pitch-kept copies of clips that play at another speed: each copy is the
// clip's own range of its source, stretched in time on one worker thread per
// window and kept by key while the play program uses it. A movie export asks
// for a copy at once instead. A copy that failed in the background is not
// asked for again; only the at-once path tries it again.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dravkit/audio_buffer.h"

namespace cadrell {
struct SourceAudio;
}

namespace quor {

class Stretcher {
public:
    using Copy = std::shared_ptr<const dravkit::AudioBuffer>;
    using Source = std::shared_ptr<const cadrell::SourceAudio>;

    struct Key {
        std::string path;
        std::int64_t first = 0;  // source samples at the source's rate
        std::int64_t last = 0;   // the sample after the range
        double speed = 1;        // 1.5 for 150 %
        bool backward = false;

        // "<file name> samples <first>-<last> at <speed %> %[, backward]".
        std::string text() const;
        auto operator<=>(const Key&) const = default;
        bool operator==(const Key&) const = default;
    };

    static constexpr int kWaitSleeps = 6000;  // of 10 ms, in stretchNow

    // Starts the worker (std::system_error when it cannot start). `onChange`
    // is called on the worker, without a lock, after each job.
    explicit Stretcher(std::function<void()> onChange);
    ~Stretcher();
    Stretcher(const Stretcher&) = delete;
    Stretcher& operator=(const Stretcher&) = delete;

    // The finished copy, or null.
    Copy find(const Key& key) const;
    // The finished copy; else queues one job for the key (when a source is
    // given and the key neither failed nor is asked already) and gives null.
    Copy request(const Key& key, const Source& source);
    // The copy made on this thread (after waiting for a job already in
    // flight); null when it cannot be made, the failure kept and logged.
    Copy stretchNow(const Key& key, const Source& source);
    // Takes finished copies and failures from the worker; true when any came.
    bool poll();
    // Lets go of every copy whose key is not listed.
    void keepOnly(const std::vector<Key>& keys);

    // The failure text of a key, empty when it did not fail.
    std::string failure(const Key& key) const;
    bool asked(const Key& key) const { return asked_.count(key) != 0; }

    // The copy of a key's range of a decoded sound: zeros outside the
    // source, reversed when backward, stretched by 1 / speed (clamped to
    // [0.05, 20]). Throws the stretch engine's errors ("stretch: …").
    static dravkit::AudioBuffer stretch(const Key& key, const dravkit::AudioBuffer& source);

private:
    void run();

    std::function<void()> onChange_;

    // The UI thread's own.
    std::map<Key, Copy> results_;
    std::map<Key, std::string> failures_;
    std::set<Key> asked_;

    // Shared with the worker under mutex_.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<Key, Source>> jobs_;
    std::deque<std::pair<Key, Copy>> done_;
    std::deque<std::pair<Key, std::string>> errors_;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace quor
