#include "cq/app/tool_window_snapshots.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "cq/app/doc_window.h"
#include "cq/app/frame_paint.h"
#include "cq/app/tool_windows.h"
#include "cq/gpu/gpu.h"
#include "dravkit/log.h"
#include "quor/app/tool_window_owners.h"

namespace cq::app {
namespace {

int rounded(double v) { return int(std::lround(v)); }

// Copies a cairo image (premultiplied BGRA words, opaque here) into the
// picture at (x, y), skipping what falls outside.
void copyInto(cairo_surface_t* image, std::vector<std::uint8_t>& rgba, int width, int height, int x, int y) {
    const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    for (int row = 0; row < h; ++row) {
        const int py = y + row;
        if (py < 0 || py >= height) continue;
        const auto* words = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(row) * stride);
        for (int col = 0; col < w; ++col) {
            const int px = x + col;
            if (px < 0 || px >= width) continue;
            std::uint8_t* out = &rgba[(std::size_t(py) * std::size_t(width) + std::size_t(px)) * 4];
            out[0] = std::uint8_t(words[col] >> 16);
            out[1] = std::uint8_t(words[col] >> 8);
            out[2] = std::uint8_t(words[col]);
            out[3] = 255;
        }
    }
}

bool ownerPicture(quor::ToolWindowOwners& o, const ToolWindow& w, quor::ToolPicture& picture) {
    switch (w.kind) {
    case ToolWindowKind::Scope: return o.scopes.picture && o.scopes.picture(w.scopeIndex, picture);
    case ToolWindowKind::EffectPalette: return o.effectPalettes.picture && o.effectPalettes.picture(w.name, picture);
    case ToolWindowKind::MotionEditor: return o.motionEditors.picture && o.motionEditors.picture(w.name, picture);
    default: return false;
    }
}

}  // namespace

void sampleBilinear(const std::uint8_t* source, int sw, int sh, int dw, int dh, int dx, int dy, std::uint8_t rgb[3]) {
    const double sx = std::clamp((dx + 0.5) * sw / dw - 0.5, 0.0, double(sw - 1));
    const double sy = std::clamp((dy + 0.5) * sh / dh - 0.5, 0.0, double(sh - 1));
    const int x0 = int(sx), y0 = int(sy);
    const int x1 = std::min(x0 + 1, sw - 1), y1 = std::min(y0 + 1, sh - 1);
    const double fx = sx - x0, fy = sy - y0;
    auto p = [&](int x, int y, int c) { return double(source[(std::size_t(y) * std::size_t(sw) + std::size_t(x)) * 4 + std::size_t(c)]); };
    for (int c = 0; c < 3; ++c) {
        const double top = (1 - fx) * p(x0, y0, c) + fx * p(x1, y0, c);
        const double bottom = (1 - fx) * p(x0, y1, c) + fx * p(x1, y1, c);
        rgb[c] = std::uint8_t(std::lround(std::clamp(top * (1 - fy) + bottom * fy, 0.0, 255.0)));
    }
}

