#pragma once
// The command families of a document window. Each family lives in its own
// file with a handler that answers nullopt for a name that is not its own;
// app_commands.cpp lists the families. The dispatcher offers a name to the
// families in the order of their steps (families of one step in list order)
// and the first answer wins; a name no family takes answers the empty text.

#include <optional>
#include <string>
#include <vector>

namespace quor {

class QuorApp;

struct CommandCall {
    const std::string& name;
    const std::string& via;
    double value = 0;
    float x = 0;
    float y = 0;
};

// The order in which names are tested.
enum class CommandStep : int {
    Subtitles = 1,    // "subtitle."
    Timelines,        // "timeline.new", "timeline.duplicate", ...
    ExportTemplate,   // "export.movie", "template.save"
    Tools,            // "tool.", "select.before" ...
    AnalyseBeats,     // "beats.analyse"
    Tracks,           // "track.compound", the track table
    Music,            // "conform.beats=", "music.replace"
    Retime,           // "retime.", "clip.duration"
    BeatGrid,         // "beatgrid.division=", "beatgrid."
    Scopes,           // "view.scope" ...
    TrimPreview,      // "trimpreview"
    Keys,             // "key:"
    EditsAndPoints,   // "edit.", "point.", "view.clip"
    Modes,            // "sequence.deleteRipples", "magnet", "pairs", "hold"
    MarksTagsGroups,  // "tag", "mark", ...
    MovieCadrell,     // "movie.settings", "cadrell.stabilizeAll" ...
    Zoom,             // "zoom.", "vzoom."
    Viewer,           // "viewer.", "play.on", "sound.on", "volume" ...
    ClipAdds,         // "fx.region", "clip.add.text" ...
    MotionLayers,     // "motion.layer."
    ClipActions,      // "clip.add.motion", "clip.explode" ...
    CadrellCutTo,     // "cadrell.cutto="
    Panels,           // "export.selected", "import", "library" ...
};

using CommandHandler = std::optional<std::string> (*)(QuorApp& app, const CommandCall& call);

struct CommandFamily {
    CommandStep step;
    const char* name;
    CommandHandler run;
};

// Every family, sorted by step (stable).
const std::vector<CommandFamily>& commandFamilies();

// True when `name` begins with `head`.
bool startsWith(const std::string& name, const char* head);

// The key-chord family ("key:CHORD").
std::optional<std::string> keyChordCommand(QuorApp& app, const CommandCall& call);

// "group.assign=ID", "group.new" (quor/document/group_commands.cpp).
std::optional<std::string> groupCommand(QuorApp& app, const CommandCall& call);
// "clip.add.compound", "clip.breakapart" (quor/document/group_commands.cpp).
std::optional<std::string> compoundCommand(QuorApp& app, const CommandCall& call);

}  // namespace quor
