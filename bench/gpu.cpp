// The GPU layer against raw GL calls on the same device: a full 1080p
// RGBA16F pass and a 1080p read-back. Passes ping-pong between two targets
// so that each depends on the one before (a software rasterizer may skip
// work that nothing reads).
#include "cq/gpu/gpu.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kW = 1920, kH = 1080;

bool started() {
  static bool ok = cq::gpu::ensureRunning();
  return ok;
}

void LayerPass(benchmark::State& st) {
  if (!started()) return st.SkipWithError("no GPU device");
  int32_t fb[2] = {}, tex[2] = {};
  for (int i = 0; i < 2; ++i) cq::gpu::makeFrameBuffer(fb[i], tex[i], kW, kH, cq::gpu::RGBA16F, false, false);
  cq::gpu::beginTargetPass(fb[0], 0.25f, 0.5f, 0.75f, 1, false);
  cq::gpu::submitFrame();
  int i = 0;
  for (auto _ : st) {
    cq::gpu::blit(tex[i], kW, kH, 0, 0, kW, kH, fb[1 - i], 0, 0, kW, kH, true, false);
    cq::gpu::submitFrame();
    glFinish();
    i = 1 - i;
  }
  for (int k = 0; k < 2; ++k) cq::gpu::releaseFrameBuffer(fb[k], tex[k]);
  cq::gpu::submitFrame();
}

GLuint compile(GLenum stage, const char* src) {
  GLuint s = glCreateShader(stage);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  return s;
}

void RawGlPass(benchmark::State& st) {
  if (!started()) return st.SkipWithError("no GPU device");
  const char* vs = "#version 330 core\nin vec2 a_position; in vec2 a_texcoord0; out vec2 v;\n"
                   "void main() { v = a_texcoord0; gl_Position = vec4(a_position, 0.0, 1.0); }\n";
  const char* fs = "#version 330 core\nuniform sampler2D s_tex; in vec2 v; out vec4 c;\n"
                   "void main() { c = texture(s_tex, v); }\n";
  GLuint prog = glCreateProgram();
  glAttachShader(prog, compile(GL_VERTEX_SHADER, vs));
  glAttachShader(prog, compile(GL_FRAGMENT_SHADER, fs));
  glBindAttribLocation(prog, 0, "a_position");
  glBindAttribLocation(prog, 1, "a_texcoord0");
  glLinkProgram(prog);
  GLuint tex[2], fbo[2], vao, vbo;
  glGenTextures(2, tex);
  glGenFramebuffers(2, fbo);
  for (int i = 0; i < 2; ++i) {
    glBindTexture(GL_TEXTURE_2D, tex[i]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, kW, kH, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo[i]);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex[i], 0);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, fbo[0]);
  glClearColor(0.25f, 0.5f, 0.75f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const float quad[] = {-1, 1, 0, 0, 1, 1, 1, 0, 1, -1, 1, 1, -1, 1, 0, 0, 1, -1, 1, 1, -1, -1, 0, 1};
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
  glUseProgram(prog);
  glUniform1i(glGetUniformLocation(prog, "s_tex"), 0);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glViewport(0, 0, kW, kH);
  glActiveTexture(GL_TEXTURE0);
  glBindSampler(0, 0);
  int i = 0;
  for (auto _ : st) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo[1 - i]);
    glBindTexture(GL_TEXTURE_2D, tex[i]);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glFinish();
    i = 1 - i;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(2, fbo);
  glDeleteTextures(2, tex);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  glDeleteProgram(prog);
}

void LayerReadBack(benchmark::State& st) {
  if (!started()) return st.SkipWithError("no GPU device");
  int32_t fb = 0, tex = 0;
  cq::gpu::makeFrameBuffer(fb, tex, kW, kH, cq::gpu::RGBA8, false, false);
  cq::gpu::beginTargetPass(fb, 0.25f, 0.5f, 0.75f, 1, false);
  cq::gpu::submitFrame();
  std::vector<uint8_t> out(size_t(kW) * kH * 4);
  for (auto _ : st) {
    bool ok = cq::gpu::readTexturePixels(tex, 0, 0, kW, kH, cq::gpu::ReadRGBA8, out.data(), kW * 4);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(out.data());
  }
  cq::gpu::releaseFrameBuffer(fb, tex);
  cq::gpu::submitFrame();
}

void RawGlReadBack(benchmark::State& st) {
  if (!started()) return st.SkipWithError("no GPU device");
  GLuint tex;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  std::vector<uint8_t> in(size_t(kW) * kH * 4, 0x40), out(in.size());
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, in.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (auto _ : st) {
    glBindTexture(GL_TEXTURE_2D, tex);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  glDeleteTextures(1, &tex);
}

void configure(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true)->MinTime(0.5);
}

}  // namespace

BENCHMARK(LayerPass)->Apply(configure);
BENCHMARK(RawGlPass)->Apply(configure);
BENCHMARK(LayerReadBack)->Apply(configure);
BENCHMARK(RawGlReadBack)->Apply(configure);

BENCHMARK_MAIN();
