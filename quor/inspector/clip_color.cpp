// Reset Color and the scripted grade step of clips.
#include <cmath>
#include <cstdlib>
#include <utility>

#include "dravkit/log.h"
#include "quor/app/quor_app.h"
#include "quor/colour/grade_params.h"
#include "quor/inspector/grade_json.h"
#include "quor/library/media_kind.h"

namespace quor {

namespace ds = dravkit::sequence;
using dravkit::ui::ColorGrade;

namespace {

std::vector<std::string> splitNonEmpty(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t to = text.find(separator, from);
        if (to == std::string::npos) to = text.size();
        if (to > from) out.push_back(text.substr(from, to - from));
        from = to + 1;
    }
    return out;
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : separator) + p;
    return out;
}

// The whole text as a finite number; "nan", "inf" and trailing text refused.
bool finiteNumber(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(out);
}

// The words the limit and the template take, as the numbers setGradeParam takes.
std::string gradeValueText(const std::string& field, const std::string& value) {
    static const std::pair<const char*, const char*> limits[] = {{"rec709", "0"}, {"rec2020", "1"}, {"off", "2"}};
    static const std::pair<const char*, const char*> switches[] = {
        {"on", "1"}, {"true", "1"}, {"off", "0"}, {"false", "0"}};
    if (field == "density.limit")
        for (const auto& [word, number] : limits)
            if (value == word) return number;
    if (field == "density.template")
        for (const auto& [word, number] : switches)
            if (value == word) return number;
    return value;
}

}  // namespace

void QuorApp::resetClipColor(const std::vector<std::string>& ids, const std::string& origin) {
    std::vector<std::string> inputs;
    for (const std::string& id : ids)
        if (const ds::Item* item = document.live.findItem(id))
            if (!item->clip.inputSpace.empty() || !item->clip.inputLut.empty())
                inputs.push_back(id + " " + (item->clip.inputLut.empty() ? item->clip.inputSpace : item->clip.inputLut));
    const std::uint64_t before = document.changeCounter;
    editClips(ids, "Reset Color", [](ds::Item& item) {
        ds::ClipPart& c = item.clip;
        if (c.color.kind == ds::Json::Null && c.inputSpace.empty() && c.inputLut.empty()) return false;
        c.color = ds::Json();
        c.inputSpace.clear();
        c.inputLut.clear();
        return true;
    }, false);
    const std::string was = inputs.empty() ? std::string() : " (was " + joined(inputs, ", ") + ")";
    dravkit::logMessage("color", "Reset (%s): %s as shot, the input Auto%s (%s)", origin.c_str(),
                        joined(ids, ",").c_str(), was.c_str(),
                        document.changeCounter != before ? "one undo step: Reset Color" : "already: no step");
}

bool QuorApp::runClipGrade(const std::string& arg) {
    std::string spec = arg;
    std::vector<std::string> ids;
    const std::size_t colon = arg.find(':');
    if (colon != std::string::npos && arg.substr(0, colon).find('=') == std::string::npos) {
        ids = splitNonEmpty(arg.substr(0, colon), ',');
        spec = arg.substr(colon + 1);
    }
    if (ids.empty()) ids.assign(timeline.selection.begin(), timeline.selection.end());

    std::vector<std::string> pictures;
    for (const std::string& id : ids) {
        const ds::Item* item = document.live.findItem(id);
        if (!item) {
            dravkit::logError("--clip-grade %s: no item %s", arg.c_str(), id.c_str());
            return false;
        }
        if (item->kind == ds::ItemKind::clip && mediaKind(itemMediaPath(*item)) != kAudioMedia) pictures.push_back(id);
    }
    if (pictures.empty()) {
        dravkit::logError("--clip-grade %s: no picture clip (select one, or name it: i53:lift=0.05)", arg.c_str());
        return false;
    }
    if (spec == "reset") {
        resetClipColor(pictures, "--clip-grade reset");
        return true;
    }

    for (char& c : spec)
        if (c == ' ') c = ',';
    bool resetDensity = false;
    std::vector<std::pair<std::string, double>> settings;
    for (const std::string& piece : splitNonEmpty(spec, ',')) {
        if (piece == "density=reset") {
            resetDensity = true;
            continue;
        }
        const std::size_t eq = piece.find('=');
        const std::string field = eq == std::string::npos ? piece : piece.substr(0, eq);
        double value = 0;
        ColorGrade trial;
        if (eq == std::string::npos ||
            !finiteNumber(gradeValueText(field, piece.substr(eq + 1)), value) ||
            !setGradeParam(trial, field, value)) {
            dravkit::logError("--clip-grade %s: %s is not FIELD=VALUE, FIELD: %s", arg.c_str(), piece.c_str(),
                              gradeParamNames().c_str());
            return false;
        }
        settings.emplace_back(field, value);
    }

    const std::uint64_t before = document.changeCounter;
    editClips(pictures, "Change Color", [&](ds::Item& item) {
        const ColorGrade old = gradeOfClip(item.clip);
        ColorGrade grade = old;
        if (resetDensity) neutralDensity(grade);
        for (const auto& [field, value] : settings) setGradeParam(grade, field, value);
        grade = grade.clamped();
        if (sameGrade(grade, old)) return false;
        item.clip.color = gradeToJson(grade);
        return true;
    }, false);
    const bool stepMade = document.changeCounter != before;
    for (const std::string& id : pictures) {
        const ds::Item* item = document.live.findItem(id);
        dravkit::logMessage("color", "--clip-grade %s: %s (%s)", id.c_str(),
                            item ? gradeSummary(gradeOfClip(item->clip)).c_str() : "gone",
                            stepMade ? "one undo step: Change Color" : "as it was: no step");
    }
    return true;
}

bool QuorApp::runClipGradeSteps() {
    for (const ScriptedAction& action : options.actions)
        if (action.kind == ScriptedActionKind::ClipGrade && !runClipGrade(action.text)) {
            progress.errorFlag = true;
            return false;
        }
    return true;
}

}  // namespace quor
