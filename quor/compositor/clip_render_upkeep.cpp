// Per-frame upkeep of the clips' effects renders, and the covered-layer rule
// that lets an export skip pictures hidden under an opaque full-frame one.

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_set>

#include "cadrell/fit_scale.h"
#include "cadrell/media_pool.h"
#include "dravkit/sequence/paths.h"
#include "dravkit/sequence/records.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/compositor/clip_render_asks.h"
#include "quor/compositor/composite_plan.h"
#include "quor/compositor/compositor.h"
#include "quor/compositor/layer_walk.h"
#include "quor/effects/fx_pass.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

constexpr std::size_t kNestedTimelinesWalked = 64;

// The plug-ins a clip applies: its own, its group's, then those of the
// effect regions over it; `text` says where they come from.
cadrell::EffectStack clipPlugins(const ds::Item& item, const ds::SourceGroup* group,
                                 const std::vector<const ds::Item*>& regions, std::string& text) {
    cadrell::EffectStack all = activePlugins(item.clip.effects);
    text = all.stack.empty() ? "" : "its own plugins";
    auto add = [&](const cadrell::EffectStack& more, const std::string& from) {
        if (more.stack.empty()) return;
        all.stack.insert(all.stack.end(), more.stack.begin(), more.stack.end());
        text += (text.empty() ? "" : ", then ") + from;
    };
    if (group) add(activePlugins(group->effects), "its group " + group->name);
    std::string over;
    int count = 0;
    cadrell::EffectStack fromRegions;
    for (const ds::Item* region : regions) {
        if (region->start >= item.start + item.duration || region->start + region->duration <= item.start) continue;
        const cadrell::EffectStack r = activePlugins(region->fx.effects);
        fromRegions.stack.insert(fromRegions.stack.end(), r.stack.begin(), r.stack.end());
        over += (over.empty() ? "" : ", ") + region->id;
        ++count;
    }
    add(fromRegions, (count == 1 ? "region " : "regions ") + over);
    return all;
}

bool passBlocksCover(const FxPass& pass, bool own) {
    const std::string& name = pass.program;
    if (name == "chroma_key" || name == "broll_card") return true;
    if (name == "frame_escape") return pass.fx[12] < 0.5f;
    if (name == "phone_mockup") return pass.fxMore[15] < 0.5f;  // uniform 31
    return own && name == "shatter" && pass.mesh != nullptr;
}

bool anyPassBlocks(const FxPassList& passes, bool own) {
    return std::any_of(passes.begin(), passes.end(), [own](const auto& p) { return p && passBlocksCover(*p, own); });
}

bool sameColour(const cq::color::PictureColour& a, const cq::color::PictureColour& b) {
    return a.input == b.input && a.flag == b.flag && a.lut == b.lut && a.lutGamut == b.lutGamut &&
           a.working == b.working && a.output == b.output && a.toneTarget == b.toneTarget;
}

// The same inputs but the stack (compared before) and the job.
bool sameAsk(const ClipRenderAsks::Ask& a, const ClipRenderAsks::Ask& b) {
    return a.source == b.source && a.in == b.in && a.duration == b.duration && a.fps == b.fps &&
           sameColour(a.colour, b.colour) && a.timelineWidth == b.timelineWidth &&
           a.timelineHeight == b.timelineHeight && a.stabilizedState == b.stabilizedState &&
           a.stabilizedPath == b.stabilizedPath;
}

}  // namespace

bool sameJson(const ds::Json& a, const ds::Json& b) {
    if (a.kind != b.kind || a.boolean != b.boolean || a.text != b.text) return false;
    if (a.kind == ds::Json::Number && a.number != b.number) return false;
    if (a.elements.size() != b.elements.size() || a.members.size() != b.members.size()) return false;
    for (std::size_t i = 0; i < a.elements.size(); ++i)
        if (!sameJson(a.elements[i], b.elements[i])) return false;
    for (std::size_t i = 0; i < a.members.size(); ++i)
        if (a.members[i].first != b.members[i].first || !sameJson(a.members[i].second, b.members[i].second))
            return false;
    return true;
}

