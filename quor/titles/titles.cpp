#include "quor/titles/titles.h"

namespace quor {

bool isIdentityTransform(const dravkit::sequence::Transform& transform) {
    return dravkit::sequence::isIdentity(transform);
}

bool isNeutralAudio(const dravkit::sequence::MasterOutput& master) { return dravkit::sequence::isNeutralAudio(master); }

}  // namespace quor
