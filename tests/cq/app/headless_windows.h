#pragma once
// A fixture with the headless shell and the fake window application.

#include <gtest/gtest.h>

#include "cq/app/doc_window.h"
#include "cq/app/headless_shell.h"
#include "cq/app/window_records.h"
#include "tests/cq/app/fake_app.h"

namespace cq::app::testing {

class HeadlessWindows : public ::testing::Test {
protected:
    void SetUp() override {
        setShell(&shell);
        setAppFactory(fakeFactory(log, behaviour));
        exitCode() = 0;
        quitting() = false;
    }
    void TearDown() override {
        shutdownWindows();
        setShell(nullptr);
        setAppFactory(nullptr);
    }
    int recordId(DocWindow* w) { return ShellRecords::of(*w)->id; }

    HeadlessShell shell;
    FakeLog log;
    FakeBehaviour behaviour;
};

}  // namespace cq::app::testing
