// Paths, paints, state and tessellation of the vector-drawing front end.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "compat/nanovg/nanovg_internal.h"

using nvgi::Point;
using nvgi::State;

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kKappa90 = 0.5522847493f;  // control length of a quarter circle as a cubic

enum Command { kMoveTo = 0, kLineTo = 1, kBezierTo = 2, kClose = 3, kWinding = 4 };

float clampf(float a, float lo, float hi) { return a < lo ? lo : (a > hi ? hi : a); }
float cross(float dx0, float dy0, float dx1, float dy1) { return dx1 * dy0 - dx0 * dy1; }

float normalize(float* x, float* y) {
  float d = std::sqrt((*x) * (*x) + (*y) * (*y));
  if (d > 1e-6f) {
    float id = 1.0f / d;
    *x *= id;
    *y *= id;
  }
  return d;
}

bool ptEquals(float x1, float y1, float x2, float y2, float tol) {
  float dx = x2 - x1, dy = y2 - y1;
  return dx * dx + dy * dy < tol * tol;
}

float distPtSeg(float x, float y, float px, float py, float qx, float qy) {
  float pqx = qx - px, pqy = qy - py, dx = x - px, dy = y - py;
  float d = pqx * pqx + pqy * pqy;
  float t = pqx * dx + pqy * dy;
  if (d > 0) t /= d;
  t = clampf(t, 0, 1);
  dx = px + t * pqx - x;
  dy = py + t * pqy - y;
  return dx * dx + dy * dy;
}

NVGcompositeOperationState compositeFor(int op) {
  int s = NVG_ONE, d = NVG_ONE_MINUS_SRC_ALPHA;
  switch (op) {
    case NVG_SOURCE_OVER: s = NVG_ONE; d = NVG_ONE_MINUS_SRC_ALPHA; break;
    case NVG_SOURCE_IN: s = NVG_DST_ALPHA; d = NVG_ZERO; break;
    case NVG_SOURCE_OUT: s = NVG_ONE_MINUS_DST_ALPHA; d = NVG_ZERO; break;
    case NVG_ATOP: s = NVG_DST_ALPHA; d = NVG_ONE_MINUS_SRC_ALPHA; break;
    case NVG_DESTINATION_OVER: s = NVG_ONE_MINUS_DST_ALPHA; d = NVG_ONE; break;
    case NVG_DESTINATION_IN: s = NVG_ZERO; d = NVG_SRC_ALPHA; break;
    case NVG_DESTINATION_OUT: s = NVG_ZERO; d = NVG_ONE_MINUS_SRC_ALPHA; break;
    case NVG_DESTINATION_ATOP: s = NVG_ONE_MINUS_DST_ALPHA; d = NVG_SRC_ALPHA; break;
    case NVG_LIGHTER: s = NVG_ONE; d = NVG_ONE; break;
    case NVG_COPY: s = NVG_ONE; d = NVG_ZERO; break;
    case NVG_XOR: s = NVG_ONE_MINUS_DST_ALPHA; d = NVG_ONE_MINUS_SRC_ALPHA; break;
    default: break;
  }
  return NVGcompositeOperationState{s, d, s, d};
}

void setPaintColor(NVGpaint* p, NVGcolor color) {
  std::memset(p, 0, sizeof(*p));
  nvgTransformIdentity(p->xform);
  p->radius = 0;
  p->feather = 1;
  p->innerColor = color;
  p->outerColor = color;
}

float hue(float h, float m1, float m2) {
  if (h < 0) h += 1;
  if (h > 1) h -= 1;
  if (h < 1.0f / 6.0f) return m1 + (m2 - m1) * h * 6.0f;
  if (h < 3.0f / 6.0f) return m2;
  if (h < 4.0f / 6.0f) return m1 + (m2 - m1) * (2.0f / 3.0f - h) * 6.0f;
  return m1;
}

// ---- Commands --------------------------------------------------------------

void clearPathCache(NVGcontext* ctx);

// Room for n vertices. Every vertex is written before it is read, so the
// buffer is only grown, never cleared.
NVGvertex* vertexRoom(NVGcontext* ctx, int n) {
  if (ctx->verts.size() < size_t(n)) ctx->verts.resize(size_t(n));
  return ctx->verts.data();
}

void appendCommands(NVGcontext* ctx, const float* vals, int nvals) {
  State* st = nvgi::state(ctx);
  int cmd = (int)vals[0];
  if (cmd != kClose && cmd != kWinding) {
    ctx->commandX = vals[nvals - 2];
    ctx->commandY = vals[nvals - 1];
  }
  // A flattened path no longer matches its commands.
  if (!ctx->paths.empty()) clearPathCache(ctx);
  size_t base = ctx->commands.size();
  ctx->commands.insert(ctx->commands.end(), vals, vals + nvals);
  // Points are kept in drawing space: transform them as they come.
  float* v = ctx->commands.data() + base;
  int i = 0;
  while (i < nvals) {
    int c = (int)v[i];
    int npts = c == kMoveTo || c == kLineTo ? 1 : (c == kBezierTo ? 3 : 0);
    for (int k = 0; k < npts; ++k) {
      float* p = v + i + 1 + 2 * k;
      nvgTransformPoint(&p[0], &p[1], st->xform, p[0], p[1]);
    }
    i += 1 + 2 * npts + (c == kWinding ? 1 : 0);
  }
}

// ---- Flattening ------------------------------------------------------------

void addPath(NVGcontext* ctx) {
  NVGpath p{};
  p.first = (int)ctx->points.size();
  p.winding = NVG_CCW;
  ctx->paths.push_back(p);
}

void addPoint(NVGcontext* ctx, float x, float y, int flags) {
  if (ctx->paths.empty()) return;
  NVGpath& path = ctx->paths.back();
  if (path.count > 0 && !ctx->points.empty()) {
    Point& last = ctx->points.back();
    if (ptEquals(last.x, last.y, x, y, ctx->distTol)) {
      last.flags |= (unsigned char)flags;
      return;
    }
  }
  Point pt{};
  pt.x = x;
  pt.y = y;
  pt.flags = (unsigned char)flags;
  ctx->points.push_back(pt);
  path.count++;
}

void tesselateBezier(NVGcontext* ctx, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                     int level, int type) {
  if (level > 10) return;
  float dx = x4 - x1, dy = y4 - y1;
  float d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx);
  float d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
  if ((d2 + d3) * (d2 + d3) < ctx->tessTol * (dx * dx + dy * dy)) {
    addPoint(ctx, x4, y4, type);
    return;
  }
  // Split at the middle (de Casteljau).
  float x12 = (x1 + x2) * 0.5f, y12 = (y1 + y2) * 0.5f;
  float x23 = (x2 + x3) * 0.5f, y23 = (y2 + y3) * 0.5f;
  float x34 = (x3 + x4) * 0.5f, y34 = (y3 + y4) * 0.5f;
  float x123 = (x12 + x23) * 0.5f, y123 = (y12 + y23) * 0.5f;
  float x234 = (x23 + x34) * 0.5f, y234 = (y23 + y34) * 0.5f;
  float x1234 = (x123 + x234) * 0.5f, y1234 = (y123 + y234) * 0.5f;
  tesselateBezier(ctx, x1, y1, x12, y12, x123, y123, x1234, y1234, level + 1, 0);
  tesselateBezier(ctx, x1234, y1234, x234, y234, x34, y34, x4, y4, level + 1, type);
}

float signedArea(const Point* pts, int n) {
  // Positive for paths that run counter-clockwise on a y-down screen.
  float area = 0;
  for (int i = 2; i < n; ++i) {
    const Point& a = pts[0];
    const Point& b = pts[i - 1];
    const Point& c = pts[i];
    float abx = b.x - a.x, aby = b.y - a.y, acx = c.x - a.x, acy = c.y - a.y;
    area += acx * aby - abx * acy;
  }
  return area * 0.5f;
}

