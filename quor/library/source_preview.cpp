#include "quor/library/source_preview.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "dravkit/automation.h"
#include "dravkit/folders.h"
#include "dravkit/sequence/json.h"
#include "dravkit/sys/shims.h"
#include "dravkit/ui/still_names.h"
#include "quor/app/memory_watchdog.h"

namespace quor::preview {
namespace {

namespace fs = std::filesystem;
using dravkit::sequence::Json;

constexpr int kMostFrames = 12;
constexpr int kDecodeSide = 320;
constexpr std::uint64_t kBudget = 153600;     // all frames together, first try
constexpr std::uint64_t kThinBudget = 307200;  // past it, every other frame goes

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double thousandths(double v) { return std::round(v * 1000) / 1000; }

std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

std::string frameFile(std::size_t i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%02zu.jpg", i);
    return name;
}

void opaque(PreviewPicture& p) {
    for (std::size_t i = 3; i < p.pixels.size(); i += 4) p.pixels[i] = 255;
}

}  // namespace

FileId fileIdOf(const std::string& path) {
    FileId id;
    dravkit::FileStatus st;
    if (path.empty() || dravkit::fileStatus(path.c_str(), &st) != 0 || !S_ISREG(st.mode)) return id;
    id.name = path.substr(path.find_last_of('/') + 1);
    id.size = st.size;
    id.mtime = st.mtim.sec;
    return id;
}

std::string keyOf(const FileId& id) {
    std::string text = "cadrell-quor-preview-1\n";
    for (char c : id.name) text += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    text += "\n" + std::to_string(id.size) + "\n" + std::to_string(id.mtime);
    std::uint64_t hash = 0x14650fb0739d0383ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    char key[17];
    std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(hash));
    return key;
}

std::string cacheFolder() {
    return (fs::path(dravkit::localAppDataFolder()) / dravkit::appFolderName(dravkit::isAutomationInstance()) / "Cloud" /
            "Previews")
        .string();
}

std::string folderOf(const std::string& key) { return (fs::path(cacheFolder()) / key).string(); }

std::string indexText(const Index& index) {
    Json root = Json::makeObject();
    root.set("format", Json::makeString("cadrell-quor-source-preview"));
    root.set("version", Json::makeInt(1));
    root.set("key", Json::makeString(index.key));
    root.set("name", Json::makeString(index.name));
    root.set("size", Json::makeInt(index.size));
    root.set("mtime", Json::makeInt(index.mtime));
    root.set("kind", Json::makeString(index.still ? "still" : "video"));
    root.set("duration", Json::makeNumber(thousandths(index.duration)));
    root.set("fps", Json::makeNumber(thousandths(index.fps)));
    root.set("width", Json::makeInt(index.width));
    root.set("height", Json::makeInt(index.height));
    Json frames = Json::makeArray();
    for (const Frame& f : index.frames) {
        Json frame = Json::makeObject();
        frame.set("t", Json::makeNumber(thousandths(f.t)));
        frame.set("w", Json::makeInt(f.w));
        frame.set("h", Json::makeInt(f.h));
        frame.set("bytes", Json::makeInt(std::int64_t(f.bytes)));
        frame.set("file", Json::makeString(f.file));
        frames.push(std::move(frame));
    }
    root.set("frames", std::move(frames));
    root.set("bytes", Json::makeInt(std::int64_t(index.bytes)));
    root.set("made", Json::makeString(index.made));
    if (index.colour.present) {
        const ColourFacts& c = index.colour;
        Json colour = Json::makeObject();
        colour.set("primaries", Json::makeString(c.primaries));
        colour.set("transfer", Json::makeString(c.transfer));
        colour.set("matrix", Json::makeString(c.matrix));
        colour.set("fullRange", Json::makeBool(c.fullRange));
        colour.set("log", Json::makeString(c.log));
        colour.set("captureGamma", Json::makeString(c.captureGamma));
        colour.set("capturePrimaries", Json::makeString(c.capturePrimaries));
        colour.set("captureSource", Json::makeString(c.captureSource));
        colour.set("codec", Json::makeString(c.codec));
        root.set("color", std::move(colour));
    }
    return root.pretty() + "\n";
}

double workingSetMb() { return processMemorySample().ownResidentMb; }

bool writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.flush();
    return bool(out);
}

bool Index::writeFolder(const std::vector<std::string>& jpegs, std::string& error) {
    const fs::path previews = cacheFolder();
    const fs::path final = folderOf(key);
    const fs::path making = previews / (".making-" + key + "-" + std::to_string(::getpid()));
    std::error_code ec;
    fs::remove_all(making, ec);
    ec.clear();
    if (!fs::create_directories(making, ec) && ec) {
        error = "cannot make " + making.string() + ": " + ec.message();
        return false;
    }
    auto fail = [&](std::string why) {
        std::error_code ignored;
        fs::remove_all(making, ignored);
        error = std::move(why);
        return false;
    };
    for (std::size_t i = 0; i < jpegs.size() && i < frames.size(); ++i) {
        const fs::path file = making / frames[i].file;
        if (!writeBytes(file.string(), jpegs[i])) return fail("cannot write " + file.string());
    }
    if (!writeBytes((making / "index.json").string(), indexText(*this))) return fail("cannot write its index.json");
    fs::remove_all(final, ec);
    ec.clear();
    fs::rename(making, final, ec);
    if (ec) return fail("cannot put it in place: " + ec.message());
    folder = final.string();
    return true;
}

