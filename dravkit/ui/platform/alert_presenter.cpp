#include "dravkit/ui/platform/alert_presenter.h"

#include <atomic>

namespace dravkit::ui::platform {
namespace {
std::atomic<AlertPresenter> installed{nullptr};
}

void setAlertPresenter(AlertPresenter presenter) { installed.exchange(presenter); }

AlertPresenter alertPresenter() { return installed.load(); }

}  // namespace dravkit::ui::platform
