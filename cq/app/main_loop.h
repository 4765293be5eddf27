#pragma once
// The main loop: one pending one-shot tick on the UI thread's GLib main
// context. Each tick answers the delay to the next one; input and wakes arm
// it at 1 ms, and the last arming before the tick wins.

#include <functional>

namespace cq::app {

// A delay of 0 (or less) ticks after 1 ms.
unsigned tickDelay(int ms);

class MainLoop {
public:
    explicit MainLoop(std::function<int()> tick);
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    void scheduleTick(int ms);  // UI thread; replaces the pending tick
    void wake();                // any thread: a tick after 1 ms
    void run();                 // until quit
    void quit();                // any thread
    unsigned pendingDelay() const;  // the armed delay in ms, 0 when none

private:
    struct State;
    State* state_;
};

// The process's loop while one runs (null before and after): what the
// window input and the shells arm.
MainLoop* mainLoop();
void scheduleTick(int ms);  // nothing without a loop

}  // namespace cq::app