bool makePreview(const PreviewServices& services, const std::string& path, const FileId& source,
                 const std::function<bool()>& keepGoing, Index& index, std::string& error) {
    const double start = nowMs();
    index = Index{};
    index.workingSetStartMb = index.workingSetPeakMb = workingSetMb();
    auto stopping = [&] { return keepGoing && !keepGoing(); };

    Index made;
    made.key = keyOf(source);
    made.name = source.name;
    made.size = source.size;
    made.mtime = source.mtime;
    made.made = utcNow();

    std::vector<PreviewPicture> pictures;
    std::vector<double> times;
    if (dravkit::ui::isStillPath(path)) {
        if (stopping()) {
            error = "stopped";
            return false;
        }
        PreviewPicture picture;
        quor::StillInfo facts;
        if (!services.decodeStill || !services.decodeStill(path, kDecodeSide, picture, facts, error)) {
            if (!services.decodeStill) error = "no still reader";
            return false;
        }
        made.width = facts.width;
        made.height = facts.height;
        made.still = true;
        opaque(picture);
        pictures.push_back(std::move(picture));
        times.push_back(0);
        index.framesDecoded = 1;
    } else {
        quor::sound::MediaInfo info;
        if (!services.probeMovie || !services.probeMovie(path, info, error)) {
            if (!services.probeMovie) error = "no media probe";
            return false;
        }
        made.duration = info.durationSeconds;
        made.fps = info.fps;
        made.width = info.width;
        made.height = info.height;
        made.colour = {true,
                       info.fullRange,
                       info.primaries,
                       info.transfer,
                       info.matrix,
                       info.log,
                       info.captureGamma,
                       info.capturePrimaries,
                       info.captureSource,
                       info.codec};
        std::unique_ptr<PreviewMovie> movie = services.openMovie ? services.openMovie(path, error) : nullptr;
        if (!movie) {
            if (!services.openMovie) error = "no decoder";
            return false;
        }
        const double slots = info.fps > 0 ? std::floor(info.fps * info.durationSeconds) : 0;
        const int count = int(std::clamp(slots, 1.0, double(kMostFrames)));
        const double step = info.durationSeconds > 0 ? info.durationSeconds / count : 0;
        for (int i = 0; i < count; ++i) {
            if (stopping()) {
                error = "stopped";
                return false;
            }
            PreviewPicture picture;
            double frameTime = 0;
            std::string why;
            const bool ok = movie->decodeNear((i + 0.5) * step, step * 0.5, kDecodeSide, picture, frameTime, why);
            ++index.framesDecoded;
            index.workingSetPeakMb = std::max(index.workingSetPeakMb, workingSetMb());
            if (ok) {
                // Short movies land on the same frame twice: it is kept once.
                if (times.empty() || std::fabs(frameTime - times.back()) >= 0.001) {
                    opaque(picture);
                    pictures.push_back(std::move(picture));
                    times.push_back(frameTime);
                }
            } else if (pictures.empty() && i == count - 1) {
                error = why;
                return false;
            }
        }
        movie.reset();  // the decoder goes back to the cache
        if (pictures.empty()) {
            error = "no frame decoded";
            return false;
        }
    }

    std::vector<std::string> jpegs;
    std::uint64_t total = 0;
    int width = 0, height = 0;
    bool fits = false;
    for (int side : {320, 240, 180}) {
        for (double quality : {0.6, 0.45, 0.35}) {
            jpegs.clear();
            total = 0;
            for (const PreviewPicture& p : pictures) {
                std::string bytes = services.encodeJpeg ? services.encodeJpeg(p, side, quality, width, height) : "";
                if (bytes.empty()) {
                    error = "the JPEG encoder could not encode a frame";
                    return false;
                }
                total += bytes.size();
                jpegs.push_back(std::move(bytes));
            }
            index.quality = quality;
            if (total <= kBudget) {
                fits = true;
                break;
            }
        }
        if (fits) break;
    }
    while (total > kThinBudget && jpegs.size() > 1) {
        std::vector<std::string> keptJpegs;
        std::vector<double> keptTimes;
        total = 0;
        for (std::size_t i = 0; i < jpegs.size(); i += 2) {
            total += jpegs[i].size();
            keptJpegs.push_back(std::move(jpegs[i]));
            keptTimes.push_back(times[i]);
        }
        jpegs.swap(keptJpegs);
        times.swap(keptTimes);
    }
    if (total > kThinBudget) {
        error = "its one frame is above 300 KB";
        return false;
    }
    for (std::size_t i = 0; i < jpegs.size(); ++i)
        made.frames.push_back({times[i], width, height, jpegs[i].size(), frameFile(i)});
    made.bytes = total;
    if (!made.writeFolder(jpegs, error)) return false;

    const Index statistics = index;
    index = made;
    index.framesDecoded = statistics.framesDecoded;
    index.quality = statistics.quality;
    index.workingSetStartMb = statistics.workingSetStartMb;
    index.workingSetEndMb = workingSetMb();
    index.workingSetPeakMb = std::max(statistics.workingSetPeakMb, index.workingSetEndMb);
    index.elapsedMs = nowMs() - start;
    error.clear();
    return true;
}

}  // namespace quor::preview
