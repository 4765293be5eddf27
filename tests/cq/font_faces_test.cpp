#include "cq/text/font_faces.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H

using cq::text::FontFace;
using cq::text::fontFileFaces;

namespace {

void put16(std::string& s, unsigned v) { s += char(v >> 8); s += char(v & 0xFF); }
void put32(std::string& s, unsigned v) { put16(s, v >> 16); put16(s, v & 0xFFFF); }

struct NameRecord { unsigned platform, language, id; std::string bytes; };

std::string utf16be(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) put16(out, c);
    return out;
}

// A face's table directory and tables, placed at `base` in the file.
struct FaceSpec {
    bool hhea = true;
    int ascender = 1900, descender = -500, gap = 0;
    int os2Version = -1; // no OS/2 table when negative
    int capHeight = 1400;
    std::vector<NameRecord> names;
};

std::string faceBytes(const FaceSpec& f, unsigned base) {
    std::vector<std::pair<std::string, std::string>> tables;
    if (f.hhea) {
        std::string t;
        put32(t, 0x00010000);
        put16(t, unsigned(f.ascender) & 0xFFFF);
        put16(t, unsigned(f.descender) & 0xFFFF);
        put16(t, unsigned(f.gap) & 0xFFFF);
        t.resize(36, '\0');
        tables.emplace_back("hhea", t);
    }
    if (f.os2Version >= 0) {
        std::string t;
        put16(t, unsigned(f.os2Version));
        t.resize(88, '\0');
        put16(t, unsigned(f.capHeight));
        t.resize(96, '\0');
        tables.emplace_back("OS/2", t);
    }
    if (!f.names.empty()) {
        std::string t, storage;
        put16(t, 0);
        put16(t, unsigned(f.names.size()));
        put16(t, unsigned(6 + 12 * f.names.size()));
        for (const NameRecord& n : f.names) {
            put16(t, n.platform);
            put16(t, 1);
            put16(t, n.language);
            put16(t, n.id);
            put16(t, unsigned(n.bytes.size()));
            put16(t, unsigned(storage.size()));
            storage += n.bytes;
        }
        tables.emplace_back("name", t + storage);
    }
    std::string dir;
    put32(dir, 0x00010000);
    put16(dir, unsigned(tables.size()));
    dir.resize(12, '\0');
    unsigned offset = base + 12 + 16 * unsigned(tables.size());
    std::string body;
    for (auto& [tag, t] : tables) {
        dir += tag;
        put32(dir, 0);
        put32(dir, offset + unsigned(body.size()));
        put32(dir, unsigned(t.size()));
        body += t;
    }
    return dir + body;
}

std::string collection(const std::vector<FaceSpec>& faces) {
    std::string head = "ttcf";
    put32(head, 0x00010000);
    put32(head, unsigned(faces.size()));
    unsigned headerSize = 12 + 4 * unsigned(faces.size());
    std::string body;
    std::vector<unsigned> offsets;
    for (const FaceSpec& f : faces) {
        offsets.push_back(headerSize + unsigned(body.size()));
        body += faceBytes(f, offsets.back());
    }
    for (unsigned o : offsets) put32(head, o);
    return head + body;
}

std::string writeFile(const std::string& name, const std::string& bytes) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "cq-font-faces";
    std::filesystem::create_directories(dir);
    std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

NameRecord windowsName(const std::u16string& s, unsigned language = 1033) { return {3, language, 4, utf16be(s)}; }

} // namespace

TEST(FontFaces, SingleFaceMetricsAndNames) {
    FaceSpec f;
    f.os2Version = 1; // capital height only from version 2
    f.names = {{1, 0, 1, "Family"}, windowsName(u"Größe Ä", 1031), {1, 0, 4, "Mac Name"}, windowsName(u"Sans 😀 Bold")};
    auto faces = fontFileFaces(writeFile("one.ttf", faceBytes(f, 0)));
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].index, 0);
    EXPECT_EQ(faces[0].name, "Sans 😀 Bold");
    EXPECT_FLOAT_EQ(faces[0].ascender, 1900.f / 2400.f);
    EXPECT_FLOAT_EQ(faces[0].descender, -500.f / 2400.f);
    EXPECT_FLOAT_EQ(faces[0].lineGap, 0.f);
    EXPECT_FLOAT_EQ(faces[0].capHeight, 0.6f);
}

