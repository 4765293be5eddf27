#pragma once
// The pictures of one timeline clip as the compositor takes them: decoded
// ahead by a frame engine, shown through an image of the drawing context.
// Used on the caller's (UI) thread.

#include <string>

namespace dravkit::ui {

class ClipFrames {
public:
    // Stops the clip's decoding and frees its pictures and images.
    virtual ~ClipFrames() = default;
    // 0 waiting, 1 decoding with frames queued, 2 done, 3 failed.
    virtual int state() const = 0;
    // Why the clip failed; empty otherwise.
    virtual std::string error() const = 0;
    virtual bool available() const = 0;
    // Puts the picture shown at `mediaSeconds` (the last one at or before
    // it, else the earliest) into the image: true when it is new there.
    virtual bool frameAt(double mediaSeconds) = 0;
    // The image now shown, 0 when none.
    virtual int image() const = 0;
    // Gives the image away (the caller then owns it): false when none.
    virtual bool takeImage(int& image, int& flags, int& width, int& height) = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Media seconds of the picture in the image, -1 when none.
    virtual double shownTime() const = 0;
    // Milliseconds from asking for the clip to its first picture, -1 before.
    virtual double firstFrameDelay() const = 0;
    virtual int framesDecoded() const = 0;
};

}  // namespace dravkit::ui
