// A window's reactions to the process's memory state, its memory report and
// its dormant state.

#include <ctime>

#include "dravkit/host.h"
#include "dravkit/log.h"
#include "quor/app/memory_watchdog.h"
#include "quor/app/quor_app.h"
#include "quor/export/exporter.h"

namespace quor {

namespace {

constexpr std::uint64_t kMiB = 1048576;

double secondsSince1970() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}


}  // namespace

MemoryWatchdog& QuorApp::watchdog() const { return memory.watchdog ? *memory.watchdog : memoryWatchdog(); }

void QuorApp::onMemoryState() {
    MemoryWatchdog& w = watchdog();
    const int changes = w.changes.load();
    if (changes == memory.changesSeen) return;
    memory.changesSeen = changes;
    const bool low = w.state.load() != 0, held = w.held.load(), stopped = w.stopped.load();
    if (low == memory.low && held == memory.held && stopped == memory.stopped) return;
    const bool wasLow = memory.low, wasStopped = memory.stopped;
    memory.low = low;
    memory.held = held;
    memory.stopped = stopped;

    if (stopped && !wasStopped) {
        if (services.stopPlayback) services.stopPlayback("the memory's hard limit");
        play.pending = false;
        if (exporter && exporter->state() == 0) {
            exporter->cancel();
            showMessage(dravkit::formatString("Export stopped: the memory's hard limit (%s)",
                                              formatMegabytes(w.residentMb.load()).c_str()),
                        1);
        }
    }
    if (held) {
        if (services.stopPlayback) services.stopPlayback("the memory's hard limit");
        if (services.clearCompositorCaches) services.clearCompositorCaches();
    } else if (low && !askSlot(services.audioPlaying, false)) {
        if (services.clearCompositorCaches) services.clearCompositorCaches();
    }
    if (services.setFrameCacheLowMemory) services.setFrameCacheLowMemory(low);
    if (services.holdDecoding) services.holdDecoding(held || memory.dormant);
    if (services.setLibraryPictureBudget) services.setLibraryPictureBudget((low ? 32 : 128) * kMiB);
    if (services.setSoundStoreBudget) services.setSoundStoreBudget((low ? 16 : 64) * kMiB);
    if (services.cadrellMemory) services.cadrellMemory(low, held, stopped);

    std::string message;
    if (stopped && !wasStopped) message = "hard limit: playback, the renders and the decoders stopped (until Resume)";
    else if (!stopped && wasStopped) message = "the renders resumed";
    else if (held) message = "hard limit: held (no new frame decoded until back under the soft limit)";
    else if (!low && wasLow)
        message = stopped ? "back to normal (the renders still stopped: Resume)"
                          : "back to normal: the caches' sizes again, the renders go on";
    else if (low == wasLow)
        message = dravkit::formatString("level %s%s%s", low ? "low" : "normal", "", stopped ? ", stopped" : "");
    else
        message = "soft limit: the caches let go, the renders paused";

    const std::string report = memoryReport();
    memory.events.push_back({secondsSince1970(), message, report});
    while (memory.events.size() > MemoryState::kEventsKept) memory.events.pop_front();

    if (low && !wasLow) dravkit::logMessage("memory", "watchdog: let go: %s", report.c_str());
    else if (!low && wasLow)
        dravkit::logMessage("memory", "watchdog: back to normal: the caches' sizes again, the renders %s; %s",
                            stopped ? "still stopped (Resume)" : "go on", report.c_str());
}

std::string QuorApp::memoryReport() const {
    const MemoryWatchdog& w = watchdog();
    return dravkit::formatString(
        "resident %.0f MB (footprint %.0f MB): decoded audio %.0f MB whole, %.0f MB in blocks; %s; library pictures "
        "%.0f MB; %s",
        w.residentMb.load(), w.footprintMb.load(), askSlot(services.decodedAudioMb, 0.0), askSlot(services.soundBlocksMb, 0.0),
        askSlot(services.compositorCacheSummary).c_str(), askSlot(services.libraryPicturesMb, 0.0),
        askSlot(services.cadrellMemorySummary).c_str());
}

void QuorApp::setDormant(bool dormant) {
    if (dormant == memory.dormant) return;
    memory.dormant = dormant;
    if (services.holdDecoding) services.holdDecoding(dormant || memory.held);
    if (dormant) {
        memory.dormantSince = now();
        dravkit::logMessage("document",
                            "dormant: its window is not in front; its media load when it is (no Cadrell item cut, no "
                            "song decoded, no picture until then)");
    } else {
        dravkit::logMessage("document", "in front: its media load now (dormant %.1f s)", now() - memory.dormantSince);
        dravkit::wakeHost();
    }
}

void QuorApp::pressResume() {
    MemoryWatchdog& w = watchdog();
    if (w.resume())
        showMessage("Rendering resumed", 0);
    else
        showMessage(dravkit::formatString("Still over the memory budget (%s): rendering stays stopped",
                                          formatMegabytes(w.residentMb.load()).c_str()),
                    1);
}

}  // namespace quor
