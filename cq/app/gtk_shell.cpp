#include "cq/app/gtk_shell.h"
#include "cq/app/dark_look.h"

#include <cstdlib>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "cq/app/doc_window.h"
#include "cq/app/graphics.h"
#include "cq/app/gtk_tool_windows.h"
#include "cq/app/gtk_window_parts.h"
#include "cq/gpu/gpu.h"
#include "cq/app/input_translate.h"
#include "cq/app/main_loop.h"
#include "quor/app/args.h"
#include "cq/app/menu_bar_gtk.h"
#include "cq/app/window_records.h"
#include "dravkit/log.h"

namespace cq::app {
namespace {

struct GtkWin {
    GtkWidget* window = nullptr;
    GtkWidget* menuBar = nullptr;
    GtkWidget* area = nullptr;
    GtkIMContext* im = nullptr;
};

class GtkShell;
GtkShell* activeShell = nullptr;

gpointer idData(int id) { return GINT_TO_POINTER(id); }
int idOf(gpointer data) { return GPOINTER_TO_INT(data); }

class GtkShell final : public Shell {
public:
    explicit GtkShell(unsigned long visual)
        : visual_(visual), toolWindows_(makeGtkToolWindows([this](const DocWindow& doc, GtkWidget*& window,
                                                                     GtkWidget*& area) {
              GtkWin* w = win(ShellRecords::of(const_cast<DocWindow&>(doc)));
              window = w ? w->window : nullptr;
              area = w ? w->area : nullptr;
              return w != nullptr;
          })) {
        activeShell = this;
    }
    ~GtkShell() override {
        uninstallGtkParts();
        if (activeShell == this) activeShell = nullptr;
    }

    ShellRecords records;

    const char* name() const override { return "GTK 3"; }

    static GtkWin* win(ShellRecord* r) { return r ? static_cast<GtkWin*>(r->native.get()) : nullptr; }

    bool createWindow(DocWindow& window, bool hidden) override {
        ShellRecord& r = records.add(window);
        auto w = std::make_shared<GtkWin>();
        r.native = w;
        const int id = r.id;

        w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(w->window), "Cadrell Quor");
        gtk_window_set_default_size(GTK_WINDOW(w->window), 1280, 800);
        // The device's configuration decides the visual of the surfaces.
        if (visual_) {
            GdkScreen* screen = gtk_widget_get_screen(w->window);
            if (GdkVisual* v = gdk_x11_screen_lookup_visual(GDK_X11_SCREEN(screen), VisualID(visual_)))
                gtk_widget_set_visual(w->window, v);
        }
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        w->menuBar = gtk_menu_bar_new();
        buildGtkMenuBar(w->menuBar, window.id);
        w->area = gtk_drawing_area_new();
        gtk_widget_set_app_paintable(w->area, TRUE);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_widget_set_double_buffered(w->area, FALSE);
        G_GNUC_END_IGNORE_DEPRECATIONS
        gtk_widget_set_can_focus(w->area, TRUE);
        gtk_widget_set_hexpand(w->area, TRUE);
        gtk_widget_set_vexpand(w->area, TRUE);
        gtk_widget_add_events(w->area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                           GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK |
                                           GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
        gtk_box_pack_start(GTK_BOX(box), w->menuBar, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), w->area, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(w->window), box);
        w->im = gtk_im_multicontext_new();
        wire(*w, id);

        // "--window-size" gives the drawing area its size (the menu bar
        // above it); otherwise the window fills the screen.
        const quor::QuorOptions& options = launchOptions();
        const bool sized = options.windowWidth > 0 && options.windowHeight > 0;
        if (sized) {
            gtk_window_set_default_size(GTK_WINDOW(w->window), 1, 1);
            gtk_widget_set_size_request(w->area, options.windowWidth, options.windowHeight);
        }
        if (!hidden) {
            if (!sized) gtk_window_maximize(GTK_WINDOW(w->window));
            gtk_widget_show_all(w->window);
        }
        gtk_widget_realize(w->area);
        GdkWindow* gw = gtk_widget_get_window(w->area);
        if (!gw || !gdk_window_ensure_native(gw)) return failed();
        gtk_im_context_set_client_window(w->im, gw);
        const unsigned long xid = gdk_x11_window_get_xid(gw);
        const int scale = gtk_widget_get_scale_factor(w->area);
        GtkAllocation a;
        gtk_widget_get_allocation(w->area, &a);
        const PixelSize size = graphicsStartSize(a.width > 1 ? a.width * scale : 0, a.height > 1 ? a.height * scale : 0, 0);
        const bool started = startGraphics(
            window, [xid, scale](int pw, int ph) { return cq::gpu::panelSwapChain(reinterpret_cast<void*>(xid), pw, ph, float(scale)); }, size.width, size.height,
            float(scale));
        releaseDeviceContext();
        if (!started) return failed();
        if (!hidden) {
            gtk_window_present(GTK_WINDOW(w->window));
            gtk_widget_grab_focus(w->area);
        }
        scheduleTick(1);
        return true;
    }

