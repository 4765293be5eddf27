#include "dravkit/ofxhost/refusal.h"

#include <atomic>

namespace dravkit::ofxhost {
namespace {
std::atomic<const std::string*> gReason{nullptr};
}

void setRefusalReason(const std::string& reason) {
    auto* text = new std::string(reason.empty() ? "this process hosts no plugin" : reason);
    const std::string* expected = nullptr;
    // Kept for the life of the process: readers hold no lock.
    if (!gReason.compare_exchange_strong(expected, text, std::memory_order_acq_rel)) delete text;
}

const std::string* refusalReason() { return gReason.load(std::memory_order_acquire); }

} // namespace dravkit::ofxhost
