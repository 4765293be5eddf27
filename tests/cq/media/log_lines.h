#pragma once
// The log lines of one tag written since a count of lines was taken.

#include <cstdint>
#include <string>
#include <vector>

#include "dravkit/log.h"

namespace log_test {

inline std::vector<std::string> linesSince(std::uint64_t since, const std::string& tag) {
    std::vector<std::string> out;
    for (const auto& e : dravkit::logLinesSince(std::size_t(dravkit::logCount() - since)))
        if (e.tag == tag) out.push_back(e.text);
    return out;
}

}  // namespace log_test
