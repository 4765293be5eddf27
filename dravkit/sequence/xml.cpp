#include "dravkit/sequence/xml.h"
#include "dravkit/sequence/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_set>

namespace dravkit::sequence {

namespace {

constexpr std::size_t kMaxOpenElements = 2000;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isNameStart(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || u >= 0x80;
}

bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

bool allSpace(const std::string& text) {
    return std::all_of(text.begin(), text.end(), isSpace);
}

bool isXmlChar(std::uint32_t v) {
    return v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xD7FF) || (v >= 0xE000 && v <= 0xFFFD) ||
           (v >= 0x10000 && v <= 0x10FFFF);
}

}  // namespace

// The reader's state: a view of the text, the position, the first error and
// the line-count cache that gives each element its line in one pass overall.
class XmlParser {
public:
    explicit XmlParser(std::string_view text) : text_(text.data()), length_(text.size()) {}

    bool parseDocument(XmlElement& root);
    const std::string& error() const { return error_; }

private:
    bool checkDeclaration();
    bool skipMisc(bool doctypeAllowed);
    bool parseStartTag(XmlElement& element, bool& emptyElement);
    bool parseName(std::string& name);
    bool parseAttributeValue(const std::string& attribute, const std::string& element, std::string& value);
    bool parseReference(std::string& out);
    bool parseCData(std::string& out);
    bool skipComment();
    bool skipProcessingInstruction();
    bool skipDoctype();
    bool parseCharData(std::string& out);
    bool startsWith(std::string_view prefix) const;
    bool fail(std::size_t position, const std::string& message);
    bool failHere(const std::string& message) { return fail(pos_, message); }

    std::size_t find(std::string_view needle, std::size_t from) const;
    bool skipSpace();
    int lineAt(std::size_t position);

    const char* text_;
    std::size_t length_;
    std::size_t pos_ = 0;
    std::string error_;
    std::size_t cachedPosition_ = 0;
    int cachedLine_ = 1;
};

bool XmlParser::startsWith(std::string_view prefix) const {
    return length_ - pos_ >= prefix.size() && std::memcmp(text_ + pos_, prefix.data(), prefix.size()) == 0;
}

std::size_t XmlParser::find(std::string_view needle, std::size_t from) const {
    std::string_view all(text_, length_);
    return from > length_ ? std::string_view::npos : all.find(needle, from);
}

bool XmlParser::skipSpace() {
    std::size_t start = pos_;
    while (pos_ < length_ && isSpace(text_[pos_])) ++pos_;
    return pos_ != start;
}

