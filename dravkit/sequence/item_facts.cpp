#include "dravkit/sequence/item_facts.h"

namespace dravkit::sequence {

int32_t iconKind(const Item& item, bool still) {
    switch (item.kind) {
        case ItemKind::clip:
            if (!item.clip.timeline.empty()) return 4;
            if (!item.clip.picture) return 3;
            return still ? 2 : 1;
        case ItemKind::cadrell: return 0;
        case ItemKind::title: return 5;
        case ItemKind::lottie: return 6;
        case ItemKind::fxregion: return 7;
        case ItemKind::generate: return 8;
        case ItemKind::subtitle: return 9;
    }
    return 0;
}

const Item* soundCarrierOf(const Sequence& sequence, const Item& item) {
    if (item.kind != ItemKind::clip) return nullptr;
    if (!item.clip.picture || item.clip.sound) return &item;
    if (!item.link.empty()) {
        for (const Track& track : sequence.tracks)
            for (const Item& other : track.items)
                if (other.kind == ItemKind::clip && other.id != item.id && other.link == item.link &&
                    !other.clip.picture)
                    return &other;
    }
    return item.clip.soundApart ? nullptr : &item;
}

}  // namespace dravkit::sequence
