#pragma once
// What the test run saw before and while the GPU layer started (the start
// happens once per process, in the environment set up before every test).

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace gputest {

struct StartRecord {
  std::string describeBefore;
  std::string pixelsErrorBefore;
  std::string earlyPostError;
  bool startedByWorker = false;
  bool earlyWorkRanOnUiThread = false;
  bool started = false;
};

const StartRecord& startRecord();

// Test binaries run side by side under one scratch home: a GPU test binary
// writes its log file in a folder of its own, set before the first line.
inline void ownLogFolder(const char* name) {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data) setenv("XDG_DATA_HOME", (std::string(data) + "/" + name).c_str(), 1);
}
// Log lines under "gpu" and error lines, in order, since the run began.
std::vector<std::string> gpuLines();

// RGBA8 pixels of a texture rectangle read back through the layer.
std::vector<uint8_t> readRgba8(int32_t texture, int32_t x, int32_t y, int32_t w, int32_t h);

}  // namespace gputest
