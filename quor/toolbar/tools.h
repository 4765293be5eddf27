#pragma once
// The ten timeline tools: their command names, names, short names and keys,
// shared by the toolbar, its chooser, the window's commands and the pointer
// shapes the tracks show.

#include <cstdint>
#include <string>
#include <vector>

namespace quor {

// A tool kind, 0 to 9 in the order of `toolbarTools`.
using ToolKind = std::int32_t;

struct ToolInfo {
    const char* command;    // "tool.select" …
    const char* letter;     // its key
    const char* name;       // "Range Selection"
    const char* shortName;  // beside the icon: "Range"
    const char* hint;       // the status line's extra words; empty for most
};
// The tools, kinds 0 to 9 in order.
const std::vector<ToolInfo>& toolbarTools();

// Any kind outside 0-9 reads as Select.
const char* toolCommandId(ToolKind kind);
const char* toolName(ToolKind kind);
const char* toolShortName(ToolKind kind);
const char* toolKey(ToolKind kind);

// The pointer shape (the shell's cursor code) a tool shows over the tracks;
// `modifiers` are the input's modifier bits (Option 4 turns Zoom outwards).
std::int32_t toolPointer(ToolKind kind, std::uint32_t modifiers);

}  // namespace quor
