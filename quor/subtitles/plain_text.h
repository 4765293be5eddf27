#pragma once
// A subtitle's words without markup, for labels.

#include <string>

namespace dravkit::sequence {
struct Item;
}

namespace quor {

// The text of a subtitle with its tags ("<i>", "{\an8}") taken out; empty for
// an item of another kind.
std::string subtitlePlainText(const dravkit::sequence::Item& item);

}  // namespace quor
