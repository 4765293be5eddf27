#include "cq/app/gtk_tool_windows.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "cq/app/corner_menu.h"
#include "cq/app/doc_window.h"
#include "cq/app/frame_paint.h"
#include "cq/app/graphics.h"
#include "cq/app/gtk_window_parts.h"
#include "cq/app/input_translate.h"
#include "cq/app/layer_menu.h"
#include "cq/app/main_loop.h"
#include "cq/app/menu_bar_gtk.h"
#include "cq/app/menu_rows.h"
#include "cq/app/video_window.h"
#include "cq/gpu/gpu.h"

namespace cq::app {
namespace {

// A move or resize counts as ended once the frame has kept still this long.
constexpr guint kSettleMs = 250;

struct GtkFrame {
    ToolWindow* tool = nullptr;
    GtkWidget* window = nullptr;
    GtkWidget* fixed = nullptr;
    GtkWidget* body = nullptr;
    GtkWidget* menuButton = nullptr;  // the Video Window's "⋯"
    GtkWidget* menuBar = nullptr;     // a Motion Editor's Layer menu
    // The Video Window's size asked last (points) until the window has it:
    // the sizes of configures from before are left alone meanwhile.
    int askedWidth = 0;
    int askedHeight = 0;
    guint askedTimer = 0;  // gives up waiting for that size (a manager may refuse it)
    GtkIMContext* im = nullptr;
    ToolRect rect;  // document client pixels
    int originX = 0;  // the document's client origin on the screen (pixels) last followed
    int originY = 0;
    guint settle = 0;
    bool closePressed = false;
    std::set<unsigned> keysDown;
};

GtkFrame* frameOf(const ToolWindow& w) { return static_cast<GtkFrame*>(w.frame); }

int roundPx(double v) { return int(std::lround(v)); }

// A handler as GLib takes it (a function, so commas in its body are safe).
template <class F>
GCallback cb(F handler) {
    return reinterpret_cast<GCallback>(handler);
}

class GtkToolWindows final : public ToolWindowPlatform {
public:
    explicit GtkToolWindows(GtkDocumentWidgets widgets) : widgets_(std::move(widgets)) {}

