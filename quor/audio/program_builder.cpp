#include "quor/audio/program_builder.h"

#include <algorithm>
#include <cmath>

#include "dravkit/audiofx/audiofx.h"
#include "dravkit/log.h"
#include "dravkit/sequence/keyframes.h"
#include "quor/anim/audio_fx_plan.h"
#include "quor/audio/fx_runtime.h"
#include "quor/audio/sound_file.h"
#include "quor/edit/common.h"
#include "quor/edit/transitions.h"
#include "quor/effects/cut_transition.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

constexpr int kGainKind = dravkit::audiofx::gain;

bool isClip(const ds::Item& item) { return item.kind == ds::ItemKind::clip && item.enabled && item.clip.sound; }

// Transition handles and crossfades of a span [s, s + d) at its cuts.
struct Ends {
    std::int64_t head = 0, tail = 0;
};

Ends endsOf(const std::vector<CutTransition>* transitions, std::int64_t s, std::int64_t d) {
    Ends e;
    transitionHandles(transitions, s, s + d, e.head, e.tail);
    return e;
}

template <class T>
void setCrossfades(T& target, const std::vector<CutTransition>* transitions, std::int64_t s, std::int64_t d, double f,
                   double offset) {
    if (!transitions) return;
    for (const CutTransition& t : *transitions) {
        if (t.incoming && t.cut == s) {
            target.crossfadeIn = true;
            target.crossfadeInStart = double(t.start) / f + offset;
            target.crossfadeInEnd = double(t.end) / f + offset;
        }
        if (t.outgoing && t.cut == s + d) {
            target.crossfadeOut = true;
            target.crossfadeOutStart = double(t.start) / f + offset;
            target.crossfadeOutEnd = double(t.end) / f + offset;
        }
    }
}

// An item's "gainDb" keys (at source positions) on the program's time line.
Mixer::Curve itemVolumeCurve(const ds::Item& item, double f, double offset) {
    Mixer::Curve curve;
    for (const ds::Keyframe& k : item.clip.keyframes[std::size_t(ds::AnimParam::gainDb)])
        curve.points.emplace_back(item.timelineFrameOf(double(k.frame)) / f + offset, k.value);
    std::sort(curve.points.begin(), curve.points.end());
    return curve;
}

void scale(float& left, float& right, std::pair<float, float> by) {
    left *= by.first;
    right *= by.second;
}

// Transitions that concern sound; null when there are none.
const std::vector<CutTransition>* soundOnly(const std::map<std::string, std::vector<CutTransition>>& all,
                                            const std::string& trackId, std::vector<CutTransition>& kept) {
    kept.clear();
    const auto it = all.find(trackId);
    if (it != all.end())
        for (const CutTransition& t : it->second)
            if (t.sound) kept.push_back(t);
    return kept.empty() ? nullptr : &kept;
}

}  // namespace

std::int32_t ProgramBuilder::addChain(const ds::Json& effects, const std::string& key,
                                      const std::function<double(double)>& timeOf) {
    AudioFxPlan plan;
    if (!compileAudioFx(effects, key, timeOf, plan)) return -1;
    counts_.effects += int(plan.effects.size());
    program_->chains.push_back({key, std::move(plan.effects), plan.latency});
    return std::int32_t(program_->chains.size() - 1);
}

