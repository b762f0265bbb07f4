// The pre-check of outside XML text: invalid or cut-off UTF-8 and deep
// nesting are refused; ordinary documents, comments, CDATA and quoted '>'
// pass.
#include <gtest/gtest.h>

#include <string>

#include "common/XmlTextCheck.h"

namespace {

using sv::CheckXmlText;
using sv::XmlTextProblem;

// Opens depth elements inside one another before closing any, so the deepest point is exactly
// depth.
std::string Nested(std::size_t depth)
{
    std::string s;
    for (std::size_t i = 0; i < depth; ++i) s += "<a>";
    for (std::size_t i = 0; i < depth; ++i) s += "</a>";
    return s;
}

TEST(XmlTextCheck, RefusesWhatTheParserCannotBearAndPassesTheRest)
{
    // The byte cases each break one UTF-8 rule: 0xE2 0x99 needs a third byte but meets '<', 0xC0
    // 0xAF spells '/' in two bytes, and 0xED 0xA0 0x80 encodes the surrogate U+D800.
    struct Case {
        const char* name;
        // A std::string, so that a text can contain a zero byte. That case passes its length, 10,
        // because building from the bare literal would stop after "<a>x".
        std::string text;
        XmlTextProblem want;
    } cases[] = {
        {"feed", "<?xml version=\"1.0\"?><rss><channel><title>Caf\xC3\xA9 \xE2\x99\xAA</title></channel></rss>",
         XmlTextProblem::None},
        {"empty", "", XmlTextProblem::None},
        {"text cut inside a sequence", "<a>caf\xC3", XmlTextProblem::NotUtf8},
        {"element text ending in a lead byte", "<a><b>x\xE2\x99</b></a>", XmlTextProblem::NotUtf8},
        {"latin-1 byte", "<a>caf\xE9</a>", XmlTextProblem::NotUtf8},
        {"overlong slash", "<a>\xC0\xAF</a>", XmlTextProblem::NotUtf8},
        {"surrogate", "<a>\xED\xA0\x80</a>", XmlTextProblem::NotUtf8},
        {"embedded NUL", std::string("<a>x\0y</a>", 10), XmlTextProblem::NotUtf8},
        {"as deep as allowed", Nested(sv::kMaxXmlDepth), XmlTextProblem::None},
        {"one deeper", Nested(sv::kMaxXmlDepth + 1), XmlTextProblem::TooDeep},
        {"forty thousand deep", Nested(40000), XmlTextProblem::TooDeep},
        {"unclosed opens count", std::string(100, '<') + "a", XmlTextProblem::None},
        {"self-closing siblings", [] { std::string s = "<r>"; for (int i = 0; i < 1000; ++i) s += "<t/>"; return s + "</r>"; }(),
         XmlTextProblem::None},
        {"tags in comments, CDATA and attributes do not nest",
         "<r a='<x>' b=\"<y>\"><!-- <c><c><c> --><![CDATA[<d><d>]]><?pi <e>?></r>", XmlTextProblem::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.want, CheckXmlText(c.text));
    }
    // The table runs with the default limit, which is inclusive: kMaxXmlDepth passes and one more
    // fails. Here the caller gives its own limit, and depth 3 exceeds 2.
    EXPECT_EQ(XmlTextProblem::TooDeep, CheckXmlText(Nested(3), 2));
}

} // namespace