    void destroyWindow(DocWindow& window) override {
        ShellRecord* r = ShellRecords::of(window);
        if (!r) return;
        std::shared_ptr<void> keep = r->native;
        GtkWin* w = win(r);
        // The surface goes before its X window does.
        window.releaseSwapChain();
        releaseDeviceContext();
        records.remove(window);
        if (w) {
            if (w->im) {
                gtk_im_context_set_client_window(w->im, nullptr);
                g_object_unref(w->im);
                w->im = nullptr;
            }
            if (w->window) gtk_widget_destroy(w->window);
            w->window = nullptr;
        }
    }

    void setTitle(DocWindow& window, const std::string& title) override {
        if (GtkWin* w = win(ShellRecords::of(window))) {
            gtk_window_set_title(GTK_WINDOW(w->window), title.c_str());
            window.graphics->title = title;
        }
    }

    void setCursor(DocWindow& window, int kind) override {
        ShellRecord* r = ShellRecords::of(window);
        GtkWin* w = win(r);
        if (!w || r->cursor == kind) return;
        GdkWindow* gw = gtk_widget_get_window(w->area);
        if (!gw) return;
        GdkCursor* c = gdk_cursor_new_from_name(gdk_window_get_display(gw), cursorName(kind));
        if (!c) c = gdk_cursor_new_from_name(gdk_window_get_display(gw), "default");
        gdk_window_set_cursor(gw, c);
        if (c) g_object_unref(c);
        r->cursor = kind;
    }

    void wake() override {
        if (MainLoop* loop = mainLoop()) loop->wake();
    }

    void focusWindow(DocWindow& window) override {
        if (GtkWin* w = win(ShellRecords::of(window))) {
            gtk_window_present(GTK_WINDOW(w->window));
            gtk_widget_grab_focus(w->area);
        }
    }

    void showContextMenu(DocWindow& window, const ContextMenu& menu, float x, float y) override {
        GtkWin* w = win(ShellRecords::of(window));
        if (!w) {
            // No window to show it in: the app hears at once that nothing was chosen.
            window.contextChosen(0);
            return;
        }
        showGtkContextMenu(w->area, window.id, menu, x, y);
    }

    void toggleFullScreen(DocWindow& window) override {
        ShellRecord* r = ShellRecords::of(window);
        GtkWin* w = win(r);
        if (!w) return;
        r->fullScreen = !r->fullScreen;
        if (r->fullScreen) gtk_window_fullscreen(GTK_WINDOW(w->window));
        else gtk_window_unfullscreen(GTK_WINDOW(w->window));
    }

    bool isFullScreen(DocWindow& window) override {
        ShellRecord* r = ShellRecords::of(window);
        return r && r->fullScreen;
    }

    void minimize(DocWindow& window) override {
        if (GtkWin* w = win(ShellRecords::of(window))) gtk_window_iconify(GTK_WINDOW(w->window));
    }

    void zoom(DocWindow& window) override {
        GtkWin* w = win(ShellRecords::of(window));
        if (!w) return;
        if (gtk_window_is_maximized(GTK_WINDOW(w->window))) gtk_window_unmaximize(GTK_WINDOW(w->window));
        else gtk_window_maximize(GTK_WINDOW(w->window));
    }

    void* nativeWindow(DocWindow& window) override {
        GtkWin* w = win(ShellRecords::of(window));
        return w ? w->window : nullptr;
    }

    ToolWindowPlatform* toolWindowPlatform() override { return toolWindows_.get(); }

    void quit(int code) override {
        exitCode = code;
        if (MainLoop* loop = mainLoop()) loop->quit();
    }

private:
    unsigned long visual_;
    std::unique_ptr<ToolWindowPlatform> toolWindows_;

    bool failed() {
        ModalScope modal;
        GtkWidget* dialog = gtk_message_dialog_new(
            nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
            "Cadrell Quor could not start its graphics (OpenGL, software rendering). The log says why.");
        gtk_window_set_title(GTK_WINDOW(dialog), "Cadrell Quor");
        gtk_dialog_run(GTK_DIALOG(dialog));
        gtk_widget_destroy(dialog);
        return false;
    }

