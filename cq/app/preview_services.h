#pragma once
// What source previews are made with: the media probe, borrowed movie
// decoders, the still reader and the JPEG writer.

#include "quor/library/source_preview.h"

namespace cq::app {

quor::preview::PreviewServices previewServices();

// A picture as JPEG bytes at most `longestSide` on its longer side (never
// enlarged, each side at least 1); empty on failure.
std::string previewJpeg(const quor::preview::PreviewPicture& picture, int longestSide, double quality, int& width,
                        int& height);

}  // namespace cq::app
