// XML text: a refused text leaves the root as it was and says where; a read
// tree keeps the reader's promises (names, unique attributes, lines).
#include "dravkit/sequence/xml.h"
#include "fuzz/fuzz_input.h"

#include <set>

namespace {

using dravkit::sequence::XmlElement;

void visit(const XmlElement& element, int depth) {
    fuzz::check(!element.name.empty(), "every element has a name");
    fuzz::check(element.line >= 1, "every element has its line");
    std::set<std::string> names;
    for (const auto& [name, value] : element.attributes) {
        fuzz::check(!name.empty() && names.insert(name).second, "attribute names are there and unique", name);
        fuzz::check(element.attribute(name) == &value, "an attribute is found by its name", name);
    }
    if (!element.text.empty())
        fuzz::check(element.text.find_first_not_of(" \t\r\n") != std::string::npos,
                    "text that is only white space is emptied");
    for (const XmlElement& child : element.children) {
        fuzz::check(child.line >= element.line, "a child starts no earlier than its parent");
        fuzz::check(element.child(child.name) != nullptr, "a child is found by its name", child.name);
        visit(child, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    XmlElement root;
    root.name = "untouched";
    std::string error;
    if (!dravkit::sequence::parseXml(input.rest(), root, error)) {
        fuzz::check(error.rfind("line ", 0) == 0, "a refusal starts with its line", error);
        fuzz::check(root.name == "untouched" && root.children.empty(), "a refused text leaves the root alone");
        return 0;
    }
    fuzz::check(error.empty(), "a read text clears the error");
    visit(root, 0);
    return 0;
}
