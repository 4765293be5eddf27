#pragma once
// One GPU pass of an effect stack, as the effects describe it and the GPU
// pass runner draws it: a fragment program by name, 32 float parameters and
// optionally a data table, a matte and a mesh shared between passes.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quor {

// A data table of RGBA half floats (width × height × 4 values). The hash of
// its texels is its cache key: equal tables are uploaded once.
struct FxLut {
    int32_t width = 0, height = 0;
    std::vector<uint16_t> texels;
    uint64_t hash = 0;
};

struct FxMatte;

// Where a matte can be fetched again after its bytes were dropped.
class FxMatteSource {
public:
    virtual ~FxMatteSource() = default;
    // The matte again, or none when its cache no longer holds it.
    virtual std::shared_ptr<const FxMatte> matte() const = 0;
};

// An 8-bit matte (width × height bytes), cached on the GPU under its key.
struct FxMatte {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> bytes;
    uint64_t key = 0;
    std::shared_ptr<const FxMatteSource> source;
};

// Geometry drawn with a program of its own in place of the full-target quad.
class FxMesh {
public:
    virtual ~FxMesh() = default;
    // The mesh's bgfx program handle.
    virtual uint16_t program() const = 0;
    // Sets the vertex and index buffers for the next submit; false when the
    // frame has no room for them.
    virtual bool setBuffers() const = 0;
};

struct FxPass {
    FxPass() = default;
    explicit FxPass(std::string name) : program(std::move(name)) {}

    std::string program;
    std::array<float, 16> fx{};      // u_fx
    std::array<float, 16> fxMore{};  // u_fxMore
    uint8_t newSource = 0;           // this pass's input is the source from here on
    std::shared_ptr<const FxLut> lut;
    std::shared_ptr<const FxMesh> mesh;
    std::shared_ptr<const FxMatte> matte;
};

}  // namespace quor