std::shared_ptr<Mixer::Program> ProgramBuilder::build(const ds::Sequence& sequence) {
    auto program = std::make_shared<Mixer::Program>();
    program_ = program.get();
    counts_ = {};
    sounding.clear();
    stretchKeys.clear();
    const double f = edit::fpsOf(sequence);
    program->length = double(sequence.endFrame()) / f;
    const bool solo = std::any_of(sequence.tracks.begin(), sequence.tracks.end(), [](const auto& t) { return t.solo; });
    const auto transitions = transitionsOf ? transitionsOf(sequence) : std::map<std::string, std::vector<CutTransition>>();
    program->buses.resize(sequence.tracks.size());
    bool anyMuted = false;
    const auto frameTime = [f](double frame) { return frame / f; };
    std::vector<CutTransition> kept;
    for (std::size_t j = 0; j < sequence.tracks.size(); ++j) {
        const ds::Track& track = sequence.tracks[j];
        Mixer::Bus& bus = program->buses[j];
        std::tie(bus.leftGain, bus.rightGain) = Mixer::balance(track.volumeDb, track.pan);
        Mixer::Level level = Mixer::levelOf(track.keyframes, f, track.volumeDb, track.pan);
        if (!level.volume.empty() || !level.pan.empty()) ++counts_.animatedOutputs;
        bus.volume = std::move(level.volume);
        bus.pan = std::move(level.pan);
        bus.volumeDb = level.volumeDb;
        bus.panValue = level.panValue;
        anyMuted = anyMuted || track.mute;
        if (track.mute || (solo && !track.solo)) continue;
        const std::vector<CutTransition>* list = soundOnly(transitions, track.id, kept);
        // The chain goes on the bus before its clips may add chains of their own.
        program->buses[j].chain = addChain(track.audioEffects, chainPrefix + "t:" + track.id, frameTime);
        addTrackItems(sequence, track, list, std::int32_t(j), Mixer::Context{});
    }

    const ds::MasterOutput& master = sequence.master;
    std::tie(program->masterLeftGain, program->masterRightGain) = Mixer::balance(master.volumeDb, master.pan);
    if (master.mute) {
        program->masterLeftGain = program->masterRightGain = 0;
    } else {
        Mixer::Level level = Mixer::levelOf(master.keyframes, f, master.volumeDb, master.pan);
        if (!level.volume.empty() || !level.pan.empty()) ++counts_.animatedOutputs;
        program->masterVolume = std::move(level.volume);
        program->masterPan = std::move(level.pan);
        program->masterVolumeDb = level.volumeDb;
        program->masterPanValue = level.panValue;
        program->masterChain = addChain(master.audioEffects, chainPrefix + "m", frameTime);
    }
    program->indexTracks();
    if (!program->chains.empty())
        program->runtime = FxRuntime::instantiate(*program, 48000, previousRuntime, true);

    const Counts& n = counts_;
    if (noMusic)
        dravkit::logMessage("audio", "program without the music: %d sound file clip(s) left out (a movie's no-music copy)",
                            n.leftOut);
    const auto part = [](int count, const std::string& text) { return count >= 1 ? text : std::string(); };
    summary = dravkit::formatString(
        "program: %zu clip(s) of %s mixed%s%s%s%s%s%s%s%s%s", program->clips.size(),
        solo ? "the solo tracks" : "the tracks",
        part(n.effects, dravkit::formatString(", %d effect(s) of ours in %zu chain(s)", n.effects, program->chains.size()))
            .c_str(),
        part(n.staged, dravkit::formatString(" (%d through the timelines played as clips)", n.staged)).c_str(),
        part(n.decoding, dravkit::formatString(", %d decoding", n.decoding)).c_str(),
        part(n.crossfades, dravkit::formatString(", %d crossfade(s)", n.crossfades)).c_str(),
        part(n.volumeKeyed,
             dravkit::formatString(", %d with its volume animated (its keyframes' curve)", n.volumeKeyed))
            .c_str(),
        part(n.animatedOutputs,
             dravkit::formatString(", %d output(s) with their volume or pan animated (their keyframes' curves: the "
                                   "tracks' buses, the master, a nested timeline's in its clip's window)",
                                   n.animatedOutputs))
            .c_str(),
        part(n.groupAnimated,
             dravkit::formatString(", %d with their group's volume or pan animated (its volume curve added to "
                                   "theirs, its pan their balance)",
                                   n.groupAnimated))
            .c_str(),
        part(n.retimed, dravkit::formatString(", %d retimed (%d time-stretched, its pitch kept; %d being stretched, "
                                              "resampled meanwhile; %d resampled, its pitch following)",
                                              n.retimed, n.stretched, n.beingStretched, n.resampled))
            .c_str(),
        master.mute ? ", the master muted: nothing heard" : anyMuted ? ", muted tracks left out" : "");
    dravkit::logMessage("audio", "%s", summary.c_str());
    program_ = nullptr;
    return program;
}

