#include <string_view>

#include "quor/app/args.h"

namespace quor {
namespace {

// Kept as two pieces, written one after the other; the second begins with
// the feedback options.
constexpr std::string_view kUsageHead = R"TXT(usage: cadrell-quor [FILE] [options]

Cadrell Quor: a sequence of tracks, each holding any items (clips, Cadrell items,
texts, subtitles, fx regions), every
cadrell edit a Cadrell item on them.

  FILE                 the sequence opened: a .cquor project, a .cadrell or .tumbreo Auto Cadrell
                       project, or an FCPXML timeline (.fcpxml, .fcpxmld), opened untitled with the
                       file left unchanged
  --save FILE.cquor    the sequence written there once it is open
  --template NAME      without FILE, the new sequence made from that template
  --save-template NAME then the sequence saved as that template
  --screenshot F.png   the window's picture once the sequence is drawn (open scope palettes, editors
                       and panels add files beside it named F with a suffix)
  --dump-frame F.png   the viewer's still picture at the playhead into F.png, then the frame
                       playback draws there into F-played.png
  --exit-after-render  quit once the sequence is drawn, saved and the screenshot taken
  --snapshot DIR       the window's pictures written into DIR, one per snapshot state (NAME.png);
                       needs FILE; sizes the window itself
  --snapshot-size WxH  the pictures' pixels (2880x1800; 1100x800 at least, 8192 at most); the window
                       is half that in points, drawn at twice the density, when both sides are even
                       and at least 2200x1600
  --snapshot-states L  the pictures' states in order, comma-separated NAME[@SEC][:SPEC] with NAME
                       timeline, effects, titles, beat, motion or colour (timeline,effects,titles
                       when not given)
  --show-window        a scripted run's window shown all the same
  --hide-window        the window kept off screen whatever the run
  --window-size WxH    the window's size in points (1280x800 when not given; 1100x620 at least, 8000
                       at most)
  --visible-frame X,Y,W,H the window fitted to a screen's visible frame of that size in points
                       (0,54,1204,669)
  --mute               no sound
  --volume DB          the output's volume in dB
  --memory-budget MB   the memory watchdog's soft limit for the run, 128 at least (the hard limit
                       1.5 times it)
  --mcp on|off         the MCP server for the run: on by default (the preference can turn it off),
                       off in a scripted run unless given
  --auto-beat-grid on|off the Settings beat-grid choice for the run: while no sound of a timeline is
                       the beat grid by choice, its first music clip added becomes it; off: only
                       sounds whose Use as Grid is on
  --source-previews on|off a save makes the previews of the sequence's picture files for the run (at
                       most 12 frames of 320 px, 150 KB); an automation run makes none unless on
  --cloud-request F    then the records a save would upload written to F as JSON, nothing sent
  --ofx-inproc         the OFX plug-ins in the app's own process
  --ofx-timeout SEC    a plug-in call unanswered for SEC seconds fails its render (30; 1-3600)
  --ofx-scan FILE      only the plug-in scan, into FILE, then exit with its result
  --cache-dir DIR      the renders' cache folder (stabilized files, proxies, effect renders)

