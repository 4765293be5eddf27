// What the rest of the program hears of a window's export: the progress
// line of its title bar and the MCP tools, the taskbar's short text, the
// log's lines at each tenth, the hold, and the export's slice of a frame
// while the user works in another window.

#include <algorithm>

#include "dravkit/log.h"
#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"
#include "quor/export/export_sheet.h"

namespace quor {

using ll = long long;

namespace {

constexpr double kBusyBudgetMs = 12;
constexpr double kQuietBudgetMs = 30;
constexpr double kHandSeconds = 1.0;

// The window that last had the user's input, process-wide; only compared.
const QuorApp* handWindow = nullptr;
double handTime = 0;

// A movie or a sound-only file: the jobs that hold the window.
bool holdingJob(const Exporter* exporter) { return exporter && !exporter->isStill(); }

std::string timeLeftSuffix(const Exporter::Progress& p) {
    if (p.written < 1 || p.elapsed <= 0) return {};
    return " \xC2\xB7 " + formatDuration(double(p.total - p.written) / (double(p.written) / p.elapsed)) + " left";
}

}  // namespace

std::string QuorApp::exportProgressText() const {
    const ExportWait& w = exportWait;
    if (w.state == ExportWait::asked)
        return dravkit::formatString("Export: %zu render%s to do", w.renders.size(), w.renders.size() == 1 ? "" : "s");
    if (w.state == ExportWait::waiting) {
        const std::string percent =
            w.currentProgress >= 0 ? dravkit::formatString(" %.0f%%", w.currentProgress * 100) : std::string();
        return dravkit::formatString("Rendering %zu of %zu\xE2\x80\xA6%s", std::min(w.made.size() + 1, w.renders.size()),
                                     w.renders.size(), percent.c_str());
    }
    if (!holdingJob(exporter.get())) return {};
    const Exporter::Progress p = exporter->stage();
    if (exporter->isSoundOnly())
        return dravkit::formatString("Exporting sound %s \xC2\xB7 %.0fx%s", soundProgressText(*exporter, p).c_str(),
                                     exportSpeed(*exporter, p), timeLeftSuffix(p).c_str());
    return dravkit::formatString("Exporting %lld/%lld \xC2\xB7 %.0f fps%s", ll(p.written), ll(p.total),
                                 p.elapsed > 0 ? double(p.written) / p.elapsed : 0.0, timeLeftSuffix(p).c_str());
}

std::string QuorApp::exportProgressShort() const {
    const ExportWait& w = exportWait;
    if (w.state == ExportWait::asked) return "?";
    if (w.state == ExportWait::waiting) return dravkit::formatString("%zu/%zu", w.made.size(), w.renders.size());
    if (!holdingJob(exporter.get())) return {};
    return exportPercentText(exporter->stage());
}

void QuorApp::updateExportHold() {
    ExportHoldState& h = exportHold;
    const bool held = exportRunning();
    if (held != h.holdLogged) {
        h.holdLogged = held;
        dravkit::logMessage("export", "%s",
                            held ? "the window held by its export: its sheet up, no edits there (its panels get no "
                                   "hand; its commands, Undo, Redo, Close and an MCP call's edits refused); the other "
                                   "documents' windows, File > New and Open go on"
                                 : "the window free again: its sheet down");
    }
    if (!held || !holdingJob(exporter.get())) return;
    const Exporter::Progress p = exporter->stage();
    if (p.total < 1) return;
    const int tenth = int(std::clamp<std::int64_t>(p.written * 10 / p.total, 0, 10));
    if (tenth == h.exportTenthLogged) return;
    h.exportTenthLogged = tenth;
    if (exporter->isSoundOnly())
        dravkit::logMessage("export", "%d %%: the sound of frame %lld of %lld written (%s), %s elapsed, %s, %s, %.1fx real time",
                            tenth * 10, ll(p.written), ll(p.total), soundProgressText(*exporter, p).c_str(),
                            formatDuration(p.elapsed).c_str(), timeLeftText(p).c_str(), p.stage.c_str(),
                            exportSpeed(*exporter, p));
    else
        dravkit::logMessage("export",
                            "%d %%: frame %lld of %lld written (%lld decoded, %lld composited), %s elapsed, %s, %s, %.1f "
                            "frames/s",
                            tenth * 10, ll(p.written), ll(p.total), ll(p.decoded), ll(p.composited),
                            formatDuration(p.elapsed).c_str(), timeLeftText(p).c_str(), p.stage.c_str(),
                            p.elapsed > 0 ? double(p.written) / p.elapsed : 0.0);
}

void QuorApp::noteInputWindow() {
    const dravkit::ui::Input* in = ui ? ui->input : nullptr;
    if (!in) return;
    // Pointer motion alone is no hand at work.
    const bool any = in->leftPressed || in->leftReleased || in->middlePressed || in->middleReleased ||
                     in->rightPressed || in->rightReleased || in->wheelX != 0 || in->wheelY != 0 ||
                     !in->keyEvents.empty() || !in->typedText.empty();
    if (!any) return;
    handWindow = this;
    handTime = now();
}

void QuorApp::forgetInputWindow() {
    if (handWindow == this) handWindow = nullptr;
}

double QuorApp::exportFrameBudget() {
    if (exporter && exporter->isStill()) return kQuietBudgetMs;
    const double budget = handWindow && handWindow != this && now() - handTime < kHandSeconds ? kBusyBudgetMs
                                                                                               : kQuietBudgetMs;
    ExportHoldState& h = exportHold;
    if (budget != h.frameBudgetLogged) {
        // The first frames of an export nobody interrupts say nothing.
        if (budget == kBusyBudgetMs)
            dravkit::logMessage("export",
                                "a hand in another document: the export's turn %.0f ms a frame (that window's frames "
                                "first)",
                                budget);
        else if (h.frameBudgetLogged != 0)  // the first frames of an export nobody interrupts say nothing
            dravkit::logMessage("export", "no hand in another document: the export's turn %.0f ms a frame again",
                                budget);
        h.frameBudgetLogged = budget;
    }
    return budget;
}

}  // namespace quor