void ProgramBuilder::addTrackItems(const ds::Sequence& sequence, const ds::Track& track,
                                   const std::vector<CutTransition>* transitions, std::int32_t index,
                                   const Mixer::Context& context) {
    for (const ds::Item& item : track.items) {
        if (!isClip(item)) continue;
        if (!item.clip.timeline.empty())
            addTimeline(sequence, item, transitions, index, context);
        else
            addClip(sequence, item, transitions, index, context);
    }
}

void ProgramBuilder::addClip(const ds::Sequence& sequence, const ds::Item& item,
                             const std::vector<CutTransition>* transitions, std::int32_t index,
                             const Mixer::Context& context) {
    const ds::ClipPart& part = item.clip;
    if (!(part.speed > 0)) return;  // a hold has no sound
    if (noMusic && isPlainSound && isPlainSound(item)) {
        ++counts_.leftOut;
        return;
    }
    const double f = edit::fpsOf(sequence);
    const std::string path = pathOf ? pathOf(item) : part.source.path;
    const Ends ends = endsOf(transitions, item.start, item.duration);
    const double firstSecond = double(item.start - ends.head) / f;
    Mixer::Clip clip;
    clip.start = firstSecond + context.offset;
    clip.length = double(item.duration + ends.head + ends.tail) / f;
    clip.sourceIn = item.sourceSecondsAt(firstSecond, sequence.rate);
    clip.speed = part.speed;
    clip.reverse = part.reverse;
    sounding.push_back({path, clip.start, clip.length, clip.sourceIn, clip.speed, clip.reverse});

    clip.samples = findSound ? findSound(path, !hold) : nullptr;
    if (!clip.samples) {
        ++counts_.decoding;
        return;
    }
    if (ds::isRetimed(part)) ++counts_.retimed;
    if (part.speed != 1 && !part.keepPitch) ++counts_.resampled;
    if (part.speed != 1 && part.keepPitch && clip.samples->rate > 0) {
        const double rate = clip.samples->rate;
        const double m = item.sourceSecondsAt(firstSecond + clip.length, sequence.rate);
        const Stretcher::Key key{path, std::llrint(rate * std::min(clip.sourceIn, m)),
                                 std::llrint(rate * std::max(clip.sourceIn, m)), part.speed, part.reverse};
        stretchKeys.push_back(key);
        Stretcher::Copy copy = stretcher ? stretcher->find(key) : nullptr;
        if (!copy && stretcher && decodedSound) {
            if (Stretcher::Source sound = decodedSound(path, exportMode))
                copy = exportMode ? stretcher->stretchNow(key, sound) : stretcher->request(key, sound);
        }
        if (copy) {
            clip.stretched = std::move(copy);
            clip.samples.reset();
            clip.sourceIn = 0;
            clip.speed = 1;
            clip.reverse = false;
            ++counts_.stretched;
        } else {
            ++counts_.beingStretched;
        }
    }
    setCrossfades(clip, transitions, item.start, item.duration, f, context.offset);
    if (clip.crossfadeIn || clip.crossfadeOut) ++counts_.crossfades;
    clip.volume = itemVolumeCurve(item, f, context.offset);
    const bool keyed = !clip.volume.empty();
    if (keyed) ++counts_.volumeKeyed;
    std::tie(clip.leftGain, clip.rightGain) = Mixer::balance(keyed ? 0 : part.gainDb, part.pan);
    clip.leftGain *= context.leftGain;
    clip.rightGain *= context.rightGain;

    const ds::SourceGroup* group = sequence.findGroup(item.group);
    if (group) {
        const auto& volumeKeys = ds::keysOf(group->keyframes, "volumeDb");
        const auto& panKeys = ds::keysOf(group->keyframes, "pan");
        const double volume = volumeKeys.empty() ? group->volumeDb : 0, pan = panKeys.empty() ? group->pan : 0;
        if (volume != 0 || pan != 0) scale(clip.leftGain, clip.rightGain, Mixer::balance(volume, pan));
        clip.volume = Mixer::sumCurves(clip.volume, Mixer::curveOfKeys(volumeKeys, f, context.offset));
        if (!panKeys.empty()) clip.pan = Mixer::curveOfKeys(panKeys, f, context.offset);
        if (!volumeKeys.empty() || !panKeys.empty()) ++counts_.groupAnimated;
    }
    clip.track = index;
    clip.fadeIn = double(part.fadeIn) / f;
    clip.fadeOut = double(part.fadeOut) / f;
    clip.stages = context.stages;
    if (!clip.stages.empty()) ++counts_.staged;

    const std::string key = chainPrefix + "c:" + context.key + item.id;
    const double offset = context.offset;
    clip.chain = addChain(part.audioEffects, key,
                          [&item, f, offset](double m) { return item.timelineFrameOf(m) / f + offset; });
    if (group && group->audioEffects.kind == ds::Json::Array && !group->audioEffects.elements.empty()) {
        // A group's effect keys are kept at timeline frames, like a track's,
        // placed on the program's time line like its volume keys.
        AudioFxPlan plan;
        const std::string groupKey = clip.chain >= 0 ? key + ":g" : key;
        if (compileAudioFx(group->audioEffects, groupKey, [f, offset](double frame) { return frame / f + offset; },
                           plan)) {
            counts_.effects += int(plan.effects.size());
            if (clip.chain >= 0) {
                Mixer::Chain& chain = program_->chains[std::size_t(clip.chain)];
                for (auto& e : plan.effects) chain.entries.push_back(std::move(e));
                chain.latency += plan.latency;
            } else {
                program_->chains.push_back({key, std::move(plan.effects), plan.latency});
                clip.chain = std::int32_t(program_->chains.size() - 1);
            }
        }
    }
    if (!normalize(item, clip, clip.stretched ? &stretchKeys.back() : nullptr)) {
        ++counts_.decoding;
        return;
    }
    program_->clips.push_back(std::move(clip));
}

