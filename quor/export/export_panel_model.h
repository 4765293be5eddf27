#pragma once
// The Export Movie panel's model: the export command fills it before the
// save panel and reads it after (the panel's fields are the toolkit's).

#include "dravkit/ui/platform/file_panels.h"

namespace quor {

using ExportPanelModel = dravkit::ui::platform::ExportPanelModel;

}  // namespace quor
