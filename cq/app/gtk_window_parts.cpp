#include "cq/app/gtk_window_parts.h"
#include "cq/app/input_translate.h"

#include <functional>
#include <map>
#include <memory>

#include <gtk/gtk.h>

#include "cq/app/context_menu.h"
#include "cq/app/doc_window.h"
#include "cq/app/file_drops.h"
#include "cq/app/gtk_shell.h"
#include "cq/app/main_loop.h"
#include "cq/app/shortcut_chords.h"
#include "cq/app/window_records.h"
#include "cq/platform/alert.h"
#include "cq/platform/file_panels.h"
#include "dravkit/translation.h"
#include "dravkit/ui/platform/alert_presenter.h"
#include "dravkit/ui/platform/owner_window.h"
#include "dravkit/ui/platform/save_dialogs.h"

namespace cq::app {
namespace {

// --- context menus ---------------------------------------------------------------

void appendItems(GtkWidget* menu, const std::vector<ContextItem>& items, const std::shared_ptr<ContextChoice>& choice) {
    for (const ContextItem& item : items) {
        GtkWidget* w = nullptr;
        if (item.separator) {
            w = gtk_separator_menu_item_new();
        } else {
            w = item.checked && item.items.empty() ? gtk_check_menu_item_new() : gtk_menu_item_new();
            if (item.checked && item.items.empty()) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), TRUE);
            GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 24);
            GtkWidget* label = gtk_label_new(dravkit::translate(item.label).c_str());
            gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
            gtk_widget_set_hexpand(label, TRUE);
            gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
            if (!item.keyText.empty()) {
                GtkWidget* keys = gtk_label_new(item.keyText.c_str());
                gtk_style_context_add_class(gtk_widget_get_style_context(keys), "dim-label");
                gtk_box_pack_end(GTK_BOX(box), keys, FALSE, FALSE, 0);
            }
            gtk_container_add(GTK_CONTAINER(w), box);
            if (!item.items.empty()) {
                GtkWidget* sub = gtk_menu_new();
                appendItems(sub, item.items, choice);
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), sub);
                gtk_widget_set_sensitive(w, item.enabled);
            } else {
                gtk_widget_set_sensitive(w, contextItemChoosable(item));
                auto* holder = new std::shared_ptr<ContextChoice>(choice);
                g_object_set_data_full(G_OBJECT(w), "cq-choice", holder,
                                       [](gpointer p) { delete static_cast<std::shared_ptr<ContextChoice>*>(p); });
                g_object_set_data(G_OBJECT(w), "cq-id", GINT_TO_POINTER(item.id));
                g_signal_connect(w, "activate", G_CALLBACK(+[](GtkMenuItem* mi, gpointer) {
                                     auto* c = static_cast<std::shared_ptr<ContextChoice>*>(
                                         g_object_get_data(G_OBJECT(mi), "cq-choice"));
                                     if (c) (*c)->choose(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(mi), "cq-id")));
                                 }),
                                 nullptr);
            }
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
    }
}

struct ShownMenu {
    GtkWidget* menu = nullptr;
    std::shared_ptr<ContextChoice> choice;
    std::function<void(int)> done;
};

void dropMenu(ShownMenu& shown) {
    GtkWidget* m = shown.menu;
    if (!m) return;
    shown.menu = nullptr;
    gtk_widget_destroy(m);
    g_object_unref(m);
}

// Hands the menu's choice to its caller once.
void finishMenu(const std::shared_ptr<ShownMenu>& shown) {
    int id = 0;
    if (shown->choice->take(id) && shown->done) shown->done(id);
    scheduleTick(1);
}

// --- alerts --------------------------------------------------------------------------

// Button labels are mnemonic texts in GTK: keep underscores literal.
std::string buttonText(const std::string& label) {
    std::string out;
    for (char c : label) {
        if (c == '_') out += '_';
        out += c;
    }
    return out;
}

int runDialog(const cq::platform::AlertDialog& d) {
    GtkWindow* owner = nullptr;
    if (void* w = dravkit::ui::platform::ownerWindow(); w && GTK_IS_WINDOW(w)) owner = GTK_WINDOW(w);
    GtkWidget* dialog = gtk_message_dialog_new(owner, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               d.warning ? GTK_MESSAGE_WARNING : GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE,
                                               "%s", d.title.c_str());
    if (!d.message.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", d.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "Cadrell Quor");
    if (owner) gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
    const int count = int(d.buttons.size());
    for (int i = 0; i < count; ++i) gtk_dialog_add_button(GTK_DIALOG(dialog), buttonText(d.buttons[i].label).c_str(), i);
    if (d.defaultButton >= 0 && d.defaultButton < count) {
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), d.defaultButton);
        if (GtkWidget* b = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), d.defaultButton))
            gtk_widget_grab_focus(b);
    }
    gtk_window_set_deletable(GTK_WINDOW(dialog), d.dismissable);
    gtk_window_present(GTK_WINDOW(dialog));
    int answer = -1;
    for (;;) {
        const int response = gtk_dialog_run(GTK_DIALOG(dialog));
        if (response >= 0 && response < count) {
            answer = d.buttons[response].answer;
            break;
        }
        if (response == GTK_RESPONSE_NONE) break;  // the dialog went away
        // Esc or the close box: only a dismissable dialog closes by them.
        if (d.dismissable) {
            answer = d.dismissAnswer;
            break;
        }
    }
    gtk_widget_destroy(dialog);
    return answer;
}

