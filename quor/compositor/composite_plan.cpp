#include "quor/compositor/composite_plan.h"

#include <algorithm>
#include <cmath>

#include "cadrell/effect_stack_json.h"
#include "cq/ofx/host_stubs.h"
#include "dravkit/sequence/records.h"
#include "quor/effects/ofx_plugins.h"
#include "quor/inspector/effect_stack_json.h"

namespace quor {

namespace ds = dravkit::sequence;

cadrell::EffectStack activePlugins(const ds::Json& effects) {
    const cadrell::EffectStack all = effectStackFromJson(effects);
    cadrell::EffectStack active;
    if (all.off) return active;
    for (const cadrell::EffectStack::Entry& entry : all.stack)
        if (entry.enabled) active.stack.push_back(entry);
    return active;
}

std::string pluginKeyText(const cadrell::EffectStack& plugins) {
    return effectStackListing(plugins, "", "") + (plugins.off ? " off" : "");
}

std::string pluginNamesText(const cadrell::EffectStack& plugins) {
    std::string out;
    for (const cadrell::EffectStack::Entry& entry : plugins.stack) {
        if (!out.empty()) out += ", ";
        out += ofxPluginLabel(entry.plugin);
    }
    return out;
}

std::string unrunnablePluginText(const cadrell::EffectStack& plugins) {
    // No plug-in is hosted here, so none has a descriptor that lets it run.
    if (plugins.stack.empty()) return {};
    return dravkit::ofxhost::unavailableFor(plugins.stack.front().plugin);
}

bool compositeOwnerIsMaster(const std::string& owner) {
    return owner == "master" || owner.ends_with("/master");
}

bool pictureItem(const ds::Item& item) {
    if (!item.enabled) return false;
    switch (item.kind) {
    case ds::ItemKind::clip:
        return item.clip.picture;
    case ds::ItemKind::cadrell:
    case ds::ItemKind::title:
    case ds::ItemKind::lottie:
    case ds::ItemKind::generate:
        return true;
    default:
        return false;
    }
}

double compositeFps(const ds::Rate& rate) {
    if (rate.den == 0) return 0;
    return double(rate.num) / double(rate.den);
}

std::int64_t compositePieceLength(double fps) { return std::max<std::int64_t>(1, std::llrint(fps * 10)); }

std::int64_t compositeMinimumGap(double fps) { return std::max<std::int64_t>(1, std::llrint(fps)); }

std::vector<FrameSpan> masterPieces(const std::set<std::int64_t>& cuts, std::int64_t length, std::int64_t gap) {
    std::vector<FrameSpan> pieces;
    std::int64_t last = 0;
    for (std::int64_t p : cuts) {
        if (p <= last || (p - last < gap && p != length)) continue;
        if (pieces.empty() || p - last >= gap)
            pieces.emplace_back(last, p);
        else
            pieces.back().second = p;
        last = p;
    }
    return pieces;
}

std::vector<FrameSpan> cutIntoSpans(const std::vector<FrameSpan>& pieces, std::int64_t pieceLength) {
    std::vector<FrameSpan> spans;
    for (const auto& [a, b] : pieces)
        for (std::int64_t s = a; s < b; s += pieceLength) spans.emplace_back(s, std::min(s + pieceLength, b));
    return spans;
}

}  // namespace quor
