// The scopes' slots in the app's services and the shell's scope windows.
#include "quor/app/quor_app.h"
#include "quor/app/tool_window_owners.h"
#include "quor/viewer/scope_viewer.h"

namespace quor {

std::shared_ptr<ViewerScopes> installScopes(QuorApp& app, NVGcontext* vg, ToolWindowOwners* owners) {
    auto scopes = std::make_shared<ViewerScopes>(app, vg);
    app.views.extraScopeCommand = [scopes](const std::string& name, const std::string& via) {
        return scopes->command(name, via);
    };
    app.views.releaseWaveformReader = [scopes] { return scopes->releaseWaveform(); };
    app.services.scopePalettesText = [scopes] { return scopes->palettesText(); };
    // The waveform's last plot, for the frame dumps of scripted runs.
    app.docServices.waveformPicture = [scopes](ViewerPicture& out) {
        const VideoScope* waveform = scopes->scope(kWaveformScope);
        if (!waveform || !waveform->imagePixels(out.rgba, out.width, out.height)) return false;
        out.description = waveform->describeStats();
        return true;
    };
    // The inspector's colour values call it with their key on each step of a drag.
    app.inspectorPages.showScope = [scopes](const std::string& key) {
        scopes->showWhileDragging(key, key);
        scopes->stillDragging();
    };
    if (!owners) return scopes;
    scopes->palettesOffered = [owners] { return owners->nativeToolWindows; };
    ScopeWindows& w = owners->scopes;
    w.wanted = [scopes](int kind) { return scopes->paletteWanted(kind); };
    w.close = [scopes](int kind, const std::string& reason) { scopes->closePalette(kind, reason); };
    w.bodySize = [scopes](int kind, const ToolBodySize& size) {
        scopes->paletteChanged(kind, size.shown, size.width, size.height, size.scale);
    };
    w.pointer = [scopes](int kind, const ToolPointer& p) { scopes->paletteInput(kind, p.phase, p.x, p.y, p.wheel); };
    w.picture = [scopes](int kind, ToolPicture& picture) { return scopes->paletteSurface(kind, picture); };
    return scopes;
}

}  // namespace quor