bool ProgramBuilder::normalize(const ds::Item& item, Mixer::Clip& clip, const Stretcher::Key* stretchKey) {
    if (clip.chain < 0) return true;
    for (Mixer::ChainEntry& entry : program_->chains[std::size_t(clip.chain)].entries) {
        if (entry.kind != kGainKind || entry.slots.size() < 4 || entry.slots[1].fixed < 0.5) continue;
        double rate = clip.stretched ? clip.stretched->sampleRate : clip.samples->rate;
        if (!(rate > 0)) rate = 48000;
        const std::int64_t frames = clip.stretched ? clip.stretched->frames() : clip.samples->frames;
        double a = clip.sourceIn;
        const double b = clip.speed * clip.length;
        if (clip.reverse) a -= b;
        const std::int64_t first = std::clamp<std::int64_t>(std::llrint(rate * a), 0, frames);
        const std::int64_t end = std::clamp<std::int64_t>(std::llrint(rate * (a + b)), first, frames);
        // A stretched copy is named by its key, not by its buffer's address:
        // a new copy may take a freed one's address after a speed edit.
        const std::string identity =
            stretchKey ? dravkit::formatString("s:%s\n%lld %lld %a %d", stretchKey->path.c_str(), (long long)stretchKey->first,
                                               (long long)stretchKey->last, stretchKey->speed, int(stretchKey->backward))
                       : "f:" + std::to_string(clip.samples->id);
        const auto mapKey = std::make_tuple(end, first, identity);
        double peakDb = 0;
        bool measured = false;
        const auto found = peaks ? peaks->find(mapKey) : PeakMap::iterator();
        if (peaks && found != peaks->end()) {
            peakDb = found->second;
        } else {
            float peak = 0;
            if (clip.stretched) {
                for (const auto& channel : clip.stretched->samples)
                    for (std::int64_t i = first; i < end && i < std::int64_t(channel.size()); ++i)
                        peak = std::max(peak, std::abs(channel[std::size_t(i)]));
            } else if (!peakOf || !peakOf(*clip.samples, first, end, exportMode, peak)) {
                return false;
            }
            peakDb = peak > 1e-9f ? 20 * std::log10(double(peak)) : -180;
            if (peaks) (*peaks)[mapKey] = peakDb;
            measured = true;
        }
        const double target = entry.slots[2].fixed;
        entry.slots[3].fixed = peakDb > -170 ? target - peakDb : 0;
        if (measured)
            dravkit::logMessage("audiofx", "%s normalized: its peak %.2f dBFS where it plays, %+.2f dB to %.1f dBFS",
                                item.id.c_str(), peakDb, entry.slots[3].fixed, target);
    }
    return true;
}

