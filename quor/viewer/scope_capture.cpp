// A scope's measuring half: the read-back on the UI thread, the analysis on
// its worker, and the hand-over of results between them by swapped buffers.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "dravkit/log.h"
#include "quor/viewer/scope.h"

namespace quor {

namespace {

constexpr int kMaxReadWidth = 480, kMaxReadHeight = 720;
constexpr double kCaptureInterval = 1.0 / 30;

// Buffers change hands by swapping; the small fields are copied.
void handOver(ScopeResult& to, ScopeResult& from) {
    std::swap(to.image, from.image);
    std::swap(to.counts, from.counts);
    to.columns = from.columns;
    to.rows = from.rows;
    to.textureWidth = from.textureWidth;
    to.stats = from.stats;
}

double steadyMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// --- the worker --------------------------------------------------------------

ScopeAnalyser::ScopeAnalyser(int kind) : kind_(kind), thread_([this] { run(); }) {}

ScopeAnalyser::~ScopeAnalyser() { stop(true); }

void ScopeAnalyser::stop(bool join) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (join && thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void ScopeAnalyser::post(const std::uint8_t* pixels, int width, int height, double gain, std::int64_t sequence) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (pending_) ++replaced_;
        jobPixels_.assign(pixels, pixels + std::size_t(width) * std::size_t(height) * 4);
        jobWidth_ = width;
        jobHeight_ = height;
        jobGain_ = gain;
        jobSequence_ = sequence;
        pending_ = true;
    }
    wake_.notify_one();
}

bool ScopeAnalyser::take(ScopeResult& result, std::int64_t& sequence) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ready_) return false;
    handOver(result, result_);
    sequence = resultSequence_;
    ready_ = false;
    return true;
}

void ScopeAnalyser::run() {
    std::vector<std::uint8_t> pixels;
    ScopeResult mine;
    for (;;) {
        int width = 0, height = 0;
        double gain = 1;
        std::int64_t sequence = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || pending_; });
            if (stop_) return;
            std::swap(pixels, jobPixels_);
            width = jobWidth_;
            height = jobHeight_;
            gain = jobGain_;
            sequence = jobSequence_;
            pending_ = false;
        }
        const double start = steadyMs();
        analyseScope(kind_, pixels.data(), width, height, gain, mine);
        const double ms = steadyMs() - start;
        std::lock_guard<std::mutex> lock(mutex_);
        handOver(result_, mine);
        resultSequence_ = sequence;
        ready_ = true;
        ++analyses_;
        totalMs_ += ms;
        maxMs_ = std::max(maxMs_, ms);
    }
}

std::int64_t ScopeAnalyser::analyses() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return analyses_;
}
std::int64_t ScopeAnalyser::replaced() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return replaced_;
}
double ScopeAnalyser::meanMs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return analyses_ ? totalMs_ / double(analyses_) : 0;
}
double ScopeAnalyser::maxMs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return maxMs_;
}

// --- the scope's capture -------------------------------------------------------

VideoScope::VideoScope(NVGcontext* vg, int kind) : kind_(kind), vg_(vg) {}

VideoScope::~VideoScope() {
    if (analyser_) analyser_->stop(true);
    releaseTexture();
    if (targetFrameBuffer_ || targetTexture_) cq::gpu::releaseFrameBuffer(targetFrameBuffer_, targetTexture_);
}

bool VideoScope::captureDue(double now) const { return lastCapture_ < 0 || now - lastCapture_ >= kCaptureInterval; }

