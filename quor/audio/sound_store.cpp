#include "quor/audio/sound_store.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dravkit/log.h"
#include "dravkit/sys/shims.h"
#include "quor/app/clock.h"

namespace quor {

namespace {

constexpr std::int64_t kBlock = sound::kBlockFrames;
constexpr int kReadsPerStep = 8;
constexpr std::size_t kOpenCursors = 6;
constexpr std::int64_t kReadOnReach = 2 * kBlock;  // frames a block may start past the cursor and still be read on
constexpr double kMiB = 1048576.0;
constexpr std::uint64_t kHashPrime = 0x100000001b3ull;

std::atomic<std::int32_t> gUsers{0};
std::atomic<std::uint64_t> gMisses{0};
std::atomic<std::uint64_t> gNextFileId{std::uint64_t(1) << 48};

struct Registry {
    std::mutex mutex;
    std::weak_ptr<SoundStore> store;
};
Registry& registry() {
    static Registry* r = new Registry;  // lives past static teardown: stores may outlive main
    return *r;
}

// Frames wanted of a source for (from, to) seconds, clamped to the source;
// false when it has none.
bool framesOf(double rate, std::int64_t frames, double from, double to, std::int64_t& first, std::int64_t& last) {
    if (frames <= 0) return false;
    first = std::clamp<std::int64_t>(std::int64_t(std::floor(rate * from)) - 1, 0, frames - 1);
    last = std::clamp<std::int64_t>(std::int64_t(std::ceil(rate * to)) + 1, first, frames - 1);
    return true;
}

// A stand-in for the frame count a decoder announces: a header or an
// estimate can be far off either way, so the peak tables only take it as a
// capacity hint bounded by what the file's bytes could hold.
std::int64_t peakHint(const std::string& path, std::int64_t announced) {
    struct stat st {};
    if (announced <= 0 || ::stat(path.c_str(), &st) != 0) return 0;
    // Beyond the cap the tables grow as frames arrive. The tables hold one
    // entry a 64 frames and reserve hint / 64 + 1: one frame short of a true
    // count reserves exactly what they end with, and finishing copies nothing.
    return std::min<std::int64_t>({announced, std::int64_t(st.st_size) * 64 + kBlock, std::int64_t(1) << 26}) - 1;
}

// Copies a piece into block memory past the caches: the block's lines are
// not read from memory first only to be overwritten, and the piece stays
// where the next pieces are.
void streamCopy(float* to, const float* from, std::int64_t n) {
#if defined(__SSE2__)
    std::int64_t i = 0;
    for (; i < n && (reinterpret_cast<std::uintptr_t>(to + i) & 15) != 0; ++i) to[i] = from[i];
    for (; i + 4 <= n; i += 4) _mm_stream_ps(to + i, _mm_loadu_ps(from + i));
    for (; i < n; ++i) to[i] = from[i];
    _mm_sfence();  // before the block is handed to another thread
#else
    std::memcpy(to, from, std::size_t(n) * sizeof(float));
#endif
}

// Whether a pending range (seconds) of a source wants frames [s, s + n).
bool pendingWants(const std::vector<std::pair<double, double>>& pending, double rate, std::int64_t s, std::int64_t n) {
    for (const auto& [from, to] : pending)
        if (std::floor(rate * from) - 1 < double(s + n) && std::ceil(rate * to) + 1 >= double(s)) return true;
    return false;
}

// The first decode's second thread. The worker only reads the decoder, into
// a ring of pieces (interleaved as they come when the decoder can: this
// thread spreads them); this thread adds each piece to the peak tables and
// to its block's hash while the piece is in cache, and copies it into block
// memory only once the worker says the block is wanted: a block nobody
// wants costs no memory, only a reused scratch. So a block's copies, hash
// and peaks never hold the decode.
class BlockFiller {
public:
    struct Done {
        float* memory;  // null: not copied
        std::int64_t frames;
        std::uint64_t hash;
    };

    BlockFiller(dravkit::ui::PeakBuilder& peaks, int kept, int channels, bool interleaved,
                const sound::PageAllocator& pages, std::size_t blockBytes)
        : peaks_(peaks), kept_(kept), channels_(channels), interleaved_(interleaved), pages_(pages),
          blockBytes_(blockBytes) {
        // One allocation for every piece, not zeroed.
        const std::size_t floats = std::size_t(kPieces) * std::size_t(channels) * std::size_t(sound::kReadFrames);
        ring_.reset(new float[floats]);
        pieces_.resize(kPieces);
        float* next = ring_.get();
        for (Piece& p : pieces_)
            for (int c = 0; c < channels; ++c, next += sound::kReadFrames) p.pointers.push_back(next);
        if (interleaved_) {
            spread_.reset(new float[std::size_t(kept_) * std::size_t(sound::kReadFrames)]);
            for (int k = 0; k < kept_; ++k) spreadPointers_.push_back(spread_.get() + k * sound::kReadFrames);
        }
        thread_ = std::thread([this, floats] {
            pthread_setname_np(pthread_self(), "sound blocks");
            // The ring's pages mapped in one call, by this thread: a fault a
            // page would hold the decode, which meanwhile reads its first
            // pieces (a page it reaches first faults in as usual).
            dravkit::populatePages(ring_.get(), floats * sizeof(float));
            run();
        });
    }
    ~BlockFiller() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    BlockFiller(const BlockFiller&) = delete;
    BlockFiller& operator=(const BlockFiller&) = delete;

