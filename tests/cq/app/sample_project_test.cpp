#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cq/app/doc_window.h"
#include "cq/app/sample_project.h"
#include "cq/platform/alert.h"
#include "dravkit/sequence/paths.h"
#include "dravkit/sequence/records.h"
#include "dravkit/ui/platform/alert_presenter.h"
#include "dravkit/ui/platform/file_panels.h"
#include "tests/cq/app/file_text.h"
#include "tests/cq/app/quor_host.h"
#include "tests/quor/app/app_test_support.h"

namespace cq::app {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::writeText;

std::vector<std::string> alertTitles;
std::vector<std::string> panelTitles;
int alertDouble(const cq::platform::AlertRequest& request) {
    alertTitles.push_back(request.title);
    return 0;
}
bool cancelledPanel(const std::string&, const std::string& title, std::string&) {
    panelTitles.push_back(title);
    return false;
}


const char* kProject = "Rediviro RE Vivodi.cquor";

class SampleProject : public testing::QuorWindows {
protected:
    void SetUp() override {
        QuorWindows::SetUp();
        home = std::getenv("HOME");
        dir = home / "sample-test";
        fs::remove_all(dir);
        alertTitles.clear();
        panelTitles.clear();
        dravkit::ui::platform::setAlertPresenter(alertDouble);
        dravkit::ui::platform::PanelPresenters p;
        p.open = [](const dravkit::ui::platform::OpenRequest& r) {
            std::string chosen;
            cancelledPanel(r.folder, r.title, chosen);
            return std::vector<std::string>();
        };
        dravkit::ui::platform::setPanelPresenters(p);
        automationRun() = false;
    }
    void TearDown() override {
        QuorWindows::TearDown();
        setSampleSearchFolder("");
        useVideos("");
        dravkit::ui::platform::setAlertPresenter(nullptr);
        dravkit::ui::platform::setPanelPresenters({});
    }
    // The desktop's Videos folder (none for an empty path).
    void useVideos(const std::string& folder) {
        const fs::path dirs = home / ".config" / "user-dirs.dirs";
        if (folder.empty()) fs::remove(dirs);
        else writeText(dirs, "XDG_VIDEOS_DIR=\"" + folder + "\"\n");
        g_reload_user_special_dirs_cache();
    }
    // An installed sample in <dir>/app/resources/Sample, found from <dir>/app/bin.
    fs::path installSample() {
        const fs::path sample = dir / "app" / "resources" / "Sample";
        quor::Document document;
        std::string why;
        fs::create_directories(sample);
        EXPECT_TRUE(document.write((sample / kProject).string(), why)) << why;
        writeText(sample / "clip.mp4", "movie bytes");
        fs::create_directories(dir / "app" / "bin");
        setSampleSearchFolder((dir / "app" / "bin").string());
        return sample;
    }
    quor::QuorApp& currentApp() { return *currentWindow()->app()->quorApp(); }
    fs::path home, dir;
};

TEST_F(SampleProject, WithoutAnInstalledSampleOnlyTheAlertShows) {
    fs::create_directories(dir / "bin");
    setSampleSearchFolder((dir / "bin").string());
    ASSERT_TRUE(openWindow("", true));
    EXPECT_EQ(installedSampleProject(), "");
    copySampleProject();
    EXPECT_EQ(alertTitles, std::vector<std::string>{"The sample project is not installed"});
    EXPECT_TRUE(panelTitles.empty());
    EXPECT_EQ(documentWindows().size(), 1u);
    EXPECT_TRUE(currentApp().document.filePath.empty());
}

TEST_F(SampleProject, TheCopyInVideosOpensAndKeepsItsEdits) {
    const fs::path sample = installSample();
    EXPECT_EQ(installedSampleProject(), (sample / kProject).string());
    useVideos((dir / "Videos").string());
    EXPECT_EQ(copiedSampleProject(), "");
    ASSERT_TRUE(openWindow("", true));
    copySampleProject();
    const fs::path copy = dir / "Videos" / "Rediviro RE Vivodi";
    EXPECT_EQ(copiedSampleProject(), (copy / kProject).string());
    EXPECT_EQ(currentApp().document.filePath, (copy / kProject).string());
    EXPECT_EQ(documentWindows().size(), 1u);  // the untouched window took it

    // The user's edit stays; a lost media file comes back.
    const std::string edited = readText(copy / kProject) + "\n";
    writeText(copy / kProject, edited);
    fs::remove(copy / "clip.mp4");
    copySampleProject();
    EXPECT_EQ(readText(copy / kProject), edited);
    EXPECT_EQ(readText(copy / "clip.mp4"), "movie bytes");
    EXPECT_TRUE(alertTitles.empty());
}

TEST_F(SampleProject, UnwritableVideosAndACancelledPanelOpenTheInstalledProject) {
    const fs::path sample = installSample();
    writeText(dir / "a-file", "not a folder");
    useVideos((dir / "a-file" / "Videos").string());
    ASSERT_TRUE(openWindow("", true));
    apptest::LogTap tap("app");
    copySampleProject();
    EXPECT_EQ(panelTitles, std::vector<std::string>{"Copy the Sample Project"});
    EXPECT_EQ(currentApp().document.filePath, (sample / kProject).string());
    EXPECT_NE(currentApp().status.text.find("not copied (no folder chosen)"), std::string::npos)
        << currentApp().status.text;
    EXPECT_EQ(tap.lines().back(), "the sample: Rediviro RE Vivodi: not copied (no folder chosen): opened from "
                                  "inside the app; File > Save As... puts a copy where you choose");

    // A scripted run shows no panel.
    automationRun() = true;
    copySampleProject();
    automationRun() = false;
    EXPECT_EQ(panelTitles.size(), 1u);
    EXPECT_NE(tap.lines().back().find("a scripted run: no panel"), std::string::npos);
}

TEST_F(SampleProject, TheBuiltSampleFindsItsMediaBesideIt) {
    const char* data = std::getenv("CQ_TEST_DATA");
    ASSERT_TRUE(data);
    const fs::path source = fs::path(data) / ".." / ".." / "app" / "sample" / kProject;
    const fs::path copy = dir / "copy";
    fs::create_directories(copy);
    fs::copy_file(source, copy / kProject);
    for (const char* media : {"bars.mp4", "smpte.mp4", "tone.m4a"}) writeText(copy / media, "made by the build");
    quor::Document document;
    std::string why;
    ASSERT_TRUE(document.openFile((copy / kProject).string(), why)) << why;
    std::vector<std::string> found;
    for (const auto& track : document.live.tracks)
        for (const auto& item : track.items)
            found.push_back(dravkit::sequence::resolveMediaRef(item.clip.source, copy.string()));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{(copy / "bars.mp4").string(), (copy / "smpte.mp4").string(),
                                               (copy / "tone.m4a").string()}));
}

}  // namespace
}  // namespace cq::app