void flattenPaths(NVGcontext* ctx) {
  if (!ctx->paths.empty()) return;
  const std::vector<float>& cmds = ctx->commands;
  size_t i = 0;
  while (i < cmds.size()) {
    int cmd = (int)cmds[i];
    switch (cmd) {
      case kMoveTo:
        addPath(ctx);
        addPoint(ctx, cmds[i + 1], cmds[i + 2], nvgi::kCorner);
        i += 3;
        break;
      case kLineTo:
        addPoint(ctx, cmds[i + 1], cmds[i + 2], nvgi::kCorner);
        i += 3;
        break;
      case kBezierTo:
        if (!ctx->paths.empty() && ctx->paths.back().count > 0) {
          const Point& last = ctx->points.back();
          tesselateBezier(ctx, last.x, last.y, cmds[i + 1], cmds[i + 2], cmds[i + 3], cmds[i + 4], cmds[i + 5],
                          cmds[i + 6], 0, nvgi::kCorner);
        }
        i += 7;
        break;
      case kClose:
        if (!ctx->paths.empty()) ctx->paths.back().closed = 1;
        i += 1;
        break;
      case kWinding:
        if (!ctx->paths.empty()) ctx->paths.back().winding = (int)cmds[i + 1];
        i += 2;
        break;
      default:
        i += 1;
        break;
    }
  }

  ctx->bounds[0] = ctx->bounds[1] = 1e6f;
  ctx->bounds[2] = ctx->bounds[3] = -1e6f;
  for (NVGpath& path : ctx->paths) {
    Point* pts = ctx->points.data() + path.first;
    // A last point on the first one closes the path.
    if (path.count > 1) {
      Point& p0 = pts[path.count - 1];
      Point& p1 = pts[0];
      if (ptEquals(p0.x, p0.y, p1.x, p1.y, ctx->distTol)) {
        path.count--;
        path.closed = 1;
      }
    }
    if (path.count > 2) {
      float area = signedArea(pts, path.count);
      if ((path.winding == NVG_CCW && area < 0) || (path.winding == NVG_CW && area > 0))
        std::reverse(pts, pts + path.count);
    }
    for (int k = 0; k < path.count; ++k) {
      Point& p0 = pts[k];
      Point& p1 = pts[(k + 1) % path.count];
      p0.dx = p1.x - p0.x;
      p0.dy = p1.y - p0.y;
      p0.len = normalize(&p0.dx, &p0.dy);
      ctx->bounds[0] = std::min(ctx->bounds[0], p0.x);
      ctx->bounds[1] = std::min(ctx->bounds[1], p0.y);
      ctx->bounds[2] = std::max(ctx->bounds[2], p0.x);
      ctx->bounds[3] = std::max(ctx->bounds[3], p0.y);
    }
  }
}

int curveDivs(float r, float arc, float tol) {
  float da = std::acos(r / (r + tol)) * 2.0f;
  return std::max(2, (int)std::ceil(arc / da));
}

// Works out each point's extrusion and join flags, and each path's convexity.
void calculateJoins(NVGcontext* ctx, float w, int lineJoin, float miterLimit) {
  float iw = w > 0 ? 1.0f / w : 0.0f;
  for (NVGpath& path : ctx->paths) {
    Point* pts = ctx->points.data() + path.first;
    int nleft = 0;
    path.nbevel = 0;
    for (int j = 0; j < path.count; ++j) {
      Point& p0 = pts[(j + path.count - 1) % path.count];
      Point& p1 = pts[j];
      float dlx0 = p0.dy, dly0 = -p0.dx;
      float dlx1 = p1.dy, dly1 = -p1.dx;
      p1.dmx = (dlx0 + dlx1) * 0.5f;
      p1.dmy = (dly0 + dly1) * 0.5f;
      float dmr2 = p1.dmx * p1.dmx + p1.dmy * p1.dmy;
      if (dmr2 > 0.000001f) {
        float scale = std::min(1.0f / dmr2, 600.0f);
        p1.dmx *= scale;
        p1.dmy *= scale;
      }
      p1.flags = (p1.flags & nvgi::kCorner) ? nvgi::kCorner : 0;
      float c = cross(p0.dx, p0.dy, p1.dx, p1.dy);
      if (c > 0.0f) {
        nleft++;
        p1.flags |= nvgi::kLeft;
      }
      // The inner side cannot use the miter point when it lies past a neighbour segment.
      float limit = std::max(1.01f, std::min(p0.len, p1.len) * iw);
      if (dmr2 * limit * limit < 1.0f) p1.flags |= nvgi::kInnerBevel;
      if (p1.flags & nvgi::kCorner) {
        if (dmr2 * miterLimit * miterLimit < 1.0f || lineJoin == NVG_BEVEL || lineJoin == NVG_ROUND)
          p1.flags |= nvgi::kBevel;
      }
      if (p1.flags & (nvgi::kBevel | nvgi::kInnerBevel)) path.nbevel++;
    }
    path.convex = (nleft == path.count) ? 1 : 0;
  }
}

NVGvertex* vset(NVGvertex* v, float x, float y, float u, float t) {
  v->x = x;
  v->y = y;
  v->u = u;
  v->v = t;
  return v + 1;
}

// The inner side's points at a join, w along the left normals (negative for
// the right side): the miter point for both, or each segment's own offset
// when the miter point would lie past a neighbour segment.
void innerPoints(const Point& p0, const Point& p1, float w, float* x0, float* y0, float* x1, float* y1) {
  if (p1.flags & nvgi::kInnerBevel) {
    *x0 = p1.x + p0.dy * w;
    *y0 = p1.y - p0.dx * w;
    *x1 = p1.x + p1.dy * w;
    *y1 = p1.y - p1.dx * w;
  } else {
    *x0 = *x1 = p1.x + p1.dmx * w;
    *y0 = *y1 = p1.y + p1.dmy * w;
  }
}

// Joins of a stroke's strip at p1, between the segment from p0 and the one after.
NVGvertex* bevelJoin(NVGvertex* dst, const Point& p0, const Point& p1, float lw, float rw, float lu, float ru) {
  float dlx0 = p0.dy, dly0 = -p0.dx, dlx1 = p1.dy, dly1 = -p1.dx;
  if (p1.flags & nvgi::kLeft) {
    float lx0, ly0, lx1, ly1;
    innerPoints(p0, p1, lw, &lx0, &ly0, &lx1, &ly1);
    dst = vset(dst, lx0, ly0, lu, 1);
    dst = vset(dst, p1.x - dlx0 * rw, p1.y - dly0 * rw, ru, 1);
    if (p1.flags & nvgi::kBevel) {
      dst = vset(dst, lx0, ly0, lu, 1);
      dst = vset(dst, p1.x - dlx0 * rw, p1.y - dly0 * rw, ru, 1);
      dst = vset(dst, lx1, ly1, lu, 1);
      dst = vset(dst, p1.x - dlx1 * rw, p1.y - dly1 * rw, ru, 1);
    } else {
      float rx0 = p1.x - p1.dmx * rw, ry0 = p1.y - p1.dmy * rw;
      dst = vset(dst, p1.x, p1.y, 0.5f, 1);
      dst = vset(dst, p1.x - dlx0 * rw, p1.y - dly0 * rw, ru, 1);
      dst = vset(dst, rx0, ry0, ru, 1);
      dst = vset(dst, rx0, ry0, ru, 1);
      dst = vset(dst, p1.x, p1.y, 0.5f, 1);
      dst = vset(dst, p1.x - dlx1 * rw, p1.y - dly1 * rw, ru, 1);
    }
    dst = vset(dst, lx1, ly1, lu, 1);
    dst = vset(dst, p1.x - dlx1 * rw, p1.y - dly1 * rw, ru, 1);
  } else {
    float rx0, ry0, rx1, ry1;
    innerPoints(p0, p1, -rw, &rx0, &ry0, &rx1, &ry1);
    dst = vset(dst, p1.x + dlx0 * lw, p1.y + dly0 * lw, lu, 1);
    dst = vset(dst, rx0, ry0, ru, 1);
    if (p1.flags & nvgi::kBevel) {
      dst = vset(dst, p1.x + dlx0 * lw, p1.y + dly0 * lw, lu, 1);
      dst = vset(dst, rx0, ry0, ru, 1);
      dst = vset(dst, p1.x + dlx1 * lw, p1.y + dly1 * lw, lu, 1);
      dst = vset(dst, rx1, ry1, ru, 1);
    } else {
      float lx0 = p1.x + p1.dmx * lw, ly0 = p1.y + p1.dmy * lw;
      dst = vset(dst, p1.x + dlx0 * lw, p1.y + dly0 * lw, lu, 1);
      dst = vset(dst, p1.x, p1.y, 0.5f, 1);
      dst = vset(dst, lx0, ly0, lu, 1);
      dst = vset(dst, lx0, ly0, lu, 1);
      dst = vset(dst, p1.x + dlx1 * lw, p1.y + dly1 * lw, lu, 1);
      dst = vset(dst, p1.x, p1.y, 0.5f, 1);
    }
    dst = vset(dst, p1.x + dlx1 * lw, p1.y + dly1 * lw, lu, 1);
    dst = vset(dst, rx1, ry1, ru, 1);
  }
  return dst;
}