void* frontWindow() {
    Shell* s = shell();
    DocWindow* w = currentWindow();
    return s && w ? s->nativeWindow(*w) : nullptr;
}

unsigned layoutSymbol(unsigned code, unsigned sym) {
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
    if (!keymap) return sym;
    int group = 0;
    if (GdkEvent* e = gtk_get_current_event()) {
        if (e->type == GDK_KEY_PRESS || e->type == GDK_KEY_RELEASE) group = e->key.group;
        gdk_event_free(e);
    }
    guint keyval = 0;
    if (!gdk_keymap_translate_keyboard_state(keymap, code, GdkModifierType(0), group, &keyval, nullptr, nullptr,
                                             nullptr))
        return sym;
    return keyval;
}

// --- file drops ------------------------------------------------------------------------

std::map<int, DropTarget>& dropTargets() {
    static std::map<int, DropTarget> targets;
    return targets;
}

DocWindow* windowOfRecord(int recordId) {
    Shell* s = shell();
    ShellRecords* records = s ? gtkShellRecords(*s) : nullptr;
    ShellRecord* r = records ? records->find(recordId) : nullptr;
    return r ? r->docWindow : nullptr;
}

GdkAtom uriListAtom() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offersFiles(GtkWidget* area, GdkDragContext* context) {
    return gtk_drag_dest_find_target(area, context, nullptr) == uriListAtom();
}

float pixels(GtkWidget* area, int v) { return float(v * gtk_widget_get_scale_factor(area)); }

void dropInto(int recordId, DropTarget& t) {
    DocWindow* w = windowOfRecord(recordId);
    if (!w) return;
    std::vector<std::string> paths = t.takePaths();
    // A window behind others comes to the front before it takes the files.
    if (Shell* s = shell()) s->focusWindow(*w);
    w->drop(paths, t.x(), t.y());
    scheduleTick(1);
}

}  // namespace

bool popupGtkMenu(GtkWidget* widget, const std::vector<ContextItem>& items, int x, int y, bool rightAligned,
                  std::function<void(int)> done) {
    auto shown = std::make_shared<ShownMenu>();
    shown->choice = std::make_shared<ContextChoice>();
    shown->done = std::move(done);
    shown->menu = gtk_menu_new();
    g_object_ref_sink(shown->menu);
    appendItems(shown->menu, items, shown->choice);
    gtk_widget_show_all(shown->menu);
    gtk_menu_attach_to_widget(GTK_MENU(shown->menu), widget, nullptr);
    // The menu closes before its chosen item runs: the id is read later, in
    // the main loop, and handed over once.
    auto* holder = new std::shared_ptr<ShownMenu>(shown);
    g_signal_connect_data(
        shown->menu, "deactivate", G_CALLBACK(+[](GtkMenuShell*, gpointer data) {
            std::shared_ptr<ShownMenu> s = *static_cast<std::shared_ptr<ShownMenu>*>(data);
            queueLater([s] {
                finishMenu(s);
                dropMenu(*s);
            });
        }),
        holder, [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<ShownMenu>*>(data); },
        GConnectFlags(0));
    GdkRectangle at{x, y, 1, 1};
    GdkWindow* where = gtk_widget_get_window(widget);
    if (!where) {
        finishMenu(shown);
        dropMenu(*shown);
        return false;
    }
    // The menu opens after the frame, outside any input event: give it a
    // press of the pointer to take its grab from.
    GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
    trigger->button.window = GDK_WINDOW(g_object_ref(where));
    trigger->button.time = GDK_CURRENT_TIME;
    trigger->button.button = 3;
    gdk_event_set_device(trigger, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(where))));
    const GdkGravity gravity = rightAligned ? GDK_GRAVITY_NORTH_EAST : GDK_GRAVITY_NORTH_WEST;
    gtk_menu_popup_at_rect(GTK_MENU(shown->menu), where, &at, gravity, gravity, trigger);
    gdk_event_free(trigger);
    if (!gtk_widget_get_visible(shown->menu)) {
        // It could not be shown (no pointer grab): nothing is chosen.
        auto s = shown;
        queueLater([s] { finishMenu(s); });
        dropMenu(*shown);
        return false;
    }
    return true;
}

void showGtkContextMenu(GtkWidget* area, int windowId, const ContextMenu& menu, float x, float y) {
    popupGtkMenu(area, menu.items, int(x), int(y), false, [windowId](int id) { deliverContextChoice(windowId, id); });
}

