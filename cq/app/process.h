#pragma once
// The process from its command line to its exit code: the launch options,
// the kind of run, the shell (GTK windows on a display, or headless), the
// first document window, the main loop and the ordered shutdown.

#include <functional>
#include <memory>
#include <string>

namespace cq::app {

class Shell;

// The exit code of a run: the start's own code when it set one (a failed
// start), else the code the shell was asked to quit with.
int finalExitCode(int startCode, int shellCode);

// Opens the first document window; false when none was made.
bool launch();

// Runs an interactive or scripted start with a shell already made: the
// window, the loop, the shutdown. Answers the exit code.
int runWithShell(Shell& shell);

// The whole process: parse, choose the shell, run. Answers the exit code.
int runProcess(int argc, char** argv);

}  // namespace cq::app
