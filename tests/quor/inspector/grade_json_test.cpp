// The colour grade's JSON form: neutral values left out, the order written,
// members of the wrong kind read as missing, and round trips.
#include <gtest/gtest.h>

#include <cmath>

#include "quor/inspector/grade_json.h"

namespace {

using dravkit::sequence::Json;
using dravkit::ui::ColorGrade;

Json parsed(const std::string& text) {
    Json out;
    std::string error;
    EXPECT_TRUE(Json::parse(text, out, error)) << error;
    return out;
}

TEST(GradeJson, WritesOnlyWhatDiffersFromNeutralInOrder) {
    const std::string basics = "\"exposureEv\":0,\"contrast\":0,\"saturation\":1,\"temperature\":0,\"tint\":0";
    struct Case {
        void (*change)(ColorGrade&);
        std::string json;
    } cases[] = {
        {[](ColorGrade&) {}, "null"},
        {[](ColorGrade& g) { g.vibrance = 0.2; }, "{" + basics + ",\"vibrance\":0.2}"},
        {[](ColorGrade& g) { g.gammaRgb[1] = 1.1; }, "{" + basics + ",\"gammaG\":1.1}"},
        {[](ColorGrade& g) { g.offsetRgb[2] = -0.1, g.lift = 0.05, g.gain = 2, g.exposure = 1; },
         "{\"exposureEv\":1,\"contrast\":0,\"saturation\":1,\"temperature\":0,\"tint\":0,\"lift\":0.05,\"gain\":2,"
         "\"offsetB\":-0.1}"},
        {[](ColorGrade& g) { g.density.templateOn = true; },
         "{" + basics +
             ",\"density\":{\"global\":0,\"red\":0,\"cyan\":0,\"green\":0,\"magenta\":0,\"blue\":0,\"yellow\":0,"
             "\"mix\":1,\"limit\":\"rec709\",\"template\":true}}"},
        {[](ColorGrade& g) { g.density.limit = 7; },
         "{" + basics +
             ",\"density\":{\"global\":0,\"red\":0,\"cyan\":0,\"green\":0,\"magenta\":0,\"blue\":0,\"yellow\":0,"
             "\"mix\":1,\"limit\":\"rec709\",\"template\":false}}"},
    };
    for (const Case& c : cases) {
        ColorGrade g;
        c.change(g);
        EXPECT_EQ(quor::gradeToJson(g).compact(), c.json);
    }
    ColorGrade nan;
    nan.contrast = std::nan("");
    EXPECT_EQ(quor::gradeToJson(nan).kind, Json::Object);  // not neutral
}

TEST(GradeJson, ReadsMembersOfTheWrongKindAsMissing) {
    for (const char* neutral : {"null", "[1]", "3", "{}", "{\"density\": 5}"})
        EXPECT_TRUE(quor::gradeIsNeutral(quor::gradeFromJson(parsed(neutral)))) << neutral;

    ColorGrade g = quor::gradeFromJson(parsed(
        "{\"saturation\": \"1.5\", \"contrast\": 250, \"gamma\": true, \"liftR\": 0.1, \"other\": 1,"
        " \"density\": {\"red\": 0.3, \"mix\": \"x\", \"limit\": 2, \"template\": 1}}"));
    EXPECT_EQ(g.saturation, 1);
    EXPECT_EQ(g.contrast, 250);  // nothing clamped
    EXPECT_EQ(g.gamma, 1);
    EXPECT_EQ(g.liftRgb[0], 0.1);
    EXPECT_EQ(g.density.red, 0.3);
    EXPECT_EQ(g.density.mix, 1);
    EXPECT_EQ(g.density.limit, 0);
    EXPECT_FALSE(g.density.templateOn);
    EXPECT_EQ(quor::gradeFromJson(parsed("{\"density\": {\"limit\": \"off\", \"template\": true}}")).density.limit, 2);
    EXPECT_EQ(quor::gradeFromJson(parsed("{\"density\": {\"limit\": \"rec2020\"}}")).density.limit, 1);
}

TEST(GradeJson, WhatWasWrittenReadsBackTheSame) {
    ColorGrade g;
    g.exposure = -2.5, g.contrast = 300, g.saturation = 0, g.temperature = 12, g.tint = -7, g.vibrance = 0.01;
    g.gamma = 0.3, g.gammaRgb[0] = 1.1, g.gainRgb[2] = 0, g.liftRgb[1] = -0.02, g.offset = 0.4;
    g.density.cyan = -0.5, g.density.mix = 0.25, g.density.limit = 1, g.density.templateOn = true;
    EXPECT_TRUE(quor::sameGrade(quor::gradeFromJson(parsed(quor::gradeToJson(g).compact())), g));
    g.density = {};
    g.density.limit = 2;
    EXPECT_TRUE(quor::sameGrade(quor::gradeFromJson(quor::gradeToJson(g)), g));
}

}  // namespace