TEST(FontFaces, CollectionFacesInFileOrder) {
    FaceSpec a, b, c;
    a.names = {windowsName(u"A")};
    b.names = {{1, 0, 4, "B mac"}, windowsName(u"B other", 1036)}; // only the Mac English name counts
    b.os2Version = 2;
    b.gap = 100;
    c.hhea = false; // defaults stay
    c.os2Version = 4;
    auto faces = fontFileFaces(writeFile("three.ttc", collection({a, b, c})));
    ASSERT_EQ(faces.size(), 3u);
    EXPECT_EQ(faces[0].name, "A");
    EXPECT_EQ(faces[1].name, "B mac");
    EXPECT_EQ(faces[2].name, "");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(faces[i].index, i);
    EXPECT_FLOAT_EQ(faces[1].capHeight, 1400.f / 2400.f);
    EXPECT_FLOAT_EQ(faces[1].lineGap, 100.f / 2400.f);
    const FontFace defaults;
    EXPECT_EQ(faces[2].ascender, defaults.ascender);
    EXPECT_EQ(faces[2].descender, defaults.descender);
    EXPECT_EQ(faces[2].lineGap, defaults.lineGap);
    EXPECT_EQ(faces[2].capHeight, defaults.capHeight);
}

TEST(FontFaces, DamagedAndMissingFiles) {
    EXPECT_TRUE(fontFileFaces("/nonexistent/font.ttf").empty());
    EXPECT_TRUE(fontFileFaces(std::filesystem::temp_directory_path().string()).empty());
    // a collection header that promises 1000 faces and a file cut short
    std::string head = "ttcf";
    put32(head, 0x00010000);
    put32(head, 1000);
    auto faces = fontFileFaces(writeFile("cut.ttc", head));
    ASSERT_EQ(faces.size(), 64u);
    EXPECT_EQ(faces[63].index, 63);
    EXPECT_EQ(faces[63].ascender, 0.8f);
    auto junk = fontFileFaces(writeFile("junk.ttf", "not a font at all"));
    ASSERT_EQ(junk.size(), 1u);
    EXPECT_EQ(junk[0].name, "");
}

TEST(FontFaces, KnownFacesChooseAndRename) {
    std::vector<FontFace> faces(3);
    for (int i = 0; i < 3; ++i) { faces[i].index = i; faces[i].name = "file " + std::to_string(i); }
    faces[2].capHeight = 0.7f;
    auto known = cq::text::selectKnownFaces(faces, {{2, "Menlo Bold"}, {7, "gone"}, {0, "Menlo Regular"}});
    ASSERT_EQ(known.size(), 2u);
    EXPECT_EQ(known[0].index, 2);
    EXPECT_EQ(known[0].name, "Menlo Bold");
    EXPECT_FLOAT_EQ(known[0].capHeight, 0.7f);
    EXPECT_EQ(known[1].index, 0);
    EXPECT_EQ(known[1].name, "Menlo Regular");
}

TEST(FontFaces, InstalledFontsAgreeWithFreeType) {
    FT_Library ft;
    ASSERT_EQ(FT_Init_FreeType(&ft), 0);
    for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"}) {
        if (!std::filesystem::exists(path)) continue;
        auto faces = fontFileFaces(path);
        FT_Face probe;
        ASSERT_EQ(FT_New_Face(ft, path, -1, &probe), 0);
        ASSERT_EQ(faces.size(), std::size_t(probe->num_faces)) << path;
        FT_Done_Face(probe);
        for (const FontFace& f : faces) {
            FT_Face face;
            ASSERT_EQ(FT_New_Face(ft, path, f.index, &face), 0);
            auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
            auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
            ASSERT_TRUE(hhea);
            float height = float(hhea->Ascender - hhea->Descender);
            EXPECT_FLOAT_EQ(f.ascender, hhea->Ascender / height);
            EXPECT_FLOAT_EQ(f.descender, hhea->Descender / height);
            if (os2 && os2->version > 1) {
                EXPECT_FLOAT_EQ(f.capHeight, os2->sCapHeight / height);
            }
            std::string name;
            for (FT_UInt i = 0, n = FT_Get_Sfnt_Name_Count(face); i < n; ++i) {
                FT_SfntName sn;
                if (FT_Get_Sfnt_Name(face, i, &sn) || sn.name_id != 4 || sn.platform_id != 3 || sn.language_id != 1033)
                    continue;
                for (FT_UInt k = 0; k + 1 < sn.string_len; k += 2)
                    if (sn.string[k] == 0 && sn.string[k + 1] < 0x80) name += char(sn.string[k + 1]);
                break;
            }
            EXPECT_EQ(f.name, name) << path << " " << f.index;
            FT_Done_Face(face);
        }
    }
    FT_Done_FreeType(ft);
}
