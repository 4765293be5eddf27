#include "cq/platform/file_panels.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <map>

#include "cq/app/doc_window.h"
#include "dravkit/translation.h"
#include "dravkit/ui/platform/owner_window.h"
#include "dravkit/ui/platform/panel_events.h"

namespace cq::platform {
namespace {

namespace dp = dravkit::ui::platform;

std::string tr(const std::string& text) { return dravkit::translate(text); }

GtkWindow* ownerGtkWindow() {
    void* w = dp::ownerWindow();
    return w && GTK_IS_WINDOW(w) ? GTK_WINDOW(w) : nullptr;
}

bool isFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

// GTK's own patterns match case-sensitively: "*.MOV" would be hidden.
GtkFileFilter* makeFilter(const std::string& name, const std::string& pattern) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, name.c_str());
    gtk_file_filter_add_custom(
        filter, GtkFileFilterFlags(GTK_FILE_FILTER_FILENAME | GTK_FILE_FILTER_DISPLAY_NAME),
        +[](const GtkFileFilterInfo* info, gpointer data) -> gboolean {
            const char* shown = info->filename ? info->filename : info->display_name;
            if (!shown) return FALSE;
            gchar* base = g_path_get_basename(shown);
            const bool match = dp::matchesFileType(base, *static_cast<std::string*>(data));
            g_free(base);
            return match;
        },
        new std::string(pattern), +[](gpointer data) { delete static_cast<std::string*>(data); });
    return filter;
}

std::vector<GtkFileFilter*> addFilters(GtkFileChooser* chooser, const dp::FileTypes& types) {
    std::vector<GtkFileFilter*> filters;
    for (std::size_t i = 0; i < types.names.size() && i < types.patterns.size(); ++i) {
        GtkFileFilter* f = makeFilter(types.names[i], types.patterns[i]);
        gtk_file_chooser_add_filter(chooser, f);
        filters.push_back(f);
    }
    if (!filters.empty()) gtk_file_chooser_set_filter(chooser, filters.front());
    return filters;
}

GtkWidget* named(GtkWidget* w, int id) {
    gtk_widget_set_name(w, ("cq-panel-" + std::to_string(id)).c_str());
    return w;
}

GtkWidget* fileChooser(const std::string& title, GtkFileChooserAction action) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), ownerGtkWindow(), action, tr("Cancel").c_str(),
                                                    GTK_RESPONSE_CANCEL, nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
    return dialog;
}

void addAcceptButton(GtkWidget* dialog, const std::string& label) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), label.c_str(), GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
}

std::vector<std::string> chosenFiles(GtkFileChooser* chooser) {
    std::vector<std::string> paths;
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* l = names; l; l = l->next) {
        if (l->data && *static_cast<char*>(l->data)) paths.emplace_back(static_cast<char*>(l->data));
        g_free(l->data);
    }
    g_slist_free(names);
    return paths;
}

// A message over `parent`; true for the affirmative button.
bool ask(GtkWindow* parent, GtkMessageType type, const std::string& text, const std::string& detail,
         const char* yesLabel) {
    GtkWidget* box = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                            type, GTK_BUTTONS_NONE, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), "Cadrell Quor");
    if (!detail.empty()) gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", detail.c_str());
    if (yesLabel) gtk_dialog_add_button(GTK_DIALOG(box), tr("Cancel").c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(box), tr(yesLabel ? yesLabel : "OK").c_str(), GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(box), yesLabel ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_ACCEPT);
    const bool yes = gtk_dialog_run(GTK_DIALOG(box)) == GTK_RESPONSE_ACCEPT;
    gtk_widget_destroy(box);
    return yes;
}

// One save panel while it is open: its widgets, as the events object sees
// them, and what its Save has chosen.
class SavePanelRun : public dp::PanelControls {
public:
    GtkWidget* dialog = nullptr;
    std::vector<GtkFileFilter*> filters;
    std::map<int, GtkWidget*> controls;
    const std::vector<dp::PanelChoice>* formats = nullptr;  // with a format menu
    std::vector<std::string> extensions;                    // without one
    std::string defaultExtension;
    dp::PanelEvents events;
    std::string chosen;

