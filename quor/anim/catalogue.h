#pragma once
// A process-wide list of descriptors that a subsystem fills once and every
// thread reads: added by id, never removed, so handed-out pointers stay valid.

#include <deque>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace quor {

template <typename Descriptor>
class Catalogue {
public:
    // False when the id is empty or taken.
    bool add(Descriptor desc) {
        std::unique_lock lock(mutex_);
        if (desc.id.empty() || findLocked(desc.id)) return false;
        descriptors_.push_back(std::move(desc));
        return true;
    }

    const Descriptor* find(const std::string& id) const {
        std::shared_lock lock(mutex_);
        return findLocked(id);
    }

private:
    const Descriptor* findLocked(const std::string& id) const {
        for (const Descriptor& d : descriptors_)
            if (d.id == id) return &d;
        return nullptr;
    }

    mutable std::shared_mutex mutex_;
    std::deque<Descriptor> descriptors_;
};

}  // namespace quor
