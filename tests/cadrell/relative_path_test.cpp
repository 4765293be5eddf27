// The engine's relative paths: normal absolute paths are answered without
// the general lexical work, and every answer is the general rule's.
#include <gtest/gtest.h>

#include "cadrell/relative_path.h"
#include "dravkit/sequence/paths.h"

namespace {

TEST(EngineRelativePath, SameAnswerAsTheGeneralRule) {
    struct Case {
        const char* path;
        const char* base;
        const char* relative;
    } cases[] = {
        {"/music/set/song.wav", "/music/set", "song.wav"},
        {"/music/set/stills/a.jpg", "/music/set", "stills/a.jpg"},
        {"/music/set/../set/a.jpg", "/music/set", "a.jpg"},
        {"/music/set/./a.jpg", "/music/set", "a.jpg"},
        {"/music/set//a.jpg", "/music/set", "a.jpg"},
        {"/music/set/a/", "/music/set", nullptr},
        {"/music/setlist/a.jpg", "/music/set", "../setlist/a.jpg"},
        {"/music/a.jpg", "/music/set", "../a.jpg"},
        {"/music/set", "/music/set", "."},
        {"/music/set/a.jpg", "/music/set/", "a.jpg"},
        {"/music/set/a.jpg", "/music/./set", "a.jpg"},
        {"/a.jpg", "/", "a.jpg"},
        {"/music", "/music/set/deeper", "../.."},
        {"/other/b/c.jpg", "/music/set", "../../other/b/c.jpg"},
        {"/music/set/a.jpg", "/music/set/a.jpg/x", ".."},
        {"relative/a.jpg", "/music", ""},
        {"/music/a.jpg", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " against " + c.base);
        const std::string general = dravkit::sequence::relativePathTo(c.path, c.base);
        EXPECT_EQ(cadrell::relativePath(c.path, c.base), general);
        if (c.relative) EXPECT_EQ(general, c.relative);
    }
}

}  // namespace
