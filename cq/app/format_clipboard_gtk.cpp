// Each format goes on the GTK clipboard as its only target. Whether a format
// is offered is kept from the targets GTK last announced, asked for without
// waiting, so that the menus' enabled query never blocks; reading waits for
// the owner, as a paste must. On X11 the text leaves the clipboard with the
// process that put it there.
#include "cq/app/format_clipboard_gtk.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <set>
#include <string>

#include "quor/edit/clipboard.h"

namespace cq::app {

namespace {

struct Offered {
    std::set<std::string> targets;
    std::uint64_t serial = 0;
};

Offered& offered() {
    static Offered* state = new Offered;
    return *state;
}

GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

void takeTargets(GtkClipboard*, GdkAtom* atoms, gint count, gpointer) {
    Offered& o = offered();
    o.targets.clear();
    for (gint i = 0; atoms && i < count; ++i) {
        gchar* name = gdk_atom_name(atoms[i]);
        if (name) o.targets.insert(name);
        g_free(name);
    }
}

void ownerChanged(GtkClipboard* c, GdkEvent* event, gpointer) {
    // This process's own writes counted when they were made.
    const GdkWindow* owner = event && event->type == GDK_OWNER_CHANGE ? event->owner_change.owner : nullptr;
    const bool ours = owner && gdk_window_get_window_type(const_cast<GdkWindow*>(owner)) != GDK_WINDOW_FOREIGN;
    if (!ours) ++offered().serial;
    gtk_clipboard_request_targets(c, takeTargets, nullptr);
}

void giveText(GtkClipboard*, GtkSelectionData* data, guint, gpointer text) {
    const std::string& t = *static_cast<std::string*>(text);
    // The terminating NUL goes along, as readers stop at the first one.
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, reinterpret_cast<const guchar*>(t.c_str()),
                           static_cast<gint>(t.size() + 1));
}

void dropText(GtkClipboard*, gpointer text) { delete static_cast<std::string*>(text); }

void write(const std::string& format, const std::string& text) {
    GtkClipboard* c = clipboard();
    if (!c) return;
    const std::string target = quor::clipboardTarget(format);
    GtkTargetEntry entry{const_cast<gchar*>(target.c_str()), 0, 0};
    auto* held = new std::string(text);
    if (!gtk_clipboard_set_with_data(c, &entry, 1, giveText, dropText, held)) {
        delete held;
        return;
    }
    offered().targets = {target};
    ++offered().serial;
}

std::string read(const std::string& format) {
    GtkClipboard* c = clipboard();
    if (!c) return {};
    GtkSelectionData* data =
        gtk_clipboard_wait_for_contents(c, gdk_atom_intern(quor::clipboardTarget(format).c_str(), FALSE));
    if (!data) return {};
    std::string text;
    const gint length = gtk_selection_data_get_length(data);
    if (const guchar* bytes = gtk_selection_data_get_data(data); bytes && length > 0)
        text.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    gtk_selection_data_free(data);
    return text;
}

}  // namespace

void installGtkFormatClipboard() {
    GtkClipboard* c = clipboard();
    if (!c) return;
    g_signal_connect(c, "owner-change", G_CALLBACK(ownerChanged), nullptr);
    gtk_clipboard_request_targets(c, takeTargets, nullptr);
    quor::SystemClipboard& system = quor::systemClipboard();
    system.write = write;
    system.read = read;
    system.has = [](const std::string& format) { return offered().targets.count(quor::clipboardTarget(format)) > 0; };
    system.sequenceNumber = [] { return offered().serial; };
}

}  // namespace cq::app