    // The next free piece's channels (waiting while every piece is handed
    // over), for one decoder read of up to sound::kReadFrames; interleaved,
    // every channel's frames from the first pointer on.
    float* const* piece() {
        const std::uint64_t h = handed_.load(std::memory_order_relaxed);  // only this thread's to change
        // A full ring waits until a few pieces are free, for one wake-up.
        if (h - processed_.load() >= kPieces) waitDone([&] { return h - processed_.load() <= kPieces - kWakeAfter; });
        return pieces_[h % kPieces].pointers.data();
    }
    // Hands that piece over with the frames read into it, and whether the
    // block its first frame is in, the block after and the block before
    // (waiting for its extra frame) are wanted.
    void filled(std::int64_t frames, bool wantedBefore, bool wantedHere, bool wantedNext) {
        const std::uint64_t h = handed_.load(std::memory_order_relaxed);
        Piece& p = pieces_[h % kPieces];
        p.frames = frames;
        p.wantedBefore = wantedBefore;
        p.wanted[0] = wantedHere;
        p.wanted[1] = wantedNext;
        handed_.store(h + 1);
        // A wake-up costs a system call (and under a hypervisor more): the
        // filler sleeping is woken for a few pieces at once.
        if (sleeping_.load() && h + 1 - processed_.load() >= kWakeAfter) {
            std::lock_guard<std::mutex> lock(mutex_);
            wake_.notify_one();
        }
    }
    // No more pieces: the last block is complete once the handed ones are in.
    void end() {
        ended_.store(true);
        std::lock_guard<std::mutex> lock(mutex_);
        wake_.notify_one();  // for the pieces short of a wake-up too
    }
    // Waits until every piece handed over is in its block (and after end,
    // the last block complete).
    void drain() {
        waitDone([&] { return processed_.load() == handed_.load() && (!ended_.load() || finished_.load()); });
    }
    // The blocks completed since the last call, in order; the error text
    // when block memory ran out.
    std::string take(std::vector<Done>& out) {
        std::lock_guard<std::mutex> lock(mutex_);
        out.insert(out.end(), completed_.begin(), completed_.end());
        completed_.clear();
        return error_;
    }
    // A completed block's memory not kept: the next wanted block reuses it,
    // for fresh pages cost a fault each.
    void reuse(float* memory) {
        std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(memory);
    }
    // After drain: every block's memory it still holds.
    std::vector<float*> leftovers() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<float*> all(free_.begin(), free_.end());
        for (const Done& d : completed_)
            if (d.memory) all.push_back(d.memory);
        for (float* m : {current_.memory, full_.memory})
            if (m) all.push_back(m);
        free_.clear();
        completed_.clear();
        current_ = full_ = Block{};
        return all;
    }

private:
    static constexpr std::uint64_t kWakeAfter = 4;
    // About 5.5 s of sound (2 MiB of stereo): room for the filler to fall
    // behind while it waits for a processor on a busy machine, yet few
    // enough that the worker mostly writes pieces still in its caches
    // (writing ones long gone from them cost it as much as all its own
    // copying of the samples).
    static constexpr std::uint64_t kPieces = 16;
    struct Piece {
        std::vector<float*> pointers;  // a channel's samples each, in ring_
        std::int64_t frames = 0;
        bool wanted[2] = {false, false};
        bool wantedBefore = false;  // the block before the first frame's
    };
    // A block under way: its memory once it is wanted, its frames so far and
    // its first channel's hash so far. The hash runs through the channels one
    // after another, so a second channel waits until the block is whole. A
    // block nobody wants yet is written to the scratch (cached, reused): a
    // want that comes before the block is whole moves it into memory.
    struct Block {
        bool open = false;
        float* memory = nullptr;
        std::int64_t filled = 0;
        std::uint64_t hash = sound::kHashStart;
    };
    float* channel(const Block& block, int k) {
        if (block.memory) return block.memory + k * sound::kBlockStride;
        if (!scratch_) {
            scratch_.reset(new float[std::size_t(kept_ * sound::kBlockStride)]);
            dravkit::populatePages(scratch_.get(), std::size_t(kept_ * sound::kBlockStride) * sizeof(float));
        }
        return scratch_.get() + k * sound::kBlockStride;
    }
    // False when no memory is to be had.
    bool intoMemory(Block& block) {
        if (block.memory) return true;
        float* memory = newBlock();
        if (!memory) {
            std::lock_guard<std::mutex> lock(mutex_);
            error_ = "no memory for a block";
            return false;
        }
        for (int k = 0; k < kept_ && block.filled > 0; ++k)
            streamCopy(memory + k * sound::kBlockStride, channel(block, k), block.filled);
        block.memory = memory;
        return true;
    }

    // The pieces pass without a lock (the worker only advances handed_, this
    // thread processed_); the mutex is taken only to sleep and to wake a
    // sleeper, so neither thread ever waits for the other to let go of it.
    void run() {
        const auto work = [&] {
            return stop_.load() || processed_.load() < handed_.load() || (ended_.load() && !finished_.load());
        };
        for (;;) {
            if (!work()) {
                std::unique_lock<std::mutex> lock(mutex_);
                sleeping_.store(true);
                wake_.wait(lock, work);
                sleeping_.store(false);
            }
            if (stop_.load()) return;  // its owner drained it first: whatever is left is not wanted
            const std::uint64_t q = processed_.load(std::memory_order_relaxed);  // only this thread's to change
            if (q < handed_.load()) {
                if (error_.empty()) add(pieces_[q % kPieces]);
                processed_.store(q + 1);
            } else if (ended_.load() && !finished_.load()) {
                if (error_.empty()) finish();
                finished_.store(true);
            }
            // The worker waits for room in the ring, or for every piece done.
            const std::uint64_t left = handed_.load() - processed_.load();
            if (waiting_.load() && (left == 0 || left <= kPieces - kWakeAfter)) {
                std::lock_guard<std::mutex> lock(mutex_);
                done_.notify_all();
            }
        }
    }

    template <class Ready>
    void waitDone(Ready ready) {
        std::unique_lock<std::mutex> lock(mutex_);
        waiting_.store(true);
        done_.wait(lock, ready);
        waiting_.store(false);
    }