Once the sequence is open and its Cadrell items cut, as a hand would (logged):
  --track-set T:C=V    track T's control C (lock, follow, enable, solo, mute, volume, name, color,
                       pan, opacity, blend, scale, x, y, rotation, flip-h, flip-v, grade.FIELD,
                       grade=none, effects=JSON or none; V@SECONDS a keyframe for opacity, volume
                       and pan: V1:lock=on); repeatable, in order
  --master-set C=V     the master output's control, as --track-set without the track (opacity=0.5)
  --proxy-size PX      accepted and ignored (proxies are made at the timeline's frame size)
  --cadrell-set I:C=V  Auto Cadrell item I's control C (the item's own keys: tempo, phase, grid, cut
                       pattern, regions, output, pool, look, clips, sources, cuts, transforms,
                       colour, groups, plug-ins, renders: i1:grid-offset=20); repeatable, in order
  --view START:END     the timeline shows START to END seconds
  --timeline-vzoom Z   every track Z times its own height (0.5 to 4; 1: their own heights), kept in
                       the sequence's view state
  --seek SEC           the playhead there
  --scope waveform[,before|after][,gain=G]|off View > Waveform Scope over the viewer's corner,
                       measured after the output transform (default) or before it, with its gain G
                       (0.25 to 8); off: closed
  --video-window N|window|off View > Video Window: full screen on display N (1 the first), in a
                       window of its own, or closed
  --select ID,ID       those items selected (the project file's item ids)
  --slip ID:FRAMES     the clip's media slipped FRAMES under it, as the Slip tool's drag, one undo
                       step (i53:+12; ID#K: an Auto Cadrell's clip K); repeatable, in order
  --add-clip text|fx|motion:PATH|composition|prompt|template:ID[:VARIANT] Clip > Add Text Clip, Add
                       FX Clip, Add Motion Graphics Clip (PATH: the animation, a .json file), New
                       Motion Graphics Clip, Add AI Prompt Clip, or a motion template's clip (ID,
                       VARIANT Dark or Light): over the selected clips, else from the playhead, one
                       undo step, the new clip selected
  --conform-beats N    Clip > Conform to Beat Track > N Beats (1, 2, 4, 8, 16, 32, 48 or 96) on the
                       selected video clips, one undo step
  --replace-music FILE[@ITEM] Clip > Replace Music with FILE for an Auto Cadrell item, one undo step
  --retime SPEC        Clip > Retime > Custom Speed... on the selected clips (--select; else the clip under
                       the playhead): its panel's fields, speed=P (5-2000 %) or duration=TC, reverse=on|off,
                       pitch=on|off (the sound's kept), then Retime (one undo step; repeatable, in order).
                       Normal, Hold and Blade Speed: --keys shift+n, shift+h, shift+b (the playhead: --seek)
  --menu header:T      that menu opened, for a screenshot or for --menu-choose: header:TRACK,
                       item:ID, library:NAME, library-group:, library-timeline:, lane:,
                       library-view, library-sort, library-filter, viewer-zoom, viewer-menu,
                       track-blend, pattern:ITEM:N, fx-add, audio-fx-add[:TARGET], effect-row:,
                       palette-menu:NAME, native-fx-add[:OWNER], analyse-beats, cut-at-beats,
                       split-at-marks, template-font, beat-grid, paste-settings, transcribe,
                       input-space, delete-ripples, cadrell-settings, movie-settings, mark-colour,
                       tag-colour, MENU>ITEM (a menu bar item: Clip>Add Text Clip) or bar:MENU (a
                       menu of the menu bar drawn in the window); with >SUB: that menu with its item
                       SUB's submenu shown (header:T1>Track Height)
  --clip-grade [IDS:]FIELD=V[,FIELD=V...] the grade of clips (or the selected ones) as the Color
                       page sets it, one undo step (lift=0.05,gammaR=1.1); [IDS:]reset: the grade
                       reset
  --beat-grid [IDS:]DIVISION the beat grid's division of sounds (1/4, 1/2, 1, 2, 4, 8, 16, 32, 48;
                       A3:4, i24:1/2), one undo step
  --menu-choose ITEM   then that item of the opened menu chosen (Sub>Item for a submenu's); needs
                       --menu; repeatable, in order
  --palette clip:IDS:I|region:ID:I|item:ID:I an effect palette opened: a plug-in stack entry's (I:
                       the stack entry, 1-based); its controls said in the log
  --palette nfx:OWNER:UID|afx:TARGET:ID a native video effect's or an audio effect's own palette
  --palette-set NAME=VALUE then that parameter set through the palette, committed; needs --palette;
                       repeatable
  --palette-drag NAME=FROM..TO@N N values (at least 1) from FROM to TO sent as the palette's slider
                       drags them, the last one let go, one undo step; needs --palette
  --export-still F     then Export Still Frame: the frame under the playhead at the sequence's size
                       with its grade and colour management (.png PNG 16 bits, .tiff TIFF 16 bits,
                       .heic HEIF 10 bits; an HDR output space's codes tagged PQ or HLG); the run
                       waits for it
  --export-movie F     then the sequence as a movie by F's extension: .mov ProRes 422 HQ with PCM
                       sound; .mp4 H.264 and AAC; an HDR output space (Rec.2100 PQ or HLG) gives 10
                       bits and, in an .mp4, HEVC Main 10; a frame above H.264's 4096 x 2304 gives
                       HEVC; .wav or .m4a (or a sound codec of --movie-codec) makes the range's
                       sound alone (WAV 24-bit, or AAC 256 kb/s), 48 kHz stereo
  --export-range all|selection|in-out|clips ... what is exported: the whole sequence (the default),
                       the selection, the timeline's In to Out, or individual clips (one movie per
                       picture clip, "01 NAME.mov" and so on, in a folder named after F less its
                       extension)
  --export-audio on|off ... the movie's sound, or none
  --export-no-music    ... also a version without music, named NAME (no music).ext, the sound files'
                       clips muted
  --export-selected F  then File > Export Selected: the movie of an Auto Cadrell item's selected
                       clips, runs of neighbours one part each, the sound joined with 5 ms fades
  --movie-per-clip     ... one file per clip (F-clip-21.mov and so on, each with its sound)
  --movie-range S:E    ... only S to E seconds exported
  --movie-codec C      ... the codec: prores, prores-lt, prores-4444, hevc, h264, proxy (the
                       quickest for a look: H.264 at a bit rate fitted to the frame), or (Sound
                       only) wav, wav-16 or aac, which make a sound-only export and change F's
                       extension to the format's (.wav, .m4a)
  --export-panel-screenshot F.png the Export Movie panel's options as it would show them (its codec
                       the --movie-codec one, else the last choice) drawn into a PNG, no panel
                       opened
  --export-scale S     ... the movie's frame at that fraction of the timeline's, a percent (25, 50,
                       100, "50%") or a fraction (0.25, 0.5, 1) from 10 to 100 % (even sides; the
                       shape, rate, colour and sound the timeline's); not for Export Selected
  --movie-frame direct|copy ... frames drawn straight into the writer's surfaces, or composited into
                       a frame buffer of their own and read back
  --movie-hashes       ... each frame's pixels hashed as the writer takes them, and said in the log
  --movie-pictures gpu|cpu ... the decoders' own frames bound as textures, or copied into memory and
                       into textures of their own
  --burn-subtitles     ... the shown subtitle tracks burnt in as the viewer draws them (the default;
                       a still too)
  --no-burn-subtitles  ... none burnt in, but a subtitle track marked to burn always still is
  --install-luts DIR   Settings > General's Install Camera LUTs with DIR; the run waits for it
  --grant PATH         the access panel's answer: PATH kept for the sequence in the app's access
                       store; repeatable
  --ofx-allow DIR      Settings > FX's Allow Access answered with DIR
  --color-panel HEX[,HEX...] the colour panel's answer to the next colour dot clicked: those colours
                       (#RRGGBB) sent as a drag in the panel, the last let go, one undo step;
                       repeatable, in order
  --alert remove|cancel the answer to the next alert (none left: Cancel), said in the log;
                       repeatable, in order
  --library-bin BIN    the library shows BIN (media, or an Auto Cadrell item's id)
  --import-project F   File > Import Project: F's timelines added to the project, one undo step;
                       repeatable; before --library-set
  --browser effects|transitions|cadrell|titles that browser in the library's column
)TXT";

constexpr std::string_view kUsageTail = R"TXT(  --feedback-open      the feedback chat opened
  --feedback-attach F  F attached to the chat's message as if dropped on it; repeatable
  --feedback-send TEXT the chat's message sent to the feedback service; the run waits for the
                       answer, 90 s at most
  --feedback-screenshot F the chat panel's own picture as a PNG
  --about-screenshot F the About window's own picture as a PNG, the window never on screen
  --welcome-screenshot F the Welcome window's own picture; a hidden run's recent projects are its
                       own document's
  --music-screenshot F the Music and Sounds window's pictures, one per source page (F-freesound.png
                       and so on), nothing searched
  --settings-screenshot F a Settings page's own picture as a PNG
  --audio-fx-add TARGET:KIND[/PRESET] | TARGET:au:aufx/SUBT/MANU one of the built-in audio effects
                       added at the end of a target's sound, one undo step (master:limiter/master,
                       T2:eq, i24:compressor)
  --audio-fx-set TARGET:ID:PARAM=VALUE[@SECONDS] one of its parameters set, a keyframe with
                       @SECONDS, one undo step (master:a1:ceiling=-2)
  --browser-fx video|audio the Effects browser's segment
  --native-fx ID=EFFECT[,PARAM=V...] a native effect added to a clip, track, the timeline or a
                       library group, then its values set, one undo step each; repeatable, in order
  --library-set K=V    library groups (group-new, group-rename, group-delete, group-show,
                       group-cadrell) and the project's timelines (timeline-new, timeline-open,
                       timeline-rename), one undo step each: group-new=Tokyo; repeatable, in order,
                       before --cadrell-set
  --drag P1>P2[,MODS][,hold] the mouse dragged from P1 to P2 (points X,Y, a track and time such as
                       T1@31s, or named points of the interface), with modifiers, hold, n, opt, z,
                       hover, quick and via points P1>VIA>P2
  --drop PATH@P[,MODS] files dropped at P as the system's file manager would (several separated by
                       ;)
  --wait SEC           SEC seconds waited (a play or a live trim going on)
  --then-set I:C=V     a --cadrell-set style control, but in the actions' order (also transitions',
                       text clips', Motion Graphics clips' and FX regions' keys)
  --motion-editor A    one Motion Editor action (open ITEM, select LAYER, set
                       LAYER:CHANNEL=V[,V][@SEC], animate, key, ease, drag, rename, reorder, paint,
                       track, easing, text animation, layer effects, motion blur, text path,
                       modifiers and others), each change one undo step
  --type TEXT          the text typed into the field being edited, Enter after it
  --subtitle-set T:K=V a subtitle's or a subtitle track's setting, as the inspector's
                       (i7:text=Hello, ST1:burn=on)
  --transcribe T[:LOC] Transcribe Audio on an item or sound track, in a locale (i2, A1:it-IT); the
                       run waits for it
  --export-fcpxml F    File > Export > FCPXML
  --export-timeline F  the same as --export-fcpxml
  --export-edl F       File > Export > EDL
  --import-fcpxml F    File > Import > FCPXML
  --export-subtitles F[@T] File > Export Subtitles, SubRip or WebVTT by the extension (subs.srt@ST1)
  --import-subtitles F[@T] File > Import Subtitles onto a track
  --ai-key-set TEXT    Settings > AI's Save of the generation service's key (the Google Gemini API
                       key); a scripted run uses a credential store of its own, and the key is
                       logged only by its length
  --ai-key-remove      Settings > AI's Remove
  --ai-key-test run|user Settings > AI's Test, of this run's own key (run) or of the key Settings
                       saved (user)
  --generate-set T:K=V a Generate setting of an AI prompt clip or still (i5:prompt=TEXT,
                       i5:duration=6, library:NAME:KEY=VALUE)
  --generate T         its Generate button (T: an AI Prompt Clip, a still, or library:NAME)
  --generate-request T:F the request written to a file, nothing sent (i5:/path/request.json)
  --generate-adopt T:F a downloaded video adopted as its result (i5:/path/video.mp4)
  --relink [NAME=]PATH[;PATH] File > Relink Media with these chosen in its panel (a folder, files;
                       NAME: the offline file asked about)
  --play               then play (a scripted run plays silently)
  --exit-after SEC     quit after SEC seconds of playback, the screenshot then; needs --play
  --keys CHORDS        the key chords pressed in order, each logged with what it did (modifiers cmd,
                       shift, alt or option, ctrl; a-z, 0-9, left, right, up, down, home, end,
                       space, esc, enter, tab, delete, backspace, =, -, /, ;, ', f1-f12:
                       right,shift+right,cmd+=); --keys, --drag and --drop run in the command line's
                       order
  --video-window-keys CHORDS keys pressed in the Video Window (space,l,k,shift+left)
  --video-window-still F.png the Video Window's picture read back into a PNG once the viewer's frame
                       is exact