float shortArc(float a0, float a1) {
  float d = a1 - a0;
  while (d > kPi) d -= kPi * 2;
  while (d < -kPi) d += kPi * 2;
  return d;
}

NVGvertex* roundJoin(NVGvertex* dst, const Point& p0, const Point& p1, float lw, float rw, float lu, float ru,
                     int ncap) {
  float dlx0 = p0.dy, dly0 = -p0.dx, dlx1 = p1.dy, dly1 = -p1.dx;
  if (p1.flags & nvgi::kLeft) {
    // Inner side on the left: the arc runs round the right side.
    float lx0, ly0, lx1, ly1;
    innerPoints(p0, p1, lw, &lx0, &ly0, &lx1, &ly1);
    float a0 = std::atan2(-dly0, -dlx0);
    float da = shortArc(a0, std::atan2(-dly1, -dlx1));
    dst = vset(dst, lx0, ly0, lu, 1);
    dst = vset(dst, p1.x - dlx0 * rw, p1.y - dly0 * rw, ru, 1);
    int n = std::clamp((int)std::ceil(std::fabs(da) / kPi * ncap), 2, ncap);
    for (int i = 0; i < n; ++i) {
      float a = a0 + da * (i / (float)(n - 1));
      dst = vset(dst, p1.x, p1.y, 0.5f, 1);
      dst = vset(dst, p1.x + std::cos(a) * rw, p1.y + std::sin(a) * rw, ru, 1);
    }
    dst = vset(dst, lx1, ly1, lu, 1);
    dst = vset(dst, p1.x - dlx1 * rw, p1.y - dly1 * rw, ru, 1);
  } else {
    float rx0, ry0, rx1, ry1;
    innerPoints(p0, p1, -rw, &rx0, &ry0, &rx1, &ry1);
    float a0 = std::atan2(dly0, dlx0);
    float da = shortArc(a0, std::atan2(dly1, dlx1));
    dst = vset(dst, p1.x + dlx0 * lw, p1.y + dly0 * lw, lu, 1);
    dst = vset(dst, rx0, ry0, ru, 1);
    int n = std::clamp((int)std::ceil(std::fabs(da) / kPi * ncap), 2, ncap);
    for (int i = 0; i < n; ++i) {
      float a = a0 + da * (i / (float)(n - 1));
      dst = vset(dst, p1.x + std::cos(a) * lw, p1.y + std::sin(a) * lw, lu, 1);
      dst = vset(dst, p1.x, p1.y, 0.5f, 1);
    }
    dst = vset(dst, p1.x + dlx1 * lw, p1.y + dly1 * lw, lu, 1);
    dst = vset(dst, rx1, ry1, ru, 1);
  }
  return dst;
}

// Caps: the strip starts or ends with a fade of `aa` across the end.
NVGvertex* buttCapStart(NVGvertex* dst, const Point& p, float dx, float dy, float w, float d, float aa, float u0,
                        float u1) {
  float px = p.x - dx * d, py = p.y - dy * d, dlx = dy, dly = -dx;
  dst = vset(dst, px + dlx * w - dx * aa, py + dly * w - dy * aa, u0, 0);
  dst = vset(dst, px - dlx * w - dx * aa, py - dly * w - dy * aa, u1, 0);
  dst = vset(dst, px + dlx * w, py + dly * w, u0, 1);
  dst = vset(dst, px - dlx * w, py - dly * w, u1, 1);
  return dst;
}

NVGvertex* buttCapEnd(NVGvertex* dst, const Point& p, float dx, float dy, float w, float d, float aa, float u0,
                      float u1) {
  float px = p.x + dx * d, py = p.y + dy * d, dlx = dy, dly = -dx;
  dst = vset(dst, px + dlx * w, py + dly * w, u0, 1);
  dst = vset(dst, px - dlx * w, py - dly * w, u1, 1);
  dst = vset(dst, px + dlx * w + dx * aa, py + dly * w + dy * aa, u0, 0);
  dst = vset(dst, px - dlx * w + dx * aa, py - dly * w + dy * aa, u1, 0);
  return dst;
}

NVGvertex* roundCapStart(NVGvertex* dst, const Point& p, float dx, float dy, float w, int ncap, float u0, float u1) {
  float dlx = dy, dly = -dx;
  for (int i = 0; i < ncap; ++i) {
    float a = i / (float)(ncap - 1) * kPi;
    float ax = std::cos(a) * w, ay = std::sin(a) * w;
    dst = vset(dst, p.x - dlx * ax - dx * ay, p.y - dly * ax - dy * ay, u0, 1);
    dst = vset(dst, p.x, p.y, 0.5f, 1);
  }
  dst = vset(dst, p.x + dlx * w, p.y + dly * w, u0, 1);
  dst = vset(dst, p.x - dlx * w, p.y - dly * w, u1, 1);
  return dst;
}

NVGvertex* roundCapEnd(NVGvertex* dst, const Point& p, float dx, float dy, float w, int ncap, float u0, float u1) {
  float dlx = dy, dly = -dx;
  dst = vset(dst, p.x + dlx * w, p.y + dly * w, u0, 1);
  dst = vset(dst, p.x - dlx * w, p.y - dly * w, u1, 1);
  for (int i = 0; i < ncap; ++i) {
    float a = i / (float)(ncap - 1) * kPi;
    float ax = std::cos(a) * w, ay = std::sin(a) * w;
    dst = vset(dst, p.x, p.y, 0.5f, 1);
    dst = vset(dst, p.x - dlx * ax + dx * ay, p.y - dly * ax + dy * ay, u0, 1);
  }
  return dst;
}

void expandStroke(NVGcontext* ctx, float w, float fringe, int lineCap, int lineJoin, float miterLimit) {
  float aa = fringe;
  float u0 = 0.0f, u1 = 1.0f;
  int ncap = curveDivs(w, kPi, ctx->tessTol);
  w += aa * 0.5f;
  // Without anti-aliasing the strip carries full coverage from edge to edge.
  if (aa == 0.0f) {
    u0 = 0.5f;
    u1 = 0.5f;
  }
  calculateJoins(ctx, w, lineJoin, miterLimit);

  size_t cverts = 0;
  for (const NVGpath& path : ctx->paths) {
    bool loop = path.closed != 0;
    if (lineJoin == NVG_ROUND)
      cverts += (path.count + path.nbevel * (ncap + 2) + 1) * 2;
    else
      cverts += (path.count + path.nbevel * 5 + 1) * 2;
    if (!loop) cverts += lineCap == NVG_ROUND ? (ncap * 2 + 2) * 2 : (3 + 3) * 2;
  }
  NVGvertex* dst = vertexRoom(ctx, cverts + 16);

  for (NVGpath& path : ctx->paths) {
    Point* pts = ctx->points.data() + path.first;
    path.fill = nullptr;
    path.nfill = 0;
    bool loop = path.closed != 0;
    NVGvertex* start = dst;
    path.stroke = dst;
    int s, e;
    const Point* p0;
    const Point* p1;
    if (loop) {
      p0 = &pts[path.count - 1];
      p1 = &pts[0];
      s = 0;
      e = path.count;
    } else {
      p0 = &pts[0];
      p1 = &pts[1];
      s = 1;
      e = path.count - 1;
    }
    if (path.count < 2) {
      path.nstroke = 0;
      continue;
    }
    if (!loop) {
      float dx = p1->x - p0->x, dy = p1->y - p0->y;
      normalize(&dx, &dy);
      if (lineCap == NVG_BUTT)
        dst = buttCapStart(dst, *p0, dx, dy, w, -aa * 0.5f, aa, u0, u1);
      else if (lineCap == NVG_SQUARE)
        dst = buttCapStart(dst, *p0, dx, dy, w, w - aa, aa, u0, u1);
      else
        dst = roundCapStart(dst, *p0, dx, dy, w, ncap, u0, u1);
    }
    for (int j = s; j < e; ++j) {
      if (pts[j].flags & (nvgi::kBevel | nvgi::kInnerBevel)) {
        if (lineJoin == NVG_ROUND)
          dst = roundJoin(dst, *p0, *p1, w, w, u0, u1, ncap);
        else
          dst = bevelJoin(dst, *p0, *p1, w, w, u0, u1);
      } else {
        dst = vset(dst, p1->x + p1->dmx * w, p1->y + p1->dmy * w, u0, 1);
        dst = vset(dst, p1->x - p1->dmx * w, p1->y - p1->dmy * w, u1, 1);
      }
      p0 = p1;
      p1 = &pts[j + 1 < path.count ? j + 1 : 0];
    }
    if (loop) {
      dst = vset(dst, start[0].x, start[0].y, u0, 1);
      dst = vset(dst, start[1].x, start[1].y, u1, 1);
    } else {
      p1 = &pts[path.count - 1];
      p0 = &pts[path.count - 2];
      float dx = p1->x - p0->x, dy = p1->y - p0->y;
      normalize(&dx, &dy);
      if (lineCap == NVG_BUTT)
        dst = buttCapEnd(dst, *p1, dx, dy, w, -aa * 0.5f, aa, u0, u1);
      else if (lineCap == NVG_SQUARE)
        dst = buttCapEnd(dst, *p1, dx, dy, w, w - aa, aa, u0, u1);
      else
        dst = roundCapEnd(dst, *p1, dx, dy, w, ncap, u0, u1);
    }
    path.nstroke = (int)(dst - start);
  }
}

