#pragma once
// Packed RGBA pixels to the Y'CbCr planes the ProRes encoder takes.

#include "dravkit/prores/decoder.h"

namespace dravkit::prores {

// Converts a width x height picture of the given packed format into planes
// already sized in `planes` (its chroma format, alpha plane and bit depth
// choose what is made), with the luma weights of `matrixCoefficients`.
void convertPacked(const void* pixels, int rowBytes, int format, int matrixCoefficients, PlanarFrame& planes);

}  // namespace dravkit::prores
