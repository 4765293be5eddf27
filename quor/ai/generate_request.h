#pragma once
// A generation request of an AI prompt clip, and how it is written into the
// clip's AI prompt part. The generation service reads it back from there.

#include <cstdint>
#include <string>

namespace dravkit::sequence {
struct GeneratePart;
}

namespace quor {

struct GenerateRequest {
    std::string provider = "google-gemini";
    std::string model = "gemini-omni-1.1-flash";
    std::string prompt;
    std::string negativePrompt;
    std::int64_t seed = 0;
    double seconds = 8;
    std::string mode = "replace";
};

void applyGenerateRequest(dravkit::sequence::GeneratePart& part, const GenerateRequest& request);

}  // namespace quor