    GtkFileChooser* chooser() const { return GTK_FILE_CHOOSER(dialog); }
    GtkWidget* control(int id) const {
        const auto it = controls.find(id);
        return it == controls.end() ? nullptr : it->second;
    }

    bool checked(int id, bool& ticked) override {
        GtkWidget* w = control(id);
        if (!w) return false;
        ticked = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
        return true;
    }
    void setChecked(int id, bool ticked) override {
        if (GtkWidget* w = control(id)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), ticked);
    }
    void setEnabled(int id, bool enabled) override {
        if (GtkWidget* w = control(id)) gtk_widget_set_sensitive(w, enabled);
    }
    void setText(int id, const std::string& text) override {
        if (GtkWidget* w = control(id)) gtk_label_set_text(GTK_LABEL(w), text.c_str());
    }
    bool selectedItem(int id, int& index) override {
        GtkWidget* w = control(id);
        if (!w) return false;
        index = gtk_combo_box_get_active(GTK_COMBO_BOX(w));
        return index >= 0;
    }
    void selectItem(int id, int index) override {
        if (GtkWidget* w = control(id)) gtk_combo_box_set_active(GTK_COMBO_BOX(w), index);
    }
    int selectedType() override {
        GtkFileFilter* current = gtk_file_chooser_get_filter(chooser());
        for (std::size_t i = 0; i < filters.size(); ++i)
            if (filters[i] == current) return int(i) + 1;
        return 0;
    }
    void selectType(int type) override {
        if (type >= 1 && type <= int(filters.size()) && gtk_file_chooser_get_filter(chooser()) != filters[std::size_t(type - 1)])
            gtk_file_chooser_set_filter(chooser(), filters[std::size_t(type - 1)]);
    }
    void setDefaultExtension(const std::string& extension) override { defaultExtension = extension; }
    void refuse(const std::string& text) override {
        const std::size_t gap = text.find("\n\n");
        ask(GTK_WINDOW(dialog), GTK_MESSAGE_WARNING, text.substr(0, gap),
            gap == std::string::npos ? "" : text.substr(gap + 2), nullptr);
    }

    // The name as it will be written: with the chosen type's extension.
    std::string fixedName(const std::string& typed) {
        if (!formats) return dp::withDefaultExtension(typed, defaultExtension, extensions);
        int index = -1;
        if (!selectedItem(dp::kFormatMenu, index) || index >= int(formats->size())) return typed;
        std::vector<std::string> all;
        for (const dp::PanelChoice& c : *formats) all.push_back(c.extension);
        return dp::fixSaveExtension(typed, (*formats)[std::size_t(index)].extension, all);
    }

    // Save: refused for a grey format; the name is fixed first, so the
    // question about replacing a file is asked for the file really written.
    bool accept() {
        if (!events.fileOk(*this)) return false;
        gchar* typed = gtk_file_chooser_get_filename(chooser());
        if (!typed) return false;
        const std::string path = fixedName(typed);
        g_free(typed);
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) {
            const std::string name = std::filesystem::path(path).filename().string();
            const std::string folder = std::filesystem::path(path).parent_path().filename().string();
            if (!ask(GTK_WINDOW(dialog), GTK_MESSAGE_QUESTION, replaceQuestion(name),
                     tr("The file already exists in ") + "\xE2\x80\x9C" + folder + "\xE2\x80\x9D. " +
                         tr("Replacing it will overwrite its contents."),
                     "Replace"))
                return false;
        }
        chosen = path;
        return true;
    }

    static std::string replaceQuestion(const std::string& name) {
        return tr("A file named ") + "\xE2\x80\x9C" + name + "\xE2\x80\x9D" + tr(" already exists. Do you want to replace it?");
    }
};

GtkWidget* choiceCombo(SavePanelRun& run, GtkWidget* box, int group, int id, const std::string& label,
                       const std::vector<dp::PanelChoice>& entries, int preferred) {
    GtkWidget* row = named(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8), group);
    gtk_box_pack_start(GTK_BOX(row), gtk_label_new(tr(label).c_str()), FALSE, FALSE, 0);
    GtkWidget* combo = named(gtk_combo_box_text_new(), id);
    for (const dp::PanelChoice& e : entries)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), dp::choiceLabel(e).c_str());
    if (const int chosen = dp::chooseAvailable(entries, preferred); chosen >= 0)
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), chosen);
    gtk_box_pack_start(GTK_BOX(row), combo, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
    run.controls[id] = combo;
    return combo;
}