void VideoScope::capture(std::int32_t texture, int width, int height, double now, bool immediate) {
    if (texture == 0 || width < 2 || height < 2) return collect();
    if (!immediate && lastCapture_ >= 0 && now - lastCapture_ < kCaptureInterval) return collect();
    lastCapture_ = now;
    const int w = std::min(width, kMaxReadWidth), h = std::min(height, kMaxReadHeight);

    const cq::gpu::Pass saved = cq::gpu::currentPass();
    if (!targetFrameBuffer_ || targetWidth_ != w || targetHeight_ != h) {
        if (targetFrameBuffer_ || targetTexture_) cq::gpu::releaseFrameBuffer(targetFrameBuffer_, targetTexture_);
        targetWidth_ = targetHeight_ = 0;
        if (!cq::gpu::makeFrameBuffer(targetFrameBuffer_, targetTexture_, w, h, cq::gpu::RGBA8, false, false)) {
            cq::gpu::setCurrentPass(saved);
            return collect();
        }
        targetWidth_ = w;
        targetHeight_ = h;
    }

    const double start = steadyMs();
    // Each column of the small picture is one slice of the frame, each row a band.
    std::vector<std::uint8_t> pixels(std::size_t(w) * std::size_t(h) * 4, 0);
    cq::gpu::TextureInfo info;
    const bool read =
        cq::gpu::textureInfo(texture, info) &&
        cq::gpu::blit(texture, float(info.width), float(info.height), 0, 0, float(info.width), float(info.height),
                      targetFrameBuffer_, 0, 0, w, h, true, false) &&
        cq::gpu::readTexturePixels(targetTexture_, 0, 0, w, h, cq::gpu::ReadRGBA8, pixels.data(), w * 4);
    if (!read) {
        if (!immediate) collect();
    } else {
        if (!analyser_) analyser_ = std::make_unique<ScopeAnalyser>(kind_);
        if (immediate) {
            ScopeResult result;
            analyseScope(kind_, pixels.data(), w, h, gain_, result);
            apply(result);
            ++uiAnalyses_;
            // Results of captures handed over before this one would show an older frame.
            dropBelow_ = handedOver_ + 1;
        } else {
            analyser_->post(pixels.data(), w, h, gain_, ++handedOver_);
            collect();
        }
    }
    const double ms = steadyMs() - start;
    captureMs_ += ms;
    captureMaxMs_ = std::max(captureMaxMs_, ms);
    ++captures_;
    cq::gpu::setCurrentPass(saved);
}

void VideoScope::collect() {
    if (!analyser_) return;
    std::int64_t sequence = 0;
    if (!analyser_->take(spare_, sequence) || sequence < dropBelow_) return;
    apply(spare_);
}

void VideoScope::apply(ScopeResult& result) {
    // A gain changed while the job was in flight is never shown late.
    if (result.stats.gain != gain_) renderScopeImage(kind_, result, gain_);
    std::swap(shown_, result);
    upload();
    ++resultsApplied_;
}

void VideoScope::setGain(double gain) {
    const double g = clampScopeGain(gain);
    if (g == gain_) return;
    gain_ = g;
    if (shown_.counts.empty()) return;
    renderScopeImage(kind_, shown_, gain_);
    upload();
}

void VideoScope::upload() {
    const int w = shown_.textureWidth;
    if (w < 1 || shown_.image.size() < std::size_t(w) * 256 * 4) return;
    if (!texture_ || textureWidth_ != w) {
        releaseTexture();
        texture_ = cq::gpu::createTexture(w, 256, cq::gpu::RGBA8, nullptr, 0, false);
        if (!texture_) return;
        textureWidth_ = w;
        if (vg_)
            image_ = cq::gpu::wrapTexture(vg_, texture_, w, 256, NVG_IMAGE_PREMULTIPLIED | cq::gpu::kImageBorrowed);
    }
    cq::gpu::updateTexture(texture_, 0, 0, w, 256, shown_.image.data(), w * 4);
}

void VideoScope::releaseTexture() {
    if (image_ && vg_) nvgDeleteImage(vg_, image_);
    image_ = 0;
    if (texture_) cq::gpu::releaseTexture(texture_);
    texture_ = 0;
    textureWidth_ = 0;
}

bool VideoScope::imagePixels(std::vector<std::uint8_t>& out, int& width, int& height) const {
    if (shown_.image.empty() || shown_.textureWidth < 1) return false;
    out = shown_.image;
    width = shown_.textureWidth;
    height = 256;
    return true;
}

ScopeSummary VideoScope::summary() const {
    ScopeSummary s;
    s.stats = shown_.stats;
    s.results = resultsApplied_;
    s.fingerprint = countsFingerprint(shown_.counts);
    s.stats.spare = double(s.fingerprint);
    return s;
}

std::string VideoScope::describeStats() const {
    if (!captures_) return {};
    const std::int64_t analyses = uiAnalyses_ + (analyser_ ? analyser_->analyses() : 0);
    const double gpuMb =
        (double(targetWidth_) * targetHeight_ * 4 * 3 + double(textureWidth_) * 256 * 4) / (1024.0 * 1024.0);
    return dravkit::formatString(
        "the picture read back %dx%d, %lld waveforms (%lld replaced before their turn), analysis %.2f ms mean, "
        "%.2f ms max (its thread); the main thread %.3f ms mean, %.3f ms max a capture; gain %s; GPU %.1f MB",
        targetWidth_, targetHeight_, static_cast<long long>(analyses),
        static_cast<long long>(analyser_ ? analyser_->replaced() : 0), analyser_ ? analyser_->meanMs() : 0.0,
        analyser_ ? analyser_->maxMs() : 0.0, captureMs_ / double(captures_), captureMaxMs_,
        scopeGainLabel(gain_).c_str(), gpuMb);
}

}  // namespace quor
