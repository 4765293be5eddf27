#include "cq/app/menu_bar_gtk.h"

#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "cq/app/app_commands.h"
#include "cq/app/doc_window.h"
#include "cq/app/menu_rows.h"
#include "cq/app/menu_states.h"
#include "dravkit/translation.h"

namespace cq::app {

namespace {

struct CommandItem {
    GtkWidget* item;
    std::string command;
    bool checkable;
};

struct DynamicMenu {
    GtkWidget* menu;
    std::string list;
};

struct BarState {
    int windowId = 0;
    std::vector<CommandItem> items;
    std::vector<DynamicMenu> dynamics;
    bool syncing = false;  // setting a check mark must not run the item
};

constexpr const char* kStateKey = "cq-menu-state";

BarState* stateOf(GtkWidget* bar) { return static_cast<BarState*>(g_object_get_data(G_OBJECT(bar), kStateKey)); }

struct Choice {
    int windowId;
    std::string command;
    BarState* state;
};

void chosen(GtkMenuItem*, gpointer data) {
    const Choice* c = static_cast<const Choice*>(data);
    if (c->state->syncing) return;
    const int id = c->windowId;
    const std::string command = c->command;
    // Commands run after the menu has closed, never inside its signal.
    queueLater([id, command] {
        if (DocWindow* w = windowById(id)) runCommand(w, command);
    });
}

void connectChoice(GtkWidget* item, BarState* state, const std::string& command) {
    auto* choice = new Choice{state->windowId, command, state};
    g_signal_connect_data(item, "activate", G_CALLBACK(chosen), choice,
                          [](gpointer data, GClosure*) { delete static_cast<Choice*>(data); }, GConnectFlags(0));
}

GtkWidget* labelledItem(bool checkable, const std::string& text, const char* shortcut, bool mnemonic) {
    GtkWidget* item = checkable ? gtk_check_menu_item_new() : gtk_menu_item_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 24);
    GtkWidget* label = mnemonic ? gtk_label_new_with_mnemonic(text.c_str()) : gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    if (shortcut && *shortcut) {
        GtkWidget* keys = gtk_label_new(shortcut);
        gtk_style_context_add_class(gtk_widget_get_style_context(keys), "accelerator");
        gtk_box_pack_end(GTK_BOX(box), keys, FALSE, FALSE, 0);
    }
    gtk_container_add(GTK_CONTAINER(item), box);
    return item;
}

void fillDynamic(BarState& state, const DynamicMenu& d) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(d.menu));
    for (GList* c = children; c; c = c->next) gtk_widget_destroy(GTK_WIDGET(c->data));
    g_list_free(children);
    bool any = false;
    for (const DynamicMenuItem& e : dynamicMenuItems(windowById(state.windowId), d.list)) {
        if (e.separatorBefore && any) gtk_menu_shell_append(GTK_MENU_SHELL(d.menu), gtk_separator_menu_item_new());
        GtkWidget* item = labelledItem(true, dravkit::translate(e.label), "", false);
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), e.checked);
        gtk_widget_set_sensitive(item, e.enabled && !e.command.empty());
        if (!e.command.empty()) connectChoice(item, &state, e.command);
        gtk_menu_shell_append(GTK_MENU_SHELL(d.menu), item);
        any = true;
    }
    gtk_widget_show_all(d.menu);
}

// A translation's trailing "(&X)" is not shown; its key marks the first X of
// what is shown instead, so the mnemonic stays.
std::string barTitle(const std::string& translated) {
    const std::string shown = shownTitle(translated);
    if (shown == stripAccessMarks(translated)) return translated;
    std::string marked;
    for (char c : shown) marked += c == '&' ? std::string("&&") : std::string(1, c);
    const std::string key = accessKeyOfText(translated);
    const std::size_t at = key.empty() ? std::string::npos : marked.find(key);
    if (at != std::string::npos) marked.insert(at, "&");
    return marked;
}

void menuShown(GtkWidget*, gpointer bar) { syncGtkMenuBar(GTK_WIDGET(bar)); }

}  // namespace

std::string mnemonicLabel(const std::string& label) {
    std::string out;
    for (std::size_t i = 0; i < label.size(); ++i) {
        const char c = label[i];
        if (c == '_') {
            out += "__";
        } else if (c != '&') {
            out += c;
        } else if (i + 1 < label.size() && label[i + 1] == '&') {
            out += '&';
            ++i;
        } else {
            out += '_';
        }
    }
    return out;
}

void buildGtkMenuBar(GtkWidget* bar, int windowId) {
    auto* state = new BarState;
    state->windowId = windowId;
    g_object_set_data_full(G_OBJECT(bar), kStateKey, state, [](gpointer p) { delete static_cast<BarState*>(p); });
    std::vector<GtkWidget*> stack;  // the menu each level's entries go into
    for (const MenuRow& row : menuBarRows()) {
        const std::string translated = translatedLabel(row.label);
        if (row.level == 0) {
            GtkWidget* top = gtk_menu_item_new_with_mnemonic(mnemonicLabel(barTitle(translated)).c_str());
            GtkWidget* menu = gtk_menu_new();
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
            g_signal_connect(menu, "show", G_CALLBACK(menuShown), bar);
            gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
            stack.assign(1, menu);
            continue;
        }
        stack.resize(static_cast<std::size_t>(row.level));
        GtkWidget* into = stack.back();
        const std::string shown = shownTitle(translated);
        GtkWidget* item = nullptr;
        switch (row.kind) {
        case MenuRowKind::Separator: item = gtk_separator_menu_item_new(); break;
        case MenuRowKind::Submenu:
        case MenuRowKind::Dynamic: {
            item = gtk_menu_item_new_with_label(shown.c_str());
            GtkWidget* sub = gtk_menu_new();
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), sub);
            if (row.kind == MenuRowKind::Submenu) stack.push_back(sub);
            else state->dynamics.push_back({sub, row.command});
            break;
        }
        case MenuRowKind::Heading:
            item = gtk_menu_item_new_with_label(shown.c_str());
            gtk_widget_set_sensitive(item, FALSE);
            break;
        case MenuRowKind::Item: {
            const std::string command = row.command;
            const bool checkable = command.rfind("app:", 0) != 0 || command == "app:fullscreen";
            item = labelledItem(checkable, shown, row.shortcut, false);
            connectChoice(item, state, command);
            state->items.push_back({item, command, checkable});
            break;
        }
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(into), item);
    }
    gtk_widget_show_all(bar);
    syncGtkMenuBar(bar);
}

void syncGtkMenuBar(GtkWidget* bar) {
    BarState* state = stateOf(bar);
    if (!state) return;
    DocWindow* window = windowById(state->windowId);
    state->syncing = true;
    for (const CommandItem& c : state->items) {
        const CommandState s = commandState(window, c.command);
        gtk_widget_set_sensitive(c.item, s.enabled);
        if (c.checkable) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(c.item), s.checked);
        if (!s.reason.empty()) gtk_widget_set_tooltip_text(c.item, dravkit::translate(s.reason).c_str());
    }
    for (const DynamicMenu& d : state->dynamics) fillDynamic(*state, d);
    state->syncing = false;
}

std::string gtkClipboardText() {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gchar* text = clipboard ? gtk_clipboard_wait_for_text(clipboard) : nullptr;
    if (!text) return {};
    std::string out = text;
    g_free(text);
    return out;
}

void setGtkClipboardText(const std::string& text) {
    if (GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD))
        gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
}

}  // namespace cq::app
