#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "quor/app/args.h"

namespace {

using quor::QuorOptions;
using quor::ScriptedActionKind;
using Args = std::vector<std::string>;

QuorOptions parse(const Args& args, bool& usageOnly) {
    std::vector<const char*> argv{"cadrell-quor"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    return quor::parseArgs(int(argv.size()), argv.data(), usageOnly);
}

// The refusal text, or "accepted".
std::string refusal(const Args& args) {
    bool usageOnly = false;
    try {
        parse(args, usageOnly);
    } catch (const quor::UsageError& e) {
        return e.what();
    }
    return "accepted";
}

std::string joined(const Args& args) {
    std::string text;
    for (const std::string& a : args) text += "[" + a + "] ";
    return text;
}

std::string cwdJoin(const std::string& name) {
    return (std::filesystem::current_path() / name).lexically_normal().string();
}

std::string usageText() {
    std::FILE* f = std::tmpfile();
    quor::printUsage(f);
    std::string text(std::size_t(std::ftell(f)), '\0');
    std::rewind(f);
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    return text;
}

struct ProgramRun {
    int code = -1;
    std::string out;
    std::string err;
};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the built program with `args` (already quoted for the shell).
ProgramRun runProgram(const std::string& args) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "app_run";
    std::filesystem::create_directories(dir);
    const std::string command = std::string("'") + CQ_APP_EXE + "' " + args + " >'" + (dir / "out").string() +
                                "' 2>'" + (dir / "err").string() + "'";
    const int status = std::system(command.c_str());
    ProgramRun run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(dir / "out");
    run.err = readFile(dir / "err");
    return run;
}

struct Accepted {
    Args args;
    std::function<void(QuorOptions&)> expect;  // applied to a default record
};

TEST(ParseArgs, AcceptedValuesGiveTheRecord) {
    const std::vector<Accepted> cases = {
        {{}, [](QuorOptions&) {}},
        {{""}, [](QuorOptions&) {}},
        {{"a.cquor"}, [](QuorOptions& o) { o.file = "a.cquor"; }},
        {{"--save", "--help"}, [](QuorOptions& o) { o.save = "--help"; }},
        {{"--save", "a", "--save", "b"}, [](QuorOptions& o) { o.save = "b"; }},
        // Window and run.
        {{"--window-size", "1280x800"}, [](QuorOptions& o) { o.windowWidth = 1280, o.windowHeight = 800; }},
        {{"--window-size", "1100x620"}, [](QuorOptions& o) { o.windowWidth = 1100, o.windowHeight = 620; }},
        {{"--window-size", "1280x800px"}, [](QuorOptions& o) { o.windowWidth = 1280, o.windowHeight = 800; }},
        {{"--visible-frame", "0,54,1204,669"}, [](QuorOptions& o) { o.visibleFrame = {0, 54, 1204, 669}; }},
        {{"--visible-frame", "-100,-100,1200,700"}, [](QuorOptions& o) { o.visibleFrame = {-100, -100, 1200, 700}; }},
        {{"--video-window", "2"}, [](QuorOptions& o) { o.videoWindow = "2"; }},
        {{"--video-window", "window"}, [](QuorOptions& o) { o.videoWindow = "window"; }},
        {{"--video-window", "off"}, [](QuorOptions& o) { o.videoWindow = "off"; }},
        {{"--memory-budget", "128"}, [](QuorOptions& o) { o.memoryBudgetMb = 128; }},
        {{"--memory-budget", "262144"}, [](QuorOptions& o) { o.memoryBudgetMb = 262144; }},
        {{"--volume", "-6"}, [](QuorOptions& o) { o.volumeDb = -6; }},
        {{"--volume", "3.5"}, [](QuorOptions& o) { o.volumeDb = 3.5; }},
        {{"--exit-after", "2.5", "--play"}, [](QuorOptions& o) { o.exitAfterSeconds = 2.5, o.play = true; }},
        {{"--proxy-size", "none"}, [](QuorOptions& o) { o.proxySize = -1; }},
        {{"--proxy-size", "0"}, [](QuorOptions& o) { o.proxySize = 1; }},
        {{"--proxy-size", "abc"}, [](QuorOptions& o) { o.proxySize = 1; }},
        {{"--proxy-size", "720"}, [](QuorOptions& o) { o.proxySize = 720; }},
        {{"--cache-dir", "./renders/../cache"}, [](QuorOptions& o) { o.cacheDir = cwdJoin("cache"); }},
        {{"--cloud-request", "req/./a.json"}, [](QuorOptions& o) { o.cloudRequest = cwdJoin("req/a.json"); }},
        {{"--cache-dir", "/tmp/x/../y"}, [](QuorOptions& o) { o.cacheDir = "/tmp/y"; }},
        // Snapshots.
        {{"--snapshot", "out", "a.cquor"},
         [](QuorOptions& o) {
             o.file = "a.cquor";
             o.snapshot.dir = cwdJoin("out");
             o.snapshot.states = {{"timeline", {}, ""}, {"effects", {}, ""}, {"titles", {}, ""}};
             o.windowWidth = 1440, o.windowHeight = 900;
         }},
        {{"a.cquor", "--snapshot", "out", "--snapshot-size", "2001x1600", "--snapshot-states", "beat"},
         [](QuorOptions& o) {
             o.file = "a.cquor";
             o.snapshot = {cwdJoin("out"), 2001, 1600, {{"beat", {}, ""}}, true, true};
             o.windowWidth = 2001, o.windowHeight = 1600;
         }},
        {{"a.cquor", "--snapshot", "out", "--snapshot-size", "2200x1600", "--snapshot-states",
          "timeline@12,effects:i24=glow,radius=8,titles"},
         [](QuorOptions& o) {
             o.file = "a.cquor";
             o.snapshot = {cwdJoin("out"), 2200, 1600,
                           {{"timeline", 12.0, ""}, {"effects", {}, "i24=glow,radius=8"}, {"titles", {}, ""}},
                           true, true};
             o.windowWidth = 1100, o.windowHeight = 800;
         }},
        // Services and side windows.
        {{"--mcp", "on", "--auto-beat-grid", "off", "--source-previews", "on"},
         [](QuorOptions& o) { o.mcp = 1, o.autoBeatGrid = 0, o.sourcePreviews = 1; }},
        {{"--ofx-timeout", "3600"}, [](QuorOptions& o) { o.ofxTimeoutSeconds = 3600; }},
        {{"--stabilize", "clip.mp4", "--stabilize", "clip.mp4=gyro,smooth=80", "--stabilize", "b.mp4=none"},
         [](QuorOptions& o) { o.stabilize = {"clip.mp4", "clip.mp4=gyro,smooth=80", "b.mp4=none"}; }},
        {{"--person-matte", "i4@2,quality=fast"}, [](QuorOptions& o) { o.personMatte = {"i4@2,quality=fast"}; }},
        // Edits and interface state.
        {{"--select", "i1,,i3", "--select", "i4"}, [](QuorOptions& o) { o.select = {"i1", "i3", "i4"}; }},
        {{"--view", "2:10"}, [](QuorOptions& o) { o.view = quor::SecondsRange{2, 10}; }},
        {{"--view", "2s:10s"}, [](QuorOptions& o) { o.view = quor::SecondsRange{2, 10}; }},
        {{"--seek", "0", "--timeline-vzoom", "0.5"}, [](QuorOptions& o) { o.seek = 0.0, o.timelineVzoom = 0.5; }},
        {{"--scope", "off"}, [](QuorOptions& o) { o.scope = "off"; }},
        {{"--scope", "waveform"}, [](QuorOptions& o) { o.scope = "waveform"; }},
        {{"--scope", "waveform,before,gain=2"}, [](QuorOptions& o) { o.scope = "waveform,before,gain=2"; }},
        {{"--slip", "i53:+12", "--slip", "i9#2:-4"}, [](QuorOptions& o) { o.slip = {"i53:+12", "i9#2:-4"}; }},
        {{"--add-clip", "text"}, [](QuorOptions& o) { o.addClip = "text"; }},
        {{"--add-clip", "template:kinetic:Dark"}, [](QuorOptions& o) { o.addClip = "template:kinetic:Dark"; }},
        {{"--conform-beats", "16"}, [](QuorOptions& o) { o.conformBeats = 16; }},
        {{"--palette", "clip:i14,i16:2"}, [](QuorOptions& o) { o.palette = quor::PaletteTarget{"clip", {"i14", "i16"}, 2, ""}; }},
        {{"--palette", "nfx:i24:fx1"}, [](QuorOptions& o) { o.palette = quor::PaletteTarget{"nfx", {"i24"}, 1, "fx1"}; }},
        {{"--palette", "clip:i1:1", "--palette", "item:i3:4"},
         [](QuorOptions& o) { o.palette = quor::PaletteTarget{"item", {"i3"}, 4, ""}; }},
        {{"--palette", "region:r1:1", "--palette-set", "amount=0.5=x", "--palette-drag", "amount=0..1@10"},
         [](QuorOptions& o) {
             o.palette = quor::PaletteTarget{"region", {"r1"}, 1, ""};
             o.paletteSet = {{"amount", "0.5=x"}};
             o.paletteDrag = "amount=0..1@10";
         }},
        {{"--color-panel", "ff8800,#00FF00", "--color-panel", "#000000"},
         [](QuorOptions& o) { o.colorPanel = {{"#ff8800", "#00FF00"}, {"#000000"}}; }},
        {{"--alert", "Remove"}, [](QuorOptions& o) { o.alert = {"remove"}; }},
        {{"--audio-fx-set", "master:a1:ceiling=-2", "--audio-fx-add", "T2:eq"},
         [](QuorOptions& o) { o.audioFx = {"set:master:a1:ceiling=-2", "add:T2:eq"}; }},
        {{"--menu", "header:T1>Track Height", "--menu-choose", "Lock"},
         [](QuorOptions& o) { o.menu = "header:T1>Track Height", o.menuChoose = {"Lock"}; }},
        {{"--menu", "Clip>Add Text Clip"}, [](QuorOptions& o) { o.menu = "Clip>Add Text Clip"; }},
        {{"--menu", "tag-colour"}, [](QuorOptions& o) { o.menu = "tag-colour"; }},
        // Ordered actions keep the command line's order across options.
        {{"--keys", "right", "--drag", "10,10>200,10", "--keys", "esc"},
         [](QuorOptions& o) {
             o.actions = {{ScriptedActionKind::Keys, "right"},
                          {ScriptedActionKind::Drag, "10,10>200,10"},
                          {ScriptedActionKind::Keys, "esc"}};
         }},
        {{"--ai-key-remove", "--ai-key-test", "run", "--ai-key-set", "k"},
         [](QuorOptions& o) {
             o.actions = {{ScriptedActionKind::AiKey, "remove"},
                          {ScriptedActionKind::AiKey, "test=run"},
                          {ScriptedActionKind::AiKey, "set=k"}};
         }},
        {{"--export-timeline", "out.fcpxml", "--import-fcpxml", "in.fcpxml"},
         [](QuorOptions& o) {
             o.actions = {{ScriptedActionKind::Interchange, "export-fcpxml=out.fcpxml"},
                          {ScriptedActionKind::Interchange, "import-fcpxml=in.fcpxml"}};
             o.interchange = true;
         }},
        {{"--wait", "2s", "--subtitle-set", "ST1:burn=on", "--export-subtitles", "subs.srt@ST1"},
         [](QuorOptions& o) {
             o.actions = {{ScriptedActionKind::Wait, "2s"},
                          {ScriptedActionKind::SubtitleSet, "ST1:burn=on"},
                          {ScriptedActionKind::ExportSubtitles, "subs.srt@ST1"}};
         }},
        {{"--generate-set", "library:Sky:prompt=dawn", "--generate-request", "library:Sky:r.json"},
         [](QuorOptions& o) {
             o.actions = {{ScriptedActionKind::GenerateSet, "library:Sky:prompt=dawn"},
                          {ScriptedActionKind::GenerateRequest, "library:Sky:r.json"}};
         }},
        {{"--beat-grid", "A3:4", "--beat-grid", "i24:1/2", "--beat-grid", "T1:2/8", "--clip-grade", "i53:reset",
          "--clip-grade", "lift=0.05"},
         [](QuorOptions& o) {
             o.actions = {{ScriptedActionKind::BeatGrid, "A3:4"},
                          {ScriptedActionKind::BeatGrid, "i24:1/2"},
                          {ScriptedActionKind::BeatGrid, "T1:2/8"},
                          {ScriptedActionKind::ClipGrade, "i53:reset"},
                          {ScriptedActionKind::ClipGrade, "lift=0.05"}};
         }},
        // Exports.
        {{"--export-scale", "50"}, [](QuorOptions& o) { o.exportScale = 0.5; }},
        {{"--export-scale", "50%"}, [](QuorOptions& o) { o.exportScale = 0.5; }},
        {{"--export-scale", "50 %"}, [](QuorOptions& o) { o.exportScale = 0.5; }},
        {{"--export-scale", "0.5"}, [](QuorOptions& o) { o.exportScale = 0.5; }},
        {{"--export-scale", "100", "--export-scale", "1"}, [](QuorOptions& o) { o.exportScale = 1.0; }},
        {{"--export-scale", "0.0999999995"}, [](QuorOptions& o) { o.exportScale = 0.1; }},
        {{"--movie-range", "2:8"}, [](QuorOptions& o) { o.movieRange = quor::SecondsRange{2, 8}; }},
        {{"--export-audio", "off", "--movie-frame", "copy", "--movie-pictures", "cpu"},
         [](QuorOptions& o) { o.exportAudio = false, o.movieFrameDirect = false, o.moviePicturesGpu = false; }},
        {{"--no-burn-subtitles", "--burn-subtitles"}, [](QuorOptions&) {}},
        {{"--burn-subtitles", "--no-burn-subtitles"}, [](QuorOptions& o) { o.burnSubtitles = false; }},
        {{"--movie-codec", "wav-16", "--export-range", "in-out"},
         [](QuorOptions& o) { o.movieCodec = "wav-16", o.exportRange = "in-out"; }},
    };
    for (const Accepted& c : cases) {
        QuorOptions expected;
        c.expect(expected);
        bool usageOnly = true;
        const QuorOptions got = parse(c.args, usageOnly);
        EXPECT_TRUE(got == expected) << joined(c.args);
        EXPECT_FALSE(usageOnly) << joined(c.args);
    }
}

struct Refused {
    Args args;
    std::string message;
};

TEST(ParseArgs, MalformedOptionsAreRefusedWithTheirText) {
    const std::string volume = "invalid number for --volume: '";
    const std::string windowSize = "--window-size expects WxH points, 1100x620 at least";
    const std::string visible = "--visible-frame expects X,Y,W,H points (a screen's visible frame: 0,54,1204,669)";
    const std::string video = "--video-window expects a display's number (1: the first), window or off";
    const std::string budget = "--memory-budget expects megabytes (128 at least)";
    const std::string size = "--snapshot-size expects WxH pixels (2880x1800), 1100x800 at least";
    const std::string states = "--snapshot-states: ";
    const std::string seconds = ": @SEC expects seconds (@41.5)";
    const std::string stateName = ": a state is timeline, effects, titles, beat, motion or colour";
    const std::string stabShort = "--stabilize expects SOURCE[=on|off]";
    const std::string stabLong =
        "--stabilize expects SOURCE[=on|off] (SOURCE=gyro[,smooth=N,...] and SOURCE=none still read)";
    const std::string view = "--view expects START:END seconds";
    const std::string scope = "--scope expects waveform[,before|after][,gain=0.25-8] or off";
    const std::string slip = "--slip expects ID:FRAMES (i53:+12) or ID#K:FRAMES (an Auto Cadrell's clip K)";
    const std::string addClip =
        "--add-clip expects text, fx, motion:PATH (the animation: a .json file), composition, prompt or "
        "template:ID[:VARIANT]";
    const std::string conform = "--conform-beats expects 1, 2, 4, 8, 16, 32, 48 or 96 (beats a clip)";
    const std::string palette = "--palette expects clip:IDS:I, region:ID:I or item:ID:I (I: the stack entry, 1-based)";
    const std::string nfx = "--palette expects nfx:OWNER:UID or afx:TARGET:ID";
    const std::string drag = "--palette-drag expects NAME=FROM..TO@N (N steps, at least 1)";
    const std::string colour = "--color-panel expects #RRGGBB[,#RRGGBB...]";
    const std::string subtitleSet = "--subtitle-set expects TARGET:KEY[=VALUE] (i7:text=Hello, ST1:burn=on)";
    const std::string subtitleFile = " expects FILE.srt or FILE.vtt[@TRACK] (subs.srt@ST1)";
    const std::string generateSet = "--generate-set expects TARGET:KEY=VALUE (i5:prompt=TEXT, i5:duration=6)";
    const std::string adopt = "--generate-adopt expects ITEM:FILE (i5:/path/video.mp4)";
    const std::string beatGrid = "--beat-grid expects [IDS:]DIVISION (1/4, 1/2, 1, 2, 4, 8, 16, 32, 48; A3:4, i24:1/2)";
    const std::string movieRange = "--movie-range expects START:END seconds";
    const std::string scaleRange = "--export-scale expects a scale from 10 to 100 % (\"";
    const std::string scaleForm =
        "--export-scale expects a percent (25, 50, 100, \"50%\") or a fraction (0.25, 0.5, 1), not \"";

    const std::vector<Refused> cases = {
        // The walk and the checks after it.
        {{"--help", "--bogus"}, "unknown option --bogus"},
        {{"-"}, "unknown option -"},
        {{"--save=out.cquor"}, "unknown option --save=out.cquor"},
        {{"--Save", "x"}, "unknown option --Save"},
        {{"--save"}, "--save needs a value"},
        {{"--snapshot-size"}, "--snapshot-size needs a value"},
        {{"a.cquor", "b.cquor"}, "one file at a time (a.cquor, then b.cquor)"},
        {{"--menu-choose", "X", "--exit-after", "2"}, "--menu-choose needs --menu"},
        {{"--exit-after", "5"}, "--exit-after needs --play"},
        {{"--exit-after", "5", "--bogus"}, "unknown option --bogus"},
        {{"--palette-set", "a=1"}, "--palette-set and --palette-drag need --palette"},
        {{"--palette-drag", "a=0..1@3"}, "--palette-set and --palette-drag need --palette"},
        {{"--template", "Promo", "a.cquor"}, "--template makes a new sequence: no FILE with it"},
        {{"--snapshot-size", "2000x1600"}, "--snapshot-size and --snapshot-states need --snapshot DIR"},
        {{"--snapshot-states", "beat"}, "--snapshot-size and --snapshot-states need --snapshot DIR"},
        {{"--snapshot", "out"}, "--snapshot needs FILE: the sequence its pictures show"},
        {{"--snapshot", "out", "--window-size", "1200x700"},
         "--snapshot sizes the window itself (--snapshot-size WxH pixels): no --window-size with it"},
        {{"--snapshot", ""}, "--snapshot expects a folder"},
        // Document, window and run.
        {{"--window-size", "1280"}, windowSize},
        {{"--window-size", "1099x800"}, windowSize},
        {{"--window-size", "8001x800"}, windowSize},
        {{"--window-size", "1280x619"}, windowSize},
        {{"--window-size", "99999999999x800"}, windowSize},
        {{"--visible-frame", "0,54,319,669"}, visible},
        {{"--visible-frame", "0,54,1204"}, visible},
        {{"--visible-frame", "0;54;1204;669"}, visible},
        {{"--video-window", "2a"}, video},
        {{"--video-window", "Window"}, video},
        {{"--video-window", ""}, video},
        {{"--memory-budget", "127"}, budget},
        {{"--memory-budget", "262145"}, budget},
        {{"--memory-budget", "4096MB"}, budget},
        {{"--volume", "loud"}, volume + "loud'"},
        {{"--volume", "inf"}, volume + "inf'"},
        {{"--volume", "-6 "}, volume + "-6 '"},
        {{"--exit-after", "0", "--play"}, "--exit-after expects seconds"},
        {{"--exit-after", "inf", "--play"}, "--exit-after expects seconds"},
        {{"--cache-dir", ""}, "--cache-dir expects a folder"},
        {{"--snapshot-size", "1099x800"}, size},
        {{"--snapshot-size", "1100x799"}, size},
        {{"--snapshot-size", "8193x800"}, size},
        {{"--snapshot-size", "1100x"}, size},
        {{"--snapshot-size", "x800"}, size},
        {{"--snapshot-size", "1100x800px"}, size},
        {{"--snapshot-size", "1100X800"}, size},
        {{"--snapshot-states", ""},
         "--snapshot-states expects NAME[@SEC][:SPEC] (timeline, effects, titles, beat, motion, colour), comma-separated"},
        {{"--snapshot-states", "beat:"}, states + "beat:: nothing after ':'"},
        {{"--snapshot-states", "timeline@-1"}, states + "timeline@-1" + seconds},
        {{"--snapshot-states", "timeline@"}, states + "timeline@" + seconds},
        {{"--snapshot-states", "timeline@1s"}, states + "timeline@1s" + seconds},
        {{"--snapshot-states", "timeline@inf"}, states + "timeline@inf" + seconds},
        {{"--snapshot-states", "Timeline"}, states + "Timeline" + stateName},
        {{"--snapshot-states", "color"}, states + "color" + stateName},
        {{"--snapshot-states", "timeline,,beat"}, states + "timeline," + stateName},
        {{"--snapshot-states", "timeline,timeline@5"}, states + "timeline twice (one picture each: NAME.png)"},
        // Services, plug-ins, stabilization and side windows.
        {{"--mcp", "ON"}, "--mcp expects on or off"},
        {{"--auto-beat-grid", "yes"}, "--auto-beat-grid expects on or off"},
        {{"--source-previews", "1"}, "--source-previews expects on or off"},
        {{"--cloud-request", ""}, "--cloud-request expects a file"},
        {{"--ofx-timeout", "0.5"}, "--ofx-timeout expects seconds (1-3600)"},
        {{"--ofx-timeout", "30s"}, "--ofx-timeout expects seconds (1-3600)"},
        {{"--stabilize", "clip.mp4=maybe"}, stabLong},
        {{"--stabilize", "clip.mp4="}, stabLong},
        {{"--stabilize", "=on"}, stabShort},
        {{"--stabilize", ""}, stabShort},
        {{"--person-matte", "@2"}, "--person-matte expects ITEM[@TIME][,KEY=VALUE...]"},
        {{"--person-matte", ",quality=fast"}, "--person-matte expects ITEM[@TIME][,KEY=VALUE...]"},
        {{"--feedback-send", ""}, "--feedback-send expects the message's text"},
        // Edits and interface state.
        {{"--track-set", "V1:lock"}, "--track-set expects TRACK:CONTROL=VALUE (V1:lock=on)"},
        {{"--master-set", "opacity"}, "--master-set expects CONTROL=VALUE (opacity=0.5)"},
        {{"--cadrell-set", "i1"}, "--cadrell-set expects ITEM:CONTROL[=VALUE] (i1:grid-offset=20)"},
        {{"--view", "10:2"}, view},
        {{"--view", "-1:5"}, view},
        {{"--view", "5"}, view},
        {{"--view", "0:inf"}, view},
        {{"--timeline-vzoom", "5"},
         "--timeline-vzoom expects the tracks' height zoom, 0.5 to 4 (1: their own heights)"},
        {{"--seek", "-1"}, "--seek expects seconds"},
        {{"--seek", "1.5s"}, "--seek expects seconds"},
        {{"--seek", "nan"}, "--seek expects seconds"},
        {{"--scope", "waveform,gain=9"}, scope},
        {{"--scope", "waveformx"}, scope},
        {{"--scope", "waveform,,after"}, scope},
        {{"--scope", "waveform,"}, scope},
        {{"--scope", "waveform,gain="}, scope},
        {{"--scope", "Waveform"}, scope},
        {{"--slip", "i53:0"}, slip},
        {{"--slip", "i53"}, slip},
        {{"--slip", ":5"}, slip},
        {{"--slip", "i53:5f"}, slip},
        {{"--add-clip", "motion"}, addClip},
        {{"--add-clip", "text:big"}, addClip},
        {{"--add-clip", "motion:"}, addClip},
        {{"--add-clip", "video"}, addClip},
        {{"--conform-beats", "3"}, conform},
        {{"--conform-beats", "08"}, conform},
        {{"--replace-music", "@i1"}, "--replace-music expects FILE[@ITEM]"},
        {{"--retime", "fast"},
         "--retime expects speed=P, duration=TC, reverse=on|off and pitch=on|off, separated by commas"},
        {{"--palette", "region:r1,r2:1"}, palette},
        {{"--palette", "clip:i14:0"}, palette},
        {{"--palette", "clip:i14"}, palette},
        {{"--palette", "clip::2"}, palette},
        {{"--palette", "track:T1:1"}, palette},
        {{"--palette", "nfx::fx1"}, nfx},
        {{"--palette", "afx:master:"}, nfx},
        {{"--palette-set", "=1"}, "--palette-set expects NAME=VALUE"},
        {{"--palette-drag", "amount=0..1@0"}, drag},
        {{"--palette-drag", "amount=1@5"}, drag},
        {{"--palette-drag", "a@1=0..2@3"}, drag},
        {{"--browser", "Effects"}, "--browser expects effects, transitions, cadrell or titles"},
        {{"--browser-fx", "both"}, "--browser-fx expects video or audio"},
        {{"--native-fx", "i1"}, "--native-fx expects ID=EFFECT[,PARAM=V...]"},
        {{"--import-project", ""}, "--import-project expects a .cquor file"},
        {{"--audio-fx-add", "eq"}, "--audio-fx-add expects TARGET:KIND[/PRESET] (master:limiter/master, T2:eq, i24:compressor)"},
        {{"--audio-fx-set", "ceiling=-2"}, "--audio-fx-set expects TARGET:ID:PARAM=VALUE[@SECONDS] (master:a1:ceiling=-2)"},
        {{"--library-set", "timeline"}, "--library-set expects KEY=VALUE (group-new=Tokyo) or timeline-new"},
        {{"--color-panel", "#ff88"}, colour + ": #ff88"},
        {{"--color-panel", "ff8800,gg0000"}, colour + ": #gg0000"},
        {{"--color-panel", ","}, colour},
        {{"--alert", "ok"}, "--alert expects remove or cancel (the alert's button)"},
        // Ordered scripted actions.
        {{"--keys", ""}, "--keys expects key chords: right,shift+right,cmd+="},
        {{"--drag", "10,10"}, "--drag expects P1>P2[,mods][,hold] (X,Y or V1@31s)"},
        {{"--drop", "a.mov"}, "--drop expects PATH@P[,mods] (P: X,Y or V1@31s)"},
        {{"--wait", "0"}, "--wait expects seconds"},
        {{"--wait", "x"}, "--wait expects seconds"},
        {{"--type", ""}, "--type expects a text"},
        {{"--subtitle-set", ":text=Hi"}, subtitleSet},
        {{"--subtitle-set", "text"}, subtitleSet},
        {{"--transcribe", ":it-IT"}, "--transcribe expects ITEM or TRACK[:LOCALE] (i2, A1:it-IT)"},
        {{"--export-subtitles", "@ST1"}, "--export-subtitles" + subtitleFile},
        {{"--import-subtitles", ""}, "--import-subtitles" + subtitleFile},
        {{"--ai-key-set", ""}, "--ai-key-set expects the Google Gemini API key's text"},
        {{"--ai-key-test", "both"}, "--ai-key-test expects run (this run's own key) or user (the key Settings saved)"},
        {{"--generate-set", "library:Sky=dawn"}, generateSet},
        {{"--generate-set", "i5:prompt"}, generateSet},
        {{"--generate", ""}, "--generate expects an item (i5: an AI Prompt Clip, a still) or library:NAME"},
        {{"--generate-adopt", "i5:"}, adopt},
        {{"--generate-adopt", ":v.mp4"}, adopt},
        {{"--generate-request", "library:Sky"}, "--generate-request expects ITEM:FILE (i5:/path/request.json)"},
        {{"--then-set", "i1"}, "--then-set expects ITEM:CONTROL[=VALUE]"},
        {{"--clip-grade", "i53"},
         "--clip-grade expects [IDS:]FIELD=VALUE[,FIELD=VALUE...] (lift=0.05,gammaR=1.1) or [IDS:]reset"},
        {{"--beat-grid", "3"}, beatGrid},
        {{"--beat-grid", "A3:1/8"}, beatGrid},
        {{"--relink", ""}, "--relink expects [NAME=]PATH[;PATH] (a folder, files; NAME: the offline file asked about)"},
        {{"--motion-editor", ""}, "--motion-editor expects open ITEM, select LAYER, set LAYER:CHANNEL=V[,V][@SEC]..."},
        {{"--export-edl", ""}, "--export-edl expects a file"},
        {{"--export-timeline", ""}, "--export-timeline expects a file"},
        {{"--video-window-keys", ""}, "--video-window-keys expects key chords: space,l,k,shift+left"},
        {{"--video-window-still", ""}, "--video-window-still expects a .png file"},
        // Exports.
        {{"--export-range", "some"}, "--export-range expects all, selection, in-out or clips"},
        {{"--export-audio", "no"}, "--export-audio expects on or off"},
        {{"--movie-range", "10:5"}, movieRange},
        {{"--movie-range", "-2:5"}, movieRange},
        {{"--movie-codec", "ProRes"},
         "--movie-codec expects prores, prores-lt, prores-4444, hevc, h264, proxy, or (Sound only) wav, wav-16 or aac"},
        {{"--export-scale", "5"}, scaleRange + "5\" is 5 %)"},
        {{"--export-scale", "1.5"}, scaleRange + "1.5\" is 1.5 %)"},
        {{"--export-scale", "120"}, scaleRange + "120\" is 120 %)"},
        {{"--export-scale", "0"}, scaleRange + "0\" is 0 %)"},
        {{"--export-scale", "half"}, scaleForm + "half\""},
        {{"--export-scale", "50%%"}, scaleForm + "50%%\""},
        {{"--export-scale", " "}, scaleForm + " \""},
        {{"--export-scale", "1e400"}, scaleForm + "1e400\""},
        {{"--export-scale", "nan"}, scaleForm + "nan\""},
        {{"--movie-frame", "Direct"}, "--movie-frame expects direct or copy"},
        {{"--movie-pictures", "GPU"}, "--movie-pictures expects gpu or cpu"},
        {{"--export-panel-screenshot", ""}, "--export-panel-screenshot expects a file (.png)"},
    };
    for (const Refused& c : cases) EXPECT_EQ(refusal(c.args), c.message) << joined(c.args);
}

TEST(ParseArgs, MenuRefusalNamesEveryForm) {
    const std::string text = refusal({"--menu", "inspector"});
    EXPECT_TRUE(text.starts_with("--menu expects header:TRACK (header:V1), item:ID (item:i1), library:NAME")) << text;
    EXPECT_TRUE(text.ends_with("with >SUB: that menu with its item SUB's submenu shown (header:T1>Track Height)"))
        << text;
}

TEST(ParseArgs, HelpSetsUsageOnlyAndParsingGoesOn) {
    bool usageOnly = false;
    EXPECT_EQ(parse({"-h"}, usageOnly), QuorOptions{});
    EXPECT_TRUE(usageOnly);
    EXPECT_EQ(parse({"--help", "a.cquor"}, usageOnly).file, "a.cquor");
    EXPECT_TRUE(usageOnly);
    parse({"--save", "--help"}, usageOnly);
    EXPECT_FALSE(usageOnly);
}

TEST(ParseArgs, ScriptedRuns) {
    const std::vector<std::pair<Args, bool>> cases = {
        {{}, false},
        {{"--export-still", "f.png"}, false},
        {{"--play"}, false},
        {{"--keys", "space"}, false},
        {{"--menu", "Clip>Add Text Clip"}, false},
        {{"--hide-window"}, false},
        {{"--exit-after-render"}, true},
        {{"--screenshot", "s.png"}, true},
        {{"--dump-frame", "d.png"}, true},
        {{"--save", "o.cquor"}, true},
        {{"--exit-after", "1", "--play"}, true},
        {{"--export-movie", "m.mp4"}, true},
        {{"--save-template", "T"}, true},
        {{"--export-selected", "m.mov"}, true},
        {{"--export-edl", "e.edl"}, true},
        {{"--snapshot", "out", "a.cquor"}, true},
    };
    for (const auto& [args, scripted] : cases) {
        bool usageOnly = false;
        EXPECT_EQ(parse(args, usageOnly).scripted(), scripted) << joined(args);
    }
}

TEST(SnapshotState, LabelNamesSecondsAndSpec) {
    EXPECT_EQ((quor::SnapshotState{"timeline", 12.0, ""}.label()), "timeline@12");
    EXPECT_EQ((quor::SnapshotState{"effects", {}, "i24=colour.adjust"}.label()), "effects:i24=colour.adjust");
    EXPECT_EQ((quor::SnapshotState{"beat", 41.5, "A1"}.label()), "beat@41.5:A1");
}

// Every option the parser takes, with a value it accepts (and what it needs beside it).
const std::vector<Args> kEveryOption = {
    {"--save", "o.cquor"}, {"--template", "T"}, {"--save-template", "T"}, {"--screenshot", "s.png"},
    {"--dump-frame", "d.png"}, {"--exit-after-render"}, {"--snapshot", "out", "a.cquor"},
    {"--snapshot-size", "2880x1800", "--snapshot", "out", "a.cquor"},
    {"--snapshot-states", "beat", "--snapshot", "out", "a.cquor"}, {"--show-window"}, {"--hide-window"},
    {"--window-size", "1280x800"}, {"--visible-frame", "0,54,1204,669"}, {"--mute"}, {"--volume", "-3"},
    {"--memory-budget", "4096"}, {"--mcp", "off"}, {"--auto-beat-grid", "on"}, {"--source-previews", "off"},
    {"--cloud-request", "r.json"}, {"--ofx-inproc"}, {"--ofx-timeout", "10"}, {"--ofx-scan", "scan.json"},
    {"--ofx-child"}, {"--cache-dir", "cache"}, {"--track-set", "V1:lock=on"}, {"--master-set", "opacity=0.5"},
    {"--proxy-size", "720"}, {"--cadrell-set", "i1:grid-offset=20"}, {"--view", "0:5"},
    {"--timeline-vzoom", "2"}, {"--seek", "3"}, {"--scope", "waveform"}, {"--video-window", "1"},
    {"--select", "i1"}, {"--slip", "i1:2"}, {"--add-clip", "fx"}, {"--conform-beats", "4"},
    {"--replace-music", "m.wav"}, {"--retime", "speed=50"}, {"--menu", "bar:Track"},
    {"--clip-grade", "reset"}, {"--beat-grid", "1"}, {"--menu-choose", "Lock", "--menu", "header:V1"},
    {"--palette", "item:i1:1"}, {"--palette-set", "a=1", "--palette", "item:i1:1"},
    {"--palette-drag", "a=0..1@2", "--palette", "item:i1:1"}, {"--export-still", "f.png"},
    {"--export-movie", "m.mov"}, {"--export-range", "all"}, {"--export-audio", "on"}, {"--export-no-music"},
    {"--export-selected", "s.mov"}, {"--movie-per-clip"}, {"--movie-range", "1:2"}, {"--movie-codec", "hevc"},
    {"--export-panel-screenshot", "p.png"}, {"--export-scale", "25"}, {"--movie-frame", "direct"},
    {"--movie-hashes"}, {"--movie-pictures", "gpu"}, {"--burn-subtitles"}, {"--no-burn-subtitles"},
    {"--install-luts", "luts"}, {"--grant", "/media"}, {"--ofx-allow", "/opt/ofx"}, {"--color-panel", "#102030"},
    {"--alert", "cancel"}, {"--library-bin", "media"}, {"--import-project", "b.cquor"},
    {"--browser", "titles"}, {"--feedback-open"}, {"--feedback-attach", "a.png"}, {"--feedback-send", "hi"},
    {"--feedback-screenshot", "f.png"}, {"--about-screenshot", "a.png"}, {"--welcome-screenshot", "w.png"},
    {"--music-screenshot", "m.png"}, {"--settings-screenshot", "s.png"}, {"--audio-fx-add", "T2:eq"},
    {"--audio-fx-set", "master:a1:ceiling=-2"}, {"--browser-fx", "audio"}, {"--native-fx", "i1=blur"},
    {"--library-set", "timeline-new"}, {"--drag", "1,1>2,2"}, {"--drop", "a.mov@V1@3s"}, {"--wait", "1"},
    {"--then-set", "i1:x=1"}, {"--motion-editor", "open i3"}, {"--type", "Hello"},
    {"--subtitle-set", "i7:text=Hello"}, {"--transcribe", "A1:it-IT"}, {"--export-fcpxml", "t.fcpxml"},
    {"--export-timeline", "t.fcpxml"}, {"--export-edl", "t.edl"}, {"--import-fcpxml", "t.fcpxml"},
    {"--export-subtitles", "s.srt"}, {"--import-subtitles", "s.vtt@ST1"}, {"--ai-key-set", "k"},
    {"--ai-key-remove"}, {"--ai-key-test", "user"}, {"--generate-set", "i5:duration=6"}, {"--generate", "i5"},
    {"--generate-request", "i5:r.json"}, {"--generate-adopt", "i5:v.mp4"}, {"--relink", "/media"}, {"--play"},
    {"--exit-after", "1", "--play"}, {"--keys", "space"}, {"--video-window-keys", "space"},
    {"--video-window-still", "v.png"}, {"--person-matte", "i4"}, {"--stabilize", "clip.mp4=off"},
    {"--render-wait"}, {"--gyro-info", "g.mp4"}, {"-h"}, {"--help"},
};

// Option names at the start of the usage text's option lines.
std::set<std::string> usageOptionNames(const std::string& text) {
    std::set<std::string> names;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("  -")) continue;
        std::istringstream words(line);
        for (std::string word; words >> word && word.starts_with("-");) {
            if (word.ends_with(",")) word.pop_back();
            names.insert(word);
        }
    }
    return names;
}