GtkWidget* checkBox(SavePanelRun& run, GtkWidget* box, int id, const std::string& label, bool ticked) {
    GtkWidget* check = named(gtk_check_button_new_with_label(tr(label).c_str()), id);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), ticked);
    gtk_box_pack_start(GTK_BOX(box), check, FALSE, FALSE, 0);
    run.controls[id] = check;
    return check;
}

GtkWidget* textLine(SavePanelRun& run, GtkWidget* box, int id, const std::string& text) {
    GtkWidget* label = named(gtk_label_new(text.c_str()), id);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    run.controls[id] = label;
    return label;
}

// The controls of the save panel's options, in their order.
GtkWidget* optionControls(SavePanelRun& run, const dp::SaveOptions& o, int firstFormat) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    if (!o.warning.empty()) textLine(run, box, dp::kWarningLine, "\xE2\x9A\xA0 " + tr(o.warning));
    if (o.exportChoices && !o.exportChoices->empty())
        choiceCombo(run, box, dp::kExportGroup, dp::kExportMenu, "Export:", *o.exportChoices,
                    o.exportIndex ? *o.exportIndex : -1);
    bool statusLine = false;
    if (run.formats) {
        choiceCombo(run, box, dp::kFormatGroup, dp::kFormatMenu, o.formatLabel, *run.formats,
                    o.formatIndex ? *o.formatIndex : -1);
        for (const dp::PanelChoice& c : *run.formats)
            if (!c.available) statusLine = true;
        if (statusLine) textLine(run, box, dp::kStatusLine, "");
    }
    if (o.audio) checkBox(run, box, dp::kAudioBox, "Audio", *o.audio);
    const bool option1 = !o.option1Label.empty() && o.option1;
    if (option1) checkBox(run, box, dp::kOption1Box, o.option1Label, *o.option1);
    if (!o.option2Label.empty() && o.option2) checkBox(run, box, dp::kOption2Box, o.option2Label, *o.option2);
    run.events.setControls(statusLine, o.audio != nullptr, option1, o.audio ? *o.audio : true);
    if (run.formats) run.events.applyAudioLock(run, firstFormat);
    gtk_widget_show_all(box);
    return box;
}

void writeBack(SavePanelRun& run, const dp::SaveOptions& o) {
    int index = -1;
    if (o.exportIndex && run.selectedItem(dp::kExportMenu, index)) *o.exportIndex = index;
    if (o.formatIndex && run.selectedItem(dp::kFormatMenu, index)) *o.formatIndex = index;
    bool ticked = false;
    if (o.audio && run.checked(dp::kAudioBox, ticked)) *o.audio = run.events.audioLocked() ? run.events.rememberedAudio() : ticked;
    if (o.option1 && run.checked(dp::kOption1Box, ticked)) *o.option1 = ticked;
    if (o.option2 && run.checked(dp::kOption2Box, ticked)) *o.option2 = ticked;
}

}  // namespace

