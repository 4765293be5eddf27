#pragma once
// How many pictures a pass drew at each size, in the order the sizes were
// first met: the passes' statistics lines list them.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cq::gpu {

struct SizeTally {
  std::vector<std::pair<std::pair<int32_t, int32_t>, int64_t>> counts;

  void add(int32_t width, int32_t height) {
    auto it = std::find_if(counts.begin(), counts.end(),
                           [&](const auto& e) { return e.first == std::make_pair(width, height); });
    if (it == counts.end())
      counts.push_back({{width, height}, 1});
    else
      ++it->second;
  }
  // "1920x1080, 640x360".
  std::string list() const {
    std::string text;
    for (const auto& e : counts)
      text += (text.empty() ? "" : ", ") + std::to_string(e.first.first) + "x" + std::to_string(e.first.second);
    return text;
  }
};

}  // namespace cq::gpu
