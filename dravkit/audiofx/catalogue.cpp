// The eight effects' parameters and the built-in presets.

#include "dravkit/audiofx/audiofx.h"

namespace dravkit::audiofx {

namespace {

enum Flags : int { none = 0, toggle = 1, logScale = 2, fixed = 4 };

ParamSpec param(const char* key, const char* label, const char* unit, double min, double max, double def,
                int decimals, int flags = none) {
    ParamSpec p;
    p.key = key;
    p.label = label;
    p.unit = unit;
    p.min = min;
    p.max = max;
    p.defaultValue = def;
    p.decimals = decimals;
    p.toggle = flags & toggle;
    p.logScale = flags & logScale;
    p.keyable = !(flags & fixed);
    return p;
}

EffectSpec effect(int kind, const char* id, const char* name, const char* description, std::vector<ParamSpec> params) {
    EffectSpec e;
    e.kind = kind;
    e.id = id;
    e.name = name;
    e.description = description;
    e.params = std::move(params);
    return e;
}

std::vector<EffectSpec> buildEffects() {
    std::vector<EffectSpec> list;
    list.push_back(effect(eq, "eq", "Parametric EQ", "4 bands, a low and a high cut",
                          {
                              param("lowCut", "Low Cut", "", 0, 1, 0, 0, toggle),
                              param("lowCutHz", "Low Cut Freq", "Hz", 20, 1000, 80, 0, logScale),
                              param("b1Hz", "Low Shelf Freq", "Hz", 20, 1000, 120, 0, logScale),
                              param("b1Gain", "Low Shelf Gain", "dB", -18, 18, 0, 1),
                              param("b1Q", "Low Shelf Q", "", 0.3, 4, 0.71, 2, logScale),
                              param("b2Hz", "Bell 1 Freq", "Hz", 40, 8000, 400, 0, logScale),
                              param("b2Gain", "Bell 1 Gain", "dB", -18, 18, 0, 1),
                              param("b2Q", "Bell 1 Q", "", 0.1, 10, 1, 2, logScale),
                              param("b3Hz", "Bell 2 Freq", "Hz", 200, 16000, 2500, 0, logScale),
                              param("b3Gain", "Bell 2 Gain", "dB", -18, 18, 0, 1),
                              param("b3Q", "Bell 2 Q", "", 0.1, 10, 1, 2, logScale),
                              param("b4Hz", "High Shelf Freq", "Hz", 1000, 20000, 8000, 0, logScale),
                              param("b4Gain", "High Shelf Gain", "dB", -18, 18, 0, 1),
                              param("b4Q", "High Shelf Q", "", 0.3, 4, 0.71, 2, logScale),
                              param("highCut", "High Cut", "", 0, 1, 0, 0, toggle),
                              param("highCutHz", "High Cut Freq", "Hz", 1000, 20000, 16000, 0, logScale),
                              param("output", "Output", "dB", -18, 18, 0, 1),
                          }));
    list.push_back(effect(compressor, "compressor", "Compressor", "threshold, ratio, attack, release, knee, makeup",
                          {
                              param("threshold", "Threshold", "dB", -60, 0, -18, 1),
                              param("ratio", "Ratio", ":1", 1, 20, 4, 1, logScale),
                              param("attack", "Attack", "ms", 0.1, 200, 10, 1, logScale),
                              param("release", "Release", "ms", 5, 2000, 150, 1, logScale),
                              param("knee", "Knee", "dB", 0, 24, 6, 1),
                              param("makeup", "Makeup", "dB", 0, 24, 0, 1),
                          }));
    list.push_back(effect(limiter, "limiter", "Limiter", "brickwall, lookahead, ceiling",
                          {
                              param("lookahead", "Lookahead", "ms", 0.5, 10, 5, 1, fixed),
                              param("ceiling", "Ceiling", "dB", -12, 0, -1, 1),
                              param("release", "Release", "ms", 1, 1000, 80, 1, logScale),
                          }));
    list.push_back(effect(gate, "gate", "Gate", "threshold, range, attack, hold, release",
                          {
                              param("threshold", "Threshold", "dB", -80, 0, -50, 1),
                              param("range", "Range", "dB", 0, 80, 40, 1),
                              param("attack", "Attack", "ms", 0.1, 50, 1, 1, logScale),
                              param("hold", "Hold", "ms", 0, 500, 50, 0),
                              param("release", "Release", "ms", 5, 2000, 150, 1, logScale),
                          }));
    list.push_back(effect(gain, "gain", "Gain", "a gain, a clip's sound normalized",
                          {
                              param("gain", "Gain", "dB", -40, 24, 0, 1),
                              param("normalize", "Normalize", "", 0, 1, 0, 0, toggle),
                              param("target", "Peak Target", "dB", -24, 0, -1, 1),
                          }));
    list.push_back(effect(deesser, "deesser", "De-esser", "sibilance taken down over a frequency",
                          {
                              param("frequency", "Frequency", "Hz", 2000, 12000, 6000, 0, logScale),
                              param("threshold", "Threshold", "dB", -60, 0, -30, 1),
                              param("range", "Range", "dB", 0, 24, 8, 1),
                          }));
    list.push_back(effect(reverb, "reverb", "Reverb", "a room: its size, damping, width",
                          {
                              param("size", "Size", "%", 0, 100, 50, 0),
                              param("damping", "Damping", "%", 0, 100, 50, 0),
                              param("width", "Width", "%", 0, 100, 100, 0),
                              param("mix", "Mix", "%", 0, 100, 25, 0),
                              param("predelay", "Pre-delay", "ms", 0, 100, 0, 0, fixed),
                          }));
    list.push_back(effect(delay, "delay", "Delay", "echoes: their time and feedback",
                          {
                              param("time", "Time", "ms", 1, 2000, 375, 1, logScale),
                              param("feedback", "Feedback", "%", 0, 95, 35, 0),
                              param("mix", "Mix", "%", 0, 100, 30, 0),
                              param("pingpong", "Ping-Pong", "", 0, 1, 0, 0, toggle),
                              param("damping", "Damping", "Hz", 1000, 20000, 8000, 0, logScale),
                          }));
    return list;
}

Preset preset(const char* effectId, const char* key, const char* name, const char* description,
              std::vector<std::pair<std::string, double>> values) {
    return Preset{effectId, key, name, description, std::move(values)};
}

std::vector<Preset> buildPresets() {
    return {
        preset("eq", "flat", "Flat", "every band at 0 dB", {}),
        preset("eq", "voice", "Voice Clarity", "low cut at 90 Hz, less mud, more presence",
               {{"lowCut", 1},
                {"lowCutHz", 90},
                {"b2Hz", 300},
                {"b2Gain", -2.5},
                {"b2Q", 1},
                {"b3Hz", 3200},
                {"b3Gain", 3},
                {"b3Q", 0.9},
                {"b4Hz", 10000},
                {"b4Gain", 2}}),
        preset("eq", "warmth", "Warmth", "a fuller low end, a softer top",
               {{"b1Hz", 120}, {"b1Gain", 3}, {"b4Hz", 9000}, {"b4Gain", -2}}),
        preset("eq", "lowcut80", "Low Cut 80 Hz", "the rumble out", {{"lowCut", 1}, {"lowCutHz", 80}}),
        preset("compressor", "gentle", "Gentle", "2:1 from -18 dB, slow",
               {{"threshold", -18}, {"ratio", 2}, {"attack", 20}, {"release", 200}, {"knee", 6}}),
        preset("compressor", "vocal", "Vocal", "4:1 from -20 dB, fast, 4 dB makeup",
               {{"threshold", -20}, {"ratio", 4}, {"attack", 5}, {"release", 120}, {"knee", 6}, {"makeup", 4}}),
        preset("compressor", "glue", "Bus Glue", "2:1 from -12 dB, slow attack",
               {{"threshold", -12}, {"ratio", 2}, {"attack", 30}, {"release", 300}, {"knee", 4}, {"makeup", 1}}),
        preset("compressor", "dialogue", "Dialogue Leveler", "3:1 from -24 dB, a wide knee, 6 dB makeup",
               {{"threshold", -24}, {"ratio", 3}, {"attack", 10}, {"release", 250}, {"knee", 10}, {"makeup", 6}}),
        preset("limiter", "master", "Master -1 dB", "a ceiling of -1 dBFS",
               {{"lookahead", 5}, {"ceiling", -1}, {"release", 80}}),
        preset("limiter", "broadcast", "Broadcast -2 dB", "a ceiling of -2 dBFS, a slower release",
               {{"lookahead", 5}, {"ceiling", -2}, {"release", 120}}),
        preset("limiter", "transparent", "Transparent", "-0.3 dBFS, a long lookahead and release",
               {{"lookahead", 8}, {"ceiling", -0.3}, {"release", 200}}),
        preset("gate", "noise", "Noise Gate", "shut 40 dB under -50 dB",
               {{"threshold", -50}, {"range", 40}, {"attack", 1}, {"hold", 50}, {"release", 150}}),
        preset("gate", "tight", "Tight", "shut 60 dB under -40 dB, quickly",
               {{"threshold", -40}, {"range", 60}, {"attack", 0.5}, {"hold", 20}, {"release", 60}}),
        preset("gain", "up6", "+6 dB", "6 dB louder", {{"gain", 6}}),
        preset("gain", "down6", "-6 dB", "6 dB softer", {{"gain", -6}}),
        preset("gain", "normalize", "Normalize -1 dB", "a clip's peak at -1 dBFS", {{"normalize", 1}, {"target", -1}}),
        preset("deesser", "gentle", "Gentle", "over 6.5 kHz, 6 dB at most",
               {{"frequency", 6500}, {"threshold", -30}, {"range", 6}}),
        preset("deesser", "strong", "Strong", "over 5.5 kHz, 12 dB at most",
               {{"frequency", 5500}, {"threshold", -36}, {"range", 12}}),
        preset("reverb", "room", "Small Room", "a small room, damped",
               {{"size", 30}, {"damping", 60}, {"width", 80}, {"mix", 15}}),
        preset("reverb", "hall", "Hall", "a large hall",
               {{"size", 80}, {"damping", 40}, {"width", 100}, {"mix", 25}, {"predelay", 20}}),
        preset("reverb", "plate", "Plate", "bright and dense",
               {{"size", 60}, {"damping", 20}, {"width", 100}, {"mix", 20}}),
        preset("delay", "slapback", "Slapback", "one short echo", {{"time", 110}, {"feedback", 10}, {"mix", 25}}),
        preset("delay", "quarter120", "Quarter at 120 BPM", "500 ms echoes",
               {{"time", 500}, {"feedback", 35}, {"mix", 30}}),
        preset("delay", "pingpong", "Ping-Pong", "left, right, left",
               {{"time", 375}, {"feedback", 45}, {"mix", 30}, {"pingpong", 1}}),
    };
}

}  // namespace

int EffectSpec::paramIndex(std::string_view key) const {
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].key == key) return static_cast<int>(i);
    return -1;
}

const ParamSpec* EffectSpec::param(std::string_view key) const {
    int i = paramIndex(key);
    return i < 0 ? nullptr : &params[static_cast<size_t>(i)];
}

const std::vector<EffectSpec>& effects() {
    static const std::vector<EffectSpec> list = buildEffects();
    return list;
}

const EffectSpec* findEffect(std::string_view id) {
    for (const EffectSpec& e : effects())
        if (e.id == id) return &e;
    return nullptr;
}

const EffectSpec& effectOfKind(int kind) {
    for (const EffectSpec& e : effects())
        if (e.kind == kind) return e;
    return effects().front();
}

const std::vector<Preset>& presets() {
    static const std::vector<Preset> list = buildPresets();
    return list;
}

const Preset* findPreset(std::string_view effectId, std::string_view key) {
    for (const Preset& p : presets())
        if (p.effectId == effectId && p.key == key) return &p;
    return nullptr;
}

}  // namespace dravkit::audiofx
