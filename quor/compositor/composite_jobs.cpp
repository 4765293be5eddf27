// The composite job update: a planned span makes or updates its job, stops
// work that no longer fits, and takes its state from the files already in
// the render cache. Also the small look-ups on jobs.

#include <sys/stat.h>

#include "dravkit/log.h"
#include "quor/app/quor_app.h"
#include "quor/cadrell/render_jobs.h"
#include "quor/compositor/composite_keys.h"
#include "quor/compositor/composite_plan.h"
#include "quor/compositor/layer.h"

namespace quor {

bool compositeFileExists(const std::string& path) {
    // A folder or anything else under the name cannot be shown, so the span
    // renders again. Errors count as absent.
    struct stat facts {};
    return ::stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode);
}

std::string ownerFileText(const std::string& owner) {
    std::string out = owner;
    for (char& c : out)
        if (c == '/') c = '-';
    return out;
}

std::string compositeFileName(const std::string& folder, const std::string& owner, std::uint64_t inputsKey,
                              const std::string& effectsKeyText) {
    std::string path = folder + "/composite-" + ownerFileText(owner) + "-" + keyText(inputsKey);
    if (!effectsKeyText.empty()) path += "-" + keyText(keyHash(kCompositeKeySeed, effectsKeyText));
    return path + ".mov";
}

namespace {

void cancelRender(RenderJobs& queue, std::int32_t& jobId) {
    if (jobId >= 0) queue.cancel(jobId);
    jobId = -1;
}

}  // namespace

bool QuorApp::CompositeJob::isMaster() const {
    return compositeOwnerIsMaster(owner);
}

std::string QuorApp::compositeFolder() const { return compositeDriver.renderQueue().root() + "/effects"; }

void QuorApp::planCompositeJob(const std::string& owner, const std::string& name, const std::string& trackLabel,
                               std::int64_t start, std::int64_t end, std::uint64_t inputsKey,
                               const cadrell::EffectStack& plugins, const std::string& reason, bool alpha,
                               std::int64_t openStart, std::int64_t openEnd, const CompositePlanContext& plan) {
    const std::string key = owner + "#" + std::to_string(start);
    if (plan.planned) plan.planned->insert(key);
    auto found = compositeJobs.find(key);
    if (found == compositeJobs.end()) {
        found = compositeJobs.emplace(key, CompositeJob{}).first;
        found->second.state = 2;
    }
    CompositeJob& job = found->second;
    const bool unchanged = job.inputsKey == inputsKey && job.owner == owner && job.start == start &&
                           job.end == end && job.state != 0;
    job.key = key;
    job.owner = owner;
    job.name = name;
    job.start = start;
    job.end = end;
    job.frame = -1;
    job.alpha = alpha;
    job.nestedTimeline = plan.timeline;
    job.trackLabel = trackLabel;
    job.nestedStart = openStart;
    job.nestedEnd = openEnd;

    if (!reason.empty()) {
        if (renderingCompositeKey == key) stopComposite("its plugins do not run there");
        cancelRender(compositeDriver.renderQueue(), job.jobId);
        if (job.state != 0 || job.reason != reason)
            dravkit::logMessage("render", "composite %s %s (%lld-%lld): its plugins not run there: %s", name.c_str(),
                                key.c_str(), static_cast<long long>(start), static_cast<long long>(end),
                                reason.c_str());
        job.state = 0;
        job.reason = reason;
        job.inputsKey = 0;
        job.finishedFile.clear();
        return;
    }

    const std::string effectsKey = pluginKeyText(plugins);
    if (!unchanged) {
        if (renderingCompositeKey == key) stopComposite("its inputs changed");
        cancelRender(compositeDriver.renderQueue(), job.jobId);
        job.inputsKey = inputsKey;
        job.compositeFile = compositeFileName(plan.folder, owner, inputsKey, {});
        job.finishedFile.clear();
        job.progress = -1;
        job.changedAt = plan.time;
        job.effectsKeyText.clear();
        job.renderLogged = false;
        job.reason.clear();
        job.state = 2;
    }
    if (job.effectsKeyText == effectsKey) return;
    // A made job's render has finished; only a render under way is cancelled.
    if (job.state != 4) cancelRender(compositeDriver.renderQueue(), job.jobId);
    job.jobId = -1;
    job.plugins = plugins;
    job.effectsKeyText = effectsKey;
    job.effectNames = pluginNamesText(plugins);
    job.finishedFile.clear();
    job.changedAt = plan.time;
    job.renderLogged = false;
    const std::string made = compositeFileName(plan.folder, owner, job.inputsKey, effectsKey);
    if (compositeFileExists(made)) {
        job.state = 4;
        job.finishedFile = made;
        job.progress = 1;
    } else if (job.state != 1) {
        const int before = job.state;
        job.state = compositeFileExists(job.compositeFile) ? 3 : 2;
        if (before != 1 && before != 2) job.progress = -1;
    }
}

bool QuorApp::anyCompositeWaiting() const {
    for (const auto& [key, job] : compositeJobs)
        if (job.state == 1) return true;
    return false;
}

std::string QuorApp::compositeJobKey(const CompositeJob& job) {
    return job.frame < 0 ? job.owner + "#" + std::to_string(job.start) : job.owner + "@" + std::to_string(job.frame);
}

std::string QuorApp::compositeJobLabel(const CompositeJob& job) {
    return job.isMaster() ? job.name : "track " + job.name;
}

std::string QuorApp::compositeJobSpanText(const CompositeJob& job) {
    if (job.frame < 0)
        return dravkit::formatString("its composite %lld-%lld", static_cast<long long>(job.start),
                                     static_cast<long long>(job.end));
    return dravkit::formatString("its composite, the viewer's frame %lld", static_cast<long long>(job.frame));
}

void QuorApp::noteCompositeWait(std::string& wait, const Layer& layer) {
    if (wait.empty() && !layer.waitsForComposite.empty())
        wait = "the composite " + layer.waitsForComposite + " (" + layer.label + ")";
}

}  // namespace quor
