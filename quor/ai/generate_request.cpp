#include "quor/ai/generate_request.h"

#include <cmath>

#include "dravkit/sequence/records.h"

namespace quor {

using dravkit::sequence::Json;

void applyGenerateRequest(dravkit::sequence::GeneratePart& part, const GenerateRequest& request) {
    part.provider = request.provider;
    part.model = request.model;
    part.prompt = request.prompt;
    part.seed = request.seed;
    if (part.params.kind != Json::Object) part.params = Json::makeObject();
    const double whole = std::round(request.seconds);
    part.params.set("duration", whole == request.seconds ? Json::makeInt(std::int64_t(whole))
                                                         : Json::makeNumber(request.seconds));
    if (request.negativePrompt.empty()) part.params.erase("negativePrompt");
    else part.params.set("negativePrompt", Json::makeString(request.negativePrompt));
    if (request.mode.empty() || request.mode == "replace") part.params.erase("mode");
    else part.params.set("mode", Json::makeString(request.mode));
}

}  // namespace quor