std::vector<std::string> showOpenPanel(const dp::OpenRequest& r) {
    cq::app::ModalScope modal;
    const std::string title = tr(r.title.empty() ? (r.folders ? "Choose a Folder" : "Open") : r.title);
    GtkWidget* dialog = fileChooser(title, r.folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (r.offerFolders && !r.folders)
        named(gtk_dialog_add_button(GTK_DIALOG(dialog), tr("Choose Folder\xE2\x80\xA6").c_str(), kChooseFolderResponse),
              dp::kChooseFolderButton);
    addAcceptButton(dialog, tr(r.okLabel.empty() ? "Open" : r.okLabel));
    gtk_file_chooser_set_select_multiple(chooser, r.many);
    if (isFolder(r.folder)) gtk_file_chooser_set_current_folder(chooser, r.folder.c_str());
    if (!r.folders) addFilters(chooser, r.types);
    if (!r.message.empty()) {
        GtkWidget* line = named(gtk_label_new(tr(r.message).c_str()), dp::kMessageLine);
        gtk_label_set_line_wrap(GTK_LABEL(line), TRUE);
        gtk_widget_show(line);
        gtk_file_chooser_set_extra_widget(chooser, line);
    }
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    std::vector<std::string> paths;
    if (response == GTK_RESPONSE_ACCEPT) paths = chosenFiles(chooser);
    gtk_widget_destroy(dialog);
    if (response != kChooseFolderResponse) return paths;
    // The button gives up the file panel for a folder panel, which still
    // counts inside this one.
    dp::OpenRequest folders = r;
    folders.folders = true;
    folders.types = {};
    folders.offerFolders = false;
    return showOpenPanel(folders);
}

std::optional<std::string> showSavePanel(const dp::SaveRequest& r, dp::SaveOptions* options) {
    cq::app::ModalScope modal;
    SavePanelRun run;
    run.dialog = fileChooser(tr(r.title.empty() ? "Save As" : r.title), GTK_FILE_CHOOSER_ACTION_SAVE);
    addAcceptButton(run.dialog, tr("Save"));
    GtkFileChooser* chooser = run.chooser();
    // Replacing is asked on Save, for the name with its fixed extension.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
    if (isFolder(r.folder)) gtk_file_chooser_set_current_folder(chooser, r.folder.c_str());
    if (!r.name.empty()) gtk_file_chooser_set_current_name(chooser, r.name.c_str());

    int firstFormat = 0;
    if (options && options->formatChoices && !options->formatChoices->empty()) {
        run.formats = options->formatChoices;
        run.events.setFormats(*run.formats);
        dp::FileTypes types;
        for (const dp::PanelChoice& c : *run.formats) {
            types.names.push_back(dp::choiceLabel(c));
            types.patterns.push_back("*." + c.extension);
        }
        run.filters = addFilters(chooser, types);
        firstFormat = std::max(0, dp::chooseAvailable(*run.formats, options->formatIndex ? *options->formatIndex : -1));
        run.selectType(firstFormat + 1);
        run.defaultExtension = (*run.formats)[std::size_t(firstFormat)].extension;
    } else {
        run.extensions = r.extensions;
        run.filters = addFilters(chooser, dp::fileTypesForExtensions(r.extensions));
        if (!r.extensions.empty()) run.defaultExtension = r.extensions.front();
    }
    if (options) gtk_file_chooser_set_extra_widget(chooser, optionControls(run, *options, firstFormat));

    if (GtkWidget* combo = run.control(dp::kFormatMenu))
        g_signal_connect(combo, "changed", G_CALLBACK(+[](GtkComboBox* c, gpointer data) {
                             auto* self = static_cast<SavePanelRun*>(data);
                             self->events.itemSelected(*self, dp::kFormatMenu, gtk_combo_box_get_active(c));
                         }),
                         &run);
    g_signal_connect(chooser, "notify::filter", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                         auto* self = static_cast<SavePanelRun*>(data);
                         self->events.typeChanged(*self);
                     }),
                     &run);
    g_signal_connect(run.dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
                         auto* self = static_cast<SavePanelRun*>(data);
                         if (response == GTK_RESPONSE_ACCEPT && !self->accept())
                             g_signal_stop_emission_by_name(d, "response");
                     }),
                     &run);

    const int response = gtk_dialog_run(GTK_DIALOG(run.dialog));
    std::optional<std::string> path;
    if (response == GTK_RESPONSE_ACCEPT && !run.chosen.empty()) {
        path = run.chosen;
        if (options) writeBack(run, *options);
    }
    // The handlers point at this run: none may fire while the dialog goes.
    if (GtkWidget* combo = run.control(dp::kFormatMenu)) g_signal_handlers_disconnect_by_data(combo, &run);
    g_signal_handlers_disconnect_by_data(run.dialog, &run);
    gtk_widget_destroy(run.dialog);
    return path;
}

void installFilePanels() { dp::setPanelPresenters({showOpenPanel, showSavePanel}); }

void uninstallFilePanels() { dp::setPanelPresenters({}); }

}  // namespace cq::platform