    static ShellRecord* record(gpointer data) { return activeShell ? activeShell->records.find(idOf(data)) : nullptr; }
    static ShellRecords* recs() { return activeShell ? &activeShell->records : nullptr; }
    static float pixels(GtkWidget* widget, double v) { return float(v * gtk_widget_get_scale_factor(widget)); }

    // Keys reach the window before its menu bar's own handling (F10 too)
    // while the drawing area has the focus; their text comes through the
    // input method.
    static gboolean keyEvent(GtkWidget* top, GdkEventKey* e, gpointer data) {
        GtkWin* gw = win(record(data));
        if (!gw || gtk_window_get_focus(GTK_WINDOW(top)) != gw->area) return FALSE;
        const bool press = e->type == GDK_KEY_PRESS;
        const bool taken = press ? recs()->keyDown(idOf(data), e->keyval, e->hardware_keycode, e->state)
                                 : recs()->keyUp(idOf(data), e->keyval, e->hardware_keycode, e->state);
        const bool typed = gw->im && gtk_im_context_filter_keypress(gw->im, e);
        return taken || typed;
    }

    static gboolean focusEvent(GtkWidget*, GdkEventFocus* e, gpointer data) {
        const bool in = e->in != 0;
        if (GtkWin* gw = win(record(data)); gw && gw->im) {
            if (in) gtk_im_context_focus_in(gw->im);
            else gtk_im_context_focus_out(gw->im);
        }
        if (ShellRecords* r = recs()) r->focus(idOf(data), in);
        return FALSE;
    }

    // Shown unless minimised, withdrawn or hidden; in front while the window is the active one.
    static void reportPresence(GtkWidget* window, gpointer data) {
        GdkWindow* native = gtk_widget_get_window(window);
        const GdkWindowState state = native ? gdk_window_get_state(native) : GdkWindowState(0);
        const bool visible = gtk_widget_get_visible(window) &&
                             !(state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN));
        if (ShellRecords* r = recs()) r->presence(idOf(data), visible, gtk_window_is_active(GTK_WINDOW(window)));
    }

    static void wire(GtkWin& w, int id) {
        gpointer d = idData(id);
        wireFileDrops(w.area, id);
        g_signal_connect(w.area, "size-allocate", G_CALLBACK(+[](GtkWidget* area, GdkRectangle* a, gpointer data) {
                             if (ShellRecords* r = recs())
                                 r->resized(idOf(data), a->width, a->height, float(gtk_widget_get_scale_factor(area)));
                             releaseDeviceContext();
                         }),
                         d);
        g_signal_connect(w.area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) -> gboolean {
                             // Repaints of the toolkit leave the area to us: draw it again.
                             if (ShellRecord* r = record(data)) {
                                 r->docWindow->dirty = true;
                                 scheduleTick(1);
                             }
                             return FALSE;
                         }),
                         d);
        g_signal_connect(w.area, "unrealize", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                             if (ShellRecord* r = record(data)) r->docWindow->releaseSwapChain();
                             releaseDeviceContext();
                         }),
                         d);
        g_signal_connect(w.area, "button-press-event",
                         G_CALLBACK(+[](GtkWidget* area, GdkEventButton* e, gpointer data) -> gboolean {
                             if (e->type != GDK_BUTTON_PRESS) return TRUE;  // counted by the window itself
                             const int button = e->button == 1 ? 0 : e->button == 3 ? 1 : e->button == 2 ? 2 : -1;
                             if (button < 0 || !record(data)) return FALSE;
                             gtk_widget_grab_focus(area);
                             setModifierState(modifierBits(e->state));
                             recs()->pressed(idOf(data), button, pixels(area, e->x), pixels(area, e->y));
                             return TRUE;
                         }),
                         d);
        g_signal_connect(w.area, "button-release-event",
                         G_CALLBACK(+[](GtkWidget* area, GdkEventButton* e, gpointer data) -> gboolean {
                             if (!record(data)) return FALSE;
                             setModifierState(modifierBits(e->state));
                             recs()->released(idOf(data), pixels(area, e->x), pixels(area, e->y));
                             return TRUE;
                         }),
                         d);
        // A lost grab ends the press where the pointer is now.
        g_signal_connect(w.area, "grab-broken-event",
                         G_CALLBACK(+[](GtkWidget* area, GdkEventGrabBroken*, gpointer data) -> gboolean {
                             GdkWindow* gw = gtk_widget_get_window(area);
                             if (!record(data) || !gw) return FALSE;
                             GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gw));
                             double x = 0;
                             double y = 0;
                             if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr)
                                 gdk_window_get_device_position_double(gw, pointer, &x, &y, nullptr);
                             recs()->released(idOf(data), pixels(area, x), pixels(area, y));
                             return FALSE;
                         }),
                         d);
        g_signal_connect(w.area, "motion-notify-event",
                         G_CALLBACK(+[](GtkWidget* area, GdkEventMotion* e, gpointer data) -> gboolean {
                             ShellRecord* r = record(data);
                             if (!r) return FALSE;
                             setModifierState(modifierBits(e->state));
                             DocWindow* doc = r->docWindow;
                             recs()->moved(idOf(data), pixels(area, e->x), pixels(area, e->y));
                             if (activeShell) activeShell->setCursor(*doc, doc->cursor);
                             return FALSE;
                         }),
                         d);
        g_signal_connect(w.area, "leave-notify-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventCrossing*, gpointer data) -> gboolean {
                             if (ShellRecords* r = recs()) r->left(idOf(data));
                             return FALSE;
                         }),
                         d);
        g_signal_connect(w.area, "scroll-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventScroll* e, gpointer data) -> gboolean {
                             if (!record(data)) return FALSE;
                             setModifierState(modifierBits(e->state));
                             recs()->wheel(idOf(data), scrollNotches(e));
                             return TRUE;
                         }),
                         d);
        g_signal_connect(w.window, "key-press-event", G_CALLBACK(keyEvent), d);
        g_signal_connect(w.window, "key-release-event", G_CALLBACK(keyEvent), d);
        g_signal_connect(w.im, "commit", G_CALLBACK(+[](GtkIMContext*, gchar* text, gpointer data) {
                             GdkModifierType state = GdkModifierType(0);
                             gtk_get_current_event_state(&state);
                             if (ShellRecords* r = recs()) r->typed(idOf(data), text ? text : "", unsigned(state));
                         }),
                         d);
        g_signal_connect(w.window, "focus-in-event", G_CALLBACK(focusEvent), d);
        g_signal_connect(w.window, "focus-out-event", G_CALLBACK(focusEvent), d);
        g_signal_connect(w.window, "window-state-event",
                         G_CALLBACK(+[](GtkWidget* window, GdkEventWindowState*, gpointer data) -> gboolean {
                             reportPresence(window, data);
                             return FALSE;
                         }),
                         d);
        g_signal_connect(w.window, "notify::is-active", G_CALLBACK(+[](GObject* window, GParamSpec*, gpointer data) {
                             reportPresence(GTK_WIDGET(window), data);
                         }),
                         d);
        // The close button leaves the window to the shell core's close command.
        g_signal_connect(w.window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                             if (ShellRecords* r = recs()) r->closeRequested(idOf(data));
                             return TRUE;
                         }),
                         d);
    }
};

}  // namespace

