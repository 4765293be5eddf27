#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "quor/app/quor_app.h"

namespace quor {

namespace ds = dravkit::sequence;

double roundTo4(double value) { return std::round(value * 10000.0) / 10000.0; }

void QuorApp::storeViewState() {
    double zoom = docwin.pendingZoom;
    if (!(zoom >= 0)) zoom = roundTo4(services.zoomFraction ? services.zoomFraction() : 0.0);
    const double vzoom = roundTo4(docwin.trackHeightScale);

    ds::Json& state = document.live.state;
    if (state.kind != ds::Json::Object) state = ds::Json::makeObject();
    state.set("zoom", ds::Json::makeNumber(zoom));
    state.set("playhead", ds::Json::makeInt(playhead));
    if (vzoom == 1.0)
        state.erase("vzoom");
    else
        state.set("vzoom", ds::Json::makeNumber(vzoom));
    if (!docwin.exportMovieName.empty()) {
        ds::Json movie = ds::Json::makeObject();
        movie.set("name", ds::Json::makeString(docwin.exportMovieName));
        movie.set("folder", ds::Json::makeString(docwin.exportMovieFolder));
        state.set("exportMovie", std::move(movie));
    }
}

void QuorApp::restoreViewState(const std::string& why) {
    if (services.audioPlaying && services.audioPlaying() && services.stopPlayback) services.stopPlayback(why);
    if (services.clearCompositorCaches) services.clearCompositorCaches();
    programStale = true;
    resetBeatUpdates();

    const ds::Json& state = document.live.state;
    const auto number = [&state](const char* key) -> const ds::Json* {
        const ds::Json* v = state.find(key);
        return v && v->kind == ds::Json::Number ? v : nullptr;
    };

    const ds::Json* playhead = number("playhead");
    this->playhead = playhead ? playhead->integer() : 0;
    if (docServices.clearSelection) docServices.clearSelection();

    docwin.pendingZoom = -1;
    if (const ds::Json* zoom = number("zoom")) docwin.pendingZoom = std::clamp(zoom->number, 0.0, 1.0);

    const ds::Json* vzoom = number("vzoom");
    double scale = vzoom ? vzoom->number : 1.0;
    if (!std::isfinite(scale) || std::fabs(scale - 1.0) <= 0.005) scale = 1.0;
    docwin.trackHeightScale = std::clamp(scale, 0.5, 4.0);
    timeline.trackHeightScale = docwin.trackHeightScale;

    docwin.exportMovieName.clear();
    docwin.exportMovieFolder.clear();
    if (const ds::Json* movie = state.find("exportMovie"); movie && movie->kind == ds::Json::Object) {
        const auto text = [movie](const char* key) {
            const ds::Json* v = movie->find(key);
            return v && v->kind == ds::Json::String ? v->text : std::string();
        };
        docwin.exportMovieName = text("name");
        docwin.exportMovieFolder = text("folder");
    }

    if (vzoom) {
        const std::string view = docServices.describeView ? docServices.describeView() : std::string();
        dravkit::logMessage("zoom", "the tracks' height as saved (%.4f): %s", vzoom->number, view.c_str());
    }
}

void QuorApp::applyPendingZoom(float viewWidth) {
    if (docwin.pendingZoom < 0 || framesChecked < 1 || !(viewWidth > 1)) return;
    if (docServices.applySavedZoom) docServices.applySavedZoom(docwin.pendingZoom);
    const std::string view = docServices.describeView ? docServices.describeView() : std::string();
    dravkit::logMessage("zoom", "as saved (%.4f): %s", docwin.pendingZoom, view.c_str());
    docwin.pendingZoom = -1;
}


}  // namespace quor
