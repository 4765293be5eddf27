#include "quor/app/layout_dividers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dravkit/log.h"

namespace quor {

float libraryWidthPref = 300;
float inspectorWidthPref = 300;
std::function<void(float)> keepLibraryWidth;
std::function<void(float)> keepInspectorWidth;
TileSize rememberedTileSize;

namespace {

constexpr float kViewerAtLeast = 360;
constexpr float kLibraryAtLeast = 240;
constexpr float kInspectorAtLeast = 280;
constexpr float kSideAtMost = 600;
constexpr float kSideDefault = 300;
constexpr float kTimelineAtLeast = 260;
constexpr float kAboveTimelineAtLeast = 240;
constexpr float kToolbarHeight = 34;
constexpr float kDefaultShare = 0.46f;

const char* keepText(const std::function<void(float)>& keep) {
    return keep ? "; kept in the preferences" : "; not kept (no preferences)";
}

void layoutLog(const std::string& text) { dravkit::logMessage("layout", "%s", text.c_str()); }

// The timeline's height for a share of the area's height.
float heightForShare(float areaHeight, float share) {
    const float maxH = std::max(areaHeight - kAboveTimelineAtLeast, kTimelineAtLeast);
    const float v = std::round(areaHeight * (share > 0 ? share : kDefaultShare));
    return v > maxH ? maxH : std::max(v, kTimelineAtLeast);
}

}  // namespace

int columnsFitting(const TileSize& s, float w) {
    return std::max(1, int(std::floor((w - kLibraryMargin + s.gap) / (s.tile + s.gap) + 0.001f)));
}

int columnsNearest(const TileSize& s, float w) {
    return std::max(1, int(std::floor((w - kLibraryMargin + s.gap) / (s.tile + s.gap) + 0.5f)));
}

float widthOfColumns(const TileSize& s, int n) {
    n = std::max(n, 1);
    return float(n) * s.tile + kLibraryMargin + float(n - 1) * s.gap;
}

std::string columnsText(const TileSize& s, int n) {
    return dravkit::formatString("%d column%s of %.0f", n, n == 1 ? "" : "s", s.tile);
}

LayoutWidths Layout::layoutWidths(float windowWidth) const {
    const LayoutState& st = state;
    const float avail = windowWidth - kViewerAtLeast;
    LayoutWidths w;
    if (st.libraryShown) {
        const float b = avail - (st.inspectorShown ? kInspectorAtLeast : 0);
        if (st.tilesMode()) {
            const int n = std::min(columnsFitting(st.tiles, std::min(b, kSideAtMost)),
                                   columnsNearest(st.tiles, libraryWidthPref));
            w.library = widthOfColumns(st.tiles, n);
        } else {
            w.library = std::clamp(libraryWidthPref, kLibraryAtLeast, std::max(b, kLibraryAtLeast));
        }
    }
    if (st.inspectorShown)
        w.inspector = std::clamp(inspectorWidthPref, kInspectorAtLeast, std::max(avail - w.library, kInspectorAtLeast));
    return w;
}

float Layout::timelineDivider(const Rect& area, float width, const DividerInput& in) {
    LayoutState& st = state;
    Divider& d = st.timeline;
    const float D = area.h;
    const float maxH = std::max(D - kAboveTimelineAtLeast, kTimelineAtLeast);
    float H = heightForShare(D, st.timelineShare);
    const auto lanesTop = [&](float h) { return area.y + D - (h - kToolbarHeight); };
    const auto summary = [&](const char* action, float before, float after) {
        layoutLog(dravkit::formatString(
            "the timeline's divider %s: the timeline %.0f -> %.0f pt tall (%.1f %% of the window under the top bar), "
            "the viewer, the library and the inspector %.0f pt above it (at least 260 pt and 240 pt)%s",
            action, before, after, after * 100 / D, D - after,
            st.keepLayout ? "; kept with the window" : "; not kept (an automation run)"));
        if (st.keepLayout) st.keepLayout();
        st.layoutLogged = false;
    };

    if (in.pressed) {
        d.sizeAtPress = H;
        d.pressOffset = in.y - lanesTop(H);
        d.doubleClickPress = in.doubleClick;
        if (in.doubleClick) {
            st.timelineShare = 0;
            const float before = H;
            H = heightForShare(D, 0);
            summary("double-clicked, the default again", before, H);
        } else {
            layoutLog(dravkit::formatString("the timeline's divider pressed at y %.0f (the timeline %.0f pt tall)", in.y, H));
        }
    }
    if (in.active && !d.doubleClickPress) {
        const float top = in.y - d.pressOffset;
        const float raw = std::round(area.y + D - top + kToolbarHeight);
        const float next = raw > maxH ? maxH : std::max(raw, kTimelineAtLeast);
        st.timelineShare = next / D;
        if (next != H && st.scripted)
            layoutLog(dravkit::formatString("the timeline's divider dragged to y %.0f: the timeline %.0f pt tall", in.y, next));
        H = next;
        if (in.released && H != d.sizeAtPress) summary("dragged", d.sizeAtPress, H);
    }
    d.dragging = in.active;
    d.lit = in.hovered || in.active;
    d.zone = Rect{area.x, lanesTop(H) - 4, std::max(width, 0.0f), 4};
    return H;
}

void Layout::followTileSize() {
    LayoutState& st = state;
    if (st.tiles.name == rememberedTileSize.name) return;
    const TileSize old = rememberedTileSize;
    rememberedTileSize = st.tiles;
    if (old.name.empty() || !old.hasTiles() || !st.tiles.hasTiles()) return;
    const int oldCols = std::min(columnsFitting(old, kSideAtMost), columnsNearest(old, libraryWidthPref));
    const int n = std::min(columnsFitting(st.tiles, kSideAtMost), oldCols);
    const float before = libraryWidthPref;
    libraryWidthPref = widthOfColumns(st.tiles, n);
    const std::string most = n < oldCols ? dravkit::formatString(": %d at most at %.0f pt", n, kSideAtMost) : "";
    layoutLog(dravkit::formatString(
        "the library's tiles %s -> %s: its column %.0f -> %.0f pt wide, %d -> %d column%s of %.0f (the same count "
        "across%s)%s",
        old.name.c_str(), st.tiles.name.c_str(), before, libraryWidthPref, oldCols, n, n == 1 ? "" : "s", st.tiles.tile,
        most.c_str(), keepText(keepLibraryWidth)));
    if (keepLibraryWidth) keepLibraryWidth(libraryWidthPref);
    st.layoutLogged = false;
}

void Layout::widthDividers(const Rect& area, const DividerInput& library, const DividerInput& inspector) {
    followTileSize();
    const LayoutWidths widths = layoutWidths(area.w);
    widthDivider(true, area, library, widths);
    widthDivider(false, area, inspector, widths);
}

void Layout::widthDivider(bool isLibrary, const Rect& area, const DividerInput& in, const LayoutWidths& widths) {
    LayoutState& st = state;
    Divider& d = isLibrary ? st.library : st.inspector;
    if (d.zone.w <= 0) {
        d.dragging = d.lit = false;
        return;
    }
    const char* name = isLibrary ? "library" : "inspector";
    const bool tiles = isLibrary && st.tilesMode();
    const TileSize& ts = st.tiles;
    float& pref = isLibrary ? libraryWidthPref : inspectorWidthPref;
    const auto& keep = isLibrary ? keepLibraryWidth : keepInspectorWidth;
    const float current = isLibrary ? widths.library : widths.inspector;
    const float other = isLibrary ? widths.inspector : widths.library;
    const float minimum = isLibrary ? (tiles ? widthOfColumns(ts, 1) : kLibraryAtLeast) : kInspectorAtLeast;
    const float centre = d.zone.x + d.zone.w / 2;
    const float maxW = std::max(std::min(area.w - kViewerAtLeast - other, kSideAtMost), minimum);
    const int maxCols = tiles ? columnsFitting(ts, maxW) : 0;
    const auto colsSuffix = [&](float width, const char* before) {
        return tiles ? std::string(before) + columnsText(ts, columnsFitting(ts, width)) : std::string();
    };
    const auto summary = [&](const char* action, float before, float after) {
        const std::string limits =
            tiles ? dravkit::formatString("%d -> %s pt, whole tiles across: 1 to %d here", columnsFitting(ts, before),
                                          columnsText(ts, columnsFitting(ts, after)).c_str(), maxCols)
                  : dravkit::formatString("at least %.0f, at most %.0f pt", minimum, kSideAtMost);
        layoutLog(dravkit::formatString("the %s's divider %s: the %s %.0f -> %.0f pt wide (%s, the viewer at least %.0f pt)%s",
                                        name, action, name, before, after, limits.c_str(), kViewerAtLeast,
                                        keepText(keep)));
        if (keep) keep(pref);
        st.layoutLogged = false;
    };

    if (in.pressed) {
        d.sizeAtPress = current;
        d.pressOffset = in.x - centre;
        d.doubleClickPress = in.doubleClick;
        if (in.doubleClick) {
            float next;
            if (tiles) {
                pref = widthOfColumns(ts, std::min(columnsFitting(ts, kSideAtMost), columnsNearest(ts, kSideDefault)));
                next = widthOfColumns(ts, std::min(maxCols, columnsNearest(ts, kSideDefault)));
            } else {
                pref = kSideDefault;
                next = std::clamp(std::round(kSideDefault), minimum, maxW);
            }
            summary("double-clicked, the default again", current, next);
        } else {
            layoutLog(dravkit::formatString("the %s's divider pressed at x %.0f (the %s %.0f pt wide%s)", name, in.x, name,
                                            current, colsSuffix(current, ", ").c_str()));
        }
    }
    if (in.active && !d.doubleClickPress) {
        const float x = in.x - d.pressOffset;
        const float raw = isLibrary ? x - area.x : area.x + area.w - x;
        const float next = tiles ? widthOfColumns(ts, std::min(maxCols, columnsNearest(ts, raw)))
                                 : std::clamp(std::round(raw), minimum, maxW);
        const float before = tiles ? current : pref;
        pref = next;
        if (next != before && st.scripted) {
            const std::string cols = tiles ? " (" + columnsText(ts, columnsFitting(ts, next)) + ")" : "";
            layoutLog(dravkit::formatString("the %s's divider dragged to x %.0f: the %s %.0f pt wide%s", name, in.x, name,
                                            next, cols.c_str()));
        }
        if (in.released && pref != d.sizeAtPress) summary("dragged", d.sizeAtPress, pref);
    }
    d.dragging = in.active;
    d.lit = in.hovered || in.active;
}

void Layout::placeDividers(const Rect& library, const Rect& inspector) {
    state.library.zone = library.w > 0 ? Rect{library.x + library.w - 4, library.y, 8, library.h} : Rect{};
    state.inspector.zone = inspector.w > 0 ? Rect{inspector.x - 4, inspector.y, 8, inspector.h} : Rect{};
}

std::string Layout::describeLibraryColumns(float libraryWidth) const {
    const LayoutState& st = state;
    if (!st.tilesMode() || libraryWidth <= 0) return {};
    const int now = columnsFitting(st.tiles, libraryWidth);
    const int wider = std::min(columnsFitting(st.tiles, kSideAtMost), columnsNearest(st.tiles, libraryWidthPref));
    std::string text = columnsText(st.tiles, now);
    if (now < wider) text += dravkit::formatString(", %d in a wider window", wider);
    return text;
}

std::string Layout::splitStates() {
    LayoutState& st = state;
    const auto word = [](const Divider& d) { return d.dragging ? "dragged" : d.lit ? "lit" : "at rest"; };
    std::string text;
    const auto piece = [&](const std::string& p) { text += (text.empty() ? "" : ", ") + p; };
    if (st.library.zone.w > 0) piece(std::string("the library's ") + word(st.library));
    if (st.inspector.zone.w > 0) piece(std::string("the inspector's ") + word(st.inspector));
    if (st.timeline.zone.w > 0) piece(std::string("the timeline's ") + word(st.timeline));
    if (text != st.splitsText && st.scripted) {
        st.splitsText = text;
        layoutLog("the splits' lines and grips: " + text);
    }
    return text;
}

std::string Layout::describeSplits() const {
    const LayoutState& st = state;
    std::string text;
    const auto vertical = [&](const char* name, const Divider& d) {
        if (d.zone.w <= 0) return;
        text += dravkit::formatString("%s%s x %.0f y %.0f-%.0f", text.empty() ? "" : ", ", name, d.zone.x + d.zone.w / 2,
                                      d.zone.y, d.zone.y + d.zone.h);
    };
    vertical("library", st.library);
    vertical("inspector", st.inspector);
    const Divider& t = st.timeline;
    if (t.zone.w > 0)
        text += dravkit::formatString("%stimeline y %.0f x %.0f-%.0f", text.empty() ? "" : ", ", t.zone.y + t.zone.h,
                                      t.zone.x, t.zone.x + t.zone.w);
    return text.empty() ? "none" : text;
}

DividerCursor Layout::dividerCursor() const {
    const LayoutState& st = state;
    if (st.timeline.dragging)
        return {kCursorResizeUpDown, "the timeline's height: drag it up or down; a double click, 46 %"};
    if (st.library.lit)
        return {kCursorResizeLeftRight, "the library's width: drag it left or right; a double click, 300 pt"};
    if (st.inspector.lit)
        return {kCursorResizeLeftRight, "the inspector's width: drag it left or right; a double click, 300 pt"};
    if (st.timeline.lit)
        return {kCursorResizeUpDown, "the timeline's height: drag it up or down; a double click, 46 %"};
    return {};
}

bool Layout::dividerTarget(const std::string& text, float& x, float& y, std::string& why) const {
    const std::size_t cut = text.find_first_of("+-");
    const std::string name = text.substr(0, cut);
    const float n = cut == std::string::npos ? 0.0f : float(std::strtod(text.c_str() + cut, nullptr));
    const Divider* d = name == "library"     ? &state.library
                       : name == "inspector" ? &state.inspector
                       : name == "timeline"  ? &state.timeline
                                             : nullptr;
    if (!d) {
        why = "a divider is library, inspector or timeline (+N / -N along its drag): " + text;
        return false;
    }
    if (d->zone.w <= 0 || d->zone.h <= 0) {
        why = "the " + name + "'s divider is not shown";
        return false;
    }
    x = d->zone.x + d->zone.w / 2;
    y = d->zone.y + d->zone.h / 2;
    if (d == &state.timeline)
        y += n;
    else
        x += n;
    return true;
}

}  // namespace quor
