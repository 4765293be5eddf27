// Sound clips' waveforms and fade ramps.

#include "quor/timeline/sound_clip.h"

#include <algorithm>

#include "compat/nanovg/nanovg.h"
#include "dravkit/sequence/records.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/waveform.h"
#include "quor/audio/sound_store.h"
#include "quor/document/document.h"
#include "quor/document/groups.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace ds = dravkit::sequence;
using dravkit::ui::Rect;

FadeShape fadeShape(const Rect& area, const Rect& raw, double framesPerPoint, std::int64_t frames, bool atStart) {
    FadeShape f;
    if (frames <= 0 || !(framesPerPoint > 0)) return f;
    const float w = std::min(float(double(frames) / framesPerPoint), area.w);
    f.shown = true;
    f.x0 = atStart ? raw.x : raw.x + raw.w - w;
    f.x1 = atStart ? raw.x + w : raw.x + raw.w;
    f.top = area.y;
    f.bottom = area.y + area.h;
    f.handleX = atStart ? f.x1 : f.x0;
    return f;
}

void drawFade(NVGcontext* vg, const FadeShape& f, bool atStart) {
    if (!f.shown) return;
    nvgBeginPath(vg);
    nvgMoveTo(vg, f.x0, f.top);
    nvgLineTo(vg, f.x1, f.top);
    nvgLineTo(vg, atStart ? f.x0 : f.x1, f.bottom);
    nvgClosePath(vg);
    nvgFillColor(vg, nvgRGBA(10, 10, 12, 120));
    nvgFill(vg);
    nvgBeginPath(vg);
    nvgMoveTo(vg, atStart ? f.x0 : f.x1, f.bottom);
    nvgLineTo(vg, atStart ? f.x1 : f.x0, f.top);
    nvgStrokeWidth(vg, 1);
    nvgStrokeColor(vg, nvgRGBA(255, 255, 255, 200));
    nvgStroke(vg);
    nvgBeginPath(vg);
    nvgRect(vg, f.handleX - 3, f.top, 6, 6);
    nvgFillColor(vg, dravkit::ui::theme()[6]);
    nvgFill(vg);
}

WaveRequest waveRequest(const Timeline& timeline, const ds::Item& clip, const ds::Rate& rate, const Rect& area) {
    WaveRequest r;
    const double fps = rate.den < 1 ? 25.0 : double(rate.num) / double(rate.den);
    const double speed = ds::signedSpeed(clip.clip);
    if (speed == 0 || !(fps > 0) || !(timeline.framesPerPoint > 0)) return r;
    r.shown = true;
    r.mirrored = speed < 0;
    r.x = area.x;
    r.y = area.y + 2;
    r.w = area.w;
    r.h = area.h - 4;
    const float edge = r.mirrored ? area.x + area.w : area.x;
    const double frame = double(edge - timeline.lanesX) * timeline.framesPerPoint + timeline.viewStart;
    r.start = clip.sourceSecondsAt(frame / fps, rate);
    r.secondsPerPoint = timeline.framesPerPoint * clip.clip.speed / fps;
    return r;
}

void drawClipWaveform(Timeline& timeline, TimelineFrame& frame, const ds::Item& clip, const Rect& area) {
    if (!frame.soundStore || !frame.document || !frame.vg) return;
    const Document& document = *frame.document;
    const std::string path = resolvedMediaRef(mediaFolderOf(document), clip.clip.source).path;
    // Starts decoding when the file is new; later frames draw it.
    const std::shared_ptr<SoundFile> file = frame.soundStore->findReady(path, true);
    if (!file) return;
    const WaveRequest r = waveRequest(timeline, clip, document.live.rate, area);
    if (!r.shown) return;
    NVGcontext* vg = frame.vg;
    nvgSave(vg);
    if (r.mirrored) {
        nvgTranslate(vg, 2 * area.x + area.w, 0);
        nvgScale(vg, -1, 1);
    }
    SoundStore::usersUp();
    dravkit::ui::WaveView view;
    view.x = r.x;
    view.y = r.y;
    view.w = r.w;
    view.h = r.h;
    view.pixelRatio = frame.pixelRatio;
    view.start = r.start;
    view.secondsPerPoint = r.secondsPerPoint;
    const SoundSamples samples(*file);
    dravkit::ui::drawWaveform(vg, view, samples, file->peaks, file->id, timeline.waveforms[clip.id],
                              nvgRGBA(255, 255, 255, 215), nvgRGBA(0, 0, 0, 60));
    SoundStore::usersDown();
    nvgRestore(vg);
}

void drawSoundClipContents(Timeline& timeline, TimelineFrame& frame, const ds::Item& clip, const Rect& area,
                           const Rect& raw) {
    drawClipWaveform(timeline, frame, clip, area);
    drawFade(frame.vg, fadeShape(area, raw, timeline.framesPerPoint, clip.clip.fadeIn, true), true);
    drawFade(frame.vg, fadeShape(area, raw, timeline.framesPerPoint, clip.clip.fadeOut, false), false);
}

}  // namespace quor
