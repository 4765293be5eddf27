#pragma once
// Checks of output stages that titles and templates share with the project file.

#include "dravkit/sequence/records.h"

namespace quor {

bool isIdentityTransform(const dravkit::sequence::Transform& transform);
bool isNeutralAudio(const dravkit::sequence::MasterOutput& master);

}  // namespace quor
