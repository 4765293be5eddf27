#include "dravkit/sequence/xml.h"

#include "mutation.h"

#include <gtest/gtest.h>

#include <random>

using dravkit::sequence::parseXml;
using dravkit::sequence::XmlElement;

namespace {

XmlElement read(std::string_view text) {
    XmlElement root;
    std::string error;
    EXPECT_TRUE(parseXml(text, root, error)) << text << ": " << error;
    return root;
}

std::string readError(std::string_view text) {
    XmlElement root;
    root.name = "untouched";
    std::string error;
    EXPECT_FALSE(parseXml(text, root, error)) << text;
    EXPECT_EQ(root.name, "untouched");
    EXPECT_TRUE(root.children.empty());
    return error;
}

std::string nestedElements(int depth, std::string_view innermost) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<e>";
    text += innermost;
    for (int i = 0; i < depth; ++i) text += "</e>";
    return text;
}

}  // namespace

TEST(Xml, ReadsAnElementTree) {
    const char* text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE fcpxml>\n"
        "<!-- exported -->\n"
        "<fcpxml version=\"1.10\">\n"
        "  <library location='file:///Movies/A&amp;B/'>\n"
        "    <event name=\"Day &#x31;\"><clip offset=\"0s\" duration=\"100/25s\"/></event>\n"
        "    <note>  cut &lt;here&gt; <![CDATA[<raw> & ]]> </note>\n"
        "  </library>\n"
        "</fcpxml>\n"
        "<?after the root?>\n<!-- and a comment -->\n";
    XmlElement root = read(text);
    EXPECT_EQ(root.name, "fcpxml");
    EXPECT_EQ(root.line, 4);
    EXPECT_EQ(root.text, "");
    EXPECT_EQ(root.attributeOr("version", "?"), "1.10");
    EXPECT_EQ(root.attributeOr("missing", "?"), "?");
    ASSERT_EQ(root.children.size(), 1u);

    const XmlElement& library = root.children[0];
    EXPECT_EQ(library.line, 5);
    ASSERT_NE(library.attribute("location"), nullptr);
    EXPECT_EQ(*library.attribute("location"), "file:///Movies/A&B/");
    EXPECT_FALSE(library.hasAttribute("Location"));
    ASSERT_EQ(library.children.size(), 2u);

    const XmlElement* event = library.child("event");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->line, 6);
    EXPECT_EQ(event->attributeOr("name", ""), "Day 1");
    const XmlElement* clip = event->child("clip");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->line, 6);
    ASSERT_EQ(clip->attributes.size(), 2u);
    EXPECT_EQ(clip->attributes[1].first, "duration");
    EXPECT_EQ(clip->attributes[1].second, "100/25s");
    EXPECT_EQ(library.child("clip"), nullptr);

    EXPECT_EQ(library.child("note")->text, "  cut <here> <raw> &  ");
    EXPECT_EQ(library.child("note")->line, 7);
}

TEST(Xml, TextsAndValues) {
    struct Case {
        std::string text;
        std::string elementText;
    };
    const Case cases[] = {
        {"<a> \n\t<b/>\r\n </a>", ""},
        {"<a> &lt; </a>", " < "},
        {"<a>x\r\ny\rz</a>", "x\ny\nz"},
        {"<a><![CDATA[x\r\ny]]></a>", "x\r\ny"},
        {"<a>&#65;&#x41;&#x10FFFF;&#xe9;&quot;&apos;&gt;</a>", "AA\xF4\x8F\xBF\xBF\xC3\xA9\"'>"},
        {"<a>1<b/>2<!-- c -->3<?pi?>4</a>", "1234"},
        {"<a>x]y]]z</a>", "x]y]]z"},
        {"<a>\xC3\xA9</a>", "\xC3\xA9"},
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.text).text, c.elementText) << c.text;

    XmlElement values = read("<a t=\"1\t2\n3\r\n4\" r='&#10;' q='say \"hi\" >'/>");
    EXPECT_EQ(values.attributeOr("t", ""), "1 2 3 4");
    EXPECT_EQ(values.attributeOr("r", ""), "\n");
    EXPECT_EQ(values.attributeOr("q", ""), "say \"hi\" >");
}