void ProgramBuilder::addTimeline(const ds::Sequence& sequence, const ds::Item& item,
                                 const std::vector<CutTransition>* transitions, std::int32_t index,
                                 const Mixer::Context& context) {
    const ds::Sequence* inner = timelineOf ? timelineOf(item.clip.timeline) : nullptr;
    if (!inner || context.depth >= kMaxDepth || inner->master.mute) return;
    const double innerF = edit::fpsOf(*inner);
    if (!(innerF > 0)) return;
    const double f = edit::fpsOf(sequence);
    Mixer::Context n = context;
    n.depth += 1;
    n.key += item.id + "/";
    n.offset = double(item.start - item.clip.in) / f + context.offset;

    const Ends ends = endsOf(transitions, item.start, item.duration);
    Mixer::Stage stage;
    stage.windowStart = double(item.start - ends.head) / f + context.offset;
    stage.windowEnd = double(item.start + item.duration + ends.tail) / f + context.offset;
    stage.fadeIn = double(item.clip.fadeIn) / f;
    stage.fadeOut = double(item.clip.fadeOut) / f;
    setCrossfades(stage, transitions, item.start, item.duration, f, context.offset);
    stage.volume = itemVolumeCurve(item, f, context.offset);
    const bool keyed = !stage.volume.empty();
    scale(n.leftGain, n.rightGain, Mixer::balance(keyed ? 0 : item.clip.gainDb, item.clip.pan));
    const ds::MasterOutput& m = inner->master;
    const auto& masterVolume = ds::keysOf(m.keyframes, "volumeDb");
    const auto& masterPan = ds::keysOf(m.keyframes, "pan");
    scale(n.leftGain, n.rightGain,
          Mixer::balance(masterVolume.empty() ? m.volumeDb : 0, masterPan.empty() ? m.pan : 0));
    stage.volume = Mixer::sumCurves(stage.volume, Mixer::curveOfKeys(masterVolume, innerF, n.offset));
    stage.pan = Mixer::curveOfKeys(masterPan, innerF, n.offset);
    if (!masterVolume.empty() || !masterPan.empty()) ++counts_.animatedOutputs;
    n.stages.push_back(std::move(stage));

    const bool solo = std::any_of(inner->tracks.begin(), inner->tracks.end(), [](const auto& t) { return t.solo; });
    const auto innerTransitions = transitionsOf ? transitionsOf(*inner) : std::map<std::string, std::vector<CutTransition>>();
    std::vector<CutTransition> kept;
    for (const ds::Track& track : inner->tracks) {
        if (track.mute || (solo && !track.solo)) continue;
        Mixer::Context mc = n;
        const auto& volumeKeys = ds::keysOf(track.keyframes, "volumeDb");
        const auto& panKeys = ds::keysOf(track.keyframes, "pan");
        Mixer::Stage& last = mc.stages.back();
        last.volume = Mixer::sumCurves(last.volume, Mixer::curveOfKeys(volumeKeys, innerF, n.offset));
        if (!panKeys.empty()) {
            Mixer::Stage panStage;
            panStage.windowStart = last.windowStart;
            panStage.windowEnd = last.windowEnd;
            panStage.pan = Mixer::curveOfKeys(panKeys, innerF, n.offset);
            mc.stages.push_back(std::move(panStage));
        }
        if (!volumeKeys.empty() || !panKeys.empty()) ++counts_.animatedOutputs;
        scale(mc.leftGain, mc.rightGain,
              Mixer::balance(volumeKeys.empty() ? track.volumeDb : 0, panKeys.empty() ? track.pan : 0));
        addTrackItems(*inner, track, soundOnly(innerTransitions, track.id, kept), index, mc);
    }
}

}  // namespace quor
