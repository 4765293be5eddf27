#pragma once
// Files dragged onto a document window arrive as a "text/uri-list". The
// list is read on request, so a drag's paths come some time after it
// entered; DropTarget keeps one drag's state and says what each event of
// the drag leads to. GTK-free.

#include <string>
#include <string_view>
#include <vector>

namespace cq::app {

// The local paths of a "text/uri-list": "file:" URIs with no host or
// "localhost", percent escapes decoded; comments, other schemes, other hosts
// and paths holding a zero byte are skipped.
std::vector<std::string> pathsFromUriList(std::string_view text);

class DropTarget {
public:
    enum Step {
        Refuse,       // the drag offers no files: no copy cursor, the app hears nothing
        RequestData,  // ask the source for the list, then call received()
        Wait,         // the list was asked for already
        Hover,        // the app shows where paths() would land, at (x, y)
        Drop,         // the app takes takePaths() at (x, y)
        Nothing,
    };

    Step motion(bool offersFiles, float x, float y);
    // The drag left (also right before a drop): its paths are forgotten.
    void leave();
    Step drop(float x, float y);
    Step received(std::vector<std::string> paths);

    const std::vector<std::string>& paths() const { return paths_; }
    std::vector<std::string> takePaths();
    bool dropping() const { return dropping_; }
    float x() const { return x_; }
    float y() const { return y_; }

private:
    std::vector<std::string> paths_;
    bool fetching_ = false;
    bool dropping_ = false;
    float x_ = 0;
    float y_ = 0;
};

}  // namespace cq::app