std::unique_ptr<Shell> makeGtkShell(bool software, std::string& error) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        error = "no display to open the editor's window on (DISPLAY is not set); scripted runs and --hide-window "
                "need none";
        return nullptr;
    }
    // Mesa reads this when the device starts; no other thread runs yet.
    if (software) setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
        error = std::string("cannot open the display ") + display + "; scripted runs and --hide-window need none";
        return nullptr;
    }
    GdkDisplay* gd = gdk_display_get_default();
    if (!gd || !GDK_IS_X11_DISPLAY(gd)) {
        error = "the display is not an X11 display";
        return nullptr;
    }
    cq::gpu::setNativeDisplay(gdk_x11_display_get_xdisplay(gd));
    if (!cq::gpu::ensureRunning()) {
        error = "OpenGL 3.3 could not start on the display " + std::string(display);
        return nullptr;
    }
    const unsigned long visual = deviceVisualId();
    releaseDeviceContext();
    gint clickTime = 400, clickDistance = 5;
    g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &clickTime, "gtk-double-click-distance",
                 &clickDistance, nullptr);
    setDoubleClick(clickTime / 1000.0, float(clickDistance));
    installGtkParts();
    applyDarkMode();
    return std::make_unique<GtkShell>(visual);
}

double gtkRefreshRate(Shell& shell, DocWindow* window) {
    if (!dynamic_cast<GtkShell*>(&shell)) return 0;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return 0;
    GdkMonitor* monitor = nullptr;
    if (window)
        if (GtkWin* w = GtkShell::win(ShellRecords::of(*window)))
            if (GdkWindow* gw = gtk_widget_get_window(w->window)) monitor = gdk_display_get_monitor_at_window(display, gw);
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    return monitor ? gdk_monitor_get_refresh_rate(monitor) / 1000.0 : 0;
}

ShellRecords* gtkShellRecords(Shell& shell) {
    auto* g = dynamic_cast<GtkShell*>(&shell);
    return g ? &g->records : nullptr;
}

}  // namespace cq::app
