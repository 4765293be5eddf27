// Kept drawings: the back-end calls of a drawing are caught as the front end
// makes them, kept in device pixels, and handed on again moved by the
// offset between the two places. Tessellation does not depend on where a
// shape lies, so a moved copy is the shape drawn there.
#include <cstring>
#include <unordered_map>
#include <vector>

#include "compat/nanovg/kept.h"
#include "compat/nanovg/nanovg_internal.h"

namespace nvgi {

namespace {

struct KeptCall {
  bool stroke = false;
  NVGpaint paint{};
  NVGcompositeOperationState op{};
  float fringe = 0, strokeWidth = 0;
  float bounds[4] = {0, 0, 0, 0};
  struct Path {
    NVGpath path;
    size_t fill, stroke;  // offsets of its vertices in `verts`
  };
  std::vector<Path> paths;
  std::vector<NVGvertex> verts;
};

// What the tessellation depended on besides the shape.
struct KeptKey {
  uint64_t key;
  float linear[4];
  float alpha, ratio, miterLimit;
  int lineJoin, lineCap, antiAlias;
  bool operator==(const KeptKey& o) const {
    return key == o.key && std::memcmp(linear, o.linear, sizeof linear) == 0 && alpha == o.alpha &&
           ratio == o.ratio && miterLimit == o.miterLimit && lineJoin == o.lineJoin && lineCap == o.lineCap &&
           antiAlias == o.antiAlias;
  }
};

struct KeptKeyHash {
  size_t operator()(const KeptKey& k) const {
    uint32_t bits[4];
    std::memcpy(bits, k.linear, sizeof bits);
    return std::hash<uint64_t>()(k.key) ^ (size_t(bits[0]) * 31 + bits[3]);
  }
};

struct KeptDrawing {
  float originX = 0, originY = 0;  // device pixels
  std::vector<KeptCall> calls;
};

}  // namespace

struct Kept {
  static constexpr size_t kMaxDrawings = 256;
  std::unordered_map<KeptKey, KeptDrawing, KeptKeyHash> drawings;
  // The drawing being caught, and the back end's entries it stands in for.
  bool catching = false, keepable = true;
  KeptKey catchingKey{};
  KeptDrawing caught;
  NVGparams saved{};
  std::vector<NVGvertex> moved;
  std::vector<NVGpath> movedPaths;
};

namespace {

KeptKey keyOf(NVGcontext* ctx, uint64_t key) {
  const State* st = state(ctx);
  return KeptKey{key,
                 {st->xform[0], st->xform[1], st->xform[2], st->xform[3]},
                 st->alpha,
                 ctx->devicePxRatio,
                 st->miterLimit,
                 st->lineJoin,
                 st->lineCap,
                 st->shapeAntiAlias};
}

void catchPaths(KeptCall& call, const NVGpath* paths, int npaths) {
  for (int i = 0; i < npaths; ++i) {
    KeptCall::Path p{paths[i], call.verts.size(), 0};
    if (paths[i].fill) call.verts.insert(call.verts.end(), paths[i].fill, paths[i].fill + paths[i].nfill);
    p.stroke = call.verts.size();
    if (paths[i].stroke) call.verts.insert(call.verts.end(), paths[i].stroke, paths[i].stroke + paths[i].nstroke);
    call.paths.push_back(p);
  }
}

KeptCall& caught(void* uptr, const NVGpaint* paint, const NVGcompositeOperationState& op, float fringe,
               const NVGpath* paths, int npaths) {
  Kept* k = static_cast<Kept*>(uptr);
  KeptCall& call = k->caught.calls.emplace_back();
  call.paint = *paint;
  call.op = op;
  call.fringe = fringe;
  catchPaths(call, paths, npaths);
  return call;
}

void catchFill(void* uptr, NVGpaint* paint, NVGcompositeOperationState op, NVGscissor*, float fringe,
               const float* bounds, const NVGpath* paths, int npaths) {
  KeptCall& call = caught(uptr, paint, op, fringe, paths, npaths);
  std::memcpy(call.bounds, bounds, sizeof call.bounds);
}

void catchStroke(void* uptr, NVGpaint* paint, NVGcompositeOperationState op, NVGscissor*, float fringe,
                 float strokeWidth, const NVGpath* paths, int npaths) {
  KeptCall& call = caught(uptr, paint, op, fringe, paths, npaths);
  call.stroke = true;
  call.strokeWidth = strokeWidth;
}

// Text and images: handed on as they come, and the drawing is not kept.
void passTriangles(void* uptr, NVGpaint* paint, NVGcompositeOperationState op, NVGscissor* scissor,
                   const NVGvertex* verts, int nverts, float fringe) {
  Kept* k = static_cast<Kept*>(uptr);
  k->keepable = false;
  k->saved.renderTriangles(k->saved.userPtr, paint, op, scissor, verts, nverts, fringe);
}

// Fills of one path each (a fill of several is their union) with one paint.
bool sameFill(const KeptCall& a, const KeptCall& b) {
  return !a.stroke && !b.stroke && a.paths.size() == 1 && b.paths.size() == 1 && a.fringe == b.fringe &&
         std::memcmp(&a.paint, &b.paint, sizeof a.paint) == 0 && std::memcmp(&a.op, &b.op, sizeof a.op) == 0;
}

// Hands a kept drawing's calls to the back end moved by (dx, dy) device
// pixels, inside the current scissor. Fills in a row with one paint go out
// together where the back end takes them so.
void replay(NVGcontext* ctx, Kept& k, const KeptDrawing& d, float dx, float dy) {
  State* st = state(ctx);
  const std::vector<KeptCall>& calls = d.calls;
  for (size_t first = 0; first < calls.size();) {
    size_t last = first + 1;
    if (ctx->renderFills)
      while (last < calls.size() && sameFill(calls[first], calls[last])) ++last;
    size_t total = 0;
    for (size_t c = first; c < last; ++c) total += calls[c].verts.size();
    k.moved.resize(total);
    k.movedPaths.clear();
    size_t at = 0;
    for (size_t c = first; c < last; ++c) {
      const KeptCall& call = calls[c];
      for (size_t i = 0; i < call.verts.size(); ++i) {
        const NVGvertex& v = call.verts[i];
        k.moved[at + i] = NVGvertex{v.x + dx, v.y + dy, v.u, v.v};
      }
      for (const KeptCall::Path& p : call.paths) {
        NVGpath path = p.path;
        path.fill = path.nfill > 0 ? k.moved.data() + at + p.fill : nullptr;
        path.stroke = path.nstroke > 0 ? k.moved.data() + at + p.stroke : nullptr;
        k.movedPaths.push_back(path);
      }
      at += call.verts.size();
    }
    const KeptCall& call = calls[first];
    NVGpaint paint = call.paint;
    paint.xform[4] += dx;
    paint.xform[5] += dy;
    if (call.stroke) {
      ctx->params.renderStroke(ctx->params.userPtr, &paint, call.op, &st->scissor, call.fringe, call.strokeWidth,
                               k.movedPaths.data(), int(k.movedPaths.size()));
    } else if (last - first > 1) {
      ctx->renderFills(ctx->params.userPtr, &paint, call.op, &st->scissor, call.fringe, k.movedPaths.data(),
                       int(k.movedPaths.size()));
    } else {
      const float bounds[4] = {call.bounds[0] + dx, call.bounds[1] + dy, call.bounds[2] + dx, call.bounds[3] + dy};
      ctx->params.renderFill(ctx->params.userPtr, &paint, call.op, &st->scissor, call.fringe, bounds,
                             k.movedPaths.data(), int(k.movedPaths.size()));
    }
    first = last;
  }
}

void deviceOrigin(NVGcontext* ctx, float x, float y, float* dx, float* dy) {
  nvgTransformPoint(dx, dy, state(ctx)->xform, x, y);
}

}  // namespace

void deleteKept(NVGcontext* ctx) {
  delete ctx->kept;
  ctx->kept = nullptr;
}

}  // namespace nvgi

