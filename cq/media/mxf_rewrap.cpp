#include "cq/media/mxf_rewrap.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "cq/media/mov_writer.h"
#include "dravkit/folders.h"
#include "dravkit/host.h"
#include "dravkit/log.h"
#include "dravkit/sys/shims.h"
#include "dravkit/ui/mxf.h"
#include "dravkit/ui/r3d.h"

namespace cq::media {
namespace {

using dravkit::ui::MxfRecord;
using dravkit::ui::NalStreamKind;

struct MxfRewrapState {
    std::mutex mutex;
    std::string folder;
    std::map<std::string, std::shared_ptr<std::mutex>> locks;
    std::map<std::string, std::string> verdicts;
    std::map<std::string, std::pair<std::string, double>> statuses;
    std::int64_t lastWake = 0;
};

MxfRewrapState& state() {
    static MxfRewrapState* s = new MxfRewrapState;  // never destroyed: rewraps may run at exit
    return *s;
}

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double secondsSince(std::int64_t ns) { return double(nowNs() - ns) / 1e9; }

void storeVerdict(const std::string& path, const std::string& verdict) {
    std::lock_guard lock(state().mutex);
    state().verdicts[path] = verdict;
}

struct ReadFd {
    int fd;
    explicit ReadFd(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    ~ReadFd() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads one extent into the reused buffer; MovWriter refuses samples of 4 GiB or more anyway.
bool readExtent(int fd, const dravkit::ui::MxfExtent& e, std::vector<std::uint8_t>& buffer) {
    if (e.second < 0 || e.second >= (std::int64_t(1) << 32)) return false;
    buffer.resize(std::size_t(e.second));
    return dravkit::readAt(fd, buffer.data(), buffer.size(), e.first) == e.second;
}

void colourCodes(const std::string& transfer, MovVideoDescription& v) {
    int p = 2, t = 2, m = 2;
    if (transfer == "ITU_R_709_2") t = 1;
    else if (transfer == "SMPTE_ST_2084_PQ") p = 9, t = 16, m = 9;
    else if (transfer == "ITU_R_2100_HLG") p = 9, t = 18, m = 9;
    else if (transfer == "ITU_R_2020") p = 9, t = 14, m = 9;
    v.colourPrimaries = p;
    v.transferFunction = t;
    v.colourMatrix = m;
}

}  // namespace

void setMxfRewrapFolder(const std::string& folder) {
    std::lock_guard lock(state().mutex);
    state().folder = folder;
}

std::string mxfRewrapFolder() {
    std::string folder;
    {
        std::lock_guard lock(state().mutex);
        folder = state().folder;
    }
    // Never a shared temporary folder, where another user could plant a movie or a link.
    return folder.empty() ? dravkit::cachesFolder() + "/MXF rewrapped" : folder;
}

bool mxfRewrapStatus(const std::string& path, double* progress, std::string* phase) {
    std::lock_guard lock(state().mutex);
    auto it = state().statuses.find(path);
    if (it == state().statuses.end()) return false;
    if (phase) *phase = it->second.first;
    if (progress) *progress = it->second.second;
    return true;
}

void setMxfRewrapStatus(const std::string& path, const std::string& phase, double progress) {
    bool wake = true;
    {
        std::lock_guard lock(state().mutex);
        if (phase.empty()) {
            state().statuses.erase(path);
        } else {
            state().statuses[path] = {phase, std::clamp(progress, 0.0, 1.0)};
            const std::int64_t now = nowNs();
            wake = now - state().lastWake > 250'000'000;
            if (wake) state().lastWake = now;
        }
    }
    if (wake) dravkit::wakeHost();
}

bool mxfVerdict(const std::string& path, std::string& verdict) {
    std::lock_guard lock(state().mutex);
    auto it = state().verdicts.find(path);
    if (it == state().verdicts.end()) return false;
    verdict = it->second;
    return true;
}

std::string mxfRewrapKey(const std::string& path) {
    dravkit::FileStatus st;
    std::int64_t size = 0, mtime = 0;
    if (dravkit::fileStatus(path.c_str(), &st) == 0) size = st.size, mtime = st.mtime;
    const std::string text = path + "|" + std::to_string(size) + "|" + std::to_string(mtime);
    std::uint64_t hash = 0x14650fb0739d0383ull;
    for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ull;
    return dravkit::formatString("%016llx", static_cast<unsigned long long>(hash));
}

bool rewrapMxfToMov(const std::string& source, const MxfRecord& r, const std::string& moviePath, std::string& message) {
    const dravkit::ui::MxfInfo& info = r.info;
    ReadFd in(source);
    if (in.fd < 0) {
        message = "cannot open it";
        return false;
    }
    const NalStreamKind kind = r.streamKind;
    const bool proRes = info.proResCode.size() == 4;
    if ((kind == dravkit::ui::NalNone && !proRes) || info.rateNum <= 0 || info.rateDen <= 0) {
        message = "no format for its frames";
        return false;
    }
    MovVideoDescription v;
    v.codec = info.proResCode;
    v.compressorName = info.codingName.empty() ? "Apple ProRes" : "Apple " + info.codingName;
    const std::int64_t frames = std::int64_t(r.pictureFrames.size());
    std::vector<std::uint8_t> buffer, sample;
    dravkit::ui::ParameterSets sets;
    std::vector<std::int64_t> entry;
    std::int64_t delay = 0;
    if (kind != dravkit::ui::NalNone) {
        if (frames == 1 && info.indexDuration > 1) {
            message = "clip-wrapped " + info.codingName + " (an OPAtom file's): its index does not say where its frames begin";
            return false;
        }
        bool key = false;
        for (std::int64_t k = 0; k < std::min<std::int64_t>(frames, 64); ++k) {
            if (!sets.sps.empty() && !sets.pps.empty() && (kind != dravkit::ui::NalHevc || !sets.vps.empty())) break;
            if (!readExtent(in.fd, r.pictureFrames[std::size_t(k)], buffer)) {
                message = "cannot read frame " + std::to_string(k);
                return false;
            }
            dravkit::ui::nalSampleFromFrame(kind, buffer.data(), buffer.size(), sets, sample, key);
        }
        const std::vector<std::uint8_t> config = dravkit::ui::makeDecoderConfig(kind, sets, message);
        if (config.empty()) return false;
        v.codec = dravkit::ui::sampleEntryType(kind);
        v.extraAtomType = dravkit::ui::configBoxType(kind);
        v.extraAtomPayload = config;
        v.compressorName = kind == dravkit::ui::NalHevc ? "HEVC" : "H.264";
        // Stored order to shown order from the index's temporal offsets.
        entry.assign(std::size_t(frames), -1);
        for (std::int64_t i = 0; i < frames; ++i) {
            auto it = r.temporalOffsets.find(i);
            const std::int64_t at = i + (it == r.temporalOffsets.end() ? 0 : it->second);
            if (at >= 0 && at < frames && entry[std::size_t(at)] < 0) entry[std::size_t(at)] = i;
        }
        for (std::int64_t k = 0; k < frames; ++k) {
            if (entry[std::size_t(k)] < 0) entry[std::size_t(k)] = k;
            delay = std::max(delay, k - entry[std::size_t(k)]);
        }
        // The shift and offsets are 32-bit in the movie: a delay beyond that is not believed.
        if (delay * std::int64_t(info.rateDen) > INT32_MAX / 2) delay = 0, entry.clear();
        v.mediaTimeOffset = std::int32_t(delay * info.rateDen);
        if (r.temporalOffsets.empty())
            dravkit::logMessage("mxf", "%s: no temporal offsets in its index: its frames shown in their stored order", source.c_str());
    }
    v.width = info.width;
    v.height = info.height;
    v.timeScale = info.rateNum;
    colourCodes(info.transfer, v);

    const int b = info.soundBits > 0 ? (info.soundBits + 7) / 8 : 0;
    std::vector<const std::vector<dravkit::ui::MxfExtent>*> streams;
    for (const auto& [number, elements] : r.soundElements)
        if (std::int64_t(elements.size()) == frames) streams.push_back(&elements);
    const int perStream = std::max(1, r.channelCount);
    const int channels = int(streams.size()) * perStream;
    MovSoundDescription sound;
    const bool withSound = channels >= 1 && b >= 2 && b <= 4 && info.soundSampleRate >= 1;
    if (withSound) {
        sound.format = b == 2 ? MovSoundFormat::Sowt16 : MovSoundFormat::Lpcm24;
        sound.sampleRate = info.soundSampleRate;
        sound.channels = channels;
    } else if (channels >= 1) {
        dravkit::logMessage("mxf", "%s: its sound (%d bits) is not rewrapped: only 16, 24 and 32-bit PCM are", source.c_str(),
                            info.soundBits);
    }

    MovWriter writer;
    if (!writer.open(moviePath, v, withSound ? &sound : nullptr, message)) return false;
    auto fail = [&](const std::string& why) {
        writer.abandon();
        message = why;
        return false;
    };
    const int out = b == 2 ? 2 : 3;
    std::vector<std::uint8_t> interleaved, element;
    for (std::int64_t k = 0; k < frames; ++k) {
        if (!readExtent(in.fd, r.pictureFrames[std::size_t(k)], buffer)) return fail("cannot read frame " + std::to_string(k));
        std::string error;
        if (proRes && kind == dravkit::ui::NalNone) {
            if (!writer.writeFrame(buffer.data(), buffer.size(), std::uint32_t(info.rateDen), error)) return fail(error);
        } else {
            bool key = false;
            if (!dravkit::ui::nalSampleFromFrame(kind, buffer.data(), buffer.size(), sets, sample, key))
                return fail("frame " + std::to_string(k) + " holds no NAL unit");
            const std::int64_t shown = entry.empty() ? k : entry[std::size_t(k)];
            const std::int64_t offset = std::max<std::int64_t>(0, (shown + delay - k) * info.rateDen);
            if (!writer.writeCodedFrame(sample.data(), sample.size(), std::uint32_t(info.rateDen), key,
                                        std::int32_t(std::min<std::int64_t>(offset, INT32_MAX)), error))
                return fail(error);
        }
        if (withSound && !streams.empty()) {
            const std::int64_t unit = std::int64_t(b) * perStream;
            std::int64_t n = INT64_MAX;
            for (const auto* s : streams) n = std::min(n, (*s)[std::size_t(k)].second / unit);
            if (n >= 1) {
                interleaved.assign(std::size_t(n) * std::size_t(out) * std::size_t(channels), 0);
                for (std::size_t s = 0; s < streams.size(); ++s) {
                    if (!readExtent(in.fd, (*streams[s])[std::size_t(k)], element)) continue;
                    const int skip = b == 4 ? 1 : 0;
                    for (std::int64_t j = 0; j < n; ++j)
                        for (int i = 0; i < perStream; ++i)
                            std::memcpy(&interleaved[std::size_t(out * (j * channels + std::int64_t(s) * perStream + i))],
                                        &element[std::size_t(j * unit + i * b + skip)], std::size_t(out));
                }
                if (!writer.writeSound(interleaved.data(), std::uint32_t(n), error)) return fail(error);
            }
        }
        setMxfRewrapStatus(source, "rewrapping", double(k + 1) / double(std::max<std::int64_t>(frames, 1)));
    }
    return writer.finish(false, message);
}

std::string playableVideoPath(const std::string& path, std::string* error) {
    if (dravkit::ui::isR3dPath(path)) return dravkit::ui::r3dPlayablePath(path, error);
    if (!dravkit::ui::isMxfPath(path)) return path;
    auto answerVerdict = [&](std::string& out) {
        std::string verdict;
        if (!mxfVerdict(path, verdict)) return false;
        if (verdict.empty()) {
            out = path;
        } else {
            if (error) *error = verdict;
            out.clear();
        }
        return true;
    };
    std::string answer;
    if (answerVerdict(answer)) return answer;
    std::shared_ptr<std::mutex> pathLock;
    {
        std::lock_guard lock(state().mutex);
        auto& slot = state().locks[path];
        if (!slot) slot = std::make_shared<std::mutex>();
        pathLock = slot;
    }
    const std::string folder = mxfRewrapFolder();
    std::lock_guard hold(*pathLock);
    const std::string movie = folder + "/" + std::filesystem::path(path).stem().string() + "-" + mxfRewrapKey(path) + ".mov";
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(movie, ec))) return movie;
    if (answerVerdict(answer)) return answer;

