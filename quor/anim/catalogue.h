#pragma once
// A process-wide list of descriptors that a subsystem fills once and every
// thread reads: added by id, never removed, so handed-out pointers stay valid.

#include <deque>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace quor {

template <typename Spec>
class Catalogue {
public:
    // False when the id is empty or taken.
    bool add(Spec desc) {
        std::unique_lock lock(mutex_);
        if (desc.id.empty() || findLocked(desc.id)) return false;
        specs_.push_back(std::move(desc));
        return true;
    }

    const Spec* find(const std::string& id) const {
        std::shared_lock lock(mutex_);
        return findLocked(id);
    }

private:
    const Spec* findLocked(const std::string& id) const {
        for (const Spec& s : specs_)
            if (s.id == id) return &s;
        return nullptr;
    }

    mutable std::shared_mutex mutex_;
    std::deque<Spec> specs_;
};

}  // namespace quor