Person cut-out (MODNet's person matting on this PC):
  --person-matte ITEM[@T][,quality=fast|balanced|accurate][,feather=S][,smooth=N][,view=matte|cutout|over][,png=FILE] clip
                       ITEM's person matte at a time
  --person-matte ITEM[@T],render[,frames=N][,quality=Q][,first] a background render of the clip's
                       span
Stabilization (Gyro only: the camera's gyroscope):
  --stabilize S[=on|off] source S stabilized with its gyro metadata, else by its picture's motion;
                       off: not
  --stabilize S=gyro[,smooth=N,yaw=N,pitch=N,roll=N,horizon=on,crop=auto|P,rs=on|off,focal=FX[:FY],frameout=on] stabilized with
                       its gyro metadata and these settings; S=none: not
  --render-wait        the screenshot, the export and the exit wait for the renders
  --gyro-info SOURCE   only what the file's gyro metadata holds, printed, no window
  -h, --help           this text

A scripted run (--save, --screenshot, --exit-after-render) has no window on
screen, no taskbar entry, never becomes the active app and makes no sound.
Exit codes: 0 done, 1 an error (a file that cannot be read or written), 2 usage.
)TXT";

}  // namespace

void printUsage(std::FILE* out) {
    std::fwrite(kUsageHead.data(), 1, kUsageHead.size(), out);
    std::fwrite(kUsageTail.data(), 1, kUsageTail.size(), out);
}

}  // namespace quor
