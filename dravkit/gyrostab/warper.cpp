#include "dravkit/gyrostab/warper.h"

#include <utility>

namespace dravkit::gyrostab::detail {

namespace {

constexpr int64_t kReleaseWaitMs = 2000;

}  // namespace

Warper::Warper() : impl_(std::make_unique<Impl>()) {}

Warper::~Warper() = default;

Warper::Impl::~Impl() {
    const GpuServices& gpu = gpuServices();
    if (!gpu.postWork || !objects) return;
    // The work owns the objects: a late run touches nothing of this record.
    std::function<void()> release = [held = std::move(objects)] {
        const GpuServices& services = gpuServices();
        if (services.releaseTexture) {
            services.releaseTexture(held->sourceTexture);
            services.releaseTexture(held->meshTexture);
        }
        if (services.releaseTarget) services.releaseTarget(held->output);
    };
    std::string ignored;  // a refused or late release is not reported
    gpu.postWork(release, ignored, kReleaseWaitMs);
}

}  // namespace dravkit::gyrostab::detail
