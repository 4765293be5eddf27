// The save dialogs of a document window shown with GTK: the prompt through
// the shell's alerts, the save panel as a file chooser.
#include <gtk/gtk.h>

#include "cq/app/doc_window.h"
#include "cq/app/save_panel.h"
#include "cq/platform/alert.h"
#include "dravkit/translation.h"
#include "dravkit/ui/platform/owner_window.h"
#include "dravkit/ui/platform/save_dialogs.h"

namespace cq::app {

namespace {

bool runSavePanel(const std::string& folder, const std::string& name, const std::string& title,
                  const std::string& type, std::string& chosen) {
    ModalScope modal;
    GtkWindow* owner = nullptr;
    if (void* w = dravkit::ui::platform::ownerWindow(); w && GTK_IS_WINDOW(w)) owner = GTK_WINDOW(w);
    GtkWidget* dialog = gtk_file_chooser_dialog_new(dravkit::translate(title).c_str(), owner, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                    dravkit::translate("Cancel").c_str(), GTK_RESPONSE_CANCEL,
                                                    dravkit::translate("Save").c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    gtk_file_chooser_set_current_name(chooser, name.c_str());
    if (!type.empty()) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_add_pattern(filter, ("*." + type).c_str());
        gtk_file_filter_set_name(filter, ("." + type).c_str());
        gtk_file_chooser_add_filter(chooser, filter);
    }
    bool picked = false;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* path = gtk_file_chooser_get_filename(chooser)) {
            chosen = path;
            g_free(path);
            picked = true;
        }
    }
    gtk_widget_destroy(dialog);
    return picked;
}

}  // namespace

void installSaveDialogs() { dravkit::ui::platform::setSaveDialogs(cq::platform::askSaveChanges, runSavePanel); }

void uninstallSaveDialogs() { dravkit::ui::platform::setSaveDialogs(nullptr, nullptr); }

}  // namespace cq::app
