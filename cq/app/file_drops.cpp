#include "cq/app/file_drops.h"

namespace cq::app {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The decoded path of one URI, empty when it is not a local file.
std::string localPath(std::string_view uri) {
    if (!startsWithNoCase(uri, "file:")) return {};
    uri.remove_prefix(5);
    if (uri.substr(0, 2) == "//") {
        uri.remove_prefix(2);
        std::size_t slash = uri.find('/');
        if (slash == std::string_view::npos) return {};
        std::string_view host = uri.substr(0, slash);
        if (!host.empty() && !(host.size() == 9 && startsWithNoCase(host, "localhost"))) return {};
        uri.remove_prefix(slash);
    }
    if (uri.empty() || uri[0] != '/') return {};
    std::string path;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        char c = uri[i];
        if (c == '?' || c == '#') break;
        if (c == '%' && i + 2 < uri.size()) {
            int hi = hexValue(uri[i + 1]), lo = hexValue(uri[i + 2]);
            if (hi >= 0 && lo >= 0) {
                c = char(hi * 16 + lo);
                i += 2;
            }
        }
        // Escaped or not, a zero byte would cut the path short in the calls
        // that take it.
        if (c == '\0') return {};
        path += c;
    }
    return path;
}

}  // namespace

std::vector<std::string> pathsFromUriList(std::string_view text) {
    std::vector<std::string> paths;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty() || line[0] == '#') continue;
        std::string path = localPath(line);
        if (!path.empty()) paths.push_back(std::move(path));
    }
    return paths;
}

DropTarget::Step DropTarget::motion(bool offersFiles, float x, float y) {
    if (!offersFiles) return Refuse;
    x_ = x;
    y_ = y;
    if (!paths_.empty()) return Hover;
    if (fetching_) return Wait;
    fetching_ = true;
    return RequestData;
}

void DropTarget::leave() {
    paths_.clear();
    fetching_ = false;
}

DropTarget::Step DropTarget::drop(float x, float y) {
    x_ = x;
    y_ = y;
    if (!paths_.empty()) return Drop;
    dropping_ = true;
    fetching_ = true;
    return RequestData;
}

DropTarget::Step DropTarget::received(std::vector<std::string> paths) {
    if (dropping_) {
        dropping_ = false;
        fetching_ = false;
        paths_ = std::move(paths);
        return paths_.empty() ? Nothing : Drop;
    }
    // A late answer for a drag that already left is dropped.
    if (!fetching_) return Nothing;
    paths_ = std::move(paths);
    return paths_.empty() ? Nothing : Hover;
}

std::vector<std::string> DropTarget::takePaths() {
    std::vector<std::string> out = std::move(paths_);
    paths_.clear();
    fetching_ = false;
    return out;
}

}  // namespace cq::app
