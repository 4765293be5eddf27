#pragma once
// A window's interface: its app made on the window's graphics, and the
// process-wide facts the first one decides (how video is decoded) and the
// About panel shows.

#include <string>
#include <vector>

namespace quor {
struct QuorOptions;
}

namespace cq::app {

class DocWindow;

// Gives the window its app; false (logged) when none could be made. The
// first start of the process also settles the decoding device and logs the
// graphics lines.
bool startInterface(DocWindow& window, const quor::QuorOptions& options);

// The About panel's diagnostics, in the panel's order.
std::vector<std::string> aboutLines();
// Opens the About panel; Send Feedback only in interactive runs with a window.
void showAbout();

namespace detail {
// Lets the next interface start count as the process's first (tests).
void forgetFirstInterfaceStart();
}

}  // namespace cq::app