void wireFileDrops(GtkWidget* area, int recordId) {
    static const GtkTargetEntry kTargets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
    gtk_drag_dest_set(area, GtkDestDefaults(0), kTargets, 1, GDK_ACTION_COPY);
    dropTargets()[recordId] = DropTarget{};
    gpointer id = GINT_TO_POINTER(recordId);
    g_signal_connect(area, "drag-motion",
                     G_CALLBACK(+[](GtkWidget* a, GdkDragContext* c, gint x, gint y, guint time, gpointer data) -> gboolean {
                         const int rid = GPOINTER_TO_INT(data);
                         DropTarget& t = dropTargets()[rid];
                         switch (t.motion(offersFiles(a, c), pixels(a, x), pixels(a, y))) {
                         case DropTarget::Refuse: gdk_drag_status(c, GdkDragAction(0), time); return FALSE;
                         case DropTarget::RequestData: gtk_drag_get_data(a, c, uriListAtom(), time); break;
                         case DropTarget::Hover:
                             if (DocWindow* w = windowOfRecord(rid)) w->dragHover(t.paths(), t.x(), t.y());
                             scheduleTick(1);
                             break;
                         default: break;
                         }
                         gdk_drag_status(c, GDK_ACTION_COPY, time);
                         return TRUE;
                     }),
                     id);
    g_signal_connect(area, "drag-leave", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, guint, gpointer data) {
                         const int rid = GPOINTER_TO_INT(data);
                         dropTargets()[rid].leave();
                         if (DocWindow* w = windowOfRecord(rid)) w->dragLeft();
                         scheduleTick(1);
                     }),
                     id);
    g_signal_connect(area, "drag-drop",
                     G_CALLBACK(+[](GtkWidget* a, GdkDragContext* c, gint x, gint y, guint time, gpointer data) -> gboolean {
                         const int rid = GPOINTER_TO_INT(data);
                         if (!offersFiles(a, c)) return FALSE;
                         DropTarget& t = dropTargets()[rid];
                         if (t.drop(pixels(a, x), pixels(a, y)) == DropTarget::Drop) {
                             dropInto(rid, t);
                             gtk_drag_finish(c, TRUE, FALSE, time);
                         } else {
                             gtk_drag_get_data(a, c, uriListAtom(), time);
                         }
                         return TRUE;
                     }),
                     id);
    g_signal_connect(area, "drag-data-received",
                     G_CALLBACK(+[](GtkWidget*, GdkDragContext* c, gint, gint, GtkSelectionData* s, guint, guint time,
                                    gpointer data) {
                         const int rid = GPOINTER_TO_INT(data);
                         DropTarget& t = dropTargets()[rid];
                         const bool dropping = t.dropping();
                         std::string text;
                         if (const guchar* bytes = gtk_selection_data_get_data(s); bytes && gtk_selection_data_get_length(s) > 0)
                             text.assign(reinterpret_cast<const char*>(bytes), std::size_t(gtk_selection_data_get_length(s)));
                         const DropTarget::Step step = t.received(pathsFromUriList(text));
                         switch (step) {
                         case DropTarget::Drop: dropInto(rid, t); break;
                         case DropTarget::Hover:
                             if (DocWindow* w = windowOfRecord(rid)) w->dragHover(t.paths(), t.x(), t.y());
                             scheduleTick(1);
                             break;
                         default: break;
                         }
                         if (dropping) gtk_drag_finish(c, step == DropTarget::Drop, FALSE, time);
                     }),
                     id);
    g_signal_connect(area, "destroy",
                     G_CALLBACK(+[](GtkWidget*, gpointer data) { dropTargets().erase(GPOINTER_TO_INT(data)); }), id);
}

void installGtkParts() {
    cq::platform::setDialogRunner(runDialog);
    dravkit::ui::platform::setOwnerHook(frontWindow);
    dravkit::ui::platform::setAlertPresenter(cq::platform::windowDialogAlert);
    dravkit::ui::platform::setSaveChangesAlert(cq::platform::askSaveChanges);
    cq::platform::installFilePanels();
    setLayoutLookup(layoutSymbol);
}

void uninstallGtkParts() {
    dravkit::ui::platform::setAlertPresenter(nullptr);
    dravkit::ui::platform::setSaveChangesAlert(nullptr);
    cq::platform::uninstallFilePanels();
    cq::platform::setDialogRunner(nullptr);
    dravkit::ui::platform::setOwnerHook(nullptr);
    setLayoutLookup(nullptr);
}

WheelNotches scrollNotches(const GdkEventScroll* e) {
    const int dir = e->direction == GDK_SCROLL_UP     ? 0
                    : e->direction == GDK_SCROLL_DOWN ? 1
                    : e->direction == GDK_SCROLL_LEFT ? 2
                    : e->direction == GDK_SCROLL_RIGHT ? 3
                                                        : 4;
    return wheelNotches(dir, e->delta_x, e->delta_y);
}

}  // namespace cq::app
