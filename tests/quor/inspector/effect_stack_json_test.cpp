// The effect stack's JSON form: what is read from each kind of input, the
// member order written, and what survives a round trip.
#include <gtest/gtest.h>

#include "quor/inspector/effect_stack_json.h"

namespace {

using cadrell::EffectStack;
using dravkit::sequence::Json;

Json parsed(const std::string& text) {
    Json out;
    std::string error;
    EXPECT_TRUE(Json::parse(text, out, error)) << error << " in " << text;
    return out;
}

EffectStack::Param numbers(std::vector<double> n) { return {std::move(n), ""}; }
EffectStack::Param text(std::string t) { return {{}, std::move(t)}; }

TEST(EffectStackJson, ReadsEachKindOfInput) {
    struct Case {
        const char* json;
        EffectStack expected;
    };
    EffectStack two;
    two.stack = {{"a", true, {}}, {"b", false, {}}};
    EffectStack params;
    params.stack = {{"p",
                     true,
                     {{"arr", numbers({1, 2})},
                      {"flag", numbers({1})},
                      {"off", numbers({0})},
                      {"twice", text("s")},
                      {"num", numbers({0.5})},
                      {"str", text("mode")}}}};
    EffectStack offOnly;
    offOnly.off = true;
    const Case cases[] = {
        {"null", {}},
        {"true", {}},
        {"3", {}},
        {"\"x\"", {}},
        {"{\"off\": true}", offOnly},
        {"{\"off\": 1, \"stack\": [{\"plugin\": \"a\"}]}", {{{"a", true, {}}}, false}},
        {"{\"off\": true, \"stack\": {\"plugin\": \"a\"}}", offOnly},
        // Entries without a usable plug-in id are skipped; the rest keep their order.
        {"[{\"plugin\": \"\"}, {\"plugin\": 4}, {}, \"a\", {\"plugin\": \"a\", \"enabled\": \"no\"},"
         " {\"plugin\": \"b\", \"enabled\": false}]",
         two},
        {"[{\"plugin\": \"p\", \"params\": {\"arr\": [1, \"x\", 2], \"flag\": true, \"off\": false, \"n\": null,"
         " \"o\": {}, \"twice\": 7, \"twice\": \"s\", \"num\": 0.5, \"str\": \"mode\"}}]",
         params},
        {"[{\"plugin\": \"p\", \"params\": [1]}]", {{{"p", true, {}}}, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(quor::effectStackFromJson(parsed(c.json)), c.expected) << c.json;
}

TEST(EffectStackJson, WritesMembersInOrderAndTheSwitchOnlyWithEntries) {
    EffectStack s;
    s.off = true;
    EXPECT_EQ(quor::effectStackToJson(s).kind, Json::Null);  // an empty stack loses its switch

    s.stack = {{"com.x.blur",
                false,
                {{"b", numbers({1, 2})}, {"a", {{0.5}, "mode"}}, {"c", numbers({3})}, {"d", {}}}},
               {"y", true, {}}};
    const std::string list =
        "[{\"plugin\":\"com.x.blur\",\"label\":\"com.x.blur\",\"scope\":\"clip\",\"enabled\":false,"
        "\"params\":{\"a\":\"mode\",\"b\":[1,2],\"c\":3,\"d\":\"\"}},"
        "{\"plugin\":\"y\",\"label\":\"y\",\"scope\":\"clip\",\"enabled\":true,\"params\":{}}]";
    EXPECT_EQ(quor::effectStackToJson(s).compact(), "{\"stack\":" + list + ",\"off\":true}");
    s.off = false;
    EXPECT_EQ(quor::effectStackToJson(s).compact(), list);
}

TEST(EffectStackJson, WhatWasWrittenReadsBackButForTextWithNumbers) {
    EffectStack s;
    s.off = true;
    s.stack = {{"a", false, {{"n", numbers({1.25})}, {"v", numbers({1, -2, 3e-9})}, {"t", text("x")}}},
               {"b", true, {{"both", {{4}, "word"}}}}};
    EffectStack back = quor::effectStackFromJson(parsed(quor::effectStackToJson(s).compact()));
    s.stack[1].params["both"] = text("word");  // the text alone is written
    EXPECT_EQ(back, s);
}

}  // namespace
