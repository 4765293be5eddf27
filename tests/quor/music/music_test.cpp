// Music tags read from ID3v2, RIFF INFO and MP4 items, and the rights
// verdict that the tags and the file's name give.
#include <gtest/gtest.h>

#include <cstdlib>

#include "quor/music/music_rights.h"
#include "quor/music/music_tags.h"
#include "tests/dravkit/scratch.h"

namespace quor {
namespace {

std::string synchsafe(std::size_t n) {
    return {char((n >> 21) & 0x7F), char((n >> 14) & 0x7F), char((n >> 7) & 0x7F), char(n & 0x7F)};
}
std::string be32(std::size_t n) { return {char(n >> 24), char(n >> 16), char(n >> 8), char(n)}; }
std::string frame(const std::string& id, const std::string& body) { return id + be32(body.size()) + std::string(2, '\0') + body; }
std::string id3v23(const std::string& frames) { return std::string("ID3\x03\x00\x00", 6) + synchsafe(frames.size()) + frames; }

TEST(MusicTags, Id3v2Frames) {
    const std::string utf16Title = std::string("\x01\xFF\xFE", 3) + std::string("S\0o\0n\0g\0", 8);
    const std::string tag = id3v23(frame("TIT2", utf16Title) + frame("TPE1", std::string("\0  Band  ", 9)) +
                                   frame("TYER", std::string("\0" "2021", 5)) + frame("TPE2", std::string("\0ABBA", 5)) +
                                   frame("TXXX", std::string("\0desc\0Pixabay music", 19)) +
                                   frame("COMM", std::string("\0eng\0Vol. 2", 11)) +
                                   frame("WXXX", std::string("\0\0https://example.org/x", 23)) +
                                   // Compressed frames are passed by.
                                   frame("TALB", std::string("\0Hidden", 7)).replace(9, 1, "\x80"));
    MusicTags tags;
    EXPECT_EQ(readId3v2Tag(tag, tags), 5);
    EXPECT_EQ(tags.title, "Song");
    EXPECT_EQ(tags.artist, "Band");
    EXPECT_EQ(tags.album, "");
    EXPECT_EQ(tags.comment, "Pixabay music | Vol. 2");
    EXPECT_EQ(tags.url, "https://example.org/x");
    EXPECT_EQ(tags.count, 5);
    EXPECT_EQ(describeMusicTags(tags),
              "artist \"Band\", title \"Song\", comment \"Pixabay music | Vol. 2\", url \"https://example.org/x\" ()");

    // The same tag inside a WAV's "id3 " chunk, found by the file walk.
    ScratchDir dir;
    const std::string chunk = "id3 " + std::string{char(tag.size()), char(tag.size() >> 8), 0, 0} + tag;
    const std::string wav = dir.write("a.wav", "RIFF" + std::string(4, '\0') + "WAVE" + chunk);
    const MusicTags fromFile = readMusicTags(wav);
    EXPECT_EQ(fromFile.title, "Song");
    EXPECT_EQ(fromFile.sources, "its ID3 / MP4 tags");
}

TEST(MusicTags, RiffInfoAndMp4ItemsFromTheCommandLine) {
    ScratchDir dir;
    const std::string wav = dir.file("info.WAV"), m4a = dir.file("song.m4a");
    const std::string meta = "-metadata title='Night Drive' -metadata artist='The Band' -metadata copyright='(P) 2020 Label'";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i sine -t 0.1 " + meta + " " + wav).c_str()), 0);
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i sine -t 0.1 -c:a aac " + meta + " " + m4a).c_str()),
              0);
    for (const std::string& path : {wav, m4a}) {
        const MusicTags tags = readMusicTags(path);
        EXPECT_EQ(tags.title, "Night Drive") << path;
        EXPECT_EQ(tags.artist, "The Band") << path;
        EXPECT_EQ(tags.copyright, "(P) 2020 Label") << path;
        EXPECT_EQ(tags.sources, path == wav ? "RIFF INFO" : "its ID3 / MP4 tags");
    }
    EXPECT_EQ(describeMusicTags(MusicTags{}), "no tags");
    EXPECT_EQ(quotedTag(std::string(61, 'x')), "\"" + std::string(57, 'x') + "...\"");
}

TEST(MusicRights, RulesInOrder) {
    auto tagged = [](std::initializer_list<std::pair<const char*, const char*>> values) {
        MusicTags t;
        for (const auto& [key, value] : values) t.add(key, value);
        return t;
    };
    struct Case {
        const char* name;
        MusicTags tags;
        std::string file;
        std::int32_t kind;
        const char* source;
        const char* url;
    } cases[] = {
        {"artlist word alone", tagged({{"id3/comm", "from Artlist"}}), "a.mp3", kRightsUnknown, "", ""},
        {"art-list in capitals", tagged({{"id3/comm", "ART-LIST track"}}), "a.mp3", kRightsRoyaltyFree, "Artlist",
         "https://artlist.io/license"},
        {"uppbeat before pixabay", tagged({{"id3/comm", "uppbeat pixabay https://uppbeat.io/t/x"}}), "a.mp3",
         kRightsRoyaltyFree, "Uppbeat", "https://uppbeat.io/t/x"},
        {"isrc", tagged({{"id3/tsrc", "USRC17607839"}}), "a.mp3", kRightsRisk, "commercial", ""},
        {"artist and album", tagged({{"id3/tpe1", "Singer"}, {"id3/talb", "Record"}}),
         "my_song-artist-main-version-12345-02-30.mp3", kRightsRisk, "commercial", ""},
        {"uppbeat name", MusicTags{}, "my_song-artist-main-version-12345-02-30.mp3", kRightsRoyaltyFree, "Uppbeat",
         "https://uppbeat.io/"},
        {"pixabay name", MusicTags{}, "author-title-1234567.mp3", kRightsRoyaltyFree, "Pixabay",
         "https://pixabay.com/music/search/?id=1234567"},
        {"pixabay name with a capital", MusicTags{}, "Author-title-1234567.mp3", kRightsUnknown, "", ""},
        {"pixabay name of four digits", MusicTags{}, "author-title-1234.mp3", kRightsUnknown, "", ""},
        {"epidemic name", MusicTags{}, "ES_Track.wav", kRightsRoyaltyFree, "Epidemic Sound",
         "https://www.epidemicsound.com/"},
        {"suno", tagged({{"id3/comm", "made with Suno; created=2024-05-01T10:00"}}), "a.mp3", kRightsUnknown,
         "made with Suno", ""},
    };
    for (const Case& c : cases) {
        const MusicRights r = musicRightsOf(c.tags, c.file);
        EXPECT_EQ(r.kind, c.kind) << c.name << ": " << r.reason;
        EXPECT_EQ(r.source, c.source) << c.name;
        EXPECT_EQ(r.licenceUrl, c.url) << c.name;
    }
    EXPECT_EQ(musicRightsOf(tagged({{"id3/comm", "made with Suno created=2024-05-01"}}), "a.mp3").reason.substr(0, 62),
              "Suno: its comment tag says it was made with Suno on 2024-05-01");
    EXPECT_EQ(musicRightsOf(MusicTags{}, "a.mp3").reason,
              "No tags and no royalty-free site's file name: its rights cannot be told from the file");
    EXPECT_EQ(musicRightsOf(tagged({{"id3/tpe1", "Singer"}}), "a.mp3").reason,
              "No royalty-free site's marks, no ISRC, label or copyright (artist \"Singer\" alone says nothing): its "
              "rights cannot be told from the file");
    EXPECT_STREQ(musicRightsName(kRightsRisk), "risk");
    EXPECT_EQ(musicRightsFromName("royalty-free"), kRightsRoyaltyFree);
    EXPECT_EQ(musicRightsFromName("Risk"), kRightsUnknown);
}

}  // namespace
}  // namespace quor