void expandFill(NVGcontext* ctx, float w, int lineJoin, float miterLimit) {
  float aa = ctx->fringeWidth;
  bool fringe = w > 0.0f;
  calculateJoins(ctx, w, lineJoin, miterLimit);

  size_t cverts = 0;
  for (const NVGpath& path : ctx->paths) {
    cverts += path.count + path.nbevel + 1;
    if (fringe) cverts += (path.count + path.nbevel * 5 + 1) * 2;
  }
  NVGvertex* dst = vertexRoom(ctx, cverts + 16);
  bool convex = ctx->paths.size() == 1 && ctx->paths[0].convex;
  // A convex shape is inset by half the fringe so that the fringe straddles its edge.
  float woff = 0.5f * aa;

  for (NVGpath& path : ctx->paths) {
    Point* pts = ctx->points.data() + path.first;
    NVGvertex* verts = dst;
    path.fill = dst;
    if (fringe) {
      const Point* p0 = &pts[path.count - 1];
      for (int j = 0; j < path.count; ++j) {
        const Point& p1 = pts[j];
        if (p1.flags & nvgi::kBevel) {
          float dlx0 = p0->dy, dly0 = -p0->dx, dlx1 = p1.dy, dly1 = -p1.dx;
          if (p1.flags & nvgi::kLeft) {
            dst = vset(dst, p1.x + p1.dmx * woff, p1.y + p1.dmy * woff, 0.5f, 1);
          } else {
            dst = vset(dst, p1.x + dlx0 * woff, p1.y + dly0 * woff, 0.5f, 1);
            dst = vset(dst, p1.x + dlx1 * woff, p1.y + dly1 * woff, 0.5f, 1);
          }
        } else {
          dst = vset(dst, p1.x + p1.dmx * woff, p1.y + p1.dmy * woff, 0.5f, 1);
        }
        p0 = &p1;
      }
    } else {
      for (int j = 0; j < path.count; ++j) dst = vset(dst, pts[j].x, pts[j].y, 0.5f, 1);
    }
    path.nfill = (int)(dst - verts);

    if (fringe) {
      // The fringe runs from half a fringe inside the edge (full coverage) to half outside (none).
      float lw = woff, rw = w - woff, lu = 0.5f, ru = 1.0f;
      (void)convex;
      verts = dst;
      path.stroke = dst;
      const Point* p0 = &pts[path.count - 1];
      for (int j = 0; j < path.count; ++j) {
        const Point& p1 = pts[j];
        if (p1.flags & (nvgi::kBevel | nvgi::kInnerBevel)) {
          dst = bevelJoin(dst, *p0, p1, lw, rw, lu, ru);
        } else {
          dst = vset(dst, p1.x + p1.dmx * lw, p1.y + p1.dmy * lw, lu, 1);
          dst = vset(dst, p1.x - p1.dmx * rw, p1.y - p1.dmy * rw, ru, 1);
        }
        p0 = &p1;
      }
      dst = vset(dst, verts[0].x, verts[0].y, lu, 1);
      dst = vset(dst, verts[1].x, verts[1].y, ru, 1);
      path.nstroke = (int)(dst - verts);
    } else {
      path.stroke = nullptr;
      path.nstroke = 0;
    }
  }
}

void pathBounds(const NVGpath* paths, int n, float* b) {
  b[0] = b[1] = 1e30f;
  b[2] = b[3] = -1e30f;
  for (int i = 0; i < n; ++i) {
    const NVGpath& p = paths[i];
    for (int k = 0; k < p.nfill; ++k) {
      b[0] = std::min(b[0], p.fill[k].x); b[1] = std::min(b[1], p.fill[k].y);
      b[2] = std::max(b[2], p.fill[k].x); b[3] = std::max(b[3], p.fill[k].y);
    }
    for (int k = 0; k < p.nstroke; ++k) {
      b[0] = std::min(b[0], p.stroke[k].x); b[1] = std::min(b[1], p.stroke[k].y);
      b[2] = std::max(b[2], p.stroke[k].x); b[3] = std::max(b[3], p.stroke[k].y);
    }
  }
}

// Cuts a closed ring at a line, keeping the side where (axis coordinate - at) * side >= 0.
// Winding numbers of the kept side stay as they were, which is all the stencil needs.
std::vector<NVGvertex> clipRing(const std::vector<NVGvertex>& ring, int axis, float at, float side) {
  std::vector<NVGvertex> out;
  size_t n = ring.size();
  for (size_t i = 0; i < n; ++i) {
    const NVGvertex& a = ring[i];
    const NVGvertex& b = ring[(i + 1) % n];
    float da = ((axis == 0 ? a.x : a.y) - at) * side;
    float db = ((axis == 0 ? b.x : b.y) - at) * side;
    if (da >= 0) out.push_back(a);
    if ((da >= 0) != (db >= 0)) {
      float t = da / (da - db);
      out.push_back(NVGvertex{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, 0.5f, 1.0f});
    }
  }
  return out;
}

void splitRing(std::vector<NVGvertex> ring, size_t limit, std::vector<std::vector<NVGvertex>>* out, int depth) {
  if (ring.size() <= limit || depth > 24) {
    if (ring.size() >= 3) out->push_back(std::move(ring));
    return;
  }
  float b[4] = {1e30f, 1e30f, -1e30f, -1e30f};
  for (const NVGvertex& v : ring) {
    b[0] = std::min(b[0], v.x); b[1] = std::min(b[1], v.y);
    b[2] = std::max(b[2], v.x); b[3] = std::max(b[3], v.y);
  }
  int axis = (b[2] - b[0]) >= (b[3] - b[1]) ? 0 : 1;
  float mid = axis == 0 ? (b[0] + b[2]) * 0.5f : (b[1] + b[3]) * 0.5f;
  splitRing(clipRing(ring, axis, mid, -1.0f), limit, out, depth + 1);
  splitRing(clipRing(ring, axis, mid, 1.0f), limit, out, depth + 1);
}

