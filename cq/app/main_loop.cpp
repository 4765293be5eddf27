#include "cq/app/main_loop.h"

#include <atomic>

#include <glib.h>

namespace cq::app {
namespace {
std::atomic<MainLoop*> current{nullptr};
}

struct MainLoop::State {
    std::function<int()> tick;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GSource* pending = nullptr;
    unsigned delay = 0;
    MainLoop* owner = nullptr;
};

unsigned tickDelay(int ms) { return ms < 1 ? 1u : unsigned(ms); }

MainLoop::MainLoop(std::function<int()> tick) : state_(new State) {
    state_->tick = std::move(tick);
    state_->context = g_main_context_ref_thread_default();
    state_->loop = g_main_loop_new(state_->context, FALSE);
    state_->owner = this;
    current.store(this);
}

MainLoop::~MainLoop() {
    MainLoop* self = this;
    current.compare_exchange_strong(self, nullptr);
    if (state_->pending) {
        g_source_destroy(state_->pending);
        g_source_unref(state_->pending);
    }
    g_main_loop_unref(state_->loop);
    g_main_context_unref(state_->context);
    delete state_;
}

void MainLoop::scheduleTick(int ms) {
    State& s = *state_;
    if (s.pending) {
        g_source_destroy(s.pending);
        g_source_unref(s.pending);
        s.pending = nullptr;
    }
    s.delay = tickDelay(ms);
    s.pending = g_timeout_source_new(s.delay);
    g_source_set_callback(
        s.pending,
        [](gpointer data) -> gboolean {
            auto* st = static_cast<State*>(data);
            g_source_unref(st->pending);
            st->pending = nullptr;
            st->delay = 0;
            const int next = st->tick ? st->tick() : 250;
            st->owner->scheduleTick(next);
            return G_SOURCE_REMOVE;
        },
        &s, nullptr);
    g_source_attach(s.pending, s.context);
}

void MainLoop::wake() {
    // The posted call finds the loop again when it runs: a wake that arrives
    // after the loop ended does nothing.
    g_main_context_invoke_full(
        state_->context, G_PRIORITY_DEFAULT,
        [](gpointer) -> gboolean {
            cq::app::scheduleTick(1);
            return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
}

void MainLoop::run() { g_main_loop_run(state_->loop); }

void MainLoop::quit() { g_main_loop_quit(state_->loop); }

unsigned MainLoop::pendingDelay() const { return state_->pending ? state_->delay : 0; }

MainLoop* mainLoop() { return current.load(); }

void scheduleTick(int ms) {
    if (MainLoop* loop = mainLoop()) loop->scheduleTick(ms);
}

}  // namespace cq::app
