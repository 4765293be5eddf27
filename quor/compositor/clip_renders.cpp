// The plug-in effects renders of timeline clips: asked once a clip's stack
// stops changing, followed every frame the clip is built, retried once after
// a failure and let go when the clip no longer applies them.

#include <algorithm>
#include <charconv>
#include <cmath>

#include "cadrell/effect_stack.h"
#include "cq/color/space.h"
#include "dravkit/log.h"
#include "dravkit/ui/lut.h"
#include "quor/app/clock.h"
#include "quor/cadrell/cadrell_entry.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/cadrell/render_jobs.h"
#include "quor/colour/source_colour.h"
#include "quor/compositor/clip_render_parts.h"
#include "quor/compositor/composite_plan.h"

namespace quor {

namespace {

constexpr double kSettleSeconds = 0.3;  // a stack stands still this long before it is rendered
constexpr double kBuiltGap = 0.15;      // and the clip was built twice this close together
constexpr double kRetrySeconds = 5;

// As "%.6f" prints it, without the printf machinery: this runs for every
// clip with plug-ins every frame.
std::string fixedText(double value) {
    char text[400];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return error == std::errc() ? std::string(text, end) : dravkit::formatString("%.6f", value);
}

std::string colourPart(const std::string& colourKey, const cq::color::PictureColour& colour, std::int32_t output) {
    if (colourKey.empty()) return {};
    if (colour.lut)
        return dravkit::formatString("; its frames through its input LUT %s (%s, its values %s) into %s first",
                                     colour.lut->name.c_str(), lutDescription(*colour.lut).c_str(),
                                     cq::color::spaceName(colour.input), cq::color::spaceName(output));
    return dravkit::formatString("; its frames from %s into %s first", cq::color::spaceName(colour.input),
                                 cq::color::spaceName(output));
}

}  // namespace

double CadrellItems::now() const { return clock ? clock() : nowSeconds(); }

std::int32_t CadrellItems::renderSize(std::int32_t w, std::int32_t h) const {
    return renderSideOf(w, h, timelineWidth, timelineHeight);
}

const CadrellItems::ClipRender* CadrellItems::effectsRenderFor(const std::string& clipKey, const ClipRenderSource& source,
                                                 double mediaStart, double length, const cadrell::EffectStack& stack,
                                                 const std::string& stackText, const cq::color::PictureColour& colour,
                                                 std::int32_t outputSpace) {
    const cadrell::EffectStack plugins = activeEntriesOf(stack);
    if (plugins.stack.empty() || source.path.empty()) {
        if (auto it = clipRenders.find(clipKey); it != clipRenders.end()) {
            const std::int32_t job = it->second.job;
            clipRenders.erase(it);
            letGoRender(job, clipKey);
        }
        return nullptr;
    }
    if ((!source.still && !(source.duration > 0)) || timelineWidth <= 0 || timelineHeight <= 0) return nullptr;
    if (!std::isfinite(mediaStart) || !std::isfinite(length)) return nullptr;

    // A stabilized source is rendered from its stabilized file.
    RenderInput input{source.path, 0, source.duration, source.width, source.height, false};
    if (!source.still && stabilizedInputOf) {
        const StabilizedInput s = stabilizedInputOf(source.path, mediaStart, mediaStart + length);
        if (s.state == 1) {
            ClipRender& waiting = clipRenders[clipKey];
            if (waiting.key != "waiting") {
                if (waiting.job >= 0) letGoRender(waiting.job, clipKey);
                waiting = ClipRender{};
                waiting.key = "waiting";
                waiting.waitingForStabilized = waiting.stabilized = true;
            }
            return &waiting;
        }
        input.useStabilized(s);
    }
    const std::string& path = input.path;
    const double offset = input.offset;
    const bool stabilized = input.stabilized;

    const RenderRange range = renderRangeOf(source.still, source.frameNum, source.frameDen, mediaStart - offset,
                                            length, input.fileLength);
    std::int32_t size = renderSize(source.width, source.height);
    if (source.still) size = std::max(size, 1600);

    const std::string colourKey = cq::color::transformKey(colour, outputSpace);
    const std::string rangeText = "|" + fixedText(range.start) + "|" + fixedText(range.length) + "|" +
                                  std::to_string(size) + "|";
    const std::string keyText = pluginKeyText(plugins);
    const std::string baseKey = path + rangeText + "|" + colourKey;
    const std::string fullKey = path + rangeText + keyText + "|" + colourKey;

    ClipRender& e = clipRenders[clipKey];
    const double t = now();
    bool settling = false;
    if (e.key == fullKey) {
        e.pendingKey.clear();
        e.changes = 0;
    } else if (e.job >= 0 && e.baseKey == baseKey) {
        // Only the plug-ins changed: wait for the stack to stand still.
        const double gap = e.lastSeen > 0 ? t - e.lastSeen : 0;
        e.lastSeen = t;
        if (e.pendingKey != fullKey) {
            e.pendingKey = fullKey;
            e.changedAt = t;
            ++e.changes;
        }
        settling = t - e.changedAt < kSettleSeconds || gap > kBuiltGap;
    }

    if (e.key != fullKey && !settling) {
        PreviousClipRender kept;
        if (e.baseKey == baseKey && e.done && !e.outputPath.empty())
            kept = {e.outputPath, e.start, e.length, e.frameNum, e.frameDen, e.still, e.stabilized};
        else if (e.baseKey == baseKey)
            kept = e.previous;
        const double askedAt = e.changes >= 1 && e.changedAt > 0 ? e.changedAt : t;
        const std::int32_t changes = e.changes;
        if (e.job >= 0) letGoRender(e.job, clipKey);

        cadrell::RenderSpec order;
        order.kind = cadrell::Effects;
        order.source = path;
        order.label = source.name + (stabilized ? " (stabilized)" : "");
        order.sizeHint = double(input.pixelsW) * double(input.pixelsH);
        order.maxSize = size;
        order.still = source.still;
        order.startSec = range.start;
        order.durationSec = range.length;
        order.fps = double(range.frameDen) / double(range.frameNum);
        order.effectsData = std::make_shared<const cadrell::EffectStack>(plugins);
        order.effects = keyText;
        order.effectsText = pluginNamesText(plugins);
        order.colorInput = renderColourInput(colour);
        order.workingSpace = outputSpace;

        e = ClipRender{};
        e.key = fullKey;
        e.baseKey = baseKey;
        e.askedAt = askedAt;
        e.previous = kept;
        std::int32_t job = -1;
        if (renderQueue) {
            auto wanted = viewerWants.find(clipKey);
            if (!source.still && wanted != viewerWants.end() && askedAt - wanted->second.at < 1.0) {
                // The viewer's frame is made first: set before the worker may start the job.
                renderQueue->pause();
                job = renderQueue->submit(order);
                if (job >= 0) {
                    const std::int32_t first = rangeFrameOf(range, wanted->second.mediaTime - offset);
                    renderQueue->setFirstFrame(job, first);
                    renderQueue->setViewerFrame(job, first);
                    if (viewerJob >= 0 && viewerJob != job) renderQueue->setFirstFrame(viewerJob, 0);
                    viewerJob = job;
                    viewerJobFrame = first;
                    viewerJobAt = viewerTargetChangedAt = askedAt;
                }
                renderQueue->resume();
            } else {
                job = renderQueue->submit(order);
            }
        }
        e.job = job < 0 ? -1 : job;
        e.start = range.start + offset;
        e.length = range.length;
        e.stabilized = stabilized;
        e.frameNum = range.frameNum;
        e.frameDen = range.frameDen;
        e.still = source.still;

        RenderJobStatus status;
        const bool fromCache = e.job >= 0 && renderQueue->statusOf(e.job, status) &&
                               status.state == cadrell::Ready && status.fromCache;
        const std::string span = source.still ? std::string("the still")
                                              : dravkit::formatString("%.3f-%.3f s", e.start, e.start + e.length);
        dravkit::logMessage("fx", "clip %s: %s on %s, %s at %d px (%s)%s%s", clipKey.c_str(),
                            order.effectsText.c_str(), source.name.c_str(), span.c_str(), size, stackText.c_str(),
                            colourPart(colourKey, colour, outputSpace).c_str(), fromCache ? ": in the cache" : "");
        if (changes > 1)
            dravkit::logMessage("fx", "clip %s: its stack settled after %d change(s) (%.0f ms without one): its "
                                      "render asked once",
                                clipKey.c_str(), changes, kSettleSeconds * 1000);
    }

    if (e.job >= 0 && renderQueue) {
        RenderJobStatus status;
        bool known = renderQueue->statusOf(e.job, status);
        if (known && status.state == cadrell::Cancelled) {
            renderQueue->retry(e.job);
            dravkit::logMessage("fx", "clip %s: its render %s wanted again: queued", clipKey.c_str(),
                                status.key.c_str());
            known = renderQueue->statusOf(e.job, status);
        }
        if (known) {
            e.done = status.state == cadrell::Ready;
            e.outputPath = e.done ? status.output : std::string();
            e.progress = status.state == cadrell::Rendering ? status.progress : e.done ? 1.0 : -1.0;
            if (status.state == cadrell::Rendering) {
                if (!e.runningLogged) {
                    e.runningLogged = true;
                    dravkit::logMessage("fx", "clip %s: rendering (%s, render %s)", clipKey.c_str(),
                                        status.key.c_str(), status.stage.c_str());
                }
                const std::int32_t q = std::clamp(std::int32_t(std::floor(status.progress * 4)), 0, 3);
                if (q > e.quarterLogged) {
                    e.quarterLogged = q;
                    if (q > 0) dravkit::logMessage("fx", "clip %s: rendering %d %%", clipKey.c_str(), 25 * q);
                }
            } else if (status.state == cadrell::Failed && !e.failed) {
                e.failed = true;
                e.error = status.error;
                if (e.retried) {
                    dravkit::logMessage("fx", "clip %s: its render failed again (%s): the clip plays without its plugins",
                                        clipKey.c_str(), e.error.c_str());
                } else {
                    e.retryAt = t + kRetrySeconds;
                    dravkit::logMessage("fx", "clip %s: its render failed (%s): tried again in 5 s", clipKey.c_str(),
                                        e.error.c_str());
                }
            }
        }
        if (e.failed && !e.retried && e.retryAt > 0 && t >= e.retryAt) {
            e.retried = 1;
            e.retryAt = 0;
            e.failed = false;
            renderQueue->retry(e.job);
            dravkit::logMessage("fx", "clip %s: its render tried again", clipKey.c_str());
        }
    }
    return &e;
}

const CadrellItems::ClipRender* CadrellItems::effectsRenderOf(const std::string& clipKey) const {
    auto it = clipRenders.find(clipKey);
    return it == clipRenders.end() ? nullptr : &it->second;
}

void CadrellItems::letGoRender(std::int32_t job, const std::string& clipKey) {
    if (job < 0 || !renderQueue) return;
    for (const auto& [key, other] : clipRenders)
        if (key != clipKey && other.job == job) return;  // shared with another clip
    for (const auto& [id, entry] : entries) {
        if (!entry) continue;
        for (const auto& [clip, record] : entry->clipRenderRecords)
            if (record.job == job) return;
    }
    RenderJobStatus status;
    if (!renderQueue->statusOf(job, status)) return;
    if (status.state != cadrell::Queued && status.state != cadrell::Rendering) return;
    renderQueue->cancel(job);
    dravkit::logMessage("fx", "clip %s: its render %s let go (no longer what it applies)", clipKey.c_str(),
                        status.key.c_str());
}

void CadrellItems::keepRenders(const std::set<std::string>& clipKeys) {
    for (auto it = clipRenders.begin(); it != clipRenders.end();) {
        if (clipKeys.count(it->first)) {
            ++it;
            continue;
        }
        const std::string key = it->first;
        const std::int32_t job = it->second.job;
        it = clipRenders.erase(it);
        // Erased first, so the job counts as shared only with the clips kept.
        letGoRender(job, key);
    }
}

bool CadrellItems::renderAgain(const std::string& clipKey) {
    auto it = clipRenders.find(clipKey);
    if (it == clipRenders.end() || it->second.job < 0 || !it->second.failed || !renderQueue) return false;
    ClipRender& e = it->second;
    e.failed = false;
    e.error.clear();
    e.retried = 0;
    e.retryAt = 0;
    renderQueue->retry(e.job);
    dravkit::logMessage("fx", "clip %s: its render made again (the FX editor's Render)", clipKey.c_str());
    return true;
}

bool CadrellItems::rendersSettled() const {
    for (const auto& [key, e] : clipRenders) {
        if (e.waitingForStabilized || !e.pendingKey.empty()) return false;
        if (e.job >= 0 && !e.done && !(e.failed && e.retried)) return false;
    }
    return true;
}

std::int64_t CadrellItems::rendersWaiting() const {
    std::int64_t n = 0;
    for (const auto& [key, e] : clipRenders)
        if (e.waitingForStabilized && !e.done && !e.failed) ++n;
    for (const auto& [id, entry] : entries) {
        if (!entry) continue;
        for (const auto& [clip, record] : entry->clipRenderRecords)
            if (record.waitingForStabilized) ++n;
    }
    return n;
}

double CadrellItems::renderProgress(std::int32_t job) const {
    RenderJobStatus status;
    if (job < 0 || !renderQueue || !renderQueue->statusOf(job, status)) return -1;
    if (status.state == cadrell::Rendering) return status.progress;
    return status.state == cadrell::Ready ? 1.0 : -1.0;
}

bool CadrellItems::stacksSettling() const {
    for (const auto& [key, e] : clipRenders)
        if (!e.pendingKey.empty() && e.pendingKey != e.key) return true;
    return false;
}

}  // namespace quor
