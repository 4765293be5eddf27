#pragma once
// The status line's words for a window's renders and background work: what
// renders now or why the renders wait, what else runs, the hover hint, and
// keys that change only when a log line is due (progress is left out).

#include <cstdint>
#include <string>

#include "quor/app/app_services.h"

namespace quor {

struct BackgroundWork;

// The made share as a whole percent, never 100 % while a render is made.
std::string percentText(double progress);
// Renders waiting: rows marked waiting (less a running first row) and those
// waiting for their source's stabilization.
std::int64_t waitingCount(const BackgroundWork& work);
std::string renderStatusText(const BackgroundWork& work);
std::string renderHintText(const BackgroundWork& work);
std::string renderStateKey(const BackgroundWork& work);
std::string backgroundText(const BackgroundWork& work);
std::string backgroundKey(const BackgroundWork& work);
// All of the above for the status line's slot.
AppServices::WorkTexts workTextsOf(const BackgroundWork& work);

}  // namespace quor
