// The queue's workers: each picks the next job that may start and runs it
// through the output's lock, the renderer of its kind, the report and the
// move into the cache.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>

#include "cadrell/render_files.h"
#include "cadrell/render_queue.h"
#include "dravkit/log.h"

namespace cadrell {

namespace {

const char* firstStage(int kind) { return kind == Stabilize ? "analysis" : kind == Effects ? "effects" : "copy"; }

struct RunOutcome {
    int result = RenderFailed;
    RenderReport report;
    std::string error, note, failedPlugin;
    EffectsRenderContext context;
};

}  // namespace

void RenderQueue::workerLoop() {
    std::unique_lock<std::mutex> lock(jobsLock_);
    while (!stopping_) {
        Job* chosen = nullptr;
        if (suspended_.load() == 0 && holds_.load() == 0 && running_ < parallel_.load()) {
            bool effectsRunning = false;
            for (const auto& job : jobs_)
                if (job->state == Rendering && job->request.kind == Effects) effectsRunning = true;
            Job* first = nullptr;
            for (const auto& job : jobs_) {
                if (job->state != Queued) continue;
                if (job->request.kind == Effects && blockedStacks_.count(job->request.effects)) continue;
                first = job.get();
                break;
            }
            // Only the first eligible job is looked at in a round: one that
            // may not start holds back those behind it.
            if (first && !(first->request.kind == Effects && effectsRunning) &&
                (!startFilter_ || startFilter_(first->request)))
                chosen = first;
        }
        if (!chosen) {
            wake_.wait_for(lock, std::chrono::milliseconds(250));
            continue;
        }
        chosen->state = Rendering;
        chosen->startedAt = files::steadyNow();
        chosen->progress = 0;
        chosen->stage = firstStage(chosen->request.kind);
        ++running_;
        lock.unlock();
        notifyChange();
        runJob(*chosen);  // ends with running_ lowered and the job's new state set
        wake_.notify_all();
        notifyChange();
        lock.lock();
    }
}

void RenderQueue::reportProgress(Job& job, double fraction, const std::string& stage) {
    bool counted = false;
    {
        std::lock_guard<std::mutex> lock(jobsLock_);
        counted = int(job.progress * 100) != int(fraction * 100) || job.stage != stage;
        job.progress = fraction;
        job.stage = stage;
    }
    if (counted) notifyChange();
}

void RenderQueue::runJob(Job& job) {
    const auto hooks = renderHooks();
    // A job's render description and output never change after submit.
    const RenderSpec& request = job.request;
    const std::string& output = job.output;
    const std::string name = files::fileName(output);
    RenderSpec run = request;
    if (hooks->playablePath) {
        const std::string playable = hooks->playablePath(request.source);
        if (!playable.empty()) run.source = playable;
    }
    const std::string ext = request.kind == Effects && request.still ? ".png" : ".mov";
    const std::string partial = output + ".partial-" + files::pidText() + ext;
    const int mode = request.kind == Stabilize ? request.mode : ModeNone;
    const std::string gyroKey =
        request.kind == Stabilize && request.mode == Gyro && hooks->gyroKey ? hooks->gyroKey(request) : std::string();

    files::OutputLock outputLock;
    const auto waitStarts = [&] {
        {
            std::lock_guard<std::mutex> lock(jobsLock_);
            job.stage = "made by another process";
            job.progress = 0;
        }
        dravkit::logMessage("render", "%s: another process makes it now: waited for", name.c_str());
        notifyChange();
    };
    const files::LockOutcome locked =
        files::lockOutput(output, outputLock, [&] { return job.stop.load() != StopNone; }, waitStarts);

    RunOutcome out;
    bool fromOther = false;
    bool render = true;
    if (locked == files::LockOutcome::Stopped) {
        out.result = RenderCancelled;
        render = false;
    } else if (locked == files::LockOutcome::GrantedAfterWait) {
        std::int64_t bytes = 0;
        if (checkCached(output, out.report, bytes, out.note)) {
            dravkit::logMessage("render", "%s: made by the other process (%.1f MB): taken from the cache",
                                name.c_str(), double(bytes) / 1048576.0);
            out.result = RenderDone;
            fromOther = true;
            render = false;
        } else {
            out.report = RenderReport();
            out.note.clear();
            dravkit::logMessage("render", "%s: the other process ended without it: made here", name.c_str());
        }
    }

    if (render) {
        const ProgressFn progress = [this, &job](double fraction, const std::string& stage) {
            reportProgress(job, fraction, stage);
        };
        // A renderer that throws ends its job, never the worker.
        try {
            if (request.kind == Effects) {
                EffectsRenderContext& ctx = out.context;
                {
                    std::lock_guard<std::mutex> lock(jobsLock_);
                    ctx.playheadFrame = job.playheadFrame;
                }
                const int id = job.id;
                ctx.output = output;
                ctx.currentFrame = &job.liveFrame;
                ctx.onFrame = [this, id](int frame, int w, int h, const std::uint8_t* pixels, int stride) {
                    deliverFrame(id, frame, w, h, pixels, stride);
                };
                ctx.wantsFrame = [this, id](int frame) { return wantsFrame(id, frame); };
                ctx.onOrder = [this, &job](const std::string& order, int total) {
                    {
                        std::lock_guard<std::mutex> lock(jobsLock_);
                        job.order = order;
                        job.totalFrames = total;
                    }
                    notifyChange();
                };
                if (hooks->renderEffects)
                    out.result = hooks->renderEffects(run, partial, progress, job.stop, ctx, out.report, out.error,
                                                      out.note, out.failedPlugin);
                else
                    out.error = "no renderer for effects renders is built into this program";
            } else if (request.kind == Stabilize && request.mode == Gyro) {
                const std::string work = files::join(root_, "gyro");
                std::error_code ec;
                std::filesystem::create_directories(work, ec);
                const auto log = [](const std::string& text) { dravkit::logMessage("render", "%s", text.c_str()); };
                if (hooks->renderGyro) {
                    const int r = hooks->renderGyro(run, partial, progress, job.stop, log, work, out.report,
                                                    out.note, out.error);
                    out.result = r == RenderDone ? RenderDone : r == RenderCancelled ? RenderCancelled : RenderFailed;
                    out.report.lowConfidenceFrames = 0;
                    files::cutUtf8(out.report.codec, 31);
                } else {
                    out.error = "no renderer for gyro-stabilized renders is built into this program";
                }
            } else if (hooks->renderStabilized) {
                const int r = hooks->renderStabilized(run, partial, mode, progress, job.stop, out.report, out.error);
                out.result = r == RenderDone || r == RenderCancelled ? r : RenderFailed;
            } else {
                out.error = dravkit::formatString("no renderer for %s renders is built into this program",
                                                  request.kind == Stabilize ? "stabilized" : "proxy");
            }
        } catch (const std::exception& e) {
            out.result = RenderFailed;
            out.error = std::string("the render stopped: ") + e.what();
            out.failedPlugin.clear();
        } catch (...) {
            out.result = RenderFailed;
            out.error = "the render stopped: an unknown error";
            out.failedPlugin.clear();
        }
        files::cutUtf8(out.error, 511);
    }

    std::int64_t size = 0;
    if (out.result == RenderDone) {
        if (!fromOther) {
            files::writeReport(output, reportText(request, out.report, gyroKey, out.note));
            if (!files::moveIntoPlace(partial, output)) files::removeFile(partial);
        }
        size = std::max<std::int64_t>(files::fileSize(output), 0);
        if (size < 1 && !fromOther) {
            // Nothing usable stands under the final name: no file, no report.
            files::removeFile(output);
            files::removeFile(output + ".json");
        }
    }
    const bool yielded =
        out.result == RenderYielded || (out.result == RenderCancelled && job.stop.load() == StopYield);
    if (!yielded && out.result != RenderDone) files::removeFile(partial);
    outputLock.release();  // before the ending shows, so a finished job has no lock file left

    std::lock_guard<std::mutex> lock(jobsLock_);
    --running_;
    if (yielded) {
        auto at = std::find_if(jobs_.begin(), jobs_.end(), [&](const auto& j) { return j.get() == &job; });
        std::unique_ptr<Job> moved = std::move(*at);
        jobs_.erase(at);
        jobs_.push_back(std::move(moved));
        job.state = Queued;
        job.stop = StopNone;
        job.liveFrame = -1;
        job.stage = "yielded";
        ++job.yields;
        if (out.result == RenderYielded) {
            job.resumeFrame = out.context.resumeFrame;
            job.framesDone = out.context.framesDone;
            const int total = out.context.totalFrames;
            job.progress = total < 1 ? 0 : double(job.framesDone) / total;
        } else {
            job.resumeFrame = -1;
            job.framesDone = 0;
            job.progress = 0;
        }
        job.queuedAt = files::steadyNow();
        return;
    }
    if (out.result == RenderCancelled) {
        job.state = Cancelled;
    } else if (out.result == RenderDone && size >= 1) {
        job.state = Ready;
        job.progress = 1;
    } else {
        job.state = Failed;
        job.error = out.result == RenderDone ? "the file could not be moved into the cache" : out.error;
        if (out.result != RenderDone && request.kind == Effects && !out.failedPlugin.empty()) {
            job.failedPlugin = out.failedPlugin;
            if (blockFailedStacks.load()) blockedStacks_.insert(request.effects);
        }
    }
    job.finishedAt = files::steadyNow();
    job.report = out.report;
    job.fileBytes = job.state == Ready ? size : 0;
    job.note = out.note;
    job.liveFrame = -1;
    finished_.push_back(job.info());
}

}  // namespace cadrell
