#pragma once
// A small, strict reader of UTF-8 XML into element trees, for timelines
// exchanged with other editors. Malformed input is refused with the line and
// column of the fault and a plain-words reason.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dravkit::sequence {

struct XmlElement {
    std::string name;  // as written, with any prefix and colon
    std::vector<std::pair<std::string, std::string>> attributes;  // document order, names unique
    std::vector<XmlElement> children;
    // Character data directly inside, references resolved and CDATA included;
    // emptied when it is only white space.
    std::string text;
    int line = 0;  // 1-based line of the start tag

    const std::string* attribute(std::string_view attributeName) const;
    std::string attributeOr(std::string_view attributeName, std::string_view fallback) const;
    bool hasAttribute(std::string_view attributeName) const;
    const XmlElement* child(std::string_view childName) const;
};

// On success the root is replaced by the document's root element; on failure
// the root is untouched and the error is "line L, column C: " and the reason.
bool parseXml(std::string_view text, XmlElement& root, std::string& error);

}  // namespace dravkit::sequence