    float* newBlock() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!free_.empty()) {
                float* memory = free_.front();
                free_.pop_front();
                return memory;
            }
        }
        return static_cast<float*>(pages_.take(blockBytes_));
    }

    // The frame after a full block: the last of its hash, and its extra slot.
    void addExtra(Block& block, float* const* piece, std::int64_t at) {
        block.hash = sound::foldSamples(block.hash, piece[0] + at, 1);
        for (int k = 0; k < kept_; ++k) channel(block, k)[kBlock] = piece[k][at];
    }

    void add(const Piece& p) {
        float* const* piece = p.pointers.data();
        const std::int64_t frames = p.frames;
        if (interleaved_) {
            sound::spreadFrames(piece[0], frames, channels_, kept_, spreadPointers_.data());
            piece = spreadPointers_.data();
        }
        const std::int64_t firstBlock = framesIn_ / kBlock;
        framesIn_ += frames;
        if (full_.open) {
            if (p.wantedBefore && !intoMemory(full_)) return;
            addExtra(full_, piece, 0);
            complete(full_, kBlock, true);
        }
        peaks_.add(piece, frames);
        std::int64_t i = 0;
        while (i < frames) {
            if (!current_.open) {
                current_.open = true;
                current_.filled = 0;
                current_.hash = sound::kHashStart;
            }
            const std::int64_t at = (framesIn_ - frames + i) / kBlock - firstBlock;
            if (p.wanted[std::min<std::int64_t>(at, 1)] && !intoMemory(current_)) return;
            const std::int64_t n = std::min(frames - i, kBlock - current_.filled);
            current_.hash = sound::foldSamples(current_.hash, piece[0] + i, n);
            if (current_.memory)
                streamCopy(current_.memory + current_.filled, piece[0] + i, n);
            else
                std::copy_n(piece[0] + i, n, channel(current_, 0) + current_.filled);
            // Cached writes: the second channel is hashed once the block is whole.
            if (kept_ > 1) std::copy_n(piece[1] + i, n, channel(current_, 1) + current_.filled);
            current_.filled += n;
            i += n;
            if (current_.filled < kBlock) continue;
            if (i < frames) {
                addExtra(current_, piece, i);
                complete(current_, kBlock, true);
            } else {
                full_ = current_;
                current_ = Block{};
            }
        }
    }

    // The stream ended: the block under way is the last.
    void finish() {
        if (full_.open)
            complete(full_, kBlock, false);
        else if (current_.open && current_.filled > 0)
            complete(current_, current_.filled, false);
    }

    void complete(Block& block, std::int64_t frames, bool extra) {
        if (block.memory && !extra) {
            // Reused memory holds an older block past the end: make it zero again.
            for (int k = 0; k < kept_; ++k)
                std::fill(block.memory + k * sound::kBlockStride + frames,
                          block.memory + (k + 1) * sound::kBlockStride, 0.f);
        }
        const std::int64_t hashed = frames + (extra ? 1 : 0);
        const std::uint64_t hash =
            kept_ > 1 ? sound::foldSamples(block.hash, channel(block, 1), hashed) : block.hash;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            completed_.push_back({block.memory, frames, hash});
        }
        block = Block{};
    }

    dravkit::ui::PeakBuilder& peaks_;
    const int kept_, channels_;
    const bool interleaved_;
    const sound::PageAllocator& pages_;
    const std::size_t blockBytes_;
    std::unique_ptr<float[]> ring_;
    std::vector<Piece> pieces_;
    // Only this thread's while it runs: the block being filled, a full one
    // waiting for its extra frame, and the frames of the pieces so far.
    Block current_, full_;
    std::unique_ptr<float[]> scratch_;  // the block under way while nobody wants it
    std::unique_ptr<float[]> spread_;   // an interleaved piece's kept channels
    std::vector<float*> spreadPointers_;
    std::int64_t framesIn_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::atomic<std::uint64_t> handed_{0}, processed_{0};
    std::atomic<bool> ended_{false}, finished_{false}, stop_{false};
    // The filler sleeps for pieces; the worker waits for the filler.
    std::atomic<bool> sleeping_{false}, waiting_{false};
    std::deque<float*> free_;
    std::vector<Done> completed_;
    std::string error_;
    std::thread thread_;
};

}  // namespace

struct SoundStore::FirstDecode {
    Entry* entry = nullptr;
    std::unique_ptr<sound::Cursor> cursor;
    std::unique_ptr<dravkit::ui::PeakBuilder> peaks;
    sound::MediaInfo description;
    double rate = 0;
    int kept = 0;
    std::int64_t framesRead = 0;  // by the worker, handed to the filler
    std::int64_t framesDone = 0;  // in blocks completed
    std::vector<BlockFiller::Done> finished;  // memory null: not kept
    std::uint64_t keptBytes = 0;
    double started = 0;
    std::unique_ptr<BlockFiller> filler;  // last: it stops first, before the memory it fills goes

    // Every memory not kept, once the filler is done with it.
    std::vector<float*> unkeptMemory() {
        if (!filler) return {};
        filler->end();
        filler->drain();
        return filler->leftovers();
    }
    // Every block's memory, kept or not.
    std::vector<float*> allMemory() {
        std::vector<float*> all = unkeptMemory();
        for (const BlockFiller::Done& f : finished)
            if (f.memory) all.push_back(f.memory);
        return all;
    }
};

// --- readers ---------------------------------------------------------------------------------

void SoundStore::usersUp() { gUsers.fetch_add(1); }
void SoundStore::usersDown() { gUsers.fetch_sub(1); }
void SoundStore::countMisses(std::uint64_t n) { gMisses.fetch_add(n); }
std::uint64_t SoundStore::misses() { return gMisses.load(); }

std::uint64_t SoundStore::blockHash(const float* memory, int channels, std::int64_t frames) {
    std::uint64_t h = sound::kHashStart;
    for (int c = 0; c < channels; ++c) h = sound::foldSamples(h, memory + c * sound::kBlockStride, frames);
    return h;
}

// --- life ------------------------------------------------------------------------------------

SoundStore::SoundStore(std::function<void()> onChange, Options options)
    : onChange_(std::move(onChange)), options_(std::move(options)) {
    if (!options_.open) options_.open = sound::openDecoder;
    if (!options_.pages.take || !options_.pages.give) options_.pages = sound::systemPages();
    worker_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "sound store");
        run();
    });
}

SoundStore::~SoundStore() {
    {
        Lock lock(mutex_);
        stop_ = true;
    }
    workerWake_.notify_all();
    blockReady_.notify_all();
    if (worker_.joinable()) worker_.join();
    std::vector<Collected> all;
    Lock lock(mutex_);
    for (auto& [path, entry] : entries_)
        for (std::size_t b = 0; b < entry->blocks.size(); ++b)
            if (entry->blocks[b].memory) letGoBlock(*entry, b, all);
    if (firstDecode_)
        for (float* m : firstDecode_->allMemory()) all.push_back({m, blockMemoryBytes(firstDecode_->kept)});
    lock.unlock();
    freeBlocks(all);
}

std::shared_ptr<SoundStore> SoundStore::shared(std::function<void()> onChange) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (auto living = r.store.lock()) return living;
    auto store = std::make_shared<SoundStore>(std::move(onChange));
    r.store = store;
    return store;
}

std::shared_ptr<SoundStore> SoundStore::existing() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.store.lock();
}

// --- small bookkeeping -----------------------------------------------------------------------

std::size_t SoundStore::blockMemoryBytes(int kept) const {
    return std::size_t(kept) * std::size_t(sound::kBlockStride) * sizeof(float);
}

void SoundStore::useBytes(std::uint64_t bytes) {
    used_ += bytes;
    peakUsed_ = std::max(peakUsed_, used_);
}