TEST(Usage, EveryOptionIsAcceptedAndListed) {
    std::set<std::string> names;
    for (const Args& args : kEveryOption) {
        EXPECT_EQ(refusal(args), "accepted") << joined(args);
        names.insert(args.front());
    }
    names.erase("--ofx-child");
    EXPECT_EQ(usageOptionNames(usageText()), names);
}

TEST(Usage, FrameAndLayout) {
    const std::string text = usageText();
    EXPECT_TRUE(text.starts_with("usage: cadrell-quor [FILE] [options]\n\n"));
    EXPECT_TRUE(text.ends_with("\nExit codes: 0 done, 1 an error (a file that cannot be read or written), 2 usage.\n"));
    EXPECT_EQ(text.find('\t'), std::string::npos);
    EXPECT_EQ(text.find("--ofx-child"), std::string::npos);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 127u) << line;
        if (line.starts_with("  -") || line.starts_with("  FILE")) {
            // A short option form is padded so that its description starts in column 24.
            const std::size_t gap = line.find("  ", 2);
            if (gap != std::string::npos && gap < 23) {
                EXPECT_EQ(line.find_first_not_of(' ', gap), 23u) << line;
            }
        } else if (line.starts_with(" ")) {
            EXPECT_EQ(line.find_first_not_of(' '), 23u) << line;
        }
    }
}

TEST(Program, HelpPrintsTheUsageText) {
    const ProgramRun run = runProgram("--help");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, usageText());
    EXPECT_EQ(run.err, "");
}

TEST(Program, UsageErrorExitsWithCode2AndDoesNothingElse) {
    const ProgramRun run = runProgram("a.cquor --bogus");
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "cadrellquor: unknown option --bogus\n" + usageText());
}

}  // namespace
