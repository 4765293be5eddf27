#pragma once
// The window's state of its Video Window (the viewer's frame shared with a
// window of the shell's) and of its presence on the desktop. Held by the
// app; the rules that change it live in video_window_app.cpp and
// window_presence.cpp.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

struct NVGcontext;

namespace quor {

class SubtitleTextures;

// The subtitles over the window's picture at a frame: a drawer over a
// nanovg context and a rectangle (none: no subtitle there) and their text.
struct SubtitleOverlay {
    std::function<void(NVGcontext*, float x, float y, float width, float height)> draw;
    std::string text;
};

struct VideoWindowState {
    bool open = false;
    int width = 0;  // the picture's width in pixels; 0 closed or unknown
    bool edr = false;
    std::int64_t sharedFrameId = -1;  // written during this frame's viewer drawing; taken by the subtitle step
    std::int64_t sharedFramePlayhead = 0;
    std::int64_t subtitledFrameId = -1;
    std::int64_t lastPublished = 0;  // the surface's count of frames written, as last seen
    // The last frame's id as the subtitle step took it (-1 none) and whether
    // the viewer made a new picture in that frame: the scripted still reads them.
    std::int64_t lastTakenId = -1;
    bool lastNewPicture = false;
    std::string subtitleText;
    double lastSubtitlesDrawn = 0;
    std::string message;  // the command's last refusal
    // The subtitles at a sequence frame; empty: none anywhere.
    std::function<SubtitleOverlay(std::int64_t frame)> overlayAt;
    // Whether a subtitle is being typed (the description then waits).
    std::function<bool()> typingSubtitle;
    std::shared_ptr<SubtitleTextures> textures;
};

struct WindowPresence {
    bool visible = true;  // a window nobody reports on counts as shown and in front
    bool inFront = true;
    std::string backgroundReason;
    std::string firstRenderText;
    bool loggedInBackground = false;
};

// Replies the shell leaves after a host command ("videowindow.state"),
// process-wide; the app reads an entry and erases it.
std::map<std::string, std::string>& hostReplies();

}  // namespace quor