bool XmlParser::fail(std::size_t position, const std::string& message) {
    if (position > length_) position = length_;
    int line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < position; ++i) {
        if (text_[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    int column = 1;
    for (std::size_t i = lineStart; i < position; ++i)
        if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++column;
    error_ = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + message;
    return false;
}

int XmlParser::lineAt(std::size_t position) {
    if (position < cachedPosition_) {
        cachedPosition_ = 0;
        cachedLine_ = 1;
    }
    cachedLine_ += int(std::count(text_ + cachedPosition_, text_ + position, '\n'));
    cachedPosition_ = position;
    return cachedLine_;
}

bool XmlParser::parseName(std::string& name) {
    if (pos_ >= length_ || !isNameStart(text_[pos_])) return false;
    std::size_t start = pos_++;
    while (pos_ < length_ && isNameChar(text_[pos_])) ++pos_;
    name.assign(text_ + start, pos_ - start);
    return true;
}

bool XmlParser::checkDeclaration() {
    const std::size_t start = pos_;
    std::size_t close = find("?>", pos_);
    if (close == std::string_view::npos) return fail(start, "the XML declaration never closed");
    pos_ = close + 2;
    std::string_view declaration(text_ + start, close - start);
    std::size_t word = declaration.find("encoding");
    if (declaration.size() < 8 || word == std::string_view::npos) return true;
    std::size_t open = declaration.find_first_of("\"'", word);
    if (open == std::string_view::npos) return fail(start, "the XML declaration's encoding is not in quotes");
    std::size_t end = declaration.find(declaration[open], open + 1);
    if (end == std::string_view::npos) return fail(start, "the XML declaration's encoding is never closed");
    std::string value(declaration.substr(open + 1, end - open - 1));
    std::string lower = value;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (lower == "utf-8" || lower == "utf8" || lower == "us-ascii" || lower == "ascii") return true;
    return fail(start, "the file's encoding is " + value + ": only UTF-8 is read");
}

bool XmlParser::skipComment() {
    std::size_t close = find("-->", pos_ + 4);
    if (close == std::string_view::npos) return failHere("a comment never closed");
    pos_ = close + 3;
    return true;
}

bool XmlParser::skipProcessingInstruction() {
    std::size_t close = find("?>", pos_ + 2);
    if (close == std::string_view::npos) return failHere("a processing instruction never closed");
    pos_ = close + 2;
    return true;
}

bool XmlParser::skipDoctype() {
    const std::size_t start = pos_;
    pos_ += 9;
    int depth = 0;
    while (pos_ < length_) {
        char c = text_[pos_];
        if (c == '"' || c == '\'') {
            const char* close = static_cast<const char*>(std::memchr(text_ + pos_ + 1, c, length_ - pos_ - 1));
            if (!close) break;
            pos_ = std::size_t(close - text_) + 1;
        } else if (c == '[') {
            ++depth;
            ++pos_;
        } else if (c == ']') {
            --depth;
            ++pos_;
        } else if (depth > 0 && startsWith("<!--")) {
            if (!skipComment()) return false;
        } else if (c == '>' && depth <= 0) {
            ++pos_;
            return true;
        } else {
            ++pos_;
        }
    }
    return fail(start, "the DOCTYPE never closed");
}

bool XmlParser::skipMisc(bool doctypeAllowed) {
    while (true) {
        skipSpace();
        if (startsWith("<!--")) {
            if (!skipComment()) return false;
        } else if (startsWith("<?")) {
            if (!skipProcessingInstruction()) return false;
        } else if (doctypeAllowed && startsWith("<!DOCTYPE")) {
            if (!skipDoctype()) return false;
            doctypeAllowed = false;
        } else {
            return true;
        }
    }
}

bool XmlParser::parseReference(std::string& out) {
    const std::size_t amp = pos_;
    const std::size_t limit = std::min(length_, amp + 13);
    std::size_t semicolon = amp + 1;
    while (semicolon < limit && text_[semicolon] != ';') ++semicolon;
    if (semicolon >= limit) return fail(amp, "a '&' that starts no entity (write &amp; for '&')");
    std::string_view name(text_ + amp + 1, semicolon - amp - 1);
    pos_ = semicolon + 1;
    if (name == "lt") out.push_back('<');
    else if (name == "gt") out.push_back('>');
    else if (name == "amp") out.push_back('&');
    else if (name == "quot") out.push_back('"');
    else if (name == "apos") out.push_back('\'');
    else if (name.size() >= 2 && name[0] == '#') {
        const std::string reference = "the character reference &" + std::string(name) + ";";
        const bool hex = name[1] == 'x';
        std::size_t i = hex ? 2 : 1;
        if (i == name.size()) return fail(amp, reference + " has no number");
        std::uint32_t value = 0;
        for (; i < name.size() && value <= 0x10FFFF; ++i) {
            char c = name[i];
            std::uint32_t digit;
            if (c >= '0' && c <= '9') digit = std::uint32_t(c - '0');
            else if (hex && c >= 'a' && c <= 'f') digit = std::uint32_t(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F') digit = std::uint32_t(c - 'A' + 10);
            else return fail(amp, reference + " is not a number");
            value = value * (hex ? 16 : 10) + digit;
        }
        if (!isXmlChar(value)) return fail(amp, reference + " is not a character XML allows");
        appendUtf8(out, value);
    } else {
        return fail(amp, "the entity &" + std::string(name) +
                             "; is not one this reader knows (only &lt; &gt; &amp; &quot; &apos;)");
    }
    return true;
}

bool XmlParser::parseCData(std::string& out) {
    std::size_t close = find("]]>", pos_ + 9);
    if (close == std::string_view::npos) return failHere("a CDATA section never closed");
    out.append(text_ + pos_ + 9, close - pos_ - 9);
    pos_ = close + 3;
    return true;
}

bool XmlParser::parseAttributeValue(const std::string& attribute, const std::string& element,
                                    std::string& value) {
    if (pos_ >= length_ || (text_[pos_] != '"' && text_[pos_] != '\''))
        return failHere("the value of " + attribute + " in <" + element + "> is not in quotes");
    const char quote = text_[pos_++];
    const std::size_t opened = pos_;
    while (pos_ < length_) {
        char c = text_[pos_];
        if (c == quote) {
            ++pos_;
            return true;
        }
        switch (c) {
            case '<': return failHere("a '<' inside the value of " + attribute + " in <" + element + ">");
            case '\0': return failHere("a NUL byte inside the value of " + attribute + ": not a text file");
            case '&':
                if (!parseReference(value)) return false;
                break;
            case '\r':
                value.push_back(' ');
                pos_ += (pos_ + 1 < length_ && text_[pos_ + 1] == '\n') ? 2 : 1;
                break;
            case '\n':
            case '\t':
                value.push_back(' ');
                ++pos_;
                break;
            default:
                value.push_back(c);
                ++pos_;
        }
    }
    return fail(opened, "the value of " + attribute + " in <" + element + "> is never closed");
}

bool XmlParser::parseStartTag(XmlElement& element, bool& emptyElement) {
    const std::size_t lt = pos_++;
    if (!parseName(element.name))
        return failHere("a tag's name expected after '<' (a stray '<' in the text? write &lt;)");
    element.line = lineAt(lt);
    const std::string& name = element.name;
    // Attribute names are slices of the text; past a few, a set keeps the
    // check for repeats linear on elements with very many attributes.
    std::string_view names[16];
    std::size_t count = 0;
    std::unordered_set<std::string_view> nameSet;
    while (true) {
        bool spaced = skipSpace();
        if (pos_ >= length_) return fail(lt, "<" + name + "> never closed: the file ends inside it");
        if (startsWith("/>")) {
            pos_ += 2;
            emptyElement = true;
            return true;
        }
        if (text_[pos_] == '>') {
            ++pos_;
            emptyElement = false;
            return true;
        }
        if (!spaced) return failHere("a space expected before an attribute of <" + name + ">");
        const std::size_t attributeStart = pos_;
        std::string attribute;
        if (!parseName(attribute)) return failHere("an attribute's name expected in <" + name + ">");
        skipSpace();
        if (pos_ >= length_ || text_[pos_] != '=')
            return failHere("'=' expected after " + attribute + " in <" + name + ">");
        ++pos_;
        skipSpace();
        std::string value;
        if (!parseAttributeValue(attribute, name, value)) return false;
        const std::string_view slice(text_ + attributeStart, attribute.size());
        bool repeated;
        if (count < 16) {
            repeated = std::find(names, names + count, slice) != names + count;
            names[count++] = slice;
            if (count == 16) nameSet.insert(names, names + 16);
        } else {
            repeated = !nameSet.insert(slice).second;
        }
        if (repeated) return fail(attributeStart, attribute + " given twice in <" + name + ">");
        element.attributes.emplace_back(std::move(attribute), std::move(value));
    }
}

// Character data up to the next markup or reference, line ends made line feeds.
bool XmlParser::parseCharData(std::string& out) {
    while (pos_ < length_) {
        const std::size_t run = pos_;
        while (pos_ < length_) {
            char c = text_[pos_];
            if (c == '<' || c == '&' || c == '\r' || c == '\0' || c == ']') break;
            ++pos_;
        }
        out.append(text_ + run, pos_ - run);
        if (pos_ >= length_) return true;
        char c = text_[pos_];
        if (c == '<' || c == '&') return true;
        if (c == '\0') return failHere("a NUL byte in the text: not a text file");
        if (c == '\r') {
            out.push_back('\n');
            pos_ += (pos_ + 1 < length_ && text_[pos_ + 1] == '\n') ? 2 : 1;
        } else {  // ']'
            if (startsWith("]]>")) return failHere("']]>' in the text (outside a CDATA section)");
            out.push_back(']');
            ++pos_;
        }
    }
    return true;
}

bool XmlParser::parseDocument(XmlElement& root) {
    if (startsWith("\xEF\xBB\xBF")) pos_ += 3;
    if (startsWith("\xFE\xFF") || startsWith("\xFF\xFE")) return failHere("a UTF-16 file: only UTF-8 is read");
    if (startsWith("<?xml") && pos_ + 5 < length_ && isSpace(text_[pos_ + 5])) {
        if (!checkDeclaration()) return false;
    }
    if (!skipMisc(true)) return false;
    if (pos_ >= length_) return failHere("no element: an empty file");
    if (text_[pos_] != '<' || pos_ + 1 >= length_ || !isNameStart(text_[pos_ + 1]))
        return failHere("not an XML document (it starts with neither a declaration nor an element)");

    XmlElement top;
    bool emptyElement = false;
    if (!parseStartTag(top, emptyElement)) return false;
    if (!emptyElement) {
        std::vector<XmlElement> open;
        open.push_back(std::move(top));
        while (!open.empty()) {
            XmlElement& inner = open.back();
            if (pos_ >= length_)
                return failHere("the file ends inside <" + inner.name + "> (opened on line " +
                                std::to_string(inner.line) + "): it was cut short");
            if (startsWith("</")) {
                const std::size_t endTag = pos_;
                pos_ += 2;
                std::string name;
                if (!parseName(name)) return failHere("an end tag's name expected after '</'");
                skipSpace();
                if (pos_ >= length_ || text_[pos_] != '>') return failHere("'>' expected to close </" + name + ">");
                if (name != inner.name)
                    return fail(endTag, "</" + name + "> where <" + inner.name + "> (line " +
                                            std::to_string(inner.line) + ") is to be closed");
                ++pos_;
                XmlElement done = std::move(inner);
                open.pop_back();
                if (allSpace(done.text)) done.text.clear();
                if (open.empty()) top = std::move(done);
                else open.back().children.push_back(std::move(done));
            } else if (startsWith("<!--")) {
                if (!skipComment()) return false;
            } else if (startsWith("<![CDATA[")) {
                if (!parseCData(inner.text)) return false;
            } else if (startsWith("<?")) {
                if (!skipProcessingInstruction()) return false;
            } else if (startsWith("<!")) {
                return failHere("a declaration inside <" + inner.name + ">");
            } else if (text_[pos_] == '<') {
                XmlElement element;
                if (!parseStartTag(element, emptyElement)) return false;
                if (emptyElement) {
                    open.back().children.push_back(std::move(element));
                } else {
                    if (open.size() >= kMaxOpenElements)
                        return failHere("elements nested deeper than " + std::to_string(kMaxOpenElements));
                    open.push_back(std::move(element));
                }
            } else if (text_[pos_] == '&') {
                if (!parseReference(inner.text)) return false;
            } else {
                if (!parseCharData(inner.text)) return false;
            }
        }
    }

    if (!skipMisc(false)) return false;
    if (pos_ < length_) return failHere("more after the root element </" + top.name + "> (a second root, or text)");
    root = std::move(top);
    return true;
}

const std::string* XmlElement::attribute(std::string_view attributeName) const {
    for (const auto& a : attributes)
        if (a.first == attributeName) return &a.second;
    return nullptr;
}

std::string XmlElement::attributeOr(std::string_view attributeName, std::string_view fallback) const {
    const std::string* value = attribute(attributeName);
    return value ? *value : std::string(fallback);
}

bool XmlElement::hasAttribute(std::string_view attributeName) const { return attribute(attributeName) != nullptr; }

const XmlElement* XmlElement::child(std::string_view childName) const {
    for (const XmlElement& c : children)
        if (c.name == childName) return &c;
    return nullptr;
}

bool parseXml(std::string_view text, XmlElement& root, std::string& error) {
    XmlParser parser(text);
    if (!parser.parseDocument(root)) {
        error = parser.error();
        return false;
    }
    error.clear();
    return true;
}

}  // namespace dravkit::sequence
