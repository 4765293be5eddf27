#pragma once
// Where each item of a sequence was before an edit, so that what follows an
// edit can tell what moved, was trimmed, made or taken away.

#include <cstdint>
#include <map>
#include <string>

namespace dravkit::sequence {
struct Sequence;
}

namespace quor::edit {

struct ItemPlace {
    std::string track;
    std::int64_t start = 0;
    std::int64_t duration = 0;
    std::int64_t in = 0;
};

using ItemPlaces = std::map<std::string, ItemPlace>;

// Every item of every track by id; of two items with one id the later wins.
ItemPlaces placesOf(const dravkit::sequence::Sequence& sequence);

}  // namespace quor::edit