void SoundStore::unuseBytes(std::uint64_t bytes) { used_ = bytes > used_ ? 0 : used_ - bytes; }

void SoundStore::publishChange() {
    changes_.fetch_add(1);
    if (onChange_) onChange_();
}

void SoundStore::letGoBlock(Entry& entry, std::size_t b, std::vector<Collected>& out) {
    Block& block = entry.blocks[b];
    if (entry.file && b < std::size_t(entry.file->blockCount)) entry.file->blocks[b].exchange(nullptr);
    out.push_back({block.memory, blockMemoryBytes(entry.file ? entry.file->channels : 2)});
    unuseBytes(block.bytes);
    block.memory = nullptr;
    block.bytes = 0;
}

void SoundStore::freeBlocks(std::vector<Collected>& list) {
    if (list.empty()) return;
    // A reader that raised the count before loading a slot either saw null
    // or is done with the block once the count is back at 0.
    for (int checks = 0; gUsers.load() != 0; ++checks) {
        if (checks < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (const Collected& c : list) options_.pages.give(c.memory, c.bytes);
    list.clear();
}

std::unique_ptr<sound::Cursor> SoundStore::openCursor(const std::string& path, std::string& error) {
    std::unique_ptr<sound::Decoder> decoder = options_.open(path, error);
    if (!decoder) {
        if (error.empty()) error = "no audio in it";
        return nullptr;
    }
    return std::make_unique<sound::Cursor>(std::move(decoder));
}

// --- the worker ------------------------------------------------------------------------------

void SoundStore::run() {
    Lock lock(mutex_);
    double lastHousekeeping = nowSeconds();
    while (!stop_) {
        if (wantsChanged_) {
            wantsChanged_ = false;
            planWants();
        }
        bool worked = false;
        Entry* entry = nullptr;
        std::int32_t block = 0;
        if (nextBlock(entry, block)) {
            decodeAgain(*entry, block, lock);
            worked = true;
        } else if (firstDecode_ || !firstQueue_.empty()) {
            decodeStep(lock);
            worked = true;
        }
        std::vector<Collected> collected;
        trimToBudget(collected);
        if (const double now = nowSeconds(); now - lastHousekeeping > 1) {
            lastHousekeeping = now;
            housekeeping(now, collected);
        }
        if (!collected.empty()) {
            lock.unlock();
            freeBlocks(collected);
            lock.lock();
        }
        if (!worked) {
            workerWake_.wait_for(lock, std::chrono::seconds(1), [this] {
                return stop_ || wantsChanged_ || wake_ || !firstQueue_.empty() || firstDecode_;
            });
            wake_ = false;
        }
    }
}

void SoundStore::planWants() {
    ++stamp_;
    for (auto& [path, entry] : entries_) {
        entry->pending.clear();
        for (Block& b : entry->blocks) b.wantedNow = b.urgent = false;
    }
    std::vector<std::pair<Entry*, std::int32_t>> urgentList, plainList;
    for (const auto& [key, list] : wants_)
        for (const Want& want : list) {
            const auto it = entries_.find(want.path);
            if (it == entries_.end()) continue;
            Entry& entry = *it->second;
            if (entry.state == State::New || entry.state == State::Decoding) {
                entry.pending.emplace_back(want.from, want.to);
                continue;
            }
            if (entry.state != State::Ready || entry.blocks.empty()) continue;
            std::int64_t first = 0, last = 0;
            if (!framesOf(entry.file->rate, entry.file->frames, want.from, want.to, first, last)) continue;
            for (std::int64_t b = first / kBlock; b <= last / kBlock; ++b) {
                Block& block = entry.blocks[std::size_t(b)];
                block.wantedNow = true;
                block.urgent = block.urgent || want.urgent;
                block.stamp = stamp_;
                if (!block.memory) (want.urgent ? urgentList : plainList).emplace_back(&entry, std::int32_t(b));
            }
        }
    std::vector<std::pair<Entry*, std::int32_t>> waited;
    for (const auto& pair : againQueue_)
        if (pair.first->blocks[std::size_t(pair.second)].waitedFor) waited.push_back(pair);
    againQueue_.clear();
    for (auto& [path, entry] : entries_)
        for (Block& b : entry->blocks) b.queued = false;
    for (const auto* list : {&urgentList, &waited, &plainList})
        for (const auto& pair : *list) {
            Block& block = pair.first->blocks[std::size_t(pair.second)];
            if (block.queued || block.memory) continue;
            block.queued = true;
            againQueue_.push_back(pair);
        }
}

bool SoundStore::nextBlock(Entry*& entry, std::int32_t& block) {
    for (auto& [path, e] : entries_) {
        if (e->state != State::Ready) continue;
        for (std::size_t b = 0; b < e->blocks.size(); ++b)
            if (e->blocks[b].pins > 0 && !e->blocks[b].memory) {
                entry = e.get();
                block = std::int32_t(b);
                return true;
            }
    }
    while (!againQueue_.empty()) {
        auto [e, b] = againQueue_.front();
        Block& blk = e->blocks[std::size_t(b)];
        if (blk.memory || e->state != State::Ready || !(blk.wantedNow || blk.waitedFor || blk.pins > 0)) {
            blk.queued = false;
            againQueue_.pop_front();
            continue;
        }
        if (!blk.urgent && !blk.waitedFor && (firstDecode_ || !firstQueue_.empty())) return false;
        entry = e;
        block = b;
        return true;
    }
    return false;
}

// --- first decodes ---------------------------------------------------------------------------

void SoundStore::failFirstDecode(const std::string& text) {
    FirstDecode& fd = *firstDecode_;
    unuseBytes(fd.keptBytes);
    // Never published: no reader can be inside them.
    for (float* m : fd.allMemory()) options_.pages.give(m, blockMemoryBytes(fd.kept));
    Entry& entry = *fd.entry;
    entry.state = State::Failed;
    entry.error = "cannot be decoded: " + text;
    dravkit::logMessage("sound", "%s: %s", entry.path.c_str(), entry.error.c_str());
    firstDecode_.reset();
    publishChange();
    blockReady_.notify_all();
}

void SoundStore::finishFirstDecode() {
    FirstDecode& fd = *firstDecode_;
    Entry& entry = *fd.entry;
    auto file = std::make_shared<SoundFile>(gNextFileId.fetch_add(1), entry.path, fd.rate, fd.kept, fd.framesDone);
    file->description = fd.description;
    file->description.durationValue = fd.framesDone;
    file->description.durationScale = std::int32_t(fd.rate);
    file->description.durationSeconds = double(fd.framesDone) / fd.rate;
    fd.peaks->finish(file->peaks);
    entry.blocks.assign(fd.finished.size(), Block{});
    std::uint64_t fileHash = sound::kHashStart;
    int inMemory = 0;
    for (std::size_t b = 0; b < fd.finished.size(); ++b) {
        const auto& f = fd.finished[b];
        Block& block = entry.blocks[b];
        block.hash = f.hash;
        if (f.memory) {
            block.memory = f.memory;
            block.bytes = std::uint64_t(f.frames + 1) * std::uint64_t(fd.kept) * 4;
            block.stamp = stamp_;
            file->blocks[b].store(f.memory);
            ++inMemory;
        }
        fileHash = (fileHash ^ block.hash) * kHashPrime;
    }
    const int sourceChannels = fd.cursor->channels;
    const std::string keptText =
        sourceChannels > fd.kept ? dravkit::formatString(" (its first %d kept: what the mixer reads)", fd.kept) : "";
    dravkit::logMessage("sound",
                        "%s: %.0f Hz, %d ch%s, %.6f s (%lld frames), %d block(s) decoded in %.0f ms, %d kept (%.1f MB); "
                        "waveform %.2f MB; blocks' hashes %016llx",
                        entry.path.c_str(), fd.rate, sourceChannels, keptText.c_str(),
                        fd.rate > 0 ? double(fd.framesDone) / fd.rate : 0.0, (long long)fd.framesDone,
                        int(fd.finished.size()), (nowSeconds() - fd.started) * 1000, inMemory,
                        double(fd.keptBytes) / kMiB, double(dravkit::ui::peaksBytes(file->peaks)) / kMiB,
                        (unsigned long long)fileHash);
    for (float* m : fd.unkeptMemory()) options_.pages.give(m, blockMemoryBytes(fd.kept));
    // The decoder was read past the filler: the cursor stands at the end.
    fd.cursor->clear();
    fd.cursor->atEnd = true;
    fd.cursor->position = fd.framesDone;
    fd.cursor->lastUse = nowSeconds();
    entry.cursor = std::move(fd.cursor);
    entry.file = std::move(file);
    entry.state = State::Ready;
    firstDecode_.reset();
    wantsChanged_ = true;
    publishChange();
    blockReady_.notify_all();
}

void SoundStore::decodeStep(Lock& lock) {
    if (!firstDecode_) {
        Entry* entry = nullptr;
        while (!firstQueue_.empty() && !entry) {
            const auto it = entries_.find(firstQueue_.front());
            firstQueue_.pop_front();
            if (it != entries_.end() && it->second->state == State::New) entry = it->second.get();
        }
        if (!entry) return;
        entry->state = State::Decoding;
        const std::string path = entry->path;
        lock.unlock();
        std::string error;
        std::unique_ptr<sound::Decoder> decoder = options_.open(path, error);
        lock.lock();
        firstDecode_ = std::make_unique<FirstDecode>();
        firstDecode_->entry = entry;
        if (!decoder || decoder->channels < 1 || !(decoder->rate > 0)) {
            failFirstDecode(decoder || error.empty() ? "no audio in it" : error);
            return;
        }
        FirstDecode& fd = *firstDecode_;
        fd.kept = std::min(decoder->channels, 2);
        fd.rate = decoder->rate;
        fd.description = decoder->info;
        fd.peaks = std::make_unique<dravkit::ui::PeakBuilder>(fd.kept, peakHint(path, decoder->announcedFrames));
        fd.cursor = std::make_unique<sound::Cursor>(std::move(decoder));
        fd.filler = std::make_unique<BlockFiller>(*fd.peaks, fd.kept, fd.cursor->channels,
                                                  fd.cursor->decoder->interleaves, options_.pages,
                                                  blockMemoryBytes(fd.kept));
        fd.started = nowSeconds();
    }
    FirstDecode& fd = *firstDecode_;
    // Only the worker touches the first decode, so it reads with the lock let
    // go; the pending ranges change only on this thread too, between steps.
    lock.unlock();
    std::string error;
    bool atEnd = false;
    sound::Decoder& decoder = *fd.cursor->decoder;
    for (int r = 0; r < kReadsPerStep; ++r) {
        float* const* piece = fd.filler->piece();
        std::string text;
        const std::int64_t got = decoder.interleaves ? decoder.readInterleaved(piece[0], sound::kReadFrames, text)
                                                     : decoder.read(piece, sound::kReadFrames, text);
        if (got < 0) {
            error = text.empty() ? "a read failed" : text;
            break;
        }
        if (got == 0) {
            atEnd = true;
            break;
        }
        // Whether the block of the piece's first frame, the next and the one
        // before are wanted so far: only those are copied into block memory.
        // The pending ranges are the ones the step's blocks are kept by.
        const std::int64_t s = fd.framesRead / kBlock * kBlock;
        const auto& pending = fd.entry->pending;
        fd.filler->filled(std::min(got, sound::kReadFrames), s > 0 && pendingWants(pending, fd.rate, s - kBlock, kBlock),
                          pendingWants(pending, fd.rate, s, kBlock), pendingWants(pending, fd.rate, s + kBlock, kBlock));
        fd.framesRead += std::min(got, sound::kReadFrames);
    }
    if (atEnd || !error.empty()) {
        fd.filler->end();
        fd.filler->drain();
    }
    std::vector<BlockFiller::Done> done;
    if (const std::string noMemory = fd.filler->take(done); error.empty()) error = noMemory;
    lock.lock();
    for (auto& f : done) {
        // A block copied stays in memory when a pending range wants it now.
        if (f.memory && pendingWants(fd.entry->pending, fd.rate, fd.framesDone, f.frames)) {
            const std::uint64_t bytes = std::uint64_t(f.frames + 1) * std::uint64_t(fd.kept) * 4;
            fd.keptBytes += bytes;
            useBytes(bytes);
        } else if (f.memory) {
            fd.filler->reuse(f.memory);
            f.memory = nullptr;
        }
        fd.framesDone += f.frames;
        fd.finished.push_back(f);
    }
    if (!error.empty())
        failFirstDecode(error);
    else if (atEnd && fd.framesDone == 0)
        failFirstDecode("the file contains no audio");
    else if (atEnd)
        finishFirstDecode();
}

// --- blocks decoded again --------------------------------------------------------------------

void SoundStore::decodeAgain(Entry& entry, std::int32_t b, Lock& lock) {
    const std::shared_ptr<SoundFile> file = entry.file;
    const std::int64_t n = file->blockFrames(b);
    const bool hasNext = b + 1 < file->blockCount;
    const std::uint64_t firstHash = entry.blocks[std::size_t(b)].hash;
    const bool trustedBefore = entry.seekTrusted;
    bool seekTrusted = trustedBefore;
    std::unique_ptr<sound::Cursor> cursor = std::move(entry.cursor);
    const int kept = file->channels;
    const std::size_t memoryBytes = blockMemoryBytes(kept);
    lock.unlock();

    const double started = nowSeconds();
    const std::int64_t g = std::int64_t(b) * kBlock;
    std::string error;
    const char* way = nullptr;
    auto* memory = static_cast<float*>(options_.pages.take(memoryBytes));
    // Reads the block where the cursor stands: true when it hashes as at
    // first; false with an error text, or without one for another hash.
    auto check = [&]() -> bool {
        const std::int64_t got = cursor->read(memory, 0, n);
        if (got < n) {
            error = cursor->error.empty() ? "its end before the block's" : cursor->error;
            return false;
        }
        if (hasNext && !cursor->peek(memory, kBlock)) {
            error = cursor->error.empty() ? "its end before the next block" : cursor->error;
            return false;
        }
        return blockHash(memory, kept, n + (hasNext ? 1 : 0)) == firstHash;
    };
    auto skipTo = [&]() -> bool {
        if (cursor->skip(g - cursor->position)) return true;
        error = cursor->error;
        return false;
    };
    if (!memory) error = "no memory for a block";
    bool done = false;
    if (error.empty() && cursor && !cursor->atEnd && g >= cursor->position && g - cursor->position <= kReadOnReach) {
        if (skipTo() && check()) {
            done = true;
            way = "read on";
        }
    }
    if (!done && error.empty() && seekTrusted) {
        if (!cursor) cursor = openCursor(file->path, error);
        if (cursor && error.empty()) {
            cursor->clear();
            const std::int64_t at = b == 0 ? 0 : g - sound::kReadFrames;
            std::string seekError;
            if (!cursor->decoder->seek(at, seekError)) {
                cursor->error = seekError;
                cursor->atEnd = true;
                error = seekError;
            } else {
                cursor->position = at;
                if (skipTo() && check()) {
                    done = true;
                    way = "from a seek";
                } else if (cursor->error.empty()) {
                    // The stream ending early after a seek says the seek landed
                    // elsewhere, not that the file is short: read from the start.
                    error.clear();
                }
            }
            if (!done && error.empty()) seekTrusted = false;
        } else if (error == "no audio in it") {
            error.clear();  // an opening without a text: try from the start
        }
    }
    if (!done && error.empty()) {
        cursor.reset();
        cursor = openCursor(file->path, error);
        if (cursor) {
            if (skipTo() && check()) {
                done = true;
                way = "from the start";
            } else if (error.empty()) {
                error = "decoded otherwise than at first (the file changed since?)";
            }
        }
    }
    const double ms = (nowSeconds() - started) * 1000;
    if (cursor) cursor->lastUse = nowSeconds();

    lock.lock();
    if (!entry.cursor) entry.cursor = std::move(cursor);
    if (trustedBefore && !seekTrusted) {
        ++seekNotSame_;
        dravkit::logMessage("sound",
                            "%s: block %d from a seek not the same as at first: its blocks decoded from its start on",
                            entry.path.c_str(), b);
    }
    entry.seekTrusted = seekTrusted;
    Block& block = entry.blocks[std::size_t(b)];
    block.queued = false;
    if (done) {
        ++decodedAgain_;
        ++(way[0] == 'r' ? readOn_ : way[5] == 'a' ? fromASeek_ : fromTheStart_);
        block.memory = memory;
        block.bytes = std::uint64_t(n + 1) * std::uint64_t(kept) * 4;
        block.stamp = stamp_;
        useBytes(block.bytes);
        file->blocks[std::size_t(b)].exchange(memory);
        if (block.waitedFor) {
            block.decodedAt = nowSeconds();
            publishChange();
        }
        if (decodedAgain_ < 41 || decodedAgain_ % 50 == 0)
            dravkit::logMessage("sound", "%s: block %d decoded again (%s, %.0f ms), the same as at first",
                                entry.path.c_str(), b, way, ms);
    } else {
        if (memory) options_.pages.give(memory, memoryBytes);
        dravkit::logMessage("sound", "%s: block %d cannot be decoded again: %s", entry.path.c_str(), b,
                            error.c_str());
        entry.state = State::Failed;
        entry.error = "cannot be decoded again: " + error;
        publishChange();
    }
    blockReady_.notify_all();
}

// --- memory ----------------------------------------------------------------------------------

void SoundStore::trimToBudget(std::vector<Collected>& out) {
    while (used_ > budget_) {
        Entry* best = nullptr;
        std::size_t bestBlock = 0;
        for (auto& [path, entry] : entries_) {
            if (entry->state != State::Ready) continue;
            for (std::size_t b = 0; b < entry->blocks.size(); ++b) {
                const Block& block = entry->blocks[b];
                if (!block.memory || block.wantedNow || block.pins > 0 || block.waitedFor) continue;
                if (!best || block.stamp < best->blocks[bestBlock].stamp) {
                    best = entry.get();
                    bestBlock = b;
                }
            }
        }
        if (!best) {
            if (!overBudgetLogged_) {
                overBudgetLogged_ = true;
                dravkit::logMessage("sound",
                                    "the sound wanted now is %.1f MB, over its budget (%.0f MB): kept (what plays, "
                                    "what an export mixes)",
                                    double(used_) / kMiB, double(budget_) / kMiB);
            }
            return;
        }
        letGoBlock(*best, bestBlock, out);
        ++letGo_;
    }
}

void SoundStore::housekeeping(double now, std::vector<Collected>& out) {
    std::vector<Entry*> withCursor;
    for (auto& [path, entry] : entries_) {
        for (Block& b : entry->blocks)
            if (b.waitedFor && b.memory && now - b.decodedAt > 10) b.waitedFor = false;
        if (entry->cursor) withCursor.push_back(entry.get());
    }
    std::sort(withCursor.begin(), withCursor.end(),
              [](const Entry* a, const Entry* b) { return a->cursor->lastUse > b->cursor->lastUse; });
    for (std::size_t i = kOpenCursors; i < withCursor.size(); ++i) withCursor[i]->cursor.reset();
    for (auto it = entries_.begin(); it != entries_.end();) {
        Entry& entry = *it->second;
        const bool inUse = std::any_of(entry.blocks.begin(), entry.blocks.end(), [](const Block& b) {
            return b.wantedNow || b.pins > 0 || b.waitedFor;
        });
        const bool decoding = firstDecode_ && firstDecode_->entry == &entry;
        if (entry.state != State::Ready || entry.file.use_count() != 1 || now - entry.lastAsked < 30 || inUse ||
            decoding) {
            ++it;
            continue;
        }
        for (std::size_t b = 0; b < entry.blocks.size(); ++b)
            if (entry.blocks[b].memory) letGoBlock(entry, b, out);
        std::erase_if(againQueue_, [&](const auto& pair) { return pair.first == &entry; });
        if (!entry.blocks.empty()) dravkit::logMessage("sound", "%s: let go (nothing uses its sound)", entry.path.c_str());
        it = entries_.erase(it);
    }
}

// --- the UI thread's side --------------------------------------------------------------------

std::shared_ptr<SoundFile> SoundStore::findReady(const std::string& path, bool start) {
    Lock lock(mutex_);
    if (const auto it = entries_.find(path); it != entries_.end()) {
        it->second->lastAsked = nowSeconds();
        return it->second->state == State::Ready ? it->second->file : nullptr;
    }
    if (!start || path.empty()) return nullptr;
    auto entry = std::make_unique<Entry>();
    entry->path = path;
    entry->lastAsked = nowSeconds();
    entries_.emplace(path, std::move(entry));
    firstQueue_.push_back(path);
    // Wants taken before the entry existed become its pending ranges before
    // its first decode starts, so the blocks they cover stay from it.
    wantsChanged_ = wantsChanged_ || !wants_.empty();
    wake_ = true;
    workerWake_.notify_one();
    return nullptr;
}

void SoundStore::takeBlocks(const void* key, std::vector<Want> wants) {
    Lock lock(mutex_);
    if (wants.empty()) {
        if (wants_.erase(key) == 0) return;
    } else {
        wants_[key] = std::move(wants);
    }
    wantsChanged_ = true;
    workerWake_.notify_one();
}

bool SoundStore::busy() {
    Lock lock(mutex_);
    if (firstDecode_ || !firstQueue_.empty() || wantsChanged_) return true;
    for (const auto& [path, entry] : entries_) {
        if (entry->state == State::New || entry->state == State::Decoding) return true;
        if (entry->state == State::Ready)
            for (const Block& b : entry->blocks)
                if ((b.waitedFor || b.urgent) && !b.memory) return true;
    }
    return false;
}

bool SoundStore::urgentReady() {
    Lock lock(mutex_);
    if (wantsChanged_) return false;
    for (const auto& [path, entry] : entries_)
        if (entry->state == State::Ready)
            for (const Block& b : entry->blocks)
                if (b.urgent && !b.memory) return false;
    return true;
}

std::uint64_t SoundStore::usedBytes() {
    Lock lock(mutex_);
    return used_;
}

bool SoundStore::changedSince(std::uint64_t& seen) const {
    const std::uint64_t now = changes_.load();
    if (now == seen) return false;
    seen = now;
    return true;
}

std::string SoundStore::errorOf(const std::string& path) {
    Lock lock(mutex_);
    const auto it = entries_.find(path);
    return it != entries_.end() && it->second->state == State::Failed ? it->second->error : std::string();
}

int SoundStore::pendingCount() {
    Lock lock(mutex_);
    return int(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) {
        return e.second->state == State::New || e.second->state == State::Decoding;
    }));
}

