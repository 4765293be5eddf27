#include "quor/edit/places.h"

#include "dravkit/sequence/records.h"

namespace quor::edit {

ItemPlaces placesOf(const dravkit::sequence::Sequence& sequence) {
    ItemPlaces places;
    for (const auto& track : sequence.tracks)
        for (const auto& item : track.items)
            places[item.id] = ItemPlace{track.id, item.start, item.duration, item.clip.in};
    return places;
}

}  // namespace quor::edit
