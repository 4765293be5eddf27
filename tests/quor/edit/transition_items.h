#pragma once
// Items of a test timeline: clips and transition regions.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "dravkit/sequence/records.h"

namespace transitiontest {

inline dravkit::sequence::Item itemAt(const std::string& id, std::int64_t start, std::int64_t duration) {
    dravkit::sequence::Item item;
    item.id = id;
    item.start = start;
    item.duration = duration;
    return item;
}

inline dravkit::sequence::Item regionAt(const std::string& id, std::int64_t start, std::int64_t duration,
                                        const std::string& word, const char* params = nullptr) {
    dravkit::sequence::Item item = itemAt(id, start, duration);
    item.kind = dravkit::sequence::ItemKind::fxregion;
    item.fx.transition = word;
    std::string error;
    if (params) {
        EXPECT_TRUE(dravkit::sequence::Json::parse(params, item.fx.transitionParams, error)) << error;
    }
    return item;
}

}  // namespace transitiontest