    bool createFrame(ToolWindow& tool, const ToolRect& rect, std::string& error) override {
        GtkWidget* docWindow = nullptr;
        GtkWidget* docArea = nullptr;
        if (!tool.document || !widgets_(*tool.document, docWindow, docArea) || !docWindow || !docArea) {
            error = "the document has no window";
            return false;
        }
        auto* f = new GtkFrame();
        f->tool = &tool;
        f->rect = rect;
        documentOrigin(*tool.document, f->originX, f->originY);
        f->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        if (GdkVisual* v = gtk_widget_get_visual(docWindow)) gtk_widget_set_visual(f->window, v);
        gtk_window_set_title(GTK_WINDOW(f->window), tool.title.c_str());
        gtk_window_set_transient_for(GTK_WINDOW(f->window), GTK_WINDOW(docWindow));
        if (tool.isPalette()) {
            gtk_window_set_decorated(GTK_WINDOW(f->window), FALSE);
            gtk_window_set_type_hint(GTK_WINDOW(f->window), GDK_WINDOW_TYPE_HINT_UTILITY);
            gtk_window_set_skip_taskbar_hint(GTK_WINDOW(f->window), TRUE);
        }
        const bool video = tool.kind == ToolWindowKind::Viewer;
        // The Video Window leaves the keys with the document window.
        if (video) gtk_window_set_focus_on_map(GTK_WINDOW(f->window), FALSE);
        gtk_widget_set_app_paintable(f->window, TRUE);
        f->fixed = gtk_fixed_new();
        f->body = gtk_drawing_area_new();
        gtk_widget_set_app_paintable(f->body, TRUE);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_widget_set_double_buffered(f->body, FALSE);
        G_GNUC_END_IGNORE_DEPRECATIONS
        gtk_widget_set_can_focus(f->body, TRUE);
        gtk_widget_add_events(f->body, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                           GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK |
                                           GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
        gtk_widget_add_events(f->window, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_STRUCTURE_MASK);
        gtk_fixed_put(GTK_FIXED(f->fixed), f->body, 0, 0);
        if (video) {
            f->menuButton = gtk_event_box_new();
            gtk_event_box_set_visible_window(GTK_EVENT_BOX(f->menuButton), TRUE);
            gtk_container_add(GTK_CONTAINER(f->menuButton), gtk_label_new("\u22EF"));
            gtk_widget_add_events(f->menuButton, GDK_BUTTON_PRESS_MASK);
            gtk_fixed_put(GTK_FIXED(f->fixed), f->menuButton, 0, 0);
        }
        if (tool.kind == ToolWindowKind::MotionEditor) {
            f->menuBar = layerMenuBar(*f);
            gtk_fixed_put(GTK_FIXED(f->fixed), f->menuBar, 0, 0);
        }
        gtk_container_add(GTK_CONTAINER(f->window), f->fixed);
        f->im = gtk_im_multicontext_new();
        tool.frame = f;
        wire(*f);
        follow(docWindow);
        applyRect(*f, rect, true);
        gtk_widget_show_all(f->window);
        gtk_widget_realize(f->body);
        GdkWindow* gw = gtk_widget_get_window(f->body);
        if (!gw || !gdk_window_ensure_native(gw)) {
            destroyFrame(tool);
            error = "no native window for its body";
            return false;
        }
        gtk_im_context_set_client_window(f->im, gw);
        if (f->menuButton) {
            // GTK draws nothing over a native child but another native window.
            gtk_widget_realize(f->menuButton);
            if (GdkWindow* bw = gtk_widget_get_window(f->menuButton)) {
                gdk_window_ensure_native(bw);
                gdk_window_raise(bw);
            }
            layoutMenuButton(*f, roundPx(rect.width / tool.scale()));
        }
        if (!video) gtk_window_present(GTK_WINDOW(f->window));
        return true;
    }

    void destroyFrame(ToolWindow& tool) override {
        GtkFrame* f = frameOf(tool);
        if (!f) return;
        tool.frame = nullptr;
        f->tool = nullptr;
        if (f->settle) g_source_remove(f->settle);
        if (f->askedTimer) g_source_remove(f->askedTimer);
        if (f->im) {
            gtk_im_context_set_client_window(f->im, nullptr);
            g_object_unref(f->im);
        }
        releaseDeviceContext();
        gtk_widget_destroy(f->window);
        delete f;
    }

    void setTitle(ToolWindow& tool, const std::string& title) override {
        if (GtkFrame* f = frameOf(tool)) {
            gtk_window_set_title(GTK_WINDOW(f->window), title.c_str());
            gtk_widget_queue_draw(f->window);  // the caption shows it
        }
    }

    void hide(ToolWindow& tool) override {
        if (GtkFrame* f = frameOf(tool)) gtk_widget_hide(f->window);
    }

    void raise(ToolWindow& tool) override {
        if (GtkFrame* f = frameOf(tool)) gtk_window_present(GTK_WINDOW(f->window));
    }

    ToolRect frameRect(const ToolWindow& tool) override {
        GtkFrame* f = frameOf(tool);
        return f ? f->rect : ToolRect{};
    }

    void setFrameRect(ToolWindow& tool, const ToolRect& rect) override {
        if (GtkFrame* f = frameOf(tool)) applyRect(*f, rect, false);
    }

    gpu::Target* makeSwapChain(ToolWindow& tool, int width, int height) override {
        GtkFrame* f = frameOf(tool);
        GdkWindow* gw = f ? gtk_widget_get_window(f->body) : nullptr;
        if (!gw) return nullptr;
        gpu::Target* t = gpu::panelSwapChain(reinterpret_cast<void*>(gdk_x11_window_get_xid(gw)), width, height,
                                             tool.scale());
        releaseDeviceContext();
        return t;
    }

    ToolRect workArea(const DocWindow& document) override {
        GtkWidget* window = nullptr;
        GtkWidget* area = nullptr;
        GdkRectangle work{0, 0, document.pixelWidth, document.pixelHeight};
        const float s = document.scale > 0 ? document.scale : 1.0f;
        int ox = 0, oy = 0;
        documentOrigin(document, ox, oy);
        if (widgets_(document, window, area) && window) {
            GdkDisplay* display = gdk_display_get_default();
            GdkWindow* gw = gtk_widget_get_window(window);
            if (GdkMonitor* m = display && gw ? gdk_display_get_monitor_at_window(display, gw) : nullptr) {
                gdk_monitor_get_workarea(m, &work);
                return ToolRect{roundPx(work.x * s) - ox, roundPx(work.y * s) - oy, roundPx(work.width * s),
                                roundPx(work.height * s)};
            }
        }
        return ToolRect{0, 0, work.width, work.height};
    }

    bool showContextMenu(ToolWindow& tool, const ContextMenu& menu, float x, float y) override {
        GtkFrame* f = frameOf(tool);
        if (!f || !tool.document) return false;
        showGtkContextMenu(f->body, tool.document->id, menu, x, y);
        return true;
    }

    std::vector<DisplayInfo> displays() override {
        std::vector<DisplayInfo> list;
        GdkDisplay* display = gdk_display_get_default();
        if (!display) return list;
        const int count = gdk_display_get_n_monitors(display);
        for (int i = 0; i < count; ++i) {
            GdkMonitor* monitor = gdk_display_get_monitor(display, i);
            GdkRectangle r, work;
            gdk_monitor_get_geometry(monitor, &r);
            gdk_monitor_get_workarea(monitor, &work);
            const int scale = gdk_monitor_get_scale_factor(monitor);
            const char* model = gdk_monitor_get_model(monitor);
            DisplayInfo d;
            d.number = i + 1;
            d.name = model && *model ? model : "Display " + std::to_string(i + 1);
            d.name += " (" + std::to_string(r.width * scale) + " \u00d7 " + std::to_string(r.height * scale);
            d.name += gdk_monitor_is_primary(monitor) ? ", main)" : ")";
            d.area = ToolRect{r.x * scale, r.y * scale, r.width * scale, r.height * scale};
            d.work = ToolRect{work.x * scale, work.y * scale, work.width * scale, work.height * scale};
            list.push_back(d);
        }
        return list;
    }

    void placeVideoWindow(ToolWindow& tool, const DisplayInfo* display, int clientWidth, int clientHeight) override {
        GtkFrame* f = frameOf(tool);
        if (!f) return;
        GtkWindow* window = GTK_WINDOW(f->window);
        const float s = tool.scale();
        if (display) {
            // Placed over the display by hand as well: without a window
            // manager the full-screen request alone does nothing.
            const int scale = std::max(1, gtk_widget_get_scale_factor(f->window));
            gtk_window_set_decorated(window, FALSE);
            gtk_window_set_keep_above(window, TRUE);
            gtk_widget_set_size_request(f->body, std::max(1, display->area.width / scale),
                                        std::max(1, display->area.height / scale));
            layoutMenuButton(*f, display->area.width / scale);
            f->askedWidth = std::max(1, display->area.width / scale);
            f->askedHeight = std::max(1, display->area.height / scale);
            gtk_window_move(window, display->area.x / scale, display->area.y / scale);
            gtk_window_resize(window, std::max(1, display->area.width / scale),
                              std::max(1, display->area.height / scale));
            gtk_window_fullscreen_on_monitor(window, gtk_widget_get_screen(f->window), display->number - 1);
        } else {
            gtk_window_unfullscreen(window);
            gtk_window_set_decorated(window, TRUE);
            gtk_window_set_keep_above(window, FALSE);
            const int w = std::max(1, roundPx(clientWidth / s));
            const int h = std::max(1, roundPx(clientHeight / s));
            // The body's and the button's places would keep the window large.
            gtk_widget_set_size_request(f->body, w, h);
            layoutMenuButton(*f, w);
            f->askedWidth = w;
            f->askedHeight = h;
            gtk_window_resize(window, w, h);
            GdkRectangle work{0, 0, w, h};
            GdkDisplay* gd = gdk_display_get_default();
            GdkWindow* gw = gtk_widget_get_window(f->window);
            if (GdkMonitor* m = gd && gw ? gdk_display_get_monitor_at_window(gd, gw) : nullptr)
                gdk_monitor_get_workarea(m, &work);
            gtk_window_move(window, work.x + (work.width - w) / 2, work.y + (work.height - h) / 2);
        }
        if (f->askedTimer) g_source_remove(f->askedTimer);
        f->askedTimer = g_timeout_add(1000, +[](gpointer p) -> gboolean {
            auto* fr = static_cast<GtkFrame*>(p);
            fr->askedTimer = 0;
            fr->askedWidth = fr->askedHeight = 0;
            return G_SOURCE_REMOVE;
        },
                                      f);
        if (!gtk_widget_get_visible(f->window)) gtk_widget_show_all(f->window);
    }

    bool popupMenu(ToolWindow& tool, const std::vector<ContextItem>& items, const PopupAnchor& anchor,
                   std::function<void(int)> chosen) override {
        GtkFrame* f = frameOf(tool);
        if (!f) {
            if (chosen) chosen(0);
            return false;
        }
        const float s = tool.scale();
        return popupGtkMenu(f->window, items, roundPx(anchor.x / s), roundPx(anchor.y / s), anchor.rightAligned,
                            std::move(chosen));
    }

    void setEnabled(ToolWindow& tool, bool enabled) override {
        GtkFrame* f = frameOf(tool);
        if (!f) return;
        gtk_widget_set_sensitive(f->window, enabled);
    }

    void setDocumentClosable(DocWindow& document, bool closable) override {
        GtkWidget* window = nullptr;
        GtkWidget* area = nullptr;
        if (widgets_(document, window, area) && window) gtk_window_set_deletable(GTK_WINDOW(window), closable);
    }

private:
    GtkDocumentWidgets widgets_;
    std::set<GtkWidget*> followed_;

    // The document's client origin on the screen, in pixels.
    void documentOrigin(const DocWindow& document, int& x, int& y) {
        x = y = 0;
        GtkWidget* window = nullptr;
        GtkWidget* area = nullptr;
        if (!widgets_(document, window, area) || !area) return;
        GdkWindow* gw = gtk_widget_get_window(area);
        if (!gw) return;
        gint rx = 0, ry = 0;
        gdk_window_get_origin(gw, &rx, &ry);
        const float s = document.scale > 0 ? document.scale : 1.0f;
        x = roundPx(rx * s);
        y = roundPx(ry * s);
    }

    // Puts the frame at `rect` and lays its body out.
    void applyRect(GtkFrame& f, const ToolRect& rect, bool force) {
        ToolWindow& tool = *f.tool;
        const float s = tool.scale();
        const bool moved = force || rect.x != f.rect.x || rect.y != f.rect.y;
        const bool sized = force || rect.width != f.rect.width || rect.height != f.rect.height;
        f.rect = rect;
        int bx = 0, by = 0;
        if (tool.isPalette()) {
            bx = roundPx(kPaletteBorder * s);
            by = roundPx(kPaletteCaption * s);
        }
        if (f.menuBar) {
            by = roundPx(kMenuBarHeight * s);
            gtk_widget_set_size_request(f.menuBar, std::max(1, roundPx(rect.width / s)), roundPx(kMenuBarHeight));
        }
        int bw = 1, bh = 1;
        toolBodySize(tool.kind, rect.width, rect.height, s, bw, bh);
        gtk_fixed_move(GTK_FIXED(f.fixed), f.body, roundPx(bx / s), roundPx(by / s));
        gtk_widget_set_size_request(f.body, std::max(1, roundPx(bw / s)), std::max(1, roundPx(bh / s)));
        if (tool.isPalette()) {
            gtk_widget_set_size_request(f.window, roundPx(kPaletteMinWidth), roundPx(kPaletteMinHeight));
        }
        if (sized) gtk_window_resize(GTK_WINDOW(f.window), std::max(1, roundPx(rect.width / s)),
                                     std::max(1, roundPx(rect.height / s)));
        if (moved) {
            int ox = 0, oy = 0;
            documentOrigin(*tool.document, ox, oy);
            f.originX = ox;
            f.originY = oy;
            gtk_window_move(GTK_WINDOW(f.window), roundPx((rect.x + ox) / s), roundPx((rect.y + oy) / s));
        }
    }

    // The Motion Editor's menu bar: "Layer" with the Layer rows' items, their
    // states taken each time it opens.
    static GtkWidget* layerMenuBar(GtkFrame& f) {
        GtkWidget* bar = gtk_menu_bar_new();
        GtkCssProvider* css = gtk_css_provider_new();
        // Small enough to sit in its 22 points over the body.
        gtk_css_provider_load_from_data(css, "menubar { padding: 0; min-height: 0; } "
                                             "menubar > menuitem { padding: 2px 8px; min-height: 0; }", -1, nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(bar), GTK_STYLE_PROVIDER(css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(css);
        GtkWidget* top = nullptr;
        GtkWidget* menu = gtk_menu_new();
        const std::vector<MenuRow>& rows = layerMenuRows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const MenuRow& row = rows[i];
            if (row.kind == MenuRowKind::Submenu) {
                top = gtk_menu_item_new_with_mnemonic(mnemonicLabel(translatedLabel(row.label)).c_str());
                continue;
            }
            if (row.kind == MenuRowKind::Separator) {
                gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
                continue;
            }
            GtkWidget* item = gtk_menu_item_new();
            GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 24);
            GtkWidget* label = gtk_label_new(menuLabel(row.label).c_str());
            gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
            gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
            if (*row.shortcut) {
                GtkWidget* keys = gtk_label_new(row.shortcut);
                gtk_style_context_add_class(gtk_widget_get_style_context(keys), "dim-label");
                gtk_box_pack_end(GTK_BOX(box), keys, FALSE, FALSE, 0);
            }
            gtk_container_add(GTK_CONTAINER(item), box);
            g_object_set_data(G_OBJECT(item), "cq-id", GINT_TO_POINTER(kLayerMenuFirstId + int(i)));
            g_signal_connect(item, "activate", cb(+[](GtkMenuItem* mi, gpointer data) {
                                 auto* fr = static_cast<GtkFrame*>(data);
                                 const int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(mi), "cq-id"));
                                 if (fr->tool) chooseLayerItem(*fr->tool, id);
                                 scheduleTick(1);
                             }),
                             &f);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        }
        g_signal_connect(menu, "show", cb(+[](GtkWidget* m, gpointer data) {
                             auto* fr = static_cast<GtkFrame*>(data);
                             if (!fr->tool) return;
                             const std::vector<LayerMenuItem> states = layerMenuOpened(*fr->tool);
                             GList* children = gtk_container_get_children(GTK_CONTAINER(m));
                             for (GList* c = children; c; c = c->next) {
                                 const int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(c->data), "cq-id"));
                                 for (const LayerMenuItem& item : states)
                                     if (item.id == id) gtk_widget_set_sensitive(GTK_WIDGET(c->data), item.enabled);
                             }
                             g_list_free(children);
                         }),
                         &f);
        if (!top) top = gtk_menu_item_new_with_mnemonic("_Layer");
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
        return bar;
    }

    // The Video Window's "⋯": 30 x 22 pt, 10 pt in from the top-right corner.
    // `width`: the client width in points.
    static void layoutMenuButton(GtkFrame& f, int w) {
        if (!f.menuButton) return;
        gtk_widget_set_size_request(f.menuButton, 30, 22);
        gtk_fixed_move(GTK_FIXED(f.fixed), f.menuButton, std::max(0, w - 10 - 30), 10);
        if (GdkWindow* bw = gtk_widget_get_window(f.menuButton)) gdk_window_raise(bw);
    }

    // Owned palettes move with their document's window.
    void follow(GtkWidget* docWindow) {
        if (!followed_.insert(docWindow).second) return;
        g_signal_connect(docWindow, "configure-event",
                         cb(+[](GtkWidget* w, GdkEventConfigure*, gpointer) -> gboolean {
                             const GdkWindowState state = gdk_window_get_state(gtk_widget_get_window(w));
                             if (state & GDK_WINDOW_STATE_ICONIFIED) return FALSE;
                             g_idle_add(+[](gpointer) -> gboolean {
                                 followDocuments();
                                 return G_SOURCE_REMOVE;
                             },
                                        nullptr);
                             return FALSE;
                         }),
                         nullptr);
        g_signal_connect(docWindow, "destroy", cb(+[](GtkWidget* w, gpointer self) {
                             static_cast<GtkToolWindows*>(self)->followed_.erase(w);
                         }),
                         this);
    }

    static GtkToolWindows* self() {
        Shell* s = shell();
        return s ? dynamic_cast<GtkToolWindows*>(s->toolWindowPlatform()) : nullptr;
    }

    static void followDocuments() {
        GtkToolWindows* me = self();
        if (!me) return;
        for (auto& t : toolWindows()) {
            GtkFrame* f = frameOf(*t);
            if (!f || t->closed || !t->owned || !t->isPalette() || !t->document) continue;
            int ox = 0, oy = 0;
            me->documentOrigin(*t->document, ox, oy);
            if (ox == f->originX && oy == f->originY) continue;
            f->originX = ox;
            f->originY = oy;
            const float s = t->scale();
            gtk_window_move(GTK_WINDOW(f->window), roundPx((f->rect.x + ox) / s), roundPx((f->rect.y + oy) / s));
        }
    }

    static ToolWindow* toolOf(gpointer data) {
        auto* f = static_cast<GtkFrame*>(data);
        return f ? f->tool : nullptr;
    }

    static float pixels(GtkWidget* widget, double v) { return float(v * gtk_widget_get_scale_factor(widget)); }

    static void paintChrome(GtkFrame& f, cairo_t* cr) {
        paintPaletteFrame(cr, gtk_widget_get_allocated_width(f.window), gtk_widget_get_allocated_height(f.window), 1,
                          f.tool->title, f.tool->kind == ToolWindowKind::EffectPalette);
    }

    // The frame's zones in points: resize edges, the close box, the caption.
    static bool frameZone(GtkFrame& f, double x, double y, GdkWindowEdge& edge, bool& caption, bool& close,
                          bool* cornerOut = nullptr) {
        const double w = gtk_widget_get_allocated_width(f.window);
        const double h = gtk_widget_get_allocated_height(f.window);
        caption = close = false;
        if (cornerOut) *cornerOut = false;
        const bool left = x < 6, right = x >= w - 6, bottom = y >= h - 6, top = y < 3;
        if (bottom && right) edge = GDK_WINDOW_EDGE_SOUTH_EAST;
        else if (bottom && left) edge = GDK_WINDOW_EDGE_SOUTH_WEST;
        else if (top && right) edge = GDK_WINDOW_EDGE_NORTH_EAST;
        else if (top && left) edge = GDK_WINDOW_EDGE_NORTH_WEST;
        else if (bottom) edge = GDK_WINDOW_EDGE_SOUTH;
        else if (right) edge = GDK_WINDOW_EDGE_EAST;
        else if (left) edge = GDK_WINDOW_EDGE_WEST;
        else if (top) edge = GDK_WINDOW_EDGE_NORTH;
        else {
            close = x >= 4 && x < 24 && y >= 3 && y < 23;
            const bool corner = f.tool->kind == ToolWindowKind::EffectPalette && x >= w - 34 && x < w - 6 && y >= 3 &&
                                y < 23;
            caption = y < kPaletteCaption && !close && !corner;
            if (cornerOut) *cornerOut = corner;
            return false;
        }
        return true;
    }

    static void wire(GtkFrame& f) {
        gpointer d = &f;
        g_signal_connect(f.window, "draw", cb(+[](GtkWidget*, cairo_t* cr, gpointer data) -> gboolean {
                             auto* fr = static_cast<GtkFrame*>(data);
                             if (fr->tool && fr->tool->isPalette()) paintChrome(*fr, cr);
                             else {
                                 cairo_set_source_rgb(cr, 0, 0, 0);
                                 cairo_paint(cr);
                             }
                             return FALSE;
                         }),
                         d);
        g_signal_connect(f.window, "button-press-event",
                         cb(+[](GtkWidget* w, GdkEventButton* e, gpointer data) -> gboolean {
                             auto* fr = static_cast<GtkFrame*>(data);
                             if (!fr->tool || !fr->tool->isPalette() || e->button != 1 || e->type != GDK_BUTTON_PRESS)
                                 return FALSE;
                             fr->tool->lastUse = nextToolWindowUse();
                             gtk_widget_grab_focus(fr->body);
                             GdkWindowEdge edge = GDK_WINDOW_EDGE_SOUTH_EAST;
                             bool caption = false, close = false;
                             if (frameZone(*fr, e->x, e->y, edge, caption, close))
                                 gtk_window_begin_resize_drag(GTK_WINDOW(w), edge, int(e->button), int(e->x_root),
                                                              int(e->y_root), e->time);
                             else if (caption)
                                 gtk_window_begin_move_drag(GTK_WINDOW(w), int(e->button), int(e->x_root),
                                                            int(e->y_root), e->time);
                             fr->closePressed = close;
                             return TRUE;
                         }),
                         d);
        g_signal_connect(f.window, "button-release-event",
                         cb(+[](GtkWidget*, GdkEventButton* e, gpointer data) -> gboolean {
                             auto* fr = static_cast<GtkFrame*>(data);
                             if (!fr->tool || !fr->tool->isPalette() || e->button != 1) return FALSE;
                             GdkWindowEdge edge;
                             bool caption = false, close = false, corner = false;
                             frameZone(*fr, e->x, e->y, edge, caption, close, &corner);
                             const bool closing = close && fr->closePressed;
                             fr->closePressed = false;
                             if (closing) fr->tool->closeByUser("its close box");
                             else if (corner) showCornerMenu(*fr->tool);
                             return TRUE;
                         }),
                         d);
        g_signal_connect(f.window, "configure-event",
                         cb(+[](GtkWidget*, GdkEventConfigure* e, gpointer data) -> gboolean {
                             auto* fr = static_cast<GtkFrame*>(data);
                             ToolWindow* t = fr->tool;
                             if (!t || !t->document) return FALSE;
                             GtkToolWindows* me = self();
                             if (!me) return FALSE;
                             const float s = t->scale();
                             int ox = 0, oy = 0;
                             me->documentOrigin(*t->document, ox, oy);
                             const ToolRect r{roundPx(e->x * s) - ox, roundPx(e->y * s) - oy, roundPx(e->width * s),
                                              roundPx(e->height * s)};
                             if (r.x == fr->rect.x && r.y == fr->rect.y && r.width == fr->rect.width &&
                                 r.height == fr->rect.height)
                                 return FALSE;
                             if (fr->askedWidth > 0) {
                                 if (e->width != fr->askedWidth || e->height != fr->askedHeight) return FALSE;
                                 fr->askedWidth = fr->askedHeight = 0;
                             }
                             const bool sized = r.width != fr->rect.width || r.height != fr->rect.height;
                             fr->rect = r;
                             fr->originX = ox;
                             fr->originY = oy;
                             if (sized) {
                                 int bw = 1, bh = 1;
                                 toolBodySize(t->kind, r.width, r.height, s, bw, bh);
                                 gtk_widget_set_size_request(fr->body, std::max(1, roundPx(bw / s)),
                                                             std::max(1, roundPx(bh / s)));
                             }
                             if (!t->isPalette()) {
                                 if (fr->menuBar)
                                     gtk_widget_set_size_request(fr->menuBar, std::max(1, e->width),
                                                                 roundPx(kMenuBarHeight));
                                 t->updateBodySize();
                                 layoutMenuButton(*fr, e->width);
                                 return FALSE;
                             }
                             if (fr->settle) g_source_remove(fr->settle);
                             fr->settle = g_timeout_add(kSettleMs, +[](gpointer p) -> gboolean {
                                 auto* f2 = static_cast<GtkFrame*>(p);
                                 f2->settle = 0;
                                 if (f2->tool && !f2->tool->closed) f2->tool->moveEnded();
                                 return G_SOURCE_REMOVE;
                             },
                                                        fr);
                             return FALSE;
                         }),
                         d);
        g_signal_connect(f.window, "delete-event", cb(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                             if (ToolWindow* t = toolOf(data)) t->closeByUser("its close button");
                             return TRUE;
                         }),
                         d);
        g_signal_connect(f.body, "button-press-event",
                         cb(+[](GtkWidget* area, GdkEventButton* e, gpointer data) -> gboolean {
                             ToolWindow* t = toolOf(data);
                             const int button = e->button == 1 ? 0 : e->button == 3 ? 1 : -1;
                             if (!t || button < 0 || e->type == GDK_3BUTTON_PRESS) return FALSE;
                             if (t->kind == ToolWindowKind::Viewer) {
                                 if (button == 1) {
                                     const float s = t->scale();
                                     showVideoWindowMenu(*t, roundPx(e->x * s), roundPx(e->y * s));
                                 }
                                 return TRUE;
                             }
                             gtk_widget_grab_focus(area);
                             setModifierState(modifierBits(e->state));
                             t->pointerButton(button, true, pixels(area, e->x), pixels(area, e->y),
                                              e->type == GDK_2BUTTON_PRESS ? 2 : 1);
                             scheduleTick(1);
                             return TRUE;
                         }),
                         d);
        g_signal_connect(f.body, "button-release-event",
                         cb(+[](GtkWidget* area, GdkEventButton* e, gpointer data) -> gboolean {
                             ToolWindow* t = toolOf(data);
                             const int button = e->button == 1 ? 0 : e->button == 3 ? 1 : -1;
                             if (!t || button < 0) return FALSE;
                             setModifierState(modifierBits(e->state));
                             t->pointerButton(button, false, pixels(area, e->x), pixels(area, e->y), 0);
                             scheduleTick(1);
                             return TRUE;
                         }),
                         d);
        g_signal_connect(f.body, "motion-notify-event",
                         cb(+[](GtkWidget* area, GdkEventMotion* e, gpointer data) -> gboolean {
                             if (ToolWindow* t = toolOf(data)) {
                                 setModifierState(modifierBits(e->state));
                                 t->sendPointer(0, pixels(area, e->x), pixels(area, e->y), 0, modifierBits(), 0);
                                 scheduleTick(1);
                             }
                             return FALSE;
                         }),
                         d);
        g_signal_connect(f.body, "leave-notify-event",
                         cb(+[](GtkWidget*, GdkEventCrossing*, gpointer data) -> gboolean {
                             if (ToolWindow* t = toolOf(data)) t->sendPointer(4, -1, -1, 0, 0, 0);
                             return FALSE;
                         }),
                         d);
        g_signal_connect(f.body, "scroll-event",
                         cb(+[](GtkWidget* area, GdkEventScroll* e, gpointer data) -> gboolean {
                             ToolWindow* t = toolOf(data);
                             if (!t) return FALSE;
                             const WheelNotches n = scrollNotches(e);
                             setModifierState(modifierBits(e->state));
                             t->sendPointer(3, pixels(area, e->x), pixels(area, e->y), n.dy, modifierBits(), 0);
                             scheduleTick(1);
                             return TRUE;
                         }),
                         d);
        if (f.menuButton)
            g_signal_connect(f.menuButton, "button-press-event",
                             cb(+[](GtkWidget* button, GdkEventButton* e, gpointer data) -> gboolean {
                                 ToolWindow* t = toolOf(data);
                                 if (!t || e->button != 1 || e->type != GDK_BUTTON_PRESS) return FALSE;
                                 GtkAllocation a;
                                 gtk_widget_get_allocation(button, &a);
                                 const float s = t->scale();
                                 showVideoWindowMenu(*t, roundPx(a.x * s), roundPx((a.y + a.height) * s));
                                 return TRUE;
                             }),
                             d);
        auto key = +[](GtkWidget*, GdkEventKey* e, gpointer data) -> gboolean {
            auto* fr = static_cast<GtkFrame*>(data);
            ToolWindow* t = fr->tool;
            if (!t) return FALSE;
            setModifierState(modifierBits(e->state));
            const PhysicalKey k = physicalKeyOf(e->keyval, e->hardware_keycode);
            bool taken = false;
            if (e->type == GDK_KEY_PRESS) {
                const bool repeat = !fr->keysDown.insert(e->hardware_keycode).second;
                const std::uint32_t c = keyCharacter(layoutKeySymbol(e->hardware_keycode, e->keyval), k.scan);
                taken = t->keyDown(k, repeat, keyStateOf(e->state), c);
            } else {
                fr->keysDown.erase(e->hardware_keycode);
                taken = t->keyUp(k);
            }
            // The tool may be gone (Esc): only a live frame feeds its input method.
            const bool typed = fr->tool && fr->im && gtk_im_context_filter_keypress(fr->im, e);
            scheduleTick(1);
            return taken || typed;
        };
        g_signal_connect(f.body, "key-press-event", G_CALLBACK(key), d);
        g_signal_connect(f.body, "key-release-event", G_CALLBACK(key), d);
        g_signal_connect(f.im, "commit", cb(+[](GtkIMContext*, gchar* text, gpointer data) {
                             GdkModifierType state = GdkModifierType(0);
                             gtk_get_current_event_state(&state);
                             ToolWindow* t = toolOf(data);
                             if (t && text && !isCtrlChord(unsigned(state))) t->typed(text);
                             scheduleTick(1);
                         }),
                         d);
        auto focus = +[](GtkWidget*, GdkEventFocus* e, gpointer data) -> gboolean {
            auto* fr = static_cast<GtkFrame*>(data);
            if (!fr->tool) return FALSE;
            if (e->in) gtk_im_context_focus_in(fr->im);
            else {
                gtk_im_context_focus_out(fr->im);
                fr->keysDown.clear();
            }
            fr->tool->setActive(e->in != 0);
            // An editor taking the keys becomes the one the Layer commands act on.
            if (e->in) fr->tool->activateEditor();
            return FALSE;
        };
        g_signal_connect(f.body, "focus-in-event", G_CALLBACK(focus), d);
        g_signal_connect(f.body, "focus-out-event", G_CALLBACK(focus), d);
    }
};

}  // namespace

std::unique_ptr<ToolWindowPlatform> makeGtkToolWindows(GtkDocumentWidgets widgets) {
    return std::make_unique<GtkToolWindows>(std::move(widgets));
}

}  // namespace cq::app
