#pragma once
// A colour look-up table: an optional 1D shaper per channel followed by an
// optional 3D table, each over its own input domain.

#include <cstdint>
#include <string>
#include <vector>

namespace dravkit::ui {

struct Lut {
  std::string name;
  int32_t size1d = 0;               // entries per channel, 0 for none
  std::vector<float> entries1d;     // RGB triples
  float min1d[3] = {0, 0, 0};
  float max1d[3] = {1, 1, 1};
  int32_t size3d = 0;               // entries per axis, 0 for none
  std::vector<float> entries3d;     // RGB triples, red changing fastest
  float min3d[3] = {0, 0, 0};
  float max3d[3] = {1, 1, 1};

  bool has1d() const { return size1d > 0 && entries1d.size() >= size_t(size1d) * 3; }
  bool has3d() const {
    return size3d > 0 && entries3d.size() >= size_t(size3d) * size_t(size3d) * size_t(size3d) * 3;
  }
  // The shaper, then the 3D table with trilinear interpolation; a table
  // whose entries are short of its size is skipped.
  void apply(float* rgb) const;
  // A text that changes with every table entry, size and domain: two LUTs of
  // one name, or a LUT edited on disk, never share cached tables or keys.
  std::string contentKey() const;
};

}  // namespace dravkit::ui
