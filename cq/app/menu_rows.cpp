#include "cq/app/menu_rows.h"

#include <cctype>

#include "dravkit/translation.h"

namespace cq::app {

namespace {

MenuRow item(int level, const char* label, const char* command, const char* shortcut = "") {
    return {level, MenuRowKind::Item, label, command, shortcut};
}
MenuRow separator(int level) { return {level, MenuRowKind::Separator, "", "", ""}; }
MenuRow submenu(int level, const char* label) { return {level, MenuRowKind::Submenu, label, "", ""}; }
MenuRow heading(int level, const char* label) { return {level, MenuRowKind::Heading, label, "", ""}; }
MenuRow dynamic(int level, const char* label, const char* list) {
    return {level, MenuRowKind::Dynamic, label, list, ""};
}

void fileMenu(std::vector<MenuRow>& r) {
    r.push_back(submenu(0, "&File"));
    r.push_back(item(1, "New Project", "app:new", "Ctrl+N"));
    r.push_back(dynamic(1, "New from Template", "dyn:templates"));
    r.push_back(item(1, "Open\u2026", "app:open", "Ctrl+O"));
    r.push_back(dynamic(1, "Open Recent", "dyn:recent"));
    r.push_back(separator(1));
    r.push_back(item(1, "Add to Library\u2026", "import", "Ctrl+I"));
    r.push_back(item(1, "Import Project\u2026", "project.import"));
    r.push_back(item(1, "Import Timeline\u2026", "app:importTimeline"));
    r.push_back(submenu(1, "Import"));
    r.push_back(item(2, "FCPXML\u2026", "fcpxml.import"));
    r.push_back(item(1, "Relink Media\u2026", "relink"));
    r.push_back(item(1, "Import Subtitles\u2026", "subtitle.import"));
    r.push_back(separator(1));
    r.push_back(item(1, "Close", "app:close", "Ctrl+W"));
    r.push_back(item(1, "Save", "app:save", "Ctrl+S"));
    r.push_back(item(1, "Save As\u2026", "app:saveAs", "Ctrl+Shift+S"));
    r.push_back(item(1, "Save as Template\u2026", "template.save"));
    r.push_back(item(1, "Duplicate", "app:duplicate"));
    r.push_back(item(1, "Rename\u2026", "app:rename"));
    r.push_back(item(1, "Move To\u2026", "app:moveTo"));
    r.push_back(separator(1));
    r.push_back(item(1, "Export Movie\u2026", "app:exportMovie", "Ctrl+Shift+M"));
    r.push_back(item(1, "Export Selected\u2026", "export.selected", "Ctrl+Alt+Shift+M"));
    r.push_back(item(1, "Export Subtitles\u2026", "subtitle.export"));
    r.push_back(submenu(1, "Export"));
    r.push_back(item(2, "FCPXML\u2026", "timeline.export"));
    r.push_back(item(2, "EDL (V1)\u2026", "edl.export"));
    r.push_back(separator(1));
    r.push_back(item(1, "Exit", "app:exit", "Alt+F4"));
}

void editMenu(std::vector<MenuRow>& r) {
    r.push_back(submenu(0, "&Edit"));
    r.push_back(item(1, "Undo", "app:undo", "Ctrl+Z"));
    r.push_back(item(1, "Redo", "app:redo", "Ctrl+Shift+Z"));
    r.push_back(separator(1));
    r.push_back(item(1, "Cut", "key:cmd+x", "Ctrl+X"));
    r.push_back(item(1, "Cut and Close the Gap", "key:cmd+shift+x", "Ctrl+Shift+X"));
    r.push_back(item(1, "Copy", "key:cmd+c", "Ctrl+C"));
    r.push_back(item(1, "Paste", "key:cmd+v", "Ctrl+V"));
    r.push_back(item(1, "Paste and Push", "key:cmd+shift+v", "Ctrl+Shift+V"));
    r.push_back(separator(1));
    r.push_back(item(1, "Remove", "key:backspace", "Backspace"));
    r.push_back(item(1, "Remove and Close the Gap", "key:delete", "Del"));
    r.push_back(separator(1));
    r.push_back(item(1, "Select All", "key:cmd+a", "Ctrl+A"));
    r.push_back(item(1, "Deselect All", "key:cmd+shift+a", "Ctrl+Shift+A"));
    r.push_back(item(1, "Select Everything Before the Playhead", "key:lbracket", "["));
    r.push_back(item(1, "Select Everything Before the Playhead on the Destination Track",
                     "select.before.destination", "Alt+["));
    r.push_back(item(1, "Select Everything After the Playhead", "key:rbracket", "]"));
    r.push_back(item(1, "Select Everything After the Playhead on the Destination Track",
                     "select.after.destination", "Alt+]"));
    r.push_back(separator(1));
    r.push_back(item(1, "Preferences\u2026", "app:settings", "Ctrl+,"));
}

void timelineMenu(std::vector<MenuRow>& r) {
    r.push_back(submenu(0, "&Timeline"));
    r.push_back(item(1, "New Timeline", "timeline.new", "Ctrl+Shift+N"));
    r.push_back(item(1, "Duplicate Timeline", "timeline.duplicate"));
    r.push_back(submenu(1, "Duplicate Timeline As"));
    r.push_back(item(2, "1080p (1920 \u00d7 1080)", "timeline.duplicate=1920x1080"));
    r.push_back(item(2, "UHD (3840 \u00d7 2160)", "timeline.duplicate=3840x2160"));
    r.push_back(item(2, "4K DCI (4096 \u00d7 2160)", "timeline.duplicate=4096x2160"));
    r.push_back(item(2, "9:16 (1080 \u00d7 1920)", "timeline.duplicate=1080x1920"));
    r.push_back(item(2, "1:1 (1080 \u00d7 1080)", "timeline.duplicate=1080x1080"));
    r.push_back(item(2, "4:5 (1080 \u00d7 1350)", "timeline.duplicate=1080x1350"));
    r.push_back(item(1, "Start Timecode\u2026", "timeline.start"));
    r.push_back(separator(1));
    r.push_back(item(1, "Insert", "edit.before", "F9"));
    r.push_back(item(1, "Overwrite", "edit.cover", "F10"));
    r.push_back(item(1, "Replace", "edit.swap", "F11"));
    r.push_back(item(1, "Place on Top", "edit.ontop", "F12"));
    r.push_back(item(1, "Ripple Overwrite", "edit.ripplecover", "Shift+F10"));
    r.push_back(item(1, "Fit to Fill", "edit.fit", "Shift+F11"));
    r.push_back(item(1, "Append", "edit.end", "Shift+F12"));
    r.push_back(item(1, "Cut Selected at the Playhead", "key:cmd+b", "Ctrl+B"));
    r.push_back(item(1, "Cut All at the Playhead", "key:cmd+e", "Ctrl+E"));
    r.push_back(item(1, "Close All Gaps", "timeline.closeGaps", "Ctrl+Alt+Shift+G"));
    r.push_back(separator(1));
    r.push_back(item(1, "Add Subtitle", "subtitle.add", "Ctrl+Shift+T"));
    r.push_back(item(1, "Transcribe Audio\u2026", "subtitle.transcribe"));
    r.push_back(item(1, "Stop Transcription", "subtitle.transcribe.stop"));
    r.push_back(separator(1));
    r.push_back(item(1, "Set In", "point.in", "I"));
    r.push_back(item(1, "Set Out", "point.out", "O"));
    r.push_back(item(1, "Clear In", "point.clearIn", "Alt+I"));
    r.push_back(item(1, "Clear Out", "point.clearOut", "Alt+O"));
    r.push_back(item(1, "Clear In and Out", "point.clear", "Alt+X"));
    r.push_back(separator(1));
    r.push_back(item(1, "Add a Mark (no selection)", "mark.or.toggle", "M"));
    r.push_back(item(1, "Add a Mark and Edit It", "key:cmd+m", "Ctrl+M"));
    r.push_back(item(1, "Edit the Mark", "key:shift+m", "Shift+M"));
    r.push_back(item(1, "Remove the Mark", "mark.delete", "Alt+M"));
    r.push_back(separator(1));
    r.push_back(item(1, "Analyse Beats", "beats.analyse"));
    r.push_back(item(1, "Delete Ripples", "sequence.deleteRipples"));
    r.push_back(separator(1));
    r.push_back(heading(1, "Cadrell"));
    r.push_back(item(1, "Cut here, on the beat", "key:cmd+k", "Ctrl+K"));
    r.push_back(item(1, "Cut here on the half beat", "key:ctrl+cmd+k", "Ctrl+Alt+H"));
    r.push_back(item(1, "Cut here on the frame", "key:alt+cmd+k", "Ctrl+Alt+K"));
    r.push_back(item(1, "Suppress the cut", "key:shift+cmd+k", "Ctrl+Shift+K"));
    r.push_back(item(1, "Anchor here: the pattern starts again", "key:shift+alt+cmd+k", "Ctrl+Alt+Shift+K"));
    r.push_back(separator(1));
    r.push_back(item(1, "Stabilize All Sources", "cadrell.stabilizeAll"));
    r.push_back(item(1, "Render All Stabilized", "cadrell.renderStabilized"));
    r.push_back(item(1, "Clear Renders", "cadrell.clearRenders"));
}

void clipMenu(std::vector<MenuRow>& r) {
    r.push_back(submenu(0, "&Clip"));
    r.push_back(item(1, "Add FX Clip", "fx.region"));
    r.push_back(item(1, "Add Text Clip", "clip.add.text"));
    r.push_back(item(1, "Add Motion Graphics Clip\u2026", "clip.add.motion"));
    r.push_back(item(1, "New Motion Graphics Clip", "clip.new.motion"));
    r.push_back(item(1, "Save as Template\u2026", "clip.saveTemplate"));
    r.push_back(item(1, "Add AI Prompt Clip", "clip.add.prompt"));
    r.push_back(item(1, "Add Compound Clip", "clip.add.compound"));
    r.push_back(item(1, "Break Apart Compound Clip", "clip.breakapart"));
    r.push_back(item(1, "Extract Still", "clip.extractStill", "Ctrl+Shift+E"));
    r.push_back(separator(1));
    r.push_back(item(1, "Split at Marks", "clip.splitAtMarks"));
    r.push_back(submenu(1, "Cut at Beats"));
    r.push_back(item(2, "Downbeats", "key:alt+cmd+b", "Ctrl+Alt+B"));
    r.push_back(item(2, "Beats", "key:alt+cmd+shift+b", "Ctrl+Alt+Shift+B"));
    r.push_back(submenu(1, "Conform to Beat Track"));
    r.push_back(item(2, "1 Beat", "conform.beats=1"));
    r.push_back(item(2, "2 Beats", "conform.beats=2"));
    r.push_back(item(2, "4 Beats", "conform.beats=4"));
    r.push_back(item(2, "8 Beats", "conform.beats=8"));
    r.push_back(item(2, "16 Beats", "conform.beats=16"));
    r.push_back(item(2, "32 Beats", "conform.beats=32"));
    r.push_back(item(2, "48 Beats", "conform.beats=48"));
    r.push_back(item(2, "96 Beats", "conform.beats=96"));
    r.push_back(item(1, "Replace Music\u2026", "music.replace"));
    r.push_back(submenu(1, "Retime"));
    r.push_back(submenu(2, "Slow"));
    r.push_back(item(3, "50 %", "retime.speed=50"));
    r.push_back(item(3, "25 %", "retime.speed=25"));
    r.push_back(item(3, "10 %", "retime.speed=10"));
    r.push_back(submenu(2, "Fast"));
    r.push_back(item(3, "2x", "retime.speed=200"));
    r.push_back(item(3, "4x", "retime.speed=400"));
    r.push_back(item(3, "8x", "retime.speed=800"));
    r.push_back(item(3, "20x", "retime.speed=2000"));
    r.push_back(item(2, "Normal (100 %)", "key:shift+n", "Shift+N"));
    r.push_back(item(2, "Hold", "key:shift+h", "Shift+H"));
    r.push_back(item(2, "Blade Speed", "key:shift+b", "Shift+B"));
    r.push_back(item(2, "Custom Speed\u2026", "key:ctrl+alt+r", "Ctrl+Alt+R"));
    r.push_back(item(1, "Change Duration\u2026", "key:ctrl+d", "Ctrl+D"));
    r.push_back(separator(1));
    r.push_back(item(1, "Add a Dissolve", "key:cmd+t", "Ctrl+T"));
    r.push_back(item(1, "Add a Picture Dissolve", "key:alt+t", "Alt+T"));
    r.push_back(item(1, "Add a Sound Crossfade", "key:shift+t", "Shift+T"));
    r.push_back(separator(1));
    r.push_back(item(1, "Pair / Unpair Clips", "key:alt+cmd+l", "Ctrl+Alt+L"));
    r.push_back(item(1, "Disable / Enable Clip", "clip.toggle", "M"));
    r.push_back(item(1, "Mute / Unmute Clip", "clip.mute", "Alt+Shift+M"));
    r.push_back(item(1, "Detach / Attach Audio", "clip.detachAudio", "Alt+Shift+S"));
    r.push_back(item(1, "Tag the Selected Clips", "tag", "G"));
    r.push_back(dynamic(1, "Group", "dyn:group"));
    r.push_back(separator(1));
    r.push_back(item(1, "Copy Settings", "key:alt+cmd+c", "Ctrl+Alt+C"));
    r.push_back(item(1, "Paste Settings\u2026", "key:alt+cmd+v", "Ctrl+Alt+V"));
    r.push_back(separator(1));
    r.push_back(item(1, "Make Auto Cadrell", "key:alt+cmd+m", "Ctrl+Alt+M"));
    r.push_back(dynamic(1, "Cut To", "dyn:cutto"));
    r.push_back(item(1, "Explode Cadrell", "clip.explode"));
    r.push_back(item(1, "Cadrell Settings\u2026", "movie.settings", "Ctrl+Alt+,"));
}

void trackMenu(std::vector<MenuRow>& r) {
    r.push_back(submenu(0, "T&rack"));
    r.push_back(item(1, "New Track Above", "track.add.above", "Ctrl+Alt+N"));
    r.push_back(item(1, "New Track Below", "track.add.below", "Ctrl+Alt+Shift+N"));
    r.push_back(item(1, "New Compound Track", "track.add.compound"));
    r.push_back(separator(1));
    r.push_back(item(1, "Rename Track\u2026", "track.rename"));
    r.push_back(item(1, "Remove Track", "track.remove"));
    r.push_back(item(1, "Remove the Empty Tracks", "track.remove.empty"));
    r.push_back(separator(1));
    r.push_back(item(1, "Close Gaps", "track.closeGaps", "Ctrl+Alt+G"));
    r.push_back(item(1, "Close This Gap", "track.closeGap"));
    r.push_back(separator(1));
    r.push_back(item(1, "Shown", "track.shown"));
    r.push_back(item(1, "Solo", "track.solo"));
    r.push_back(item(1, "Mute", "track.mute"));
    r.push_back(item(1, "Lock", "track.lock"));
    r.push_back(item(1, "Follow", "track.follow"));
    r.push_back(item(1, "Compound", "track.compound.toggle"));
    r.push_back(separator(1));
    r.push_back(item(1, "Select All Clips in Track", "track.select", "Ctrl+Alt+A"));
    r.push_back(item(1, "Select to the End of the Track", "key:cmd+shift+right", "Ctrl+Shift+Right"));
    r.push_back(item(1, "Select to the End, Every Track", "key:cmd+alt+shift+right", "Ctrl+Alt+Shift+Right"));
    r.push_back(item(1, "Select to the Start of the Track", "key:cmd+shift+left", "Ctrl+Shift+Left"));
    r.push_back(item(1, "Select to the Start, Every Track", "key:cmd+alt+shift+left", "Ctrl+Alt+Shift+Left"));
    r.push_back(separator(1));
    r.push_back(item(1, "Move Track Up", "track.up", "Ctrl+Alt+Shift+Up"));
    r.push_back(item(1, "Move Track Down", "track.down", "Ctrl+Alt+Shift+Down"));
    r.push_back(separator(1));
    r.push_back(submenu(1, "Track Height"));
    r.push_back(item(2, "Small", "track.height=small"));
    r.push_back(item(2, "Medium", "track.height=medium"));
    r.push_back(item(2, "Large", "track.height=large"));
}

void toolsMenu(std::vector<MenuRow>& r) {
    r.push_back(submenu(0, "T&ools"));
    r.push_back(item(1, "Select", "tool.select", "A"));
    r.push_back(item(1, "Trim", "tool.trim", "T"));
    r.push_back(item(1, "Live Trim", "tool.live", "W"));
    r.push_back(item(1, "Position", "tool.position", "P"));
    r.push_back(item(1, "Range Selection", "tool.range", "R"));
    r.push_back(item(1, "Blade", "tool.cut", "B"));
    r.push_back(item(1, "Slip", "tool.slip", "Y"));
    r.push_back(item(1, "Slide", "key:u", "U"));
    r.push_back(item(1, "Zoom", "tool.zoom"));
    r.push_back(item(1, "Hand", "tool.hand", "H"));
    r.push_back(separator(1));
    r.push_back(item(1, "Trim Nudges: Slip / Slide", "key:s", "S"));
    r.push_back(separator(1));
    r.push_back(item(1, "Nearest Cut Point", "key:v", "V"));
    r.push_back(item(1, "Clip Under the Playhead", "key:shift+v", "Shift+V"));
    r.push_back(item(1, "Everything Under the Playhead", "key:alt+shift+v", "Alt+Shift+V"));
    r.push_back(item(1, "Cut Point Side", "key:u"));
    r.push_back(separator(1));
    r.push_back(item(1, "Back One Frame", "key:comma", ","));
    r.push_back(item(1, "Ahead One Frame", "key:period", "."));
    r.push_back(item(1, "Back Five Frames", "key:shift+comma", "Shift+,"));
    r.push_back(item(1, "Ahead Five Frames", "key:shift+period", "Shift+."));
    r.push_back(separator(1));
    r.push_back(item(1, "Start to the Playhead", "key:shift+lbracket", "Shift+["));
    r.push_back(item(1, "End to the Playhead", "key:shift+rbracket", "Shift+]"));
    r.push_back(item(1, "Start to the Playhead, Closing the Gap", "key:cmd+shift+lbracket", "Ctrl+Shift+["));
    r.push_back(item(1, "End to the Playhead, Closing the Gap", "key:cmd+shift+rbracket", "Ctrl+Shift+]"));
    r.push_back(item(1, "Cut Point to the Playhead", "key:e", "E"));
    r.push_back(separator(1));
    r.push_back(item(1, "Magnet", "magnet", "N"));
    r.push_back(item(1, "Keep Pairs", "pairs", "Ctrl+Shift+L"));
    r.push_back(item(1, "Hold Positions", "hold"));
}

void viewMenu(std::vector<MenuRow>& r) {
    r.push_back(submenu(0, "&View"));
    r.push_back(item(1, "Library", "library", "Ctrl+P"));
    r.push_back(item(1, "Effects", "browser.effects"));
    r.push_back(item(1, "Transitions", "browser.transitions"));
    r.push_back(item(1, "Titles", "browser.titles"));
    r.push_back(item(1, "Auto Cadrell Presets", "browser.cadrell"));
    r.push_back(item(1, "Inspector", "view.inspector", "Ctrl+Alt+I"));
    r.push_back(item(1, "Inspector Full Height", "view.inspector-tall", "Ctrl+Alt+Shift+I"));
    r.push_back(item(1, "Library Full Height", "view.library-tall", "Ctrl+Alt+Shift+P"));
    r.push_back(item(1, "Clip View", "view.clip", "Q"));
    r.push_back(item(1, "Trim Preview", "trimpreview"));
    r.push_back(item(1, "Audio While Scrubbing", "view.audioskim", "Shift+S"));
    r.push_back(submenu(1, "Scope"));
    r.push_back(item(2, "Waveform", "view.scope", "Ctrl+Shift+W"));
    r.push_back(item(2, "Vectorscope", "view.scope.vectorscope"));
    r.push_back(item(2, "Histogram", "view.scope.histogram"));
    r.push_back(item(2, "RGB Parade", "view.scope.parade"));
    r.push_back(separator(2));
    r.push_back(item(2, "Measure After the Output Transform", "view.scope.after"));
    r.push_back(item(2, "Measure Before the Output Transform", "view.scope.before"));
    r.push_back(separator(2));
    r.push_back(item(2, "Increase Gain", "view.scope.gain.up"));
    r.push_back(item(2, "Decrease Gain", "view.scope.gain.down"));
    r.push_back(item(2, "Reset Gain", "view.scope.gain.reset"));
    r.push_back(dynamic(1, "Video Window", "dyn:videowindow"));
    r.push_back(separator(1));
    r.push_back(item(1, "Zoom to Fit", "zoom.fit", "Shift+Z"));
    r.push_back(item(1, "Zoom In Close", "zoom.close"));
    r.push_back(item(1, "Zoom In", "zoom.in", "Ctrl+="));
    r.push_back(item(1, "Zoom Out", "zoom.out", "Ctrl+-"));
    r.push_back(item(1, "Taller Tracks", "vzoom.in", "Ctrl+Shift+="));
    r.push_back(item(1, "Shorter Tracks", "vzoom.out", "Ctrl+Shift+-"));
    r.push_back(item(1, "Tracks at Their Own Height", "vzoom.reset"));
    r.push_back(submenu(1, "Viewer Zoom"));
    r.push_back(item(2, "Fit", "viewer.zoom=fit"));
    r.push_back(separator(2));
    r.push_back(item(2, "6.25 %", "viewer.zoom=6.25"));
    r.push_back(item(2, "12.5 %", "viewer.zoom=12.5"));
    r.push_back(item(2, "25 %", "viewer.zoom=25"));
    r.push_back(item(2, "50 %", "viewer.zoom=50"));
    r.push_back(item(2, "75 %", "viewer.zoom=75"));
    r.push_back(item(2, "100 % (Actual Size)", "viewer.zoom=100", "Alt+Shift+Z"));
    r.push_back(item(2, "200 %", "viewer.zoom=200"));
    r.push_back(item(2, "300 %", "viewer.zoom=300"));
    r.push_back(separator(1));
    r.push_back(submenu(1, "Beat Grid"));
    r.push_back(item(2, "Off", "beatgrid.off"));
    r.push_back(item(2, "Downbeats", "beatgrid.downbeats"));
    r.push_back(item(2, "Beats", "beatgrid.beats"));
    r.push_back(separator(2));
    r.push_back(submenu(2, "Division"));
    r.push_back(item(3, "1/4 Beat", "beatgrid.division=1/4"));
    r.push_back(item(3, "1/2 Beat", "beatgrid.division=1/2"));
    r.push_back(item(3, "1 Beat", "beatgrid.division=1"));
    r.push_back(item(3, "2 Beats", "beatgrid.division=2"));
    r.push_back(item(3, "4 Beats", "beatgrid.division=4"));
    r.push_back(item(3, "8 Beats", "beatgrid.division=8"));
    r.push_back(item(3, "16 Beats", "beatgrid.division=16"));
    r.push_back(item(3, "32 Beats", "beatgrid.division=32"));
    r.push_back(item(3, "48 Beats", "beatgrid.division=48"));
    r.push_back(separator(1));
    r.push_back(item(1, "Enter Full Screen", "app:fullscreen", "Ctrl+Shift+F"));
}

void windowAndHelpMenus(std::vector<MenuRow>& r) {
    r.push_back(submenu(0, "&Window"));
    r.push_back(item(1, "Minimize", "app:minimize"));
    r.push_back(item(1, "Zoom", "app:zoom"));
    r.push_back(separator(1));
    r.push_back(item(1, "Music && Sounds", "app:musicSounds", "Ctrl+Alt+U"));
    r.push_back(item(1, "Welcome to Cadrell Quor", "app:welcome", "Ctrl+Shift+1"));
    r.push_back(submenu(0, "&Help"));
    r.push_back(item(1, "Open Sample Project", "app:sample"));
    r.push_back(item(1, "Send Feedback\u2026", "app:feedback"));
    r.push_back(item(1, "Check for Updates\u2026", "app:checkUpdates"));
    r.push_back(separator(1));
    r.push_back(item(1, "About Cadrell Quor", "app:about"));
}

std::vector<MenuRow> buildMenuBarRows() {
    std::vector<MenuRow> r;
    r.reserve(300);
    fileMenu(r);
    editMenu(r);
    timelineMenu(r);
    clipMenu(r);
    trackMenu(r);
    toolsMenu(r);
    viewMenu(r);
    windowAndHelpMenus(r);
    return r;
}

std::vector<MenuRow> buildLayerMenuRows() {
    return {
        submenu(0, "&Layer"),
        item(1, "New Text Layer", "motion.layer.text"),
        item(1, "New Rectangle Layer", "motion.layer.rect"),
        item(1, "New Ellipse Layer", "motion.layer.ellipse"),
        item(1, "New Path Layer", "motion.layer.path"),
        item(1, "New Image Layer\u2026", "motion.layer.image"),
        item(1, "New Precomp from Selection", "motion.layer.precomp"),
        separator(1),
        item(1, "Delete Layer", "motion.layer.delete"),
        separator(1),
        item(1, "Track Object", "motion.layer.track", "Ctrl+Alt+Shift+T"),
        item(1, "Tracker Stabilize", "motion.layer.trackerstabilize"),
    };
}

}  // namespace

const std::vector<MenuRow>& menuBarRows() {
    static const std::vector<MenuRow> rows = buildMenuBarRows();
    return rows;
}

const std::vector<MenuRow>& layerMenuRows() {
    static const std::vector<MenuRow> rows = buildLayerMenuRows();
    return rows;
}

std::string translatedLabel(const std::string& label) { return dravkit::translate(label); }

std::string shownTitle(const std::string& translated) {
    std::string text = translated;
    if (text.size() > 1) {
        const std::size_t open = text.find("(&");
        if (open != std::string::npos && open + 4 == text.size() && text.back() == ')') text.resize(open);
    }
    return stripAccessMarks(text);
}

std::string menuLabel(const std::string& label) { return shownTitle(translatedLabel(label)); }

std::string stripAccessMarks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '&') {
            out += '&';
            ++i;
        }
    }
    return out;
}

