#pragma once
// Driving GTK panels from inside their own modal loops: xdotool keys, the
// panels and controls shown, and a script of steps run from the main context.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cq::testing {

inline void keys(const char* keys) {
    const std::string command = std::string("xdotool key --delay 80 ") + keys + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << keys;
}

inline GtkWidget* shown(GType type) {
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
        if (G_TYPE_CHECK_INSTANCE_TYPE(l->data, type) && gtk_widget_get_mapped(GTK_WIDGET(l->data)))
            found = GTK_WIDGET(l->data);
    g_list_free(all);
    return found;
}
inline GtkWidget* chooser() { return shown(GTK_TYPE_FILE_CHOOSER_DIALOG); }
inline GtkWidget* message() { return shown(GTK_TYPE_MESSAGE_DIALOG); }

inline GtkWidget* control(GtkWidget* root, int id) {
    if (!root) return nullptr;
    const std::string name = "cq-panel-" + std::to_string(id);
    if (name == gtk_widget_get_name(root)) return root;
    if (!GTK_IS_CONTAINER(root)) return nullptr;
    struct Search {
        const std::string* name;
        int id;
        GtkWidget* found;
    } s{&name, id, nullptr};
    gtk_container_forall(GTK_CONTAINER(root), +[](GtkWidget* w, gpointer data) {
        auto* s = static_cast<Search*>(data);
        if (!s->found) s->found = control(w, s->id);
    }, &s);
    return s.found;
}

// Steps run in order from the main context (and so from inside any modal
// loop); a step answers true when it is done. Whatever is still open after
// 30 s is closed unanswered, so a lost key fails the test instead of
// hanging it.
class Script {
public:
    explicit Script(std::vector<std::function<bool()>> steps) : steps_(std::move(steps)) {
        source_ = g_timeout_add(150, +[](gpointer data) -> gboolean {
            auto* self = static_cast<Script*>(data);
            if (self->at_ < self->steps_.size() && self->steps_[self->at_]()) ++self->at_;
            return G_SOURCE_CONTINUE;
        }, this);
        watchdog_ = g_timeout_add_seconds(30, +[](gpointer) -> gboolean {
            for (GtkWidget* w : {message(), chooser()})
                if (w) gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_NONE);
            return G_SOURCE_CONTINUE;
        }, nullptr);
    }
    ~Script() {
        g_source_remove(source_);
        g_source_remove(watchdog_);
    }
    bool finished() const { return at_ == steps_.size(); }

private:
    std::vector<std::function<bool()>> steps_;
    std::size_t at_ = 0;
    guint source_ = 0, watchdog_ = 0;
};

// A step that waits for a panel to show, then for it to settle.
inline std::function<bool()> whenShown(std::function<GtkWidget*()> which, std::function<void(GtkWidget*)> act) {
    auto seen = std::make_shared<int>(0);
    return [=] {
        GtkWidget* w = which();
        if (!w) return false;
        if (++*seen < 3) return false;
        act(w);
        return true;
    };
}

}  // namespace cq::testing
