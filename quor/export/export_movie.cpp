// The rules that turn an Export Movie request into files, and the frame
// scan that every movie export runs before its job starts.

#include "quor/export/export_movie.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <filesystem>

#include "cq/color/space.h"
#include "dravkit/log.h"
#include "dravkit/sequence/paths.h"
#include "dravkit/sequence/records.h"
#include "quor/compositor/bus_look.h"
#include "quor/compositor/compositor.h"
#include "quor/document/timecode.h"
#include "quor/export/export_panel_model.h"
#include "quor/export/export_scale.h"
#include "quor/export/export_scan.h"

namespace quor {

namespace ds = dravkit::sequence;
namespace fs = std::filesystem;

namespace {

std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

void trimSpacesAndDots(std::string& text, bool front) {
    const auto trimmed = [](char c) { return c == ' ' || c == '.'; };
    while (!text.empty() && trimmed(text.back())) text.pop_back();
    if (!front) return;
    std::size_t n = 0;
    while (n < text.size() && trimmed(text[n])) ++n;
    text.erase(0, n);
}

}  // namespace

const char* exportRangeName(ExportRange range) {
    switch (range) {
    case ExportRange::selection: return "selection";
    case ExportRange::inOut: return "in-out";
    case ExportRange::clips: return "clips";
    default: return "whole";
    }
}

bool parseExportRange(std::string_view text, ExportRange& range) {
    if (text == "all" || text == "whole") range = ExportRange::whole;
    else if (text == "selection") range = ExportRange::selection;
    else if (text == "in-out") range = ExportRange::inOut;
    else if (text == "clips") range = ExportRange::clips;
    else return false;
    return true;
}

ExportFileChoice chooseExportFile(const std::string& path, const ExportMovieRequest& request) {
    ExportFileChoice c;
    c.path = path;
    c.extension = lowerAscii(fs::path(path).extension().string());
    c.soundOnly = soundOnlyKind(request.codec, c.extension);
    if (c.soundOnly != 0) {
        c.path = soundOnlyPath(path, c.soundOnly);
        c.extension = soundOnlyExtension(c.soundOnly);
        c.codecKey = soundOnlyCodecName(c.soundOnly);
        c.sound = c.soundOnly == 3 ? 1 : 2;
        return c;
    }
    if (c.extension != ".mov" && c.extension != ".mp4") {
        c.path += ".mov";
        c.extension = ".mov";
    }
    c.codecKey = request.codec.empty() ? "h264" : request.codec;
    if (c.extension == ".mp4" && c.codecKey.rfind("prores", 0) == 0) c.codecKey = "h264";
    c.codec = parseExportCodec(c.codecKey);
    if (request.audio) c.sound = c.extension == ".mp4" || c.codec == 3 || c.codec == 4 ? 1 : 2;
    return c;
}

std::string clipRangesText(const std::vector<int>& clips) {
    std::string text;
    for (std::size_t i = 0; i < clips.size();) {
        std::size_t j = i;
        while (j + 1 < clips.size() && clips[j + 1] == clips[j] + 1) ++j;
        text += (text.empty() ? "" : ", ") + std::to_string(clips[i] + 1);
        if (j > i) text += "-" + std::to_string(clips[j] + 1);
        i = j + 1;
    }
    return text;
}

std::string noMusicPath(const std::string& path) {
    const fs::path p(path);
    return (p.parent_path() / (p.stem().string() + " (no music)" + p.extension().string())).string();
}

std::string contentIdText(const std::vector<std::string>& commercial, const std::vector<std::string>& unknown) {
    if (commercial.empty() && unknown.empty()) return {};
    std::string text = "Music may get a Content ID claim on YouTube/TikTok: ";
    if (!commercial.empty())
        text += dravkit::formatString("%d commercial (%s)", int(commercial.size()),
                                      joinNames(commercial, commercial.size()).c_str());
    if (!unknown.empty())
        text += dravkit::formatString("%s%d unknown (%s)", commercial.empty() ? "" : "; ", int(unknown.size()),
                                      joinNames(unknown, unknown.size()).c_str());
    return text;
}

void takeTimelineLook(Exporter::Settings& settings, const ds::Sequence& timeline) {
    const auto spaceOfKey = [](const std::string& key) {
        cq::color::Space space = 0;
        return cq::color::findSpace(key, space) ? space : 0;
    };
    settings.rateNum = timeline.rate.num;
    settings.rateDen = timeline.rate.den;
    settings.outputSpace = spaceOfKey(timeline.outputSpace);
    settings.workingSpace = spaceOfKey(timeline.workingSpace);
    if (!cq::color::parseToneMap(timeline.toneMap, settings.toneMap)) settings.toneMap = 0;
    settings.masterLook = masterLookAt(timeline, settings.startFrame, true);
}

ExportLayout compositorLayout(Compositor& compositor, const ds::Sequence& timeline, const std::string& projectFolder,
                              const CadrellItems& items, bool renders) {
    ExportLayout layout;
    layout.layers = [&compositor, &timeline, projectFolder, &items, renders](std::int64_t frame) {
        return compositor.compositeFrame(timeline, projectFolder, items, frame, renders, true, renders);
    };
    layout.masterLook = [&compositor] { return compositor.masterLookNow; };
    return layout;
}

ExportScan scanExportFrames(const ExportLayout& layout, const ds::Sequence& timeline, Exporter::Settings& settings,
                            bool animatedMaster) {
    ExportScan scan;
    scan.frames.reserve(std::size_t(std::max<std::int64_t>(0, settings.frameCount)));
    if (animatedMaster) settings.masterLooks.reserve(scan.frames.capacity());
    for (std::int64_t i = 0; i < settings.frameCount; ++i) {
        const std::int64_t frame = settings.sequenceFrame(i);
        std::vector<Layer> layers = layout.layers(frame);
        if (animatedMaster) settings.masterLooks.push_back(layout.masterLook());
        bool offline = false, unreadable = false;
        for (const Layer& layer : layers) {
            if (layer.placeholder) {
                const std::string& path = layer.mediaPath.empty() ? layer.mediaName : layer.mediaPath;
                (layer.denied ? scan.unreadablePaths : scan.offlinePaths).insert(path);
                (layer.denied ? unreadable : offline) = true;
            }
            if (!layer.warning.empty() && scan.notes.size() < ExportScan::kMostNotes)
                scan.notes.push_back(dravkit::formatString(
                    "frame %lld (%s): %s %s (its keyframes)", (long long)i,
                    formatTimecode(frame + timeline.startTimecode, timeline.rate).c_str(), layer.label.c_str(),
                    layer.warning.c_str()));
        }
        scan.offlineFrames += offline;
        scan.unreadableFrames += unreadable;
        scan.frames.push_back(std::move(layers));
    }
    return scan;
}

std::string safeFileName(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) continue;
        out.push_back(c == '/' || c == '\\' || c == ':' ? '-' : ch);
    }
    trimSpacesAndDots(out, true);
    if (out.size() > 80) {
        std::size_t cut = 80;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
        trimSpacesAndDots(out, false);
    }
    return out;
}