// Hands a fill to the back end in calls of at most NVG_MAX_CALL_VERTICES vertices
// (six of each call's kept for its cover quad). Whole paths are grouped; a path too
// large for one call has its fill cut into pieces along lines through its bounds
// (each drawn through the stencil) and its fringe strip cut into runs.
void submitFill(NVGcontext* ctx, NVGpaint* paint, NVGcompositeOperationState op, NVGscissor* scissor) {
  constexpr int kLimit = NVG_MAX_CALL_VERTICES - 6;
  int npaths = (int)ctx->paths.size();
  long total = 0;
  for (const NVGpath& p : ctx->paths) total += p.nfill + p.nstroke;
  if (total <= kLimit) {
    ctx->params.renderFill(ctx->params.userPtr, paint, op, scissor, ctx->fringeWidth, ctx->bounds,
                           ctx->paths.data(), npaths);
    return;
  }
  std::vector<std::vector<NVGvertex>> rings;  // moving the outer array keeps each ring's storage
  std::vector<NVGpath> pieces;
  std::vector<std::pair<size_t, size_t>> ringPieces;  // piece index, ring index
  for (const NVGpath& p : ctx->paths) {
    if (p.nfill + p.nstroke <= kLimit) {
      pieces.push_back(p);
      continue;
    }
    size_t before = rings.size();
    splitRing(std::vector<NVGvertex>(p.fill, p.fill + p.nfill), kLimit / 2, &rings, 0);
    for (size_t r = before; r < rings.size(); ++r) {
      NVGpath q = p;
      q.fill = nullptr;
      q.nfill = (int)rings[r].size();
      q.stroke = nullptr;
      q.nstroke = 0;
      q.convex = 0;
      ringPieces.push_back({pieces.size(), r});
      pieces.push_back(q);
    }
    for (int s = 0; s + 2 < p.nstroke;) {
      int e = std::min(p.nstroke, s + kLimit / 2);
      NVGpath q = p;
      q.fill = nullptr;
      q.nfill = 0;
      q.stroke = p.stroke + s;
      q.nstroke = e - s;
      q.convex = 0;
      pieces.push_back(q);
      if (e >= p.nstroke) break;
      s = e - 2;
    }
  }
  for (auto [pi, ri] : ringPieces) pieces[pi].fill = rings[ri].data();
  size_t first = 0;
  while (first < pieces.size()) {
    long n = pieces[first].nfill + pieces[first].nstroke;
    size_t last = first + 1;
    while (last < pieces.size() && n + pieces[last].nfill + pieces[last].nstroke <= kLimit) {
      n += pieces[last].nfill + pieces[last].nstroke;
      ++last;
    }
    float b[4];
    pathBounds(pieces.data() + first, (int)(last - first), b);
    ctx->params.renderFill(ctx->params.userPtr, paint, op, scissor, ctx->fringeWidth, b, pieces.data() + first,
                           (int)(last - first));
    first = last;
  }
}

void clearPathCache(NVGcontext* ctx) {
  ctx->points.clear();
  ctx->paths.clear();
}

void setDevicePixelRatio(NVGcontext* ctx, float ratio) {
  if (ratio != ctx->devicePxRatio) clearPathCache(ctx);  // flattened with the old tolerances
  ctx->tessTol = 0.25f / ratio;
  ctx->distTol = 0.01f / ratio;
  ctx->fringeWidth = 1.0f / ratio;
  ctx->devicePxRatio = ratio;
}

void isectRects(float* dst, float ax, float ay, float aw, float ah, float bx, float by, float bw, float bh) {
  float minx = std::max(ax, bx), miny = std::max(ay, by);
  float maxx = std::min(ax + aw, bx + bw), maxy = std::min(ay + ah, by + bh);
  dst[0] = minx;
  dst[1] = miny;
  dst[2] = std::max(0.0f, maxx - minx);
  dst[3] = std::max(0.0f, maxy - miny);
}

}  // namespace

float nvgi::averageScale(const float* t) {
  float sx = std::sqrt(t[0] * t[0] + t[2] * t[2]);
  float sy = std::sqrt(t[1] * t[1] + t[3] * t[3]);
  return (sx + sy) * 0.5f;
}

// ---- Context ----------------------------------------------------------------

NVGcontext* nvgCreateInternal(NVGparams* params) {
  NVGcontext* ctx = new NVGcontext();
  ctx->params = *params;
  nvgSave(ctx);
  nvgReset(ctx);
  setDevicePixelRatio(ctx, 1.0f);
  if (ctx->params.renderCreate && ctx->params.renderCreate(ctx->params.userPtr) == 0) {
    nvgDeleteInternal(ctx);
    return nullptr;
  }
  if (!nvgi::createFonts(ctx)) {
    nvgDeleteInternal(ctx);
    return nullptr;
  }
  return ctx;
}

NVGparams* nvgInternalParams(NVGcontext* ctx) { return &ctx->params; }

void nvgDeleteInternal(NVGcontext* ctx) {
  if (!ctx) return;
  nvgi::deleteKept(ctx);
  nvgi::deleteFonts(ctx);
  for (int& img : ctx->fontImages) {
    if (img) nvgDeleteImage(ctx, img);
    img = 0;
  }
  if (ctx->params.renderDelete) ctx->params.renderDelete(ctx->params.userPtr);
  delete ctx;
}

void nvgBeginFrame(NVGcontext* ctx, float windowWidth, float windowHeight, float devicePixelRatio) {
  ctx->nstates = 0;
  nvgSave(ctx);
  nvgReset(ctx);
  setDevicePixelRatio(ctx, devicePixelRatio > 0 ? devicePixelRatio : 1.0f);
  ctx->params.renderViewport(ctx->params.userPtr, windowWidth, windowHeight, devicePixelRatio);
}

void nvgCancelFrame(NVGcontext* ctx) { ctx->params.renderCancel(ctx->params.userPtr); }

void nvgFlush(NVGcontext* ctx) {
  nvgi::flushTextTexture(ctx);
  ctx->params.renderFlush(ctx->params.userPtr);
}

void nvgEndFrame(NVGcontext* ctx) {
  nvgFlush(ctx);
  nvgi::endFrameFonts(ctx);
}

// ---- Colours ----------------------------------------------------------------