bool drawToolWindowsInto(DocWindow& document, std::vector<std::uint8_t>& rgba, int width, int height,
                         std::string& account) {
    if (width < 1 || height < 1 || rgba.size() < std::size_t(width) * std::size_t(height) * 4) {
        account = "no picture of " + std::to_string(width) + "x" + std::to_string(height) +
                  " px to draw the palettes into";
        return false;
    }
    quor::ToolWindowOwners* owners = toolWindowOwners(&document);
    quor::SnapshotLayout layout;
    if (owners && owners->snapshotLayout) layout = owners->snapshotLayout();
    // Without a snapshot set up, the picture is the window as drawn.
    const float docScale = document.scale > 0 ? document.scale : 1.0f;
    if (layout.pointWidth < 1 || layout.pointHeight < 1) {
        layout.pointWidth = float(width) / docScale;
        layout.pointHeight = float(height) / docScale;
    }
    const double W = layout.pointWidth, H = layout.pointHeight;
    const double e = layout.pointWidth >= 1 ? double(width) / W : 1.0;
    const bool laidOut = layout.areaWidth > 1 && layout.areaHeight > 1;
    const int clientW = document.pixelWidth, clientH = document.pixelHeight;

    std::vector<ToolWindow*> drawn;
    for (int pass = 0; pass < 2; ++pass)
        for (auto& w : toolWindows()) {
            if (w->document != &document || w->closed || !w->frame || w->kind == ToolWindowKind::Viewer) continue;
            if ((w->kind == ToolWindowKind::MotionEditor) == (pass == 1)) drawn.push_back(w.get());
        }
    account.clear();
    int effects = 0, scopes = 0;
    for (ToolWindow* w : drawn) {
        const double s = w->scale();
        const bool editor = w->kind == ToolWindowKind::MotionEditor;
        double x = 0, y = 0, pw = 0, ph = 0;
        if (editor) {
            pw = std::min(W - 16, w->bodyWidth / s);
            ph = std::min(H - 16, w->bodyHeight / s + 32 + 22);
            x = (W - pw) / 2;
            y = (H - ph) / 2;
        } else {
            const ToolRect r = w->rectInDocument();
            pw = std::min(W - 16, r.width / s);
            ph = std::min(H - 16, r.height / s);
            if (laidOut && w->kind == ToolWindowKind::EffectPalette) {
                x = layout.areaX + layout.areaWidth - pw - 12 - 26.0 * effects;
                y = layout.areaY + 12 + 26.0 * effects;
            } else if (laidOut) {
                x = layout.areaX - pw - 8 + 26.0 * scopes;
                y = layout.areaY + layout.areaHeight - ph + 26.0 * scopes;
            } else {
                x = clientW >= 1 ? r.x / double(clientW) * W : 0;
                y = clientH >= 1 ? r.y / double(clientH) * H : 0;
            }
            (w->kind == ToolWindowKind::EffectPalette ? effects : scopes) += 1;
        }
        x = std::clamp(x, 8.0, std::max(8.0, W - pw - 8));
        y = std::clamp(y, 8.0, std::max(8.0, H - ph - 8));
        const int X = rounded(x * e), Y = rounded(y * e);
        const int PW = std::max(1, rounded(pw * e)), PH = std::max(1, rounded(ph * e));

        std::string frameStatus = "its frame not painted";
        std::string rowsStatus = "its rows not drawn yet";
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, PW, PH);
        if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
            cairo_t* cr = cairo_create(image);
            if (editor) paintToolWindowFrameImage(cr, PW, PH, e, w->title, 32, 22);
            else paintPaletteFrame(cr, PW, PH, e, w->title, w->kind == ToolWindowKind::EffectPalette);
            cairo_destroy(cr);
            cairo_surface_flush(image);
            copyInto(image, rgba, width, height, X, Y);
            frameStatus = "its frame painted as on screen";
        }
        cairo_surface_destroy(image);

        // The content inside the frame.
        const int left = editor ? 1 : rounded(4 * e);
        const int top = editor ? rounded(54 * e) : rounded(26 * e);
        const int bottom = editor ? 1 : rounded(4 * e);
        const int cw = std::max(1, PW - 2 * left), ch = std::max(1, PH - top - bottom);
        quor::ToolPicture picture;
        if (owners && ownerPicture(*owners, *w, picture) && picture.texture > 0 && picture.width > 0 &&
            picture.height > 0) {
            std::vector<std::uint8_t> source(std::size_t(picture.width) * std::size_t(picture.height) * 4);
            if (gpu::readTexturePixels(picture.texture, 0, 0, picture.width, picture.height, gpu::ReadRGBA8,
                                       source.data(), picture.width * 4)) {
                for (int dy = 0; dy < ch; ++dy) {
                    const int py = Y + top + dy;
                    if (py < 0 || py >= height) continue;
                    for (int dx = 0; dx < cw; ++dx) {
                        const int px = X + left + dx;
                        if (px < 0 || px >= width) continue;
                        std::uint8_t* out = &rgba[(std::size_t(py) * std::size_t(width) + std::size_t(px)) * 4];
                        sampleBilinear(source.data(), picture.width, picture.height, cw, ch, dx, dy, out);
                        out[3] = 255;
                    }
                }
                rowsStatus = dravkit::formatString("its rows the App's picture (%dx%d px into %dx%d)", picture.width,
                                                   picture.height, cw, ch);
            }
        }
        if (!account.empty()) account += "; ";
        account += dravkit::formatString("the %s \"%s\" at %.0f,%.0f %.0fx%.0f pt from the window's top left: ",
                                         editor ? "Motion Editor"
                                         : w->kind == ToolWindowKind::Scope ? "scope palette"
                                                                             : "palette",
                                         w->title.c_str(), X / e, Y / e, PW / e, PH / e) +
                   frameStatus + ", " + rowsStatus;
    }
    if (drawn.empty()) account = "the window's pixels as drawn (no palette nor Motion Editor open)";
    return true;
}

}  // namespace cq::app