std::int64_t SoundStore::pendingBlocks() {
    Lock lock(mutex_);
    std::int64_t n = 0;
    for (const auto& [path, entry] : entries_)
        if (entry->state == State::Ready)
            for (const Block& b : entry->blocks)
                if (!b.memory && (b.wantedNow || b.pins > 0 || b.waitedFor)) ++n;
    return n;
}

void SoundStore::forgetFailed() {
    std::vector<Collected> collected;
    {
        Lock lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            Entry& entry = *it->second;
            if (entry.state != State::Failed) {
                ++it;
                continue;
            }
            for (std::size_t b = 0; b < entry.blocks.size(); ++b)
                if (entry.blocks[b].memory) letGoBlock(entry, b, collected);
            std::erase_if(againQueue_, [&](const auto& pair) { return pair.first == &entry; });
            it = entries_.erase(it);
        }
    }
    freeBlocks(collected);
}

void SoundStore::setBudget(std::uint64_t bytes) {
    Lock lock(mutex_);
    if (bytes == budget_) return;
    budget_ = bytes;
    overBudgetLogged_ = false;
    wake_ = true;
    workerWake_.notify_one();
}

std::string SoundStore::summary() {
    Lock lock(mutex_);
    int blocks = 0, files = 0;
    std::int64_t peakBytes = 0;
    for (const auto& [path, entry] : entries_) {
        if (entry->state != State::Ready) continue;
        ++files;
        peakBytes += dravkit::ui::peaksBytes(entry->file->peaks);
        for (const Block& b : entry->blocks) blocks += b.memory ? 1 : 0;
    }
    return dravkit::formatString(
        "the sound's blocks %.1f MB of %.0f (%d block(s), at most %.1f MB), waveforms %.1f MB (%d file(s)); %lld "
        "decoded again (%lld read on, %lld from a seek, %lld from the start; %lld from a seek not the same), %lld let "
        "go; %llu sample(s) not there when read",
        double(used_) / kMiB, double(budget_) / kMiB, blocks, double(peakUsed_) / kMiB, double(peakBytes) / kMiB, files,
        (long long)decodedAgain_, (long long)readOn_, (long long)fromASeek_, (long long)fromTheStart_,
        (long long)seekNotSame_, (long long)letGo_, (unsigned long long)misses());
}