TEST(Xml, PrologForms) {
    const char* accepted[] = {
        "\xEF\xBB\xBF<a/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>",
        "<?xml version='1.0' encoding='utf8'?><a/>",
        "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a/>",
        "<?xml version=\"1.0\" encoding=\"ascii\"?><a/>",
        "<?xml version=\"1.0\"?><a/>",
        "<!-- x --><?xml version=\"1.0\" encoding=\"latin1\"?><a/>",
        "<!DOCTYPE a [ <!ELEMENT a (#PCDATA)> <!-- ] > --> <!ATTLIST a b CDATA \"]>\"> ]>\n<a/>",
        "\n\n<a\n b = 'c' />\n",
    };
    for (const char* text : accepted) EXPECT_EQ(read(text).name, "a") << text;
    EXPECT_EQ(read("\n\n<a\n b = 'c' />").line, 3);
}

TEST(Xml, Messages) {
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"", "line 1, column 1: no element: an empty file"},
        {"  <!-- only -->\n<?pi?>\n", "line 3, column 1: no element: an empty file"},
        {"hello", "line 1, column 1: not an XML document (it starts with neither a declaration nor an element)"},
        {"</a>", "line 1, column 1: not an XML document (it starts with neither a declaration nor an element)"},
        {std::string("\xFF\xFE<\0a\0", 6), "line 1, column 1: a UTF-16 file: only UTF-8 is read"},
        {"\xEF\xBB\xBF\xFE\xFF", "line 1, column 2: a UTF-16 file: only UTF-8 is read"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>",
         "line 1, column 1: the file's encoding is ISO-8859-1: only UTF-8 is read"},
        {"<?xml version=\"1.0\" encoding=UTF-8 ?><a/>",
         "line 1, column 1: the XML declaration's encoding is not in quotes"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8?><a/>",
         "line 1, column 1: the XML declaration's encoding is never closed"},
        {"<?xml version=\"1.0\"", "line 1, column 1: the XML declaration never closed"},
        {"\n<!-- open", "line 2, column 1: a comment never closed"},
        {"<?pi", "line 1, column 1: a processing instruction never closed"},
        {"<!DOCTYPE a [ <!-- ]> ", "line 1, column 15: a comment never closed"},
        {"<!DOCTYPE a [ 'x' ", "line 1, column 1: the DOCTYPE never closed"},
        {"<a/><b/>", "line 1, column 5: more after the root element </a> (a second root, or text)"},
        {"<a></a>x", "line 1, column 8: more after the root element </a> (a second root, or text)"},
        {"<a>text", "line 1, column 8: the file ends inside <a> (opened on line 1): it was cut short"},
        {"<a>\n<b>\n", "line 3, column 1: the file ends inside <b> (opened on line 2): it was cut short"},
        {"<a>\n<b>\n</a>", "line 3, column 1: </a> where <b> (line 2) is to be closed"},
        {"<a>\xC3\xA9</b>", "line 1, column 5: </b> where <a> (line 1) is to be closed"},
        {"<a></>", "line 1, column 6: an end tag's name expected after '</'"},
        {"<a></a x>", "line 1, column 8: '>' expected to close </a>"},
        {"<a><!DOCTYPE x></a>", "line 1, column 4: a declaration inside <a>"},
        {"<a>x < y</a>", "line 1, column 7: a tag's name expected after '<' (a stray '<' in the text? write &lt;)"},
        {"<a", "line 1, column 1: <a> never closed: the file ends inside it"},
        {"<a b='1'c='2'/>", "line 1, column 9: a space expected before an attribute of <a>"},
        {"<a / >", "line 1, column 4: an attribute's name expected in <a>"},
        {"<a b/>", "line 1, column 5: '=' expected after b in <a>"},
        {"<a b=1/>", "line 1, column 6: the value of b in <a> is not in quotes"},
        {"<a b='1<'/>", "line 1, column 8: a '<' inside the value of b in <a>"},
        {std::string("<a b='\0'/>", 10), "line 1, column 7: a NUL byte inside the value of b: not a text file"},
        {"<a b='1", "line 1, column 7: the value of b in <a> is never closed"},
        {"<a b='1' b='2'/>", "line 1, column 10: b given twice in <a>"},
        {"<a>&foo;</a>",
         "line 1, column 4: the entity &foo; is not one this reader knows (only &lt; &gt; &amp; &quot; &apos;)"},
        {"<a>&#;</a>",
         "line 1, column 4: the entity &#; is not one this reader knows (only &lt; &gt; &amp; &quot; &apos;)"},
        {"<a>AT&T</a>", "line 1, column 6: a '&' that starts no entity (write &amp; for '&')"},
        {"<a>&abcdefghijkl;</a>", "line 1, column 4: a '&' that starts no entity (write &amp; for '&')"},
        {"<a>&#X41;</a>", "line 1, column 4: the character reference &#X41; is not a number"},
        {"<a>&#x;</a>", "line 1, column 4: the character reference &#x; has no number"},
        {"<a>&#0;</a>", "line 1, column 4: the character reference &#0; is not a character XML allows"},
        {"<a>&#xFFFE;</a>", "line 1, column 4: the character reference &#xFFFE; is not a character XML allows"},
        {"<a>&#99999999;</a>", "line 1, column 4: the character reference &#99999999; is not a character XML allows"},
        {"<a v='&#xD800;'/>", "line 1, column 7: the character reference &#xD800; is not a character XML allows"},
        {"<a>x]]></a>", "line 1, column 5: ']]>' in the text (outside a CDATA section)"},
        {"<a><![CDATA[x</a>", "line 1, column 4: a CDATA section never closed"},
        {std::string("<a>\0</a>", 8), "line 1, column 4: a NUL byte in the text: not a text file"},
    };
    for (const Case& c : cases) EXPECT_EQ(readError(c.text), c.message) << c.text;
}