void Compositor::keepClipRenders(const ds::Sequence& open, const std::string& projectFolder, CadrellItems& items) {
    std::vector<const ds::Sequence*> timelines{&open};
    if (timelineById) {
        std::set<std::string> seen;
        for (std::size_t i = 0; i < timelines.size() && i < kNestedTimelinesWalked; ++i) {
            for (const ds::Track& track : timelines[i]->tracks) {
                for (const ds::Item& item : track.items) {
                    if (item.kind != ds::ItemKind::clip || item.clip.timeline.empty()) continue;
                    if (!seen.insert(item.clip.timeline).second) continue;
                    if (const ds::Sequence* nested = timelineById(item.clip.timeline)) timelines.push_back(nested);
                }
            }
        }
    }

    if (!renderAsks_) renderAsks_ = std::make_unique<ClipRenderAsks>();
    ClipRenderAsks& asks = *renderAsks_;
    ++asks.round;
    std::unordered_set<std::string_view> wanted;  // ids held by the timelines walked
    std::size_t withEntries = 0;  // wanted clips that have a render entry
    bool ready = true;
    // Renders are made in the open timeline's colour, whichever timeline the clip is in.
    const cq::color::PictureColour openColour = pictureColourOf(open, 0, false);
    for (const ds::Sequence* m : timelines) {
        const double fps = m->rate.den < 1 ? 25.0 : double(m->rate.num) / double(m->rate.den);
        if (!(fps > 0)) continue;
        const std::vector<const ds::Item*> regions = pluginRegionsOf(*m);
        for (const ds::Track& track : m->tracks) {
            if (!track.enabled) continue;
            for (const ds::Item& item : track.items) {
                if (item.kind != ds::ItemKind::clip || !item.enabled || !item.clip.picture ||
                    !item.clip.timeline.empty())
                    continue;
                const ds::SourceGroup* group = groupLookOf ? groupLookOf(item) : nullptr;
                // Only a clip's own plug-ins are remembered between frames.
                const bool ownOnly = !group && std::none_of(regions.begin(), regions.end(), [&](const ds::Item* r) {
                    return r->start < item.start + item.duration && r->start + r->duration > item.start;
                });
                auto memo = asks.byClip.find(item.id);
                const bool sameStack =
                    ownOnly && memo != asks.byClip.end() && sameJson(memo->second.effects, item.clip.effects);
                std::string text;
                cadrell::EffectStack plugins;
                if (!sameStack) {
                    plugins = clipPlugins(item, group, regions, text);
                    if (plugins.stack.empty()) continue;
                }
                const bool first = wanted.insert(item.id).second;
                if (memo != asks.byClip.end()) memo->second.round = asks.round;

                if (!services.probe || !services.pool) continue;
                const ds::MediaRef& ref = item.clip.source;
                const bool plain = ref.relative.empty() || projectFolder.empty();
                const std::int32_t index = services.probe(plain ? ref.path : ds::resolveMediaRef(ref, projectFolder));
                const cadrell::MediaSource* source = index >= 0 ? services.pool->source(index) : nullptr;
                if (!source || source->status == 2) continue;
                if (source->status == 0) {
                    ready = false;  // still being probed
                    continue;
                }
                cq::color::PictureColour input;
                if (services.inputColourOf) input = services.inputColourOf(open, item.clip, *source);
                const cq::color::PictureColour colour = withInputOf(openColour, input);
                const double start = double(item.clip.in) / fps, length = double(item.duration) / fps;
                CadrellItems::StabilizedInput stabilized;
                if (items.stabilizedInputOf && source->isVideo != 0)
                    stabilized = items.stabilizedInputOf(source->path, start, start + length);

                ClipRenderAsks::Ask ask;
                ask.source = index;
                ask.in = item.clip.in;
                ask.duration = item.duration;
                ask.fps = fps;
                ask.colour = colour;
                ask.timelineWidth = items.timelineWidth;
                ask.timelineHeight = items.timelineHeight;
                ask.stabilizedState = stabilized.state;
                ask.stabilizedPath = stabilized.path;
                const CadrellItems::ClipRender* x = items.effectsRenderOf(item.id);
                const bool madeBefore = sameStack && x && x->job >= 0 && x->job == memo->second.job && x->done &&
                                        !x->outputPath.empty() && x->pendingKey.empty() && sameAsk(memo->second, ask);
                if (!madeBefore) {
                    if (sameStack) plugins = clipPlugins(item, group, regions, text);
                    const bool video = source->isVideo != 0;
                    ClipRenderSource described;
                    described.path = source->path;
                    described.name = source->name;
                    described.width = video ? source->info.width : source->still.width;
                    described.height = video ? source->info.height : source->still.height;
                    described.still = !video;
                    described.frameNum = source->info.frameDuration;
                    described.frameDen = source->info.frameScale;
                    described.duration = source->info.durationSeconds;
                    x = items.effectsRenderFor(item.id, described, start, length, plugins, text, colour,
                                               colour.working);
                    if (ownOnly && x && x->done) {
                        ask.effects = item.clip.effects;
                        ask.job = x->job;
                        ask.round = asks.round;
                        asks.byClip[item.id] = std::move(ask);
                    } else {
                        asks.byClip.erase(item.id);
                    }
                }
                if (x && first) ++withEntries;
                if (!x || (x->failed && x->retried)) continue;  // it plays without its plug-ins
                if (x->done && !x->outputPath.empty()) {
                    // Made: ready once the pool has read the movie, or could not.
                    const std::int32_t made =
                        services.indexOf ? services.indexOf(x->outputPath) : services.probe(x->outputPath);
                    const cadrell::MediaSource* movie = made >= 0 ? services.pool->source(made) : nullptr;
                    if (movie && movie->status == 0) ready = false;
                } else {
                    ready = false;
                }
            }
        }
    }
    for (auto it = asks.byClip.begin(); it != asks.byClip.end();)
        it = it->second.round == asks.round ? std::next(it) : asks.byClip.erase(it);
    // Every entry belongs to a clip met this frame unless there are more of them.
    if (withEntries != items.clipRenders.size())
        items.keepRenders(std::set<std::string>(wanted.begin(), wanted.end()));
    allClipRendersReady = ready;
}

