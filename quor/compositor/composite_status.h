#pragma once
// The composite jobs as the status line reads them.

namespace quor {

class QuorApp;

// Fills the window's `composites` slot from its composite jobs.
void connectCompositeStatus(QuorApp& app);

}  // namespace quor
