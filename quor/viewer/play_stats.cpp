// The viewer's play statistics and its fps counter.

#include "quor/viewer/play_stats.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "dravkit/log.h"
#include "dravkit/ui/ui.h"

namespace quor {

namespace {

constexpr double kKeptSeconds = 2, kQuietStart = 0.25, kLowShare = 0.95, kTiny = 0.000001;

std::size_t firstAtOrAfter(const std::deque<double>& times, double t) {
    return std::size_t(std::lower_bound(times.begin(), times.end(), t) - times.begin());
}

const char* face(bool mono) { return mono ? "mono" : "sans"; }

std::string rateText(double rate) { return dravkit::formatString("%.1f", rate); }

std::string tailText(const PlayStats::Counter& c) {
    return c.low ? dravkit::formatString(" fps · %d dropped", c.dropped) : std::string(" fps");
}

}  // namespace

void PlayStats::update(bool playing, std::int64_t frame, bool newPicture, double speed, double fps, double now) {
    if (!playing) {
        if (!measuring_) return;
        if (shownAt_ >= 0) ++shown_;
        const double d = std::max(now - start_, kTiny);
        dravkit::logMessage("play", "the viewer showed %d frame(s) in %.2f s (%.1f fps), %d dropped; the sequence at %.3g fps",
                            shown_, d, shown_ / d, dropped_, fps_);
        measuring_ = false;
        lastFrame_ = -1;
        shownTimes_.clear();
        droppedTimes_.clear();
        return;
    }
    if (!measuring_) {
        measuring_ = true;
        lastFrame_ = frame;
        start_ = lastLine_ = now;
        fps_ = fps;
        shownAt_ = newPicture ? now : -1;
        shown_ = dropped_ = 0;
        return;
    }
    if (frame != lastFrame_) {
        if (shownAt_ >= 0) {
            shownTimes_.push_back(shownAt_);
            ++shown_;
        } else {
            droppedTimes_.push_back(now);
            ++dropped_;
        }
        // Frames jumped over at normal speed were dropped; a seek of a second
        // or more, or a faster speed, skips them on purpose.
        const std::int64_t skipped = frame - lastFrame_ - 1;
        if (skipped > 0 && std::abs(speed) <= 1.000001 && fps_ > double(skipped)) {
            droppedTimes_.insert(droppedTimes_.end(), std::size_t(skipped), now);
            dropped_ += int(skipped);
        }
        lastFrame_ = frame;
        shownAt_ = newPicture ? now : -1;
    } else if (newPicture && shownAt_ < 0) {
        shownAt_ = now;
    }
    for (std::deque<double>* ring : {&shownTimes_, &droppedTimes_})
        while (!ring->empty() && ring->front() < now - kKeptSeconds) ring->pop_front();
    if (now - lastLine_ >= 1) {
        dravkit::logMessage("play", "%.1f fps shown, %d dropped (the viewer, the last %.2f s; the sequence at %.3g fps)",
                            shownRate(lastLine_, now), countSince(lastLine_), now - lastLine_, fps_);
        lastLine_ = now;
    }
}

double PlayStats::shownRate(double from, double to) const {
    const std::size_t first = firstAtOrAfter(shownTimes_, from);
    const std::size_t n = shownTimes_.size() - first;
    if (n > 1 && to - shownTimes_.back() < kQuietStart)
        return double(n - 1) / std::max(shownTimes_.back() - shownTimes_[first], kTiny);
    return double(n) / std::max(to - from, kTiny);
}

int PlayStats::countSince(double time) const {
    return int(droppedTimes_.size() - firstAtOrAfter(droppedTimes_, time));
}

PlayStats::Counter PlayStats::counter(double now) const {
    Counter c;
    if (!measuring_ || now - start_ < kQuietStart) return c;
    c.shown = true;
    c.rate = shownRate(std::max(start_, now - 0.5), now);
    c.dropped = countSince(now - 1);
    c.low = c.rate < kLowShare * fps_;
    return c;
}

float PlayStats::width(dravkit::ui::Ui& ui, bool mono, double now) const {
    const Counter c = counter(now);
    if (!c.shown) return 0;
    ui.setFont(face(mono));
    const float first = ui.textWidth(rateText(c.rate), 11);
    ui.setFont("sans");
    return first + ui.textWidth(tailText(c), 11);
}

float PlayStats::reservedWidth(dravkit::ui::Ui& ui, bool mono) {
    ui.setFont(face(mono));
    const float first = ui.textWidth("00.0", 11);
    ui.setFont("sans");
    return first + ui.textWidth(" fps · 00 dropped", 11);
}

void PlayStats::draw(dravkit::ui::Ui& ui, float x, float y, bool mono, double now) const {
    const Counter c = counter(now);
    if (!c.shown) return;
    const NVGcolor colour = c.low ? nvgRGB(240, 192, 70) : nvgRGB(146, 151, 160);
    const std::string rate = rateText(c.rate);
    ui.setFont(face(mono));
    const float first = ui.textWidth(rate, 11);
    ui.text(x, y, rate, colour, 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    ui.setFont("sans");
    ui.text(x + first, y, tailText(c), colour, 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
}

}  // namespace quor