SoundStore::Entry* SoundStore::entryOf(std::uint64_t fileId) {
    for (auto& [path, entry] : entries_)
        if (entry->file && entry->file->id == fileId) return entry.get();
    return nullptr;
}

// --- pins and peaks --------------------------------------------------------------------------

bool SoundStore::missingPinned(const Reader& reader) {
    for (const auto& [id, b] : reader.pins) {
        Entry* entry = entryOf(id);
        if (entry && entry->state == State::Ready && std::size_t(b) < entry->blocks.size() &&
            !entry->blocks[std::size_t(b)].memory)
            return true;
    }
    return false;
}

bool SoundStore::prepare(const std::vector<Mixer::Clip>& clips, const std::vector<std::pair<double, double>>& ranges,
                         double lookAhead, Reader& reader) {
    if (ranges.empty()) return true;
    std::vector<std::pair<std::uint64_t, std::int32_t>> pins;
    std::map<std::string, std::vector<Want>> ahead;
    // A clip's part of a timeline range, in frames of its source.
    auto span = [](const Mixer::Clip& c, double t0, double t1, std::int64_t& first, std::int64_t& last) {
        const double a = std::max(c.start, t0), b = std::min(c.start + c.length, t1);
        if (a > b) return false;
        const double lo = c.reverse ? c.sourceIn - (b - c.start) * c.speed : c.sourceIn + (a - c.start) * c.speed;
        const double hi = c.reverse ? c.sourceIn - (a - c.start) * c.speed : c.sourceIn + (b - c.start) * c.speed;
        const SoundFile& f = *c.samples;
        first = std::max<std::int64_t>(std::int64_t(std::floor(lo * f.rate)) - 1, 0);
        last = std::min<std::int64_t>(std::int64_t(std::ceil(hi * f.rate)) + 1, f.frames - 1);
        return last >= first;
    };
    double end = ranges.front().second;
    for (const auto& r : ranges) end = std::max(end, r.second);
    for (const Mixer::Clip& c : clips) {
        if (!c.samples || c.stretched) continue;
        std::int64_t first = 0, last = 0;
        for (const auto& [t0, t1] : ranges)
            if (span(c, t0 - 0.5, t1 + 0.5, first, last))
                for (std::int64_t b = first / kBlock; b <= last / kBlock; ++b)
                    pins.emplace_back(c.samples->id, std::int32_t(b));
        if (lookAhead > 0 && span(c, end + 0.5, end + 0.5 + lookAhead, first, last))
            ahead[c.samples->path].push_back(
                {c.samples->path, double(first) / c.samples->rate, double(last) / c.samples->rate, false});
    }
    std::sort(pins.begin(), pins.end());
    pins.erase(std::unique(pins.begin(), pins.end()), pins.end());
    std::vector<Want> wants;
    for (auto& [path, list] : ahead) wants.insert(wants.end(), list.begin(), list.end());

    Lock lock(mutex_);
    if (!reader.store) reader.store = existing();
    bool missing = false;
    for (const auto& [id, b] : pins) {
        Entry* entry = entryOf(id);
        if (!entry || std::size_t(b) >= entry->blocks.size()) continue;
        Block& block = entry->blocks[std::size_t(b)];
        ++block.pins;
        block.stamp = stamp_;
        missing = missing || !block.memory;
    }
    for (const auto& [id, b] : reader.pins)
        if (Entry* entry = entryOf(id); entry && std::size_t(b) < entry->blocks.size())
            entry->blocks[std::size_t(b)].pins = std::max(entry->blocks[std::size_t(b)].pins - 1, 0);
    reader.pins = std::move(pins);
    if (wants.empty()) {
        if (wants_.erase(&reader) > 0) wantsChanged_ = true;
    } else {
        wants_[&reader] = std::move(wants);
        wantsChanged_ = true;
    }
    if (!missing) {
        workerWake_.notify_one();
        return true;
    }
    wake_ = true;
    workerWake_.notify_one();
    ++reader.waits;
    const double started = nowSeconds();
    blockReady_.wait(lock, [&] { return stop_ || !missingPinned(reader); });
    reader.waitedSeconds += nowSeconds() - started;
    for (const auto& [id, b] : reader.pins) {
        Entry* entry = entryOf(id);
        if (entry && std::size_t(b) < entry->blocks.size() && !entry->blocks[std::size_t(b)].memory) return false;
    }
    return true;
}

