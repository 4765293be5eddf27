#include "tests/dravkit/ui/ui_env.h"

#include <cmath>
#include <cstdlib>

namespace uitest {
namespace {

Recording* self(void* u) { return static_cast<Recording*>(u); }

Drawn fillOf(const NVGpaint* paint, const NVGpath* paths, int n, char kind) {
    Drawn d;
    d.kind = kind;
    d.color = paint->innerColor;
    for (int i = 0; i < n; ++i) {
        const NVGvertex* v = kind == 'f' ? paths[i].fill : paths[i].stroke;
        int count = kind == 'f' ? paths[i].nfill : paths[i].nstroke;
        if (v) d.vertices.insert(d.vertices.end(), v, v + count);
    }
    return d;
}

}  // namespace

const char* sansPath() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }

bool sameColor(NVGcolor a, NVGcolor b) {
    for (int i = 0; i < 4; ++i)
        if (std::fabs(a.rgba[i] - b.rgba[i]) > 1e-4f) return false;
    return true;
}

Recording::Recording(bool withFaces) {
    NVGparams p{};
    p.userPtr = this;
    p.edgeAntiAlias = 0;
    p.renderCreate = [](void*) { return 1; };
    p.renderCreateTexture = [](void*, int, int, int, int, const unsigned char*) { return 1; };
    p.renderDeleteTexture = [](void*, int) { return 1; };
    p.renderUpdateTexture = [](void*, int, int, int, int, int, const unsigned char*) { return 1; };
    p.renderGetTextureSize = [](void*, int, int* w, int* h) {
        *w = *h = 512;
        return 1;
    };
    p.renderViewport = [](void*, float, float, float) {};
    p.renderCancel = [](void*) {};
    p.renderFlush = [](void*) {};
    p.renderFill = [](void* u, NVGpaint* paint, NVGcompositeOperationState, NVGscissor*, float, const float* bounds,
                      const NVGpath* paths, int n) {
        Drawn d = fillOf(paint, paths, n, 'f');
        for (int i = 0; i < 4; ++i) d.bounds[i] = bounds[i];
        self(u)->drawn.push_back(std::move(d));
    };
    p.renderStroke = [](void* u, NVGpaint* paint, NVGcompositeOperationState, NVGscissor*, float, float width,
                        const NVGpath* paths, int n) {
        Drawn d = fillOf(paint, paths, n, 's');
        d.strokeWidth = width;
        self(u)->drawn.push_back(std::move(d));
    };
    p.renderTriangles = [](void* u, NVGpaint* paint, NVGcompositeOperationState, NVGscissor*, const NVGvertex* v,
                           int n, float) {
        Drawn d;
        d.kind = 't';
        d.color = paint->innerColor;
        d.bounds[0] = d.bounds[1] = 1e9f;
        d.bounds[2] = d.bounds[3] = -1e9f;
        for (int i = 0; i < n; ++i) {
            d.bounds[0] = std::fmin(d.bounds[0], v[i].x), d.bounds[1] = std::fmin(d.bounds[1], v[i].y);
            d.bounds[2] = std::fmax(d.bounds[2], v[i].x), d.bounds[3] = std::fmax(d.bounds[3], v[i].y);
        }
        self(u)->drawn.push_back(std::move(d));
    };
    p.renderDelete = [](void*) {};
    vg = nvgCreateInternal(&p);
    if (vg && withFaces) {
        nvgCreateFont(vg, "sans", sansPath());
        nvgCreateFont(vg, "other", sansPath());
    }
}

Recording::~Recording() {
    if (vg) nvgDeleteInternal(vg);
}

}  // namespace uitest
