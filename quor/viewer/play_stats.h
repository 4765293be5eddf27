#pragma once
// How many frames the viewer showed and dropped while the sequence plays:
// logged once a second and at the stop, and drawn as the fps counter of the
// viewer's caption row. UI thread only, one per window.

#include <cstdint>
#include <deque>

namespace dravkit::ui {
class Ui;
}

namespace quor {

class PlayStats {
public:
    // Once per viewer frame; `now` in seconds of the steady clock.
    void update(bool playing, std::int64_t frame, bool newPicture, double speed, double fps, double now);

    // What the counter shows now; `shown` false while stopped or in the
    // first 0.25 s of a measurement.
    struct Counter {
        bool shown = false;
        double rate = 0;
        int dropped = 0;
        bool low = false;  // below 95 % of the sequence's rate: yellow, with the drops
    };
    Counter counter(double now) const;

    float width(dravkit::ui::Ui& ui, bool mono, double now) const;
    static float reservedWidth(dravkit::ui::Ui& ui, bool mono);
    void draw(dravkit::ui::Ui& ui, float x, float y, bool mono, double now) const;

    // Frames a second shown over [from, to].
    double shownRate(double from, double to) const;
    // Dropped frames at or after `time`.
    int countSince(double time) const;

    bool measuring() const { return measuring_; }
    int shownCount() const { return shown_; }
    int droppedCount() const { return dropped_; }

private:
    bool measuring_ = false;
    std::int64_t lastFrame_ = -1;
    double shownAt_ = -1, start_ = 0, fps_ = 0, lastLine_ = 0;
    std::deque<double> shownTimes_, droppedTimes_;
    int shown_ = 0, dropped_ = 0;
};

}  // namespace quor