std::string individualClipName(const ds::Item& item, const std::string& base) {
    const std::string media = item.clip.timeline.empty() ? ds::resolveMediaRef(item.clip.source, base) : std::string();
    std::string name = item.name;
    const std::string extension = fs::path(media).extension().string();
    if (!extension.empty() && name.size() > extension.size() &&
        lowerAscii(name.substr(name.size() - extension.size())) == lowerAscii(extension))
        name.resize(name.size() - extension.size());
    name = safeFileName(name);
    if (name.empty() && !media.empty()) name = safeFileName(fs::path(media).stem().string());
    return name.empty() ? item.id : name;
}

int individualClipDigits(std::size_t count) {
    int digits = 1;
    for (std::size_t n = count; n >= 10; n /= 10) ++digits;
    return digits < 3 ? 2 : digits;
}

std::string individualClipsExtension(const std::string& chosenPath) {
    const std::string extension = lowerAscii(fs::path(chosenPath).extension().string());
    if (extension == ".mov" || extension == ".mp4" || extension == ".wav" || extension == ".m4a") return extension;
    return ".mov";
}

std::int64_t stillClipFrames(const ds::Rate& rate) {
    const double fps = rate.den < 1 ? 25.0 : double(rate.num) / double(rate.den);  // a rate alone, no sequence
    return std::max<std::int64_t>(1, std::llrint(5 * fps));
}

std::string extractStillName(const std::string& timelineName, const std::string& timecode) {
    std::string name = (timelineName.empty() ? std::string("Timeline") : timelineName) + " Still " + timecode;
    for (char& c : name) {
        if (c == '/' || c == '\\') c = '-';
        else if (c == ':') c = '.';
    }
    return name;
}

std::string freeStillPath(const std::string& folder, const std::string& name) {
    // Anything at the path, or a path that cannot be looked at, is taken:
    // a still never replaces a file it could not see.
    const auto taken = [](const std::string& path) {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
    };
    std::string path = (fs::path(folder) / (name + ".png")).string();
    for (int n = 2; taken(path); ++n) {
        if (n > kMostStillNumbers) return {};
        path = (fs::path(folder) / dravkit::formatString("%s %d.png", name.c_str(), n)).string();
    }
    return path;
}

}  // namespace quor