bool Layer::coversFrame(std::int32_t frameWidth, std::int32_t frameHeight) const {
    if (solid || still || placeholder || motion || nest || renderState == 2) return false;
    // A picture with alpha lets what is under it show through.
    if (hasAlpha != 0) return false;
    if (anyPassBlocks(fxPasses, true) || (bus && anyPassBlocks(bus->passes, false))) return false;
    if (opacity < 1 || blend != 0) return false;
    if (bus && (bus->opacity < 1 || bus->blend != 0 || !bus->identityTransform())) return false;
    if (rotation != 0 || width <= 0 || height <= 0 || frameWidth <= 0 || frameHeight <= 0) return false;
    const double W = frameWidth, H = frameHeight;
    const double k = cadrell::fitScale(cadrell::Fit(std::clamp(fitMode, 0, 3)), cover, W, H, width * desqueeze,
                                       height, 0, 1);
    const double cx = (zoom * offsetX / 100 + panX) * W + W / 2;
    const double hw = width * desqueeze * k * scale * zoom / 2;
    const double cy = (panY - zoom * offsetY / 100) * H + H / 2;
    const double hh = height * k * scale * zoom / 2;
    const bool covers = cx - hw <= 0.01 && cy - hh <= 0.01 && W - 0.01 <= cx + hw && H - 0.01 <= cy + hh;
    return covers && std::isfinite(hw) && std::isfinite(hh);
}

std::size_t dropCoveredLayers(std::vector<Layer>& layers, std::int32_t frameWidth, std::int32_t frameHeight) {
    std::size_t i = layers.size();
    for (std::size_t k = layers.size(); k-- > 0;) {
        if (layers[k].coversFrame(frameWidth, frameHeight)) {
            i = k;
            break;
        }
    }
    if (i == 0 || i == layers.size()) return 0;
    layers.erase(layers.begin(), layers.begin() + std::ptrdiff_t(i));
    return i;
}

}  // namespace quor
