// The "--stabilize" step: finds the source an argument names, reads its
// gyro parameters and asks the window's stabilization service, as the
// inspector's Stabilize button does.
#include <cmath>
#include <filesystem>

#include "dravkit/log.h"
#include "dravkit/sequence/paths.h"
#include "quor/app/quor_app.h"
#include "quor/app/typed_text.h"
#include "quor/library/media_cache.h"

namespace quor {

namespace ds = dravkit::sequence;
namespace fs = std::filesystem;

namespace {

constexpr const char* kParameterHelp =
    "smooth=N, yaw=N, pitch=N, roll=N, horizon=on|off, crop=auto|P, rs=on|off, focal=auto|FX[:FY], frameout=on|off";

// A leading decimal number; text without one, and values that are not
// finite, read as 0.
double leadingNumber(const std::string& text) {
    const double v = readLeadingDouble(text);
    return std::isfinite(v) ? v : 0;
}

double fraction(const std::string& text) { return std::clamp(leadingNumber(text), 0.0, 100.0) / 100; }

bool onOff(const std::string& value, bool& out) {
    if (value == "on" || value == "yes" || value == "1") return out = true, true;
    if (value == "off" || value == "no" || value == "0") return out = false, true;
    return false;
}

// One KEY=VALUE piece applied to the settings; false when it cannot be read.
bool applyPiece(GyroSettings& s, const std::string& key, const std::string& value) {
    if (value.empty()) return false;
    if (key == "smooth" || key == "smoothness") {
        s.smoothness = fraction(value);
        return true;
    }
    double* axis = key == "yaw" ? &s.smoothYaw : key == "pitch" ? &s.smoothPitch : key == "roll" ? &s.smoothRoll : nullptr;
    if (axis) {
        *axis = value == "auto" ? -1 : fraction(value);
        return true;
    }
    if (key == "horizon") return onOff(value, s.horizonLock);
    if (key == "rs") return onOff(value, s.rollingShutter);
    if (key == "frameout") return onOff(value, s.allowFrameOut);
    if (key == "crop") {
        if (value == "auto") {
            s.cropAuto = true;
        } else {
            s.cropAuto = false;
            s.zoom = 1 / (1 - std::clamp(leadingNumber(value), 0.0, 60.0) / 100);
        }
        return true;
    }
    if (key == "focal") {
        if (value == "auto") {
            s.focalMm = s.focalYMm = 0;
            return true;
        }
        const std::size_t colon = value.find(':');
        const double fx = leadingNumber(value.substr(0, colon));
        const double fy = colon == std::string::npos ? 0 : leadingNumber(value.substr(colon + 1));
        s.focalMm = fx > 0 ? fx : 0;
        s.focalYMm = fy > 0 ? fy : 0;
        return true;
    }
    return false;
}

std::string fileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

}  // namespace

bool QuorApp::applyStabilizeOption(const std::string& argument) {
    const std::size_t eq = argument.find('=');
    const std::string name = argument.substr(0, eq);
    const std::vector<std::string> pieces =
        eq == std::string::npos ? std::vector<std::string>{"on"} : commaPieces(std::string_view(argument).substr(eq + 1));

    // The source: a file here, then a source of the sequence by its exact
    // file name, then a file in an Auto Cadrell item's pool folder.
    std::string path;
    std::error_code ec;
    if (!name.empty() && fs::is_regular_file(name, ec)) path = absoluteNormalPath(name);
    const std::string project = document.filePath.empty() ? document.sourcePath : document.filePath;
    auto consider = [&](const std::string& candidate) {
        if (path.empty() && !candidate.empty() && fileNameOf(candidate) == name) path = candidate;
    };
    for (const ds::Track& track : document.live.tracks)
        for (const ds::Item& item : track.items)
            if (item.kind == ds::ItemKind::clip) consider(itemMediaPath(item));
    for (const ds::MediaEntry& entry : document.live.media) consider(ds::resolveMediaRef(entry.source, ds::folderOf(project)));
    if (mediaCache)
        for (std::int32_t i = 0; i < mediaCache->pool().sourceCount(); ++i)
            if (const cadrell::MediaSource* s = mediaCache->pool().source(i)) consider(s->path);
    if (path.empty())
        for (const ds::Track& track : document.live.tracks)
            for (const ds::Item& item : track.items) {
                if (item.kind != ds::ItemKind::cadrell || !path.empty()) continue;
                const ds::Json* folder = item.cadrell.settings.findPath("pool", "folder");
                if (!folder || folder->kind != ds::Json::String) continue;
                const fs::path joined = fs::path(folder->text) / name;
                if (fs::is_regular_file(joined, ec)) path = joined.string();
            }
    if (path.empty()) {
        dravkit::logError("--stabilize %s: no source %s in the sequence", argument.c_str(), name.c_str());
        return false;
    }

    QuorStabilization* service = pageServices.stabilization.get();
    if (!service) {
        dravkit::logError("--stabilize %s: stabilization is not in this build", argument.c_str());
        return false;
    }
    if (pieces.empty() || pieces[0] == "none" || pieces[0] == "off") {
        service->turnOff(path);
        dravkit::logMessage("stabilize", "--stabilize %s: off", name.c_str());
        return true;
    }
    // Every piece is read before the service is asked anything.
    auto applyAll = [&](GyroSettings& settings) {
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            const std::size_t at = pieces[i].find('=');
            const std::string value = at == std::string::npos ? std::string() : pieces[i].substr(at + 1);
            if (!applyPiece(settings, pieces[i].substr(0, at), value)) {
                dravkit::logError("--stabilize %s: %s? (%s)", argument.c_str(), pieces[i].c_str(), kParameterHelp);
                return false;
            }
        }
        return true;
    };
    GyroSettings trial;
    if (!applyAll(trial)) return false;
    GyroSettings settings = service->settingsOf(path);
    applyAll(settings);
    std::string reason;
    if (!service->request(path, settings, reason)) {
        dravkit::logError("--stabilize %s: %s", argument.c_str(), reason.c_str());
        return false;
    }
    dravkit::logMessage("stabilize", "--stabilize %s: %s", name.c_str(), service->statusText(path).c_str());
    return true;
}

}  // namespace quor
