#pragma once
// Whether two records are the same in every field, numbers bit for bit (so
// 0 and -0 differ, and a NaN equals only the same NaN): two identical records
// write the same text, and a record identical to one read from a text is
// what reading that text gives.

#include "dravkit/sequence/records.h"

namespace dravkit::sequence {

bool identical(const Json& a, const Json& b);
bool identical(const Item& a, const Item& b);

}  // namespace dravkit::sequence
