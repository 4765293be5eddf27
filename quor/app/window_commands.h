#pragma once
// The command families of tools, tracks, playback and the viewer, and the
// texts they share with the key bindings.

#include <cstdint>
#include <optional>
#include <string>

#include "quor/app/app_commands.h"

namespace dravkit::ui {
struct KeyEvent;
}

namespace quor {

class QuorApp;

std::optional<std::string> timelineCommand(QuorApp& app, const CommandCall& call);
std::optional<std::string> templateCommand(QuorApp& app, const CommandCall& call);
std::optional<std::string> toolCommand(QuorApp& app, const CommandCall& call);
std::optional<std::string> trackCommand(QuorApp& app, const CommandCall& call);
std::optional<std::string> retimeFamily(QuorApp& app, const CommandCall& call);
std::optional<std::string> scopeCommand(QuorApp& app, const CommandCall& call);
std::optional<std::string> trimPreviewCommand(QuorApp& app, const CommandCall& call);
std::optional<std::string> sourceEditCommand(QuorApp& app, const CommandCall& call);
std::optional<std::string> modeCommand(QuorApp& app, const CommandCall& call);
std::optional<std::string> markTagCommand(QuorApp& app, const CommandCall& call);
std::optional<std::string> zoomCommand(QuorApp& app, const CommandCall& call);
std::optional<std::string> viewerCommand(QuorApp& app, const CommandCall& call);
std::optional<std::string> clipAddCommand(QuorApp& app, const CommandCall& call);
std::optional<std::string> clipActionCommand(QuorApp& app, const CommandCall& call);

// The track action number of a "track." name; 0 when it is not one.
int trackCommandAction(const std::string& name);

// "the " + name + " tool", after making tool `tool` current and logging it.
std::string setTool(QuorApp& app, int tool, const std::string& via);

// The refusal of a part of the window that is not there.
std::string notInWindow(const char* what);

// Texts of the window's state.
std::string playheadText(const QuorApp& app);
std::string clipViewText(const QuorApp& app);
std::string selectionText(const QuorApp& app);
std::string viewText(const QuorApp& app);
// "clip NAME W TC" or "playhead TC" (W is "at" or "from").
std::string positionText(const QuorApp& app, const char* word);

// Playback.
bool isPlaying(const QuorApp& app);
void startPlay(QuorApp& app, double speed, const std::string& via);
void stopPlay(QuorApp& app, const std::string& via);
std::string backToSequence(QuorApp& app, const std::string& via);
// The viewer between the sequence and the clip view; the clip view's refusal
// when it holds no clip.
std::string switchViewer(QuorApp& app, const std::string& via, const std::string& logVia);
extern const char* const kNoClipInClipView;

// The chord as display text ("Option+Shift+Cmd+M").
std::string keyChordText(const dravkit::ui::KeyEvent& key);

}  // namespace quor
