#pragma once
// What the media layer tells people about codings and containers: the
// summary of what decodes what, the refusal texts, and display names.

#include <string>

namespace cq::media {

// Whether FFmpeg here has an Opus decoder (for Opus in containers that only
// FFmpeg reads); made once per process.
struct OpusDecoderCheck {
    bool available = false;
    std::string why;  // empty when available
};
OpusDecoderCheck checkOpusDecoder();

// The About panel's "Codecs: " line.
std::string codecSupportText();
// Why an Opus file with this extension (lower case, no dot) did not open;
// `decoderText` is what FFmpeg's reader said.
std::string opusRefusalText(const std::string& ext, const std::string& decoderText);
// Why a picture coding (four-character code) is not decoded here; empty
// when it is.
std::string notDecodedReason(const std::string& code);
// Display names; audioCodecName is empty and videoCodecName the code
// itself for a code not known here.
std::string audioCodecName(const std::string& code);
std::string videoCodecName(const std::string& code);
// The container's type name from the path's extension ("?" without one).
std::string containerName(const std::string& path);

}  // namespace cq::media