void SoundStore::Reader::release() {
    if (store) {
        SoundStore& s = *store;
        Lock lock(s.mutex_);
        for (const auto& [id, b] : pins)
            if (Entry* entry = s.entryOf(id); entry && std::size_t(b) < entry->blocks.size())
                entry->blocks[std::size_t(b)].pins = std::max(entry->blocks[std::size_t(b)].pins - 1, 0);
        if (s.wants_.erase(this) > 0) s.wantsChanged_ = true;
        s.wake_ = true;
        s.workerWake_.notify_one();
    }
    pins.clear();
    store.reset();
}

bool SoundStore::peakOf(const SoundFile& file, std::int64_t first, std::int64_t end, bool wait, float& peak) {
    peak = 0;
    first = std::clamp<std::int64_t>(first, 0, file.frames);
    end = std::clamp<std::int64_t>(end, 0, file.frames);
    if (first >= end) return true;
    Lock lock(mutex_);
    const std::int32_t ends[2] = {std::int32_t(first / kBlock), std::int32_t((end - 1) / kBlock)};
    auto ready = [&]() -> Entry* {
        Entry* entry = entryOf(file.id);
        return entry && entry->state == State::Ready ? entry : nullptr;
    };
    Entry* entry = ready();
    if (!entry) return false;
    bool missing = false;
    for (std::int32_t b : ends) {
        Block& block = entry->blocks[std::size_t(b)];
        if (block.memory || block.waitedFor) {
            missing = missing || !block.memory;
            continue;
        }
        missing = true;
        block.waitedFor = true;
        if (!block.queued) {
            block.queued = true;
            againQueue_.emplace_back(entry, b);
        }
    }
    if (missing) {
        wake_ = true;
        workerWake_.notify_one();
        if (!wait) return false;
        blockReady_.wait(lock, [&] {
            Entry* e = ready();
            return stop_ || !e || (e->blocks[std::size_t(ends[0])].memory && e->blocks[std::size_t(ends[1])].memory);
        });
        entry = ready();
        if (!entry || !entry->blocks[std::size_t(ends[0])].memory || !entry->blocks[std::size_t(ends[1])].memory)
            return false;
    }
    // The lock keeps the slots from being cleared: no readers' bracket needed.
    const SoundSamples samples(file);
    for (int c = 0; c < file.channels; ++c) {
        float lo = 0, hi = 0;
        bool complete = true;
        dravkit::ui::peakRange(file.peaks, samples, c, first, end, &lo, &hi, &complete);
        if (!complete) return false;
        peak = std::max({peak, std::fabs(lo), std::fabs(hi)});
    }
    for (std::int32_t b : ends) entry->blocks[std::size_t(b)].waitedFor = false;
    return true;
}

}  // namespace quor
