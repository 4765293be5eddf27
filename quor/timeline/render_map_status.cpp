#include "quor/timeline/render_map_status.h"

#include <algorithm>
#include <cmath>

#include "quor/app/background_work.h"

namespace quor {

namespace {

const char* const kDot = " \xC2\xB7 ";
constexpr std::size_t kNextListed = 3;

bool empty(const BackgroundWork& work) { return work.rows.empty() && work.cadrellWaiting == 0; }
bool firstRuns(const BackgroundWork& work) { return !work.rows.empty() && work.rows.front().running; }

void addListed(std::string& list, const std::string& item) {
    if (!list.empty()) list += "; ";
    list += item;
}

}  // namespace

std::string percentText(double progress) {
    return std::to_string(int(std::floor(std::clamp(progress, 0.0, 0.999) * 100))) + "%";
}

std::int64_t waitingCount(const BackgroundWork& work) {
    std::int64_t count = work.cadrellWaiting;
    for (std::size_t i = firstRuns(work) ? 1 : 0; i < work.rows.size(); ++i)
        if (work.rows[i].span) ++count;
    return count;
}

std::string renderStatusText(const BackgroundWork& work) {
    if (empty(work)) return std::string();
    const std::int64_t waiting = waitingCount(work);
    if (firstRuns(work)) {
        const WorkRow& row = work.rows.front();
        std::string text = "Rendering " + (row.name.empty() ? std::string("a render") : row.name) + kDot +
                           (row.kind.empty() ? std::string("Effects") : row.kind);
        if (row.progress >= 0) text += " " + percentText(row.progress);
        if (waiting > 0) text += kDot + std::to_string(waiting) + " left";
        return text;
    }
    return std::string(work.pausedBy.empty() ? "Renders waiting" : "Renders paused") + kDot + std::to_string(waiting) +
           " left";
}

std::string renderHintText(const BackgroundWork& work) {
    if (empty(work)) return std::string();
    std::string also, next;
    std::size_t listed = 0, beyond = 0;
    for (std::size_t i = firstRuns(work) ? 1 : 0; i < work.rows.size(); ++i) {
        const WorkRow& row = work.rows[i];
        const std::string item = row.name + " (" + row.kind + ")";
        if (row.running) {
            addListed(also, item);
        } else if (row.span) {
            if (listed < kNextListed) {
                addListed(next, item);
                ++listed;
            } else {
                ++beyond;
            }
        }
    }
    if (beyond > 0) addListed(next, "and " + std::to_string(beyond) + " more");
    if (work.cadrellWaiting > 0)
        addListed(next, std::to_string(work.cadrellWaiting) + " after their source's stabilization");
    std::string hint;
    if (!work.pausedBy.empty()) hint += "Held by " + work.pausedBy + kDot;
    if (!also.empty()) hint += "Also rendering: " + also + kDot;
    return hint + (next.empty() ? std::string("Nothing else waits") : "Next: " + next);
}

std::string renderStateKey(const BackgroundWork& work) {
    if (empty(work)) return std::string();
    const std::string waiting = std::to_string(waitingCount(work));
    if (firstRuns(work)) {
        const WorkRow& row = work.rows.front();
        return "rendering|" + row.name + "|" + row.kind + "|" + waiting + "|" + work.pausedBy;
    }
    return "waiting|" + waiting + "|" + work.pausedBy;
}

std::string backgroundText(const BackgroundWork& work) {
    std::string text;
    for (const WorkCount& c : work.counts) {
        if (!text.empty()) text += kDot;
        text += c.name;
        if (c.count >= 0) text += " " + std::to_string(c.count) + " left";
    }
    return text;
}

std::string backgroundKey(const BackgroundWork& work) {
    std::string key;
    for (const WorkCount& c : work.counts) key += (key.empty() ? "" : ", ") + c.name;
    return key;
}

AppServices::WorkTexts workTextsOf(const BackgroundWork& work) {
    return {renderStatusText(work), backgroundText(work), renderHintText(work), renderStateKey(work),
            backgroundKey(work)};
}

}  // namespace quor
