#pragma once
// Runs GTK and the shell core's ticks for the tests with a display.

#include <gtk/gtk.h>

#include "cq/app/doc_window.h"
#include "quor/app/clock.h"

namespace cq::app::testing {

// Until `done` answers true or the time is up; answers whether it did.
template <class Done>
bool pumpUntil(double seconds, Done done) {
    const double end = quor::nowSeconds() + seconds;
    while (quor::nowSeconds() < end) {
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
        tick();
        if (done()) return true;
        g_usleep(10000);
    }
    return false;
}

inline void pump(double seconds) {
    pumpUntil(seconds, [] { return false; });
}

}  // namespace cq::app::testing