TEST(Xml, RepeatedAttributeAmongMany) {
    std::string text = "<a";
    for (int i = 0; i < 40; ++i) text += " n" + std::to_string(i) + "='v'";
    XmlElement many = read(text + "/>");
    EXPECT_EQ(many.attributes.size(), 40u);
    EXPECT_EQ(many.attributeOr("n39", ""), "v");
    for (int repeat : {3, 20}) {
        std::string twice = text + " n" + std::to_string(repeat) + "='w'/>";
        EXPECT_EQ(readError(twice), "line 1, column " + std::to_string(text.size() + 2) + ": n" +
                                        std::to_string(repeat) + " given twice in <a>");
    }
}

TEST(Xml, NestingLimit) {
    EXPECT_EQ(read(nestedElements(2000, "")).name, "e");
    EXPECT_EQ(read(nestedElements(2000, "<leaf/>")).name, "e");
    EXPECT_EQ(readError(nestedElements(2001, "")),
              "line 1, column " + std::to_string(2001 * 3 + 1) + ": elements nested deeper than 2000");
}

// Mutated documents: the reader never crashes or reads past the end, and every
// refusal carries the line and column prefix.
TEST(Xml, ReaderSurvivesMutatedInput) {
    const std::string seeds[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE x [<!-- c -->]>\n"
        "<x a=\"1 &amp; 2\" b='&#x41;'>\r\n <y>t&lt;<![CDATA[c]]></y><z/><!-- k --><?p?></x>\n",
        "<a><b><c d='e'>\xC3\xA9</c></b></a>",
    };
    const std::string_view alphabet = "<>/!?-[]&;#x'\"= \n\r\tabcAZ09:_.\xC3\xA9\xFF";
    std::mt19937 random(99);
    for (int round = 0; round < 20000; ++round) {
        std::string text = mutation::mutate(seeds[random() % 2], random, alphabet);
        XmlElement root;
        std::string error;
        if (!parseXml(mutation::ExactCopy(text).view(), root, error)) {
            ASSERT_EQ(error.rfind("line ", 0), 0u) << error;
        }
    }
}