std::string accessKeyOfText(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (i + 1 < text.size() && text[i + 1] == '&') {
            ++i;
            continue;
        }
        if (i + 1 >= text.size()) return {};
        std::size_t end = i + 2;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        return text.substr(i + 1, end - i - 1);
    }
    return {};
}

std::string accessKeyOf(const std::string& label) { return accessKeyOfText(translatedLabel(label)); }

std::string menuCommandLabel(const std::string& command) {
    if (command.rfind("key:", 0) != 0) return command;
    std::string out = "key ";
    const std::string chord = command.substr(4);
    std::size_t start = 0;
    bool first = true;
    for (;;) {
        const std::size_t plus = chord.find('+', start);
        std::string part = chord.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        if (part == "cmd") part = "Ctrl";
        else if (part == "alt" || part == "opt" || part == "option") part = "Alt";
        else if (part == "shift") part = "Shift";
        else if (part == "ctrl") part = "Control";
        else if (!part.empty()) part[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
        if (!first) out += '+';
        out += part;
        first = false;
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    return out;
}

std::string publicCommandName(const std::string& command) {
    if (command == "app:sample") return "sample.open";
    static const std::string video = "app:videoWindow=";
    if (command.rfind(video, 0) == 0) {
        const std::string mode = command.substr(video.size());
        return mode == "toggle" ? "view.videowindow" : "view.videowindow=" + mode;
    }
    if (command.empty() || command.rfind("app:", 0) == 0 || command.rfind("dyn:", 0) == 0) return {};
    return command;
}

}  // namespace cq::app
