#pragma once
// A clip item for tests: a media clip of /media/<id>.mov, or a clip that
// plays another timeline.

#include <cstdint>
#include <string>

#include "dravkit/sequence/records.h"

namespace quortest {

inline dravkit::sequence::Item clip(const std::string& id, std::int64_t start, std::int64_t duration,
                                    const std::string& plays = "", std::int64_t in = 0) {
    dravkit::sequence::Item item;
    item.id = id;
    item.kind = dravkit::sequence::ItemKind::clip;
    item.start = start;
    item.duration = duration;
    item.clip.in = in;
    item.clip.timeline = plays;
    if (plays.empty()) item.clip.source.path = "/media/" + id + ".mov";
    return item;
}

}  // namespace quortest