bool nvgDrawKept(NVGcontext* ctx, uint64_t key, float x, float y) {
  nvgi::Kept* k = ctx->kept;
  if (!k || k->catching) return false;
  auto it = k->drawings.find(nvgi::keyOf(ctx, key));
  if (it == k->drawings.end()) return false;
  float ox, oy;
  nvgi::deviceOrigin(ctx, x, y, &ox, &oy);
  nvgi::replay(ctx, *k, it->second, ox - it->second.originX, oy - it->second.originY);
  return true;
}

void nvgSetRenderFills(NVGcontext* ctx, NVGrenderFills fills) { ctx->renderFills = fills; }

void nvgKeepBegin(NVGcontext* ctx, uint64_t key, float x, float y) {
  if (!ctx->kept) ctx->kept = new nvgi::Kept();
  nvgi::Kept& k = *ctx->kept;
  if (k.catching) return;
  k.catching = true;
  k.keepable = true;
  k.catchingKey = nvgi::keyOf(ctx, key);
  k.caught = nvgi::KeptDrawing{};
  nvgi::deviceOrigin(ctx, x, y, &k.caught.originX, &k.caught.originY);
  k.saved = ctx->params;
  ctx->params.userPtr = &k;
  ctx->params.renderFill = nvgi::catchFill;
  ctx->params.renderStroke = nvgi::catchStroke;
  ctx->params.renderTriangles = nvgi::passTriangles;
}

void nvgKeepEnd(NVGcontext* ctx) {
  nvgi::Kept* k = ctx->kept;
  if (!k || !k->catching) return;
  ctx->params = k->saved;
  k->catching = false;
  // Drawn now as caught, where it was drawn.
  nvgi::replay(ctx, *k, k->caught, 0, 0);
  if (!k->keepable) return;
  if (k->drawings.size() >= nvgi::Kept::kMaxDrawings) k->drawings.clear();
  k->drawings[k->catchingKey] = std::move(k->caught);
}
