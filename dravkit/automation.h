#pragma once
// The process-wide flag of a scripted (automation) run, which keeps the
// run's data and keys apart from the user's.
namespace dravkit {
bool isAutomationInstance();
void setAutomationInstance(bool automation);
} // namespace dravkit
