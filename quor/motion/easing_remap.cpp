#include "quor/motion/easing_remap.h"

#include <charconv>
#include <string>

namespace quor::motion {

using dravkit::sequence::Json;

void remapEasingKeys(Json& params, const std::function<std::int64_t(std::int64_t)>& map) {
    Json* easing = params.find("easing");
    if (!easing || easing->kind != Json::Object || !map) return;
    for (auto& [name, entry] : easing->members) {
        if (entry.kind != Json::Object) continue;
        Json rebuilt = Json::makeObject();
        for (auto& [key, value] : entry.members) {
            std::int64_t frame = 0;
            auto end = key.data() + key.size();
            auto result = std::from_chars(key.data(), end, frame);
            if (key.empty() || result.ec != std::errc() || result.ptr != end)
                rebuilt.set(key, std::move(value));
            else
                rebuilt.set(std::to_string(map(frame)), std::move(value));
        }
        entry = std::move(rebuilt);
    }
}

}  // namespace quor::motion