    auto refuse = [&](const dravkit::ui::MxfInfo& info) {
        const std::string verdict = dravkit::ui::mxfNotReadMessage(path, info);
        storeVerdict(path, verdict);
        if (error) *error = verdict;
        return std::string();
    };
    {
        MxfRecord probe;
        // An H.264 label is settled by the full read: its first frame may lie past a body partition.
        if (dravkit::ui::readMxf(path, probe, dravkit::ui::MxfHeaderProbe) && probe.info.namedCoding &&
            probe.streamKind == dravkit::ui::NalNone && probe.info.codingName.rfind("H.264", 0) != 0)
            return refuse(probe.info);
    }
    dravkit::logMessage("mxf", "%s: preparing: its packets read, then its frames rewrapped into a movie of the cache", path.c_str());
    const std::int64_t started = nowNs();
    setMxfRewrapStatus(path, "reading", 0);
    MxfRecord record;
    const bool read = dravkit::ui::readMxf(path, record, dravkit::ui::MxfFullRead,
                                           [&](double f) { setMxfRewrapStatus(path, "reading", f); });
    const dravkit::ui::MxfInfo& info = record.info;
    if (!read || !info.error.empty()) {
        setMxfRewrapStatus(path, "", 0);
        if (error) *error = info.error.empty() ? "not an MXF file this reader knows" : info.error;
        return {};
    }
    if (info.proResCode.empty() && record.streamKind == dravkit::ui::NalNone) {
        setMxfRewrapStatus(path, "", 0);
        return refuse(info);
    }
    const double readSeconds = secondsSince(started);
    const std::int64_t rewrapStart = nowNs();
    setMxfRewrapStatus(path, "rewrapping", 0);
    std::filesystem::create_directories(folder, ec);
    std::string message;
    const bool ok = rewrapMxfToMov(path, record, movie, message);
    setMxfRewrapStatus(path, "", 0);
    if (!ok) {
        dravkit::logMessage("mxf", "%s: its rewrap into a movie failed: %s", path.c_str(), message.c_str());
        if (error) *error = "its rewrap failed: " + message;
        return {};
    }
    dravkit::logMessage(
        "mxf",
        "%s: %s %s, %s (%s) %dx%d at %d/%d, %lld frames (its index: %lld), %d bits%s%s; %d sound track(s) %d Hz %d bits; "
        "prepared in %.1f s (its packets read in %.1f s, its frames rewrapped in %.1f s, as they are, not decoded) into %s",
        path.c_str(), info.operationalPattern.empty() ? "MXF" : info.operationalPattern.c_str(), info.wrapping.c_str(),
        info.codingName.c_str(), info.proResCode.c_str(), info.width, info.height, info.rateNum, info.rateDen,
        static_cast<long long>(info.frames), static_cast<long long>(info.indexDuration), int(info.componentDepth),
        info.logCurve.empty() ? "" : (", " + info.logCurve + " / " + info.gamut).c_str(),
        info.transfer.empty() ? "" : (", " + info.transfer).c_str(), info.soundTracks, info.soundSampleRate, info.soundBits,
        secondsSince(started), readSeconds, secondsSince(rewrapStart), movie.c_str());
    return movie;
}

}  // namespace cq::media