NVGcolor nvgRGB(unsigned char r, unsigned char g, unsigned char b) { return nvgRGBA(r, g, b, 255); }
NVGcolor nvgRGBf(float r, float g, float b) { return nvgRGBAf(r, g, b, 1.0f); }
NVGcolor nvgRGBA(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
  return nvgRGBAf(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}
NVGcolor nvgRGBAf(float r, float g, float b, float a) {
  NVGcolor c;
  c.r = r;
  c.g = g;
  c.b = b;
  c.a = a;
  return c;
}
NVGcolor nvgTransRGBA(NVGcolor c, unsigned char a) {
  c.a = a / 255.0f;
  return c;
}
NVGcolor nvgTransRGBAf(NVGcolor c, float a) {
  c.a = a;
  return c;
}
NVGcolor nvgLerpRGBA(NVGcolor c0, NVGcolor c1, float u) {
  u = clampf(u, 0, 1);
  NVGcolor c;
  for (int i = 0; i < 4; ++i) c.rgba[i] = c0.rgba[i] * (1 - u) + c1.rgba[i] * u;
  return c;
}
NVGcolor nvgHSL(float h, float s, float l) { return nvgHSLA(h, s, l, 255); }
NVGcolor nvgHSLA(float h, float s, float l, unsigned char a) {
  h = std::fmod(h, 1.0f);
  if (h < 0) h += 1;
  s = clampf(s, 0, 1);
  l = clampf(l, 0, 1);
  float m2 = l <= 0.5f ? l * (1 + s) : l + s - l * s;
  float m1 = 2 * l - m2;
  NVGcolor c;
  c.r = clampf(hue(h + 1.0f / 3.0f, m1, m2), 0, 1);
  c.g = clampf(hue(h, m1, m2), 0, 1);
  c.b = clampf(hue(h - 1.0f / 3.0f, m1, m2), 0, 1);
  c.a = a / 255.0f;
  return c;
}

// ---- Transforms -------------------------------------------------------------

void nvgTransformIdentity(float* t) {
  t[0] = 1; t[1] = 0; t[2] = 0; t[3] = 1; t[4] = 0; t[5] = 0;
}
void nvgTransformTranslate(float* t, float tx, float ty) {
  t[0] = 1; t[1] = 0; t[2] = 0; t[3] = 1; t[4] = tx; t[5] = ty;
}
void nvgTransformScale(float* t, float sx, float sy) {
  t[0] = sx; t[1] = 0; t[2] = 0; t[3] = sy; t[4] = 0; t[5] = 0;
}
void nvgTransformRotate(float* t, float a) {
  float cs = std::cos(a), sn = std::sin(a);
  t[0] = cs; t[1] = sn; t[2] = -sn; t[3] = cs; t[4] = 0; t[5] = 0;
}
void nvgTransformSkewX(float* t, float a) {
  t[0] = 1; t[1] = 0; t[2] = std::tan(a); t[3] = 1; t[4] = 0; t[5] = 0;
}
void nvgTransformSkewY(float* t, float a) {
  t[0] = 1; t[1] = std::tan(a); t[2] = 0; t[3] = 1; t[4] = 0; t[5] = 0;
}
// t = t then s (s applied after t).
void nvgTransformMultiply(float* t, const float* s) {
  float t0 = t[0] * s[0] + t[1] * s[2];
  float t2 = t[2] * s[0] + t[3] * s[2];
  float t4 = t[4] * s[0] + t[5] * s[2] + s[4];
  t[1] = t[0] * s[1] + t[1] * s[3];
  t[3] = t[2] * s[1] + t[3] * s[3];
  t[5] = t[4] * s[1] + t[5] * s[3] + s[5];
  t[0] = t0;
  t[2] = t2;
  t[4] = t4;
}
void nvgTransformPremultiply(float* t, const float* s) {
  float s2[6];
  std::memcpy(s2, s, sizeof(s2));
  nvgTransformMultiply(s2, t);
  std::memcpy(t, s2, sizeof(s2));
}
int nvgTransformInverse(float* inv, const float* t) {
  double det = (double)t[0] * t[3] - (double)t[2] * t[1];
  if (det > -1e-6 && det < 1e-6) {
    nvgTransformIdentity(inv);
    return 0;
  }
  double invdet = 1.0 / det;
  inv[0] = (float)(t[3] * invdet);
  inv[2] = (float)(-t[2] * invdet);
  inv[4] = (float)(((double)t[2] * t[5] - (double)t[3] * t[4]) * invdet);
  inv[1] = (float)(-t[1] * invdet);
  inv[3] = (float)(t[0] * invdet);
  inv[5] = (float)(((double)t[1] * t[4] - (double)t[0] * t[5]) * invdet);
  return 1;
}
void nvgTransformPoint(float* dx, float* dy, const float* t, float sx, float sy) {
  float x = sx * t[0] + sy * t[2] + t[4];
  float y = sx * t[1] + sy * t[3] + t[5];
  *dx = x;
  *dy = y;
}
float nvgDegToRad(float deg) { return deg / 180.0f * kPi; }
float nvgRadToDeg(float rad) { return rad / kPi * 180.0f; }

void nvgResetTransform(NVGcontext* ctx) { nvgTransformIdentity(nvgi::state(ctx)->xform); }
void nvgTransform(NVGcontext* ctx, float a, float b, float c, float d, float e, float f) {
  float t[6] = {a, b, c, d, e, f};
  nvgTransformPremultiply(nvgi::state(ctx)->xform, t);
}
void nvgTranslate(NVGcontext* ctx, float x, float y) {
  float t[6];
  nvgTransformTranslate(t, x, y);
  nvgTransformPremultiply(nvgi::state(ctx)->xform, t);
}
void nvgRotate(NVGcontext* ctx, float angle) {
  float t[6];
  nvgTransformRotate(t, angle);
  nvgTransformPremultiply(nvgi::state(ctx)->xform, t);
}
void nvgSkewX(NVGcontext* ctx, float angle) {
  float t[6];
  nvgTransformSkewX(t, angle);
  nvgTransformPremultiply(nvgi::state(ctx)->xform, t);
}
void nvgSkewY(NVGcontext* ctx, float angle) {
  float t[6];
  nvgTransformSkewY(t, angle);
  nvgTransformPremultiply(nvgi::state(ctx)->xform, t);
}
void nvgScale(NVGcontext* ctx, float x, float y) {
  float t[6];
  nvgTransformScale(t, x, y);
  nvgTransformPremultiply(nvgi::state(ctx)->xform, t);
}
void nvgCurrentTransform(NVGcontext* ctx, float* xform) {
  if (xform) std::memcpy(xform, nvgi::state(ctx)->xform, sizeof(float) * 6);
}

// ---- State ------------------------------------------------------------------

void nvgSave(NVGcontext* ctx) {
  if (ctx->nstates >= nvgi::kMaxStates) return;
  if (ctx->nstates > 0) ctx->states[ctx->nstates] = ctx->states[ctx->nstates - 1];
  ctx->nstates++;
}

void nvgRestore(NVGcontext* ctx) {
  if (ctx->nstates <= 1) return;
  ctx->nstates--;
}

void nvgReset(NVGcontext* ctx) {
  State* st = nvgi::state(ctx);
  std::memset(st, 0, sizeof(*st));
  setPaintColor(&st->fill, nvgRGBA(255, 255, 255, 255));
  setPaintColor(&st->stroke, nvgRGBA(0, 0, 0, 255));
  st->composite = compositeFor(NVG_SOURCE_OVER);
  st->shapeAntiAlias = 1;
  st->strokeWidth = 1.0f;
  st->miterLimit = 10.0f;
  st->lineCap = NVG_BUTT;
  st->lineJoin = NVG_MITER;
  st->alpha = 1.0f;
  nvgTransformIdentity(st->xform);
  st->scissor.extent[0] = -1.0f;
  st->scissor.extent[1] = -1.0f;
  st->fontSize = 16.0f;
  st->letterSpacing = 0.0f;
  st->lineHeight = 1.0f;
  st->fontBlur = 0.0f;
  st->textAlign = NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE;
  st->fontId = 0;
}

void nvgShapeAntiAlias(NVGcontext* ctx, int enabled) { nvgi::state(ctx)->shapeAntiAlias = enabled; }
void nvgStrokeWidth(NVGcontext* ctx, float width) { nvgi::state(ctx)->strokeWidth = width; }
void nvgMiterLimit(NVGcontext* ctx, float limit) { nvgi::state(ctx)->miterLimit = limit; }
void nvgLineCap(NVGcontext* ctx, int cap) { nvgi::state(ctx)->lineCap = cap; }
void nvgLineJoin(NVGcontext* ctx, int join) { nvgi::state(ctx)->lineJoin = join; }
void nvgGlobalAlpha(NVGcontext* ctx, float alpha) { nvgi::state(ctx)->alpha = alpha; }
void nvgStrokeColor(NVGcontext* ctx, NVGcolor color) { setPaintColor(&nvgi::state(ctx)->stroke, color); }
void nvgFillColor(NVGcontext* ctx, NVGcolor color) { setPaintColor(&nvgi::state(ctx)->fill, color); }
void nvgStrokePaint(NVGcontext* ctx, NVGpaint paint) {
  State* st = nvgi::state(ctx);
  st->stroke = paint;
  nvgTransformMultiply(st->stroke.xform, st->xform);
}
void nvgFillPaint(NVGcontext* ctx, NVGpaint paint) {
  State* st = nvgi::state(ctx);
  st->fill = paint;
  nvgTransformMultiply(st->fill.xform, st->xform);
}

void nvgGlobalCompositeOperation(NVGcontext* ctx, int op) { nvgi::state(ctx)->composite = compositeFor(op); }
void nvgGlobalCompositeBlendFunc(NVGcontext* ctx, int sfactor, int dfactor) {
  nvgGlobalCompositeBlendFuncSeparate(ctx, sfactor, dfactor, sfactor, dfactor);
}
void nvgGlobalCompositeBlendFuncSeparate(NVGcontext* ctx, int srcRGB, int dstRGB, int srcAlpha, int dstAlpha) {
  nvgi::state(ctx)->composite = NVGcompositeOperationState{srcRGB, dstRGB, srcAlpha, dstAlpha};
}

// ---- Images -----------------------------------------------------------------

int nvgCreateImageRGBA(NVGcontext* ctx, int w, int h, int imageFlags, const unsigned char* data) {
  return ctx->params.renderCreateTexture(ctx->params.userPtr, NVG_TEXTURE_RGBA, w, h, imageFlags, data);
}
void nvgUpdateImage(NVGcontext* ctx, int image, const unsigned char* data) {
  int w = 0, h = 0;
  if (!ctx->params.renderGetTextureSize(ctx->params.userPtr, image, &w, &h)) return;
  ctx->params.renderUpdateTexture(ctx->params.userPtr, image, 0, 0, w, h, data);
}
void nvgImageSize(NVGcontext* ctx, int image, int* w, int* h) {
  int ww = 0, hh = 0;
  ctx->params.renderGetTextureSize(ctx->params.userPtr, image, &ww, &hh);
  if (w) *w = ww;
  if (h) *h = hh;
}
void nvgDeleteImage(NVGcontext* ctx, int image) { ctx->params.renderDeleteTexture(ctx->params.userPtr, image); }

// ---- Paints -----------------------------------------------------------------

NVGpaint nvgLinearGradient(NVGcontext*, float sx, float sy, float ex, float ey, NVGcolor icol, NVGcolor ocol) {
  NVGpaint p;
  std::memset(&p, 0, sizeof(p));
  const float large = 1e5f;
  float dx = ex - sx, dy = ey - sy;
  float d = std::sqrt(dx * dx + dy * dy);
  if (d > 0.0001f) {
    dx /= d;
    dy /= d;
  } else {
    dx = 0;
    dy = 1;
  }
  // A box far larger than anything drawn, whose one edge runs across the gradient.
  p.xform[0] = dy;
  p.xform[1] = -dx;
  p.xform[2] = dx;
  p.xform[3] = dy;
  p.xform[4] = sx - dx * large;
  p.xform[5] = sy - dy * large;
  p.extent[0] = large;
  p.extent[1] = large + d * 0.5f;
  p.radius = 0.0f;
  p.feather = std::max(1.0f, d);
  p.innerColor = icol;
  p.outerColor = ocol;
  return p;
}

NVGpaint nvgRadialGradient(NVGcontext*, float cx, float cy, float inr, float outr, NVGcolor icol, NVGcolor ocol) {
  NVGpaint p;
  std::memset(&p, 0, sizeof(p));
  float r = (inr + outr) * 0.5f, f = outr - inr;
  nvgTransformTranslate(p.xform, cx, cy);
  p.extent[0] = r;
  p.extent[1] = r;
  p.radius = r;
  p.feather = std::max(1.0f, f);
  p.innerColor = icol;
  p.outerColor = ocol;
  return p;
}

NVGpaint nvgBoxGradient(NVGcontext*, float x, float y, float w, float h, float r, float f, NVGcolor icol,
                        NVGcolor ocol) {
  NVGpaint p;
  std::memset(&p, 0, sizeof(p));
  nvgTransformTranslate(p.xform, x + w * 0.5f, y + h * 0.5f);
  p.extent[0] = w * 0.5f;
  p.extent[1] = h * 0.5f;
  p.radius = r;
  p.feather = std::max(1.0f, f);
  p.innerColor = icol;
  p.outerColor = ocol;
  return p;
}

NVGpaint nvgImagePattern(NVGcontext*, float cx, float cy, float w, float h, float angle, int image, float alpha) {
  NVGpaint p;
  std::memset(&p, 0, sizeof(p));
  nvgTransformRotate(p.xform, angle);
  p.xform[4] = cx;
  p.xform[5] = cy;
  p.extent[0] = w;
  p.extent[1] = h;
  p.image = image;
  p.innerColor = p.outerColor = nvgRGBAf(1, 1, 1, alpha);
  return p;
}

// ---- Scissor ----------------------------------------------------------------

void nvgScissor(NVGcontext* ctx, float x, float y, float w, float h) {
  State* st = nvgi::state(ctx);
  w = std::max(0.0f, w);
  h = std::max(0.0f, h);
  nvgTransformIdentity(st->scissor.xform);
  st->scissor.xform[4] = x + w * 0.5f;
  st->scissor.xform[5] = y + h * 0.5f;
  nvgTransformMultiply(st->scissor.xform, st->xform);
  st->scissor.extent[0] = w * 0.5f;
  st->scissor.extent[1] = h * 0.5f;
}

void nvgIntersectScissor(NVGcontext* ctx, float x, float y, float w, float h) {
  State* st = nvgi::state(ctx);
  if (st->scissor.extent[0] < 0) {
    nvgScissor(ctx, x, y, w, h);
    return;
  }
  // The old scissor's centre and half sizes, seen in the current space, as an axis-aligned box.
  float pxform[6], invxform[6];
  std::memcpy(pxform, st->scissor.xform, sizeof(pxform));
  float ex = st->scissor.extent[0], ey = st->scissor.extent[1];
  nvgTransformInverse(invxform, st->xform);
  nvgTransformMultiply(pxform, invxform);
  float tex = ex * std::fabs(pxform[0]) + ey * std::fabs(pxform[2]);
  float tey = ex * std::fabs(pxform[1]) + ey * std::fabs(pxform[3]);
  float rect[4];
  isectRects(rect, pxform[4] - tex, pxform[5] - tey, tex * 2, tey * 2, x, y, w, h);
  nvgScissor(ctx, rect[0], rect[1], rect[2], rect[3]);
}

void nvgResetScissor(NVGcontext* ctx) {
  State* st = nvgi::state(ctx);
  std::memset(st->scissor.xform, 0, sizeof(st->scissor.xform));
  st->scissor.extent[0] = -1.0f;
  st->scissor.extent[1] = -1.0f;
}

// ---- Paths ------------------------------------------------------------------

void nvgBeginPath(NVGcontext* ctx) {
  ctx->commands.clear();
  clearPathCache(ctx);
}

void nvgMoveTo(NVGcontext* ctx, float x, float y) {
  float v[] = {(float)kMoveTo, x, y};
  appendCommands(ctx, v, 3);
}

void nvgLineTo(NVGcontext* ctx, float x, float y) {
  float v[] = {(float)kLineTo, x, y};
  appendCommands(ctx, v, 3);
}

void nvgBezierTo(NVGcontext* ctx, float c1x, float c1y, float c2x, float c2y, float x, float y) {
  float v[] = {(float)kBezierTo, c1x, c1y, c2x, c2y, x, y};
  appendCommands(ctx, v, 7);
}

void nvgQuadTo(NVGcontext* ctx, float cx, float cy, float x, float y) {
  // The current point is kept transformed: take it back to user space.
  float inv[6], x0, y0;
  nvgTransformInverse(inv, nvgi::state(ctx)->xform);
  nvgTransformPoint(&x0, &y0, inv, ctx->commandX, ctx->commandY);
  float v[] = {(float)kBezierTo,
               x0 + 2.0f / 3.0f * (cx - x0),
               y0 + 2.0f / 3.0f * (cy - y0),
               x + 2.0f / 3.0f * (cx - x),
               y + 2.0f / 3.0f * (cy - y),
               x,
               y};
  appendCommands(ctx, v, 7);
}

void nvgArcTo(NVGcontext* ctx, float x1, float y1, float x2, float y2, float radius) {
  if (ctx->commands.empty()) return;
  float inv[6], x0, y0;
  nvgTransformInverse(inv, nvgi::state(ctx)->xform);
  nvgTransformPoint(&x0, &y0, inv, ctx->commandX, ctx->commandY);
  float tol = ctx->distTol;
  if (ptEquals(x0, y0, x1, y1, tol) || ptEquals(x1, y1, x2, y2, tol) ||
      distPtSeg(x1, y1, x0, y0, x2, y2) < tol * tol || radius < tol) {
    nvgLineTo(ctx, x1, y1);
    return;
  }
  float dx0 = x0 - x1, dy0 = y0 - y1, dx1 = x2 - x1, dy1 = y2 - y1;
  normalize(&dx0, &dy0);
  normalize(&dx1, &dy1);
  float a = std::acos(dx0 * dx1 + dy0 * dy1);
  float d = radius / std::tan(a / 2.0f);
  if (d > 10000.0f) {
    nvgLineTo(ctx, x1, y1);
    return;
  }
  float cx, cy, a0, a1;
  int dir;
  if (cross(dx0, dy0, dx1, dy1) > 0.0f) {
    cx = x1 + dx0 * d + dy0 * radius;
    cy = y1 + dy0 * d + -dx0 * radius;
    a0 = std::atan2(dx0, -dy0);
    a1 = std::atan2(-dx1, dy1);
    dir = NVG_CW;
  } else {
    cx = x1 + dx0 * d + -dy0 * radius;
    cy = y1 + dy0 * d + dx0 * radius;
    a0 = std::atan2(-dx0, dy0);
    a1 = std::atan2(dx1, -dy1);
    dir = NVG_CCW;
  }
  nvgArc(ctx, cx, cy, radius, a0, a1, dir);
}

void nvgClosePath(NVGcontext* ctx) {
  float v[] = {(float)kClose};
  appendCommands(ctx, v, 1);
}

void nvgPathWinding(NVGcontext* ctx, int dir) {
  float v[] = {(float)kWinding, (float)dir};
  appendCommands(ctx, v, 2);
}

void nvgArc(NVGcontext* ctx, float cx, float cy, float r, float a0, float a1, int dir) {
  int move = ctx->commands.empty() ? kMoveTo : kLineTo;
  float da = a1 - a0;
  if (dir == NVG_CW) {
    if (std::fabs(da) >= kPi * 2) {
      da = kPi * 2;
    } else {
      while (da < 0.0f) da += kPi * 2;
    }
  } else {
    if (std::fabs(da) >= kPi * 2) {
      da = -kPi * 2;
    } else {
      while (da > 0.0f) da -= kPi * 2;
    }
  }
  // At most a quarter turn per cubic.
  int ndivs = std::clamp((int)(std::fabs(da) / (kPi * 0.5f) + 0.5f), 1, 5);
  float hda = (da / (float)ndivs) / 2.0f;
  float kappa = std::fabs(4.0f / 3.0f * (1.0f - std::cos(hda)) / std::sin(hda));
  if (dir == NVG_CCW) kappa = -kappa;
  float vals[3 + 5 * 7];
  int nvals = 0;
  float px = 0, py = 0, ptanx = 0, ptany = 0;
  for (int i = 0; i <= ndivs; ++i) {
    float a = a0 + da * (i / (float)ndivs);
    float dx = std::cos(a), dy = std::sin(a);
    float x = cx + dx * r, y = cy + dy * r;
    float tanx = -dy * r * kappa, tany = dx * r * kappa;
    if (i == 0) {
      vals[nvals++] = (float)move;
      vals[nvals++] = x;
      vals[nvals++] = y;
    } else {
      vals[nvals++] = (float)kBezierTo;
      vals[nvals++] = px + ptanx;
      vals[nvals++] = py + ptany;
      vals[nvals++] = x - tanx;
      vals[nvals++] = y - tany;
      vals[nvals++] = x;
      vals[nvals++] = y;
    }
    px = x;
    py = y;
    ptanx = tanx;
    ptany = tany;
  }
  appendCommands(ctx, vals, nvals);
}

void nvgRect(NVGcontext* ctx, float x, float y, float w, float h) {
  float v[] = {(float)kMoveTo, x, y, (float)kLineTo, x, y + h, (float)kLineTo, x + w, y + h,
               (float)kLineTo, x + w, y, (float)kClose};
  appendCommands(ctx, v, 13);
}

void nvgRoundedRect(NVGcontext* ctx, float x, float y, float w, float h, float r) {
  nvgRoundedRectVarying(ctx, x, y, w, h, r, r, r, r);
}

void nvgRoundedRectVarying(NVGcontext* ctx, float x, float y, float w, float h, float radTopLeft,
                           float radTopRight, float radBottomRight, float radBottomLeft) {
  if (radTopLeft < 0.1f && radTopRight < 0.1f && radBottomRight < 0.1f && radBottomLeft < 0.1f) {
    nvgRect(ctx, x, y, w, h);
    return;
  }
  float halfw = std::fabs(w) * 0.5f, halfh = std::fabs(h) * 0.5f;
  float sx = w < 0 ? -1.0f : 1.0f, sy = h < 0 ? -1.0f : 1.0f;
  float rxBL = std::min(radBottomLeft, halfw) * sx, ryBL = std::min(radBottomLeft, halfh) * sy;
  float rxBR = std::min(radBottomRight, halfw) * sx, ryBR = std::min(radBottomRight, halfh) * sy;
  float rxTR = std::min(radTopRight, halfw) * sx, ryTR = std::min(radTopRight, halfh) * sy;
  float rxTL = std::min(radTopLeft, halfw) * sx, ryTL = std::min(radTopLeft, halfh) * sy;
  const float k = 1.0f - kKappa90;
  float v[] = {(float)kMoveTo, x, y + ryTL,
               (float)kLineTo, x, y + h - ryBL,
               (float)kBezierTo, x, y + h - ryBL * k, x + rxBL * k, y + h, x + rxBL, y + h,
               (float)kLineTo, x + w - rxBR, y + h,
               (float)kBezierTo, x + w - rxBR * k, y + h, x + w, y + h - ryBR * k, x + w, y + h - ryBR,
               (float)kLineTo, x + w, y + ryTR,
               (float)kBezierTo, x + w, y + ryTR * k, x + w - rxTR * k, y, x + w - rxTR, y,
               (float)kLineTo, x + rxTL, y,
               (float)kBezierTo, x + rxTL * k, y, x, y + ryTL * k, x, y + ryTL,
               (float)kClose};
  appendCommands(ctx, v, (int)(sizeof(v) / sizeof(v[0])));
}

void nvgEllipse(NVGcontext* ctx, float cx, float cy, float rx, float ry) {
  const float kx = rx * kKappa90, ky = ry * kKappa90;
  float v[] = {(float)kMoveTo, cx - rx, cy,
               (float)kBezierTo, cx - rx, cy + ky, cx - kx, cy + ry, cx, cy + ry,
               (float)kBezierTo, cx + kx, cy + ry, cx + rx, cy + ky, cx + rx, cy,
               (float)kBezierTo, cx + rx, cy - ky, cx + kx, cy - ry, cx, cy - ry,
               (float)kBezierTo, cx - kx, cy - ry, cx - rx, cy - ky, cx - rx, cy,
               (float)kClose};
  appendCommands(ctx, v, (int)(sizeof(v) / sizeof(v[0])));
}

void nvgCircle(NVGcontext* ctx, float cx, float cy, float r) { nvgEllipse(ctx, cx, cy, r, r); }

void nvgFill(NVGcontext* ctx) {
  State* st = nvgi::state(ctx);
  NVGpaint fillPaint = st->fill;
  flattenPaths(ctx);  // kept from a fill or stroke of the same path
  if (ctx->paths.empty()) return;
  bool aa = ctx->params.edgeAntiAlias && st->shapeAntiAlias;
  expandFill(ctx, aa ? ctx->fringeWidth : 0.0f, NVG_MITER, 2.4f);
  fillPaint.innerColor.a *= st->alpha;
  fillPaint.outerColor.a *= st->alpha;
  submitFill(ctx, &fillPaint, st->composite, &st->scissor);
}

void nvgStroke(NVGcontext* ctx) {
  State* st = nvgi::state(ctx);
  float scale = nvgi::averageScale(st->xform);
  float strokeWidth = clampf(st->strokeWidth * scale, 0.0f, 200.0f);
  NVGpaint strokePaint = st->stroke;
  if (strokeWidth < ctx->fringeWidth) {
    // Thinner than a pixel: keep it a pixel wide and fade it by its coverage.
    float alpha = clampf(strokeWidth / ctx->fringeWidth, 0.0f, 1.0f);
    strokePaint.innerColor.a *= alpha * alpha;
    strokePaint.outerColor.a *= alpha * alpha;
    strokeWidth = ctx->fringeWidth;
  }
  strokePaint.innerColor.a *= st->alpha;
  strokePaint.outerColor.a *= st->alpha;
  flattenPaths(ctx);
  if (ctx->paths.empty()) return;
  bool aa = ctx->params.edgeAntiAlias && st->shapeAntiAlias;
  expandStroke(ctx, strokeWidth * 0.5f, aa ? ctx->fringeWidth : 0.0f, st->lineCap, st->lineJoin, st->miterLimit);
  // Strokes are drawn without a stencil, so paths are handed on in groups that fit one call.
  size_t first = 0;
  while (first < ctx->paths.size()) {
    long n = ctx->paths[first].nstroke;
    size_t last = first + 1;
    while (last < ctx->paths.size() && n + ctx->paths[last].nstroke <= NVG_MAX_CALL_VERTICES) {
      n += ctx->paths[last].nstroke;
      ++last;
    }
    ctx->params.renderStroke(ctx->params.userPtr, &strokePaint, st->composite, &st->scissor, ctx->fringeWidth,
                             strokeWidth, ctx->paths.data() + first, (int)(last - first));
    first = last;
  }
}
