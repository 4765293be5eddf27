#include "cq/text/text_layout.h"

#include "cq/text/font_axes.h"
#include "cq/text/font_families.h"
#include "cq/text/glyph_outlines.h"
#include "cq/text/text_services.h"
#include "dravkit/log.h"
#include "dravkit/sequence/json.h"
#include "quor/motion/composition.h"
#include "quor/motion/text_faces.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include <harfbuzz/hb.h>
#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

namespace quor::motion {

using dravkit::sequence::Json;

HeldFace held(cq::text::Face* face) {
    if (!face) return nullptr;
    face->count.fetch_add(1, std::memory_order_relaxed);
    return HeldFace(face, cq::text::releaseFace);
}

TextCaches& textCaches() {
    static TextCaches* caches = new TextCaches;  // lives for the process
    return *caches;
}

std::vector<std::int32_t> characterBoundaries(const std::u16string& text) {
    std::vector<std::int32_t> out;
    const auto length = std::int32_t(text.size());
    UErrorCode error = U_ZERO_ERROR;
    UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(text.data()), length, &error);
    if (U_SUCCESS(error) && it) {
        for (std::int32_t b = ubrk_first(it); b != UBRK_DONE; b = ubrk_next(it)) out.push_back(b);
    } else {
        // Code units, a surrogate pair kept whole.
        for (std::int32_t i = 0; i < length; ++i) {
            out.push_back(i);
            if (text[std::size_t(i)] >= 0xD800 && text[std::size_t(i)] <= 0xDBFF && i + 1 < length) ++i;
        }
    }
    if (it) ubrk_close(it);
    if (out.empty() || out.front() != 0) out.insert(out.begin(), 0);
    if (out.back() != length) out.push_back(length);
    return out;
}

std::string faceKey(const cq::text::Face* face, double size) {
    std::string key = face ? face->names.postScriptName : std::string();
    if (key.empty()) key = dravkit::formatString("face%p", static_cast<const void*>(face));
    key += dravkit::formatString("@%.3f", size);
    FT_Face ft = face ? face->ftFace : nullptr;
    if (!ft || !FT_HAS_MULTIPLE_MASTERS(ft)) return key;
    FT_MM_Var* mm = nullptr;
    if (FT_Get_MM_Var(ft, &mm) != 0) return key;
    std::vector<FT_Fixed> coords(mm->num_axis);
    std::vector<std::pair<unsigned long long, double>> values;
    if (FT_Get_Var_Design_Coordinates(ft, mm->num_axis, coords.data()) == 0)
        for (FT_UInt i = 0; i < mm->num_axis; ++i)
            values.emplace_back(static_cast<unsigned long long>(mm->axis[i].tag), double(coords[i]) / 65536.0);
    FT_Done_MM_Var(ft->glyph->library, mm);
    std::sort(values.begin(), values.end());
    for (const auto& [tag, value] : values) key += dravkit::formatString(" %llx=%.2f", tag, value);
    return key;
}

namespace {

bool isMiddle(const TextDocument& document) {
    const Json* middle = document.extras.find("middle");
    return middle && middle->kind == Json::Bool && middle->boolean;
}

bool isSpaceUnit(char16_t c) {
    return c == u'\t' || c == u' ' || c == 0x00A0 || (c >= 0x2000 && c <= 0x200B) || c == 0x3000;
}

bool isParagraphBreak(char16_t c) { return c == u'\r' || c == u'\n' || c == 0x0003 || c == 0x2028 || c == 0x2029; }

// Characters that need no glyph of their own when a face is chosen.
bool ignorableForFace(char32_t c) {
    return c < 0x20 || c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0000 && c <= 0xE0FFF);
}

char32_t codePointAt(const char16_t* text, int length, int& i) {
    const char32_t c = text[i++];
    if (c >= 0xD800 && c <= 0xDBFF && i < length && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
        return 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[i++]) - 0xDC00);
    return c;
}

std::u16string widen(const std::string& text) {
    std::u16string out(text.size() + 1, u'\0');
    std::int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), std::int32_t(out.size()), &length, text.data(),
                         std::int32_t(text.size()), 0xFFFD, nullptr, &error);
    out.resize(U_SUCCESS(error) ? std::size_t(length) : 0);
    return out;
}

std::u16string upperCased(const std::u16string& text) {
    UErrorCode error = U_ZERO_ERROR;
    const auto* src = reinterpret_cast<const UChar*>(text.data());
    const std::int32_t need = u_strToUpper(nullptr, 0, src, std::int32_t(text.size()), "", &error);
    if (need < 1 || (U_FAILURE(error) && error != U_BUFFER_OVERFLOW_ERROR)) return text;
    std::u16string out(std::size_t(need), u'\0');
    error = U_ZERO_ERROR;
    u_strToUpper(reinterpret_cast<UChar*>(out.data()), need, src, std::int32_t(text.size()), "", &error);
    return U_FAILURE(error) ? text : out;
}

// One shaped run of a line, in drawing (left to right) order; its glyphs in
// text order, with `originX` at the run's right end when it runs right to
// left.
struct Run {
    int face = 0;  // the line's face slot
    bool rtl = false;
    float originX = 0;
    std::vector<std::uint32_t> glyphs, positions;  // positions: in the shaped text
    std::vector<float> advances, dx, dy;            // dx rightward, dy upward
};

struct Features {
    std::vector<hb_feature_t> list;
    Features(bool kernOff, bool smallCaps) {
        add(HB_TAG('l', 'i', 'g', 'a'), 0);
        add(HB_TAG('c', 'l', 'i', 'g'), 0);
        if (kernOff) add(HB_TAG('k', 'e', 'r', 'n'), 0);
        if (smallCaps) add(HB_TAG('s', 'm', 'c', 'p'), 1);
    }
    void add(hb_tag_t tag, std::uint32_t value) { list.push_back({tag, value, 0, ~0u}); }
};

// The making of one layout, under the caches' mutex.
class Maker {
public:
    Maker(TextCaches& caches, HeldFace own, double size) : caches_(caches), size_(size) {
        slots_.push_back(std::move(own));
        slotColour_.push_back(false);
    }

    TextLayout layout;

    int faceIndexOf(const HeldFace& face) {
        const std::string key = faceKey(face.get(), size_);
        if (auto it = indexOfKey_.find(key); it != indexOfKey_.end()) return it->second;
        const int index = int(layout.faces.size());
        layout.faces.push_back({key, face->names.postScriptName, face->ftFace && FT_HAS_COLOR(face->ftFace), face});
        indexOfKey_.emplace(key, index);
        return index;
    }
    const HeldFace& slotFace(int slot) const { return slots_[std::size_t(slot)]; }

    // Shapes text[start, start + length) as one line: split by bidi level,
    // script and face (a fallback face for clusters the own face lacks),
    // runs placed left to right from x = 0.
    std::vector<Run> shape(const std::u16string& text, int start, int length, const Features& features) {
        std::vector<Run> runs;
        if (length <= 0) return runs;
        const char16_t* line = text.data() + start;
        const std::vector<int> faceOf = clusterFaces(line, length);
        std::vector<UBiDiLevel> levels(std::size_t(length), 0);
        UErrorCode error = U_ZERO_ERROR;
        if (UBiDi* bidi = ubidi_openSized(length, 0, &error)) {
            ubidi_setPara(bidi, reinterpret_cast<const UChar*>(line), length, 0, nullptr, &error);
            const UBiDiLevel* got = U_SUCCESS(error) ? ubidi_getLevels(bidi, &error) : nullptr;
            if (got && U_SUCCESS(error)) std::copy(got, got + length, levels.begin());
            ubidi_close(bidi);
        }
        const std::vector<hb_script_t> scripts = unitScripts(line, length);
        struct Piece {
            int start, end;
            UBiDiLevel level;
        };
        std::vector<Piece> pieces;
        std::vector<UBiDiLevel> pieceLevels;
        for (int i = 0; i < length;) {
            int j = i + 1;
            while (j < length && levels[std::size_t(j)] == levels[std::size_t(i)] &&
                   scripts[std::size_t(j)] == scripts[std::size_t(i)] && faceOf[std::size_t(j)] == faceOf[std::size_t(i)])
                ++j;
            pieces.push_back({i, j, levels[std::size_t(i)]});
            pieceLevels.push_back(levels[std::size_t(i)]);
            i = j;
        }
        std::vector<std::int32_t> visual(pieces.size());
        ubidi_reorderVisual(pieceLevels.data(), std::int32_t(pieces.size()), visual.data());
        float pen = 0;
        hb_buffer_t* buffer = hb_buffer_create();
        for (std::int32_t v : visual) {
            const Piece& piece = pieces[std::size_t(v)];
            Run run;
            run.face = faceOf[std::size_t(piece.start)];
            run.rtl = (piece.level & 1) != 0;
            hb_font_t* font = slots_[std::size_t(run.face)]->hbFont;
            hb_buffer_clear_contents(buffer);
            hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t*>(line), length, unsigned(piece.start),
                                piece.end - piece.start);
            hb_buffer_set_direction(buffer, run.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
            hb_buffer_set_script(buffer, scripts[std::size_t(piece.start)]);
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(font, buffer, features.list.data(), unsigned(features.list.size()));
            unsigned count = 0;
            const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
            int xScale = 0, yScale = 0;
            hb_font_get_scale(font, &xScale, &yScale);
            const double perUnit = size_ / (xScale ? xScale : 1000);
            float width = 0;
            for (unsigned k = 0; k < count; ++k) {
                // HarfBuzz answers in visual order; runs are handed over in text order.
                const unsigned g = run.rtl ? count - 1 - k : k;
                run.glyphs.push_back(infos[g].codepoint);
                run.positions.push_back(infos[g].cluster);
                run.advances.push_back(float(pos[g].x_advance * perUnit));
                run.dx.push_back(float(pos[g].x_offset * perUnit));
                run.dy.push_back(float(pos[g].y_offset * perUnit));
                width += run.advances.back();
            }
            run.originX = run.rtl ? pen + width : pen;
            pen += width;
            if (!run.glyphs.empty()) runs.push_back(std::move(run));
        }
        hb_buffer_destroy(buffer);
        return runs;
    }

private:
    // The face slot of every code unit: a whole cluster takes the first face
    // holding all its characters, the own face when none does.
    std::vector<int> clusterFaces(const char16_t* line, int length) {
        std::vector<int> out(std::size_t(length), 0);
        const std::vector<std::int32_t> bounds = characterBoundaries(std::u16string(line, std::size_t(length)));
        for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
            std::u32string chars;
            bool emoji = false;
            for (int i = bounds[b]; i < bounds[b + 1];) {
                const char32_t c = codePointAt(line, bounds[b + 1], i);
                emoji = emoji || c == 0xFE0F || u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI_PRESENTATION);
                if (!ignorableForFace(c)) chars.push_back(c);
            }
            const int slot = chars.empty() ? 0 : faceFor(chars, emoji);
            std::fill(out.begin() + bounds[b], out.begin() + bounds[b + 1], slot);
        }
        return out;
    }

    static bool holds(const HeldFace& face, const std::u32string& chars) {
        hb_codepoint_t glyph = 0;
        return std::all_of(chars.begin(), chars.end(), [&](char32_t c) {
            return hb_font_get_nominal_glyph(face->hbFont, c, &glyph) && glyph != 0;
        });
    }

    // Emoji take a colour face when the own face lacks them.
    int faceFor(const std::u32string& chars, bool emoji) {
        if (holds(slots_[0], chars)) return 0;
        for (std::size_t s = 1; s < slots_.size(); ++s)
            if ((!emoji || slotColour_[s]) && holds(slots_[s], chars)) return int(s);
        const std::u32string fallbackKey = (emoji ? U"\x01" : U"") + chars;
        auto it = caches_.fallbacks.find(fallbackKey);
        if (it == caches_.fallbacks.end()) {
            cq::text::FaceReference reference;
            if (!cq::text::fallbackReference(chars, slots_[0]->names.family, emoji, reference)) reference = {};
            if (caches_.fallbacks.size() >= 4096) caches_.fallbacks.clear();
            it = caches_.fallbacks.emplace(fallbackKey, reference).first;
        }
        if (it->second.path.empty()) return 0;
        const HeldFace face = openFace(caches_, it->second);
        if (!face || !holds(face, chars)) return 0;
        for (std::size_t s = 1; s < slots_.size(); ++s)
            if (slots_[s] == face) return int(s);
        slots_.push_back(face);
        slotColour_.push_back(face->ftFace && FT_HAS_COLOR(face->ftFace));
        return int(slots_.size() - 1);
    }

public:
    // A face opened once per reference and kept for later layouts.
    static HeldFace openFace(TextCaches& caches, const cq::text::FaceReference& reference) {
        const std::string key = cq::text::faceReferenceKey(reference);
        if (auto it = caches.faces.find(key); it != caches.faces.end()) return it->second;
        HeldFace face(cq::text::faceFromReference(reference, nullptr), cq::text::releaseFace);
        if (!face || !face->hbFont) return nullptr;
        if (caches.faces.size() >= 64) caches.faces.clear();  // layouts hold their own counts
        caches.faces.emplace(key, face);
        return face;
    }

private:
    // Scripts by code unit; common and inherited characters join the run
    // around them.
    static std::vector<hb_script_t> unitScripts(const char16_t* line, int length) {
        std::vector<hb_script_t> out(std::size_t(length), HB_SCRIPT_COMMON);
        hb_unicode_funcs_t* funcs = hb_unicode_funcs_get_default();
        hb_script_t last = HB_SCRIPT_INVALID;
        for (int i = 0; i < length;) {
            const int at = i;
            hb_script_t s = hb_unicode_script(funcs, codePointAt(line, length, i));
            if (s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN) s = last;
            else last = s;
            std::fill(out.begin() + at, out.begin() + i, s);
        }
        // Leading common characters take the first real script.
        hb_script_t first = HB_SCRIPT_COMMON;
        for (hb_script_t s : out)
            if (s != HB_SCRIPT_INVALID) {
                first = s;
                break;
            }
        for (hb_script_t& s : out)
            if (s == HB_SCRIPT_INVALID) s = first;
        return out;
    }

    TextCaches& caches_;
    double size_;
    std::vector<HeldFace> slots_;  // the own face first
    std::vector<bool> slotColour_;
    std::map<std::string, int> indexOfKey_;
};

// Where a paragraph's lines end when wrapped at `width`: at line break
// opportunities, inside a word only when the word alone does not fit;
// trailing white space hangs past the width.
std::vector<int> wrapParagraph(Maker& maker, const std::u16string& text, int start, int length, double width,
                               double spacing, const Features& features) {
    const std::u16string para = text.substr(std::size_t(start), std::size_t(length));
    const std::vector<std::int32_t> bounds = characterBoundaries(para);
    const std::size_t n = bounds.size() - 1;
    std::vector<double> advance(n, spacing);
    std::vector<bool> space(n, true);
    for (std::size_t c = 0; c < n; ++c)
        for (int u = bounds[c]; u < bounds[c + 1]; ++u) space[c] = space[c] && isSpaceUnit(para[std::size_t(u)]);
    for (const Run& run : maker.shape(text, start, length, features))
        for (std::size_t g = 0; g < run.glyphs.size(); ++g) {
            const auto c = std::size_t(std::upper_bound(bounds.begin(), bounds.end(), std::int32_t(run.positions[g])) -
                                       bounds.begin() - 1);
            if (c < n) advance[c] += run.advances[g];
        }
    std::vector<bool> opportunity(std::size_t(length) + 1, false);
    UErrorCode error = U_ZERO_ERROR;
    if (UBreakIterator* it = ubrk_open(UBRK_LINE, "", reinterpret_cast<const UChar*>(para.data()), length, &error)) {
        if (U_SUCCESS(error))
            for (std::int32_t b = ubrk_first(it); b != UBRK_DONE; b = ubrk_next(it)) opportunity[std::size_t(b)] = true;
        ubrk_close(it);
    }
    std::vector<int> ends;
    std::size_t first = 0;
    while (first < n) {
        double used = 0;
        std::size_t lastBreak = first, end = n;
        for (std::size_t c = first; c < n; ++c) {
            if (c > first && opportunity[std::size_t(bounds[c])]) lastBreak = c;
            used += advance[c];
            if (!space[c] && used > width && c > first) {
                end = lastBreak > first ? lastBreak : c;
                break;
            }
        }
        ends.push_back(bounds[end]);
        first = end;
    }
    return ends;
}

// A number that is not finite (from a damaged or hand-made file) reads as
// its default, so that no NaN reaches positions, outlines or pictures.
TextDocument finiteNumbers(const TextDocument& d) {
    TextDocument out = d;
    for (double* v : {&out.size, &out.lineHeight, &out.tracking, &out.baselineShift, &out.boxX, &out.boxY,
                      &out.boxWidth, &out.boxHeight})
        if (!std::isfinite(*v)) *v = 0;
    return out;
}

std::shared_ptr<const TextLayout> makeTextLayout(TextCaches& caches, const std::string& fontText,
                                                 const TextDocument& given, std::string& axesText) {
    const TextDocument document = finiteNumbers(given);
    if (!cq::text::unavailableReason().empty()) return nullptr;
    HeldFace record;
    if (auto known = caches.facesByFont.find(fontText); known != caches.facesByFont.end())
        if (auto held = caches.faces.find(known->second); held != caches.faces.end()) record = held->second;
    if (!record) {
        record = HeldFace(cq::text::faceForSpec(fontText), cq::text::releaseFace);
        if (!record || !record->hbFont) return nullptr;
        const std::string key = "font\x1D" + fontText;
        if (caches.faces.size() >= 64) caches.faces.clear();
        caches.faces[key] = record;
        if (caches.facesByFont.size() >= 1024) caches.facesByFont.clear();
        caches.facesByFont[fontText] = key;
    }
    const double size = std::max(document.size, 0.01);
    const Json* va = document.extras.kind == Json::Object ? document.extras.find("va") : nullptr;
    const std::optional<cq::text::FaceReference> reference = applyFontAxes(record.get(), va, axesText);
    if (!reference) return nullptr;
    HeldFace face = cq::text::faceReferenceKey(*reference) == cq::text::faceReferenceKey(record->reference)
                        ? record
                        : Maker::openFace(caches, *reference);
    if (!face) return nullptr;

    Maker maker(caches, face, size);
    TextLayout& layout = maker.layout;
    layout.fontSize = size;
    const cq::text::VerticalMetrics metrics = cq::text::verticalMetrics(face.get());
    layout.ascent = metrics.ascent * size;
    layout.descent = metrics.descent * size;
    const double lineGap = metrics.lineGap * size;
    layout.justification = document.justification;
    layout.tracking = document.tracking / 1000.0 * size;

    std::u16string text = widen(document.text);
    if (document.caps == 1) text = upperCased(text);
    const Features typographyA(false, document.caps == 2);
    const Features typographyB(layout.tracking == 0, document.caps == 2);

    // Paragraphs, then lines.
    struct Span {
        int start, length;
    };
    std::vector<Span> lines;
    const int total = int(text.size());
    const double wrapWidth = std::max(document.boxWidth, 1.0);
    for (int at = 0;;) {
        int end = at;
        while (end < total && !isParagraphBreak(text[std::size_t(end)])) ++end;
        if (document.box && end > at) {
            int from = at;
            for (int lineEnd : wrapParagraph(maker, text, at, end - at, wrapWidth, layout.tracking, typographyB)) {
                lines.push_back({from, at + lineEnd - from});
                from = at + lineEnd;
            }
        } else {
            lines.push_back({at, end - at});
        }
        if (end >= total) break;
        at = end + (text[std::size_t(end)] == u'\r' && end + 1 < total && text[std::size_t(end) + 1] == u'\n' ? 2 : 1);
        if (at >= total) {
            lines.push_back({total, 0});
            break;
        }
    }

    const std::vector<std::int32_t> bounds = characterBoundaries(text);
    maker.faceIndexOf(face);

    const double r = lineGap + layout.ascent + layout.descent;
    const double up = r > 0 ? (lineGap + layout.ascent) / r : 0.8;
    const double down = r > 0 ? layout.descent / r : 0.2;
    const double lineHeight = document.lineHeight > 0 ? document.lineHeight : 1.2 * size;
    const bool middle = isMiddle(document);
    double firstBaseline = 0;
    if (document.box) firstBaseline = document.boxY + up * size;
    else if (middle) firstBaseline = (up - down) / 2 * size - lineHeight * double(lines.size() - 1) / 2;
    const double k = (document.justification == 1 || document.justification == 4)   ? 1.0
                     : (document.justification == 2 || document.justification == 5) ? 0.5
                                                                                     : 0.0;
    int word = -1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int s = lines[i].start, n = lines[i].length;
        const float baseline = float(firstBaseline + double(i) * lineHeight - document.baselineShift);
        struct Cluster {
            int start = 0, end = 0;
            bool space = true;
            float left = 1e30f, right = -1e30f, advance = 0;
            std::vector<TextGlyph> glyphs;
        };
        std::vector<Cluster> clusters;
        for (int at = s; at < s + n;) {
            const auto next = std::upper_bound(bounds.begin(), bounds.end(), at);
            const int end = std::max(at + 1, std::min(next == bounds.end() ? s + n : *next, s + n));
            Cluster c;
            c.start = at;
            c.end = end;
            for (int u = at; u < end; ++u) c.space = c.space && isSpaceUnit(text[std::size_t(u)]);
            clusters.push_back(std::move(c));
            at = end;
        }
        double width = 0;
        for (const Run& run : maker.shape(text, s, n, typographyA)) {
            const int f = maker.faceIndexOf(maker.slotFace(run.face));
            const TextFace& tf = layout.faces[std::size_t(f)];
            float sum = 0;
            for (std::size_t g = 0; g < run.glyphs.size(); ++g) {
                const float a = run.advances[g];
                const float x = run.rtl ? run.originX - sum - a + run.dx[g] : run.originX + sum + run.dx[g];
                sum += a;
                auto owner = std::upper_bound(clusters.begin(), clusters.end(), s + int(run.positions[g]),
                                              [](int p, const Cluster& c) { return p < c.start; });
                if (owner == clusters.begin()) continue;
                Cluster& c = *(owner - 1);
                TextGlyph glyph;
                glyph.faceIndex = f;
                glyph.glyphId = std::uint16_t(run.glyphs[g]);
                glyph.x = x;
                glyph.y = -run.dy[g];
                if (!tf.colour) {
                    const std::string key = tf.key + "#" + std::to_string(glyph.glyphId);
                    auto it = caches.outlines.find(key);
                    if (it == caches.outlines.end()) {
                        auto outline = glyphOutline(tf.face.get(), float(size), glyph.glyphId);
                        if (caches.outlineBytes > TextCaches::kOutlineBudget) {
                            caches.outlines.clear();
                            caches.outlineBytes = 0;
                        }
                        if (outline)
                            caches.outlineBytes += 4 * outline->points.size() + outline->verbs.size() + 64;
                        it = caches.outlines.emplace(key, std::move(outline)).first;
                    }
                    glyph.outline = it->second;
                }
                c.left = std::min(c.left, x);
                c.right = std::max(c.right, x + a);
                c.advance += a;
                c.glyphs.push_back(std::move(glyph));
            }
        }
        // A box line's trailing white space does not count for its alignment.
        std::size_t counted = clusters.size();
        if (document.box)
            while (counted > 0 && clusters[counted - 1].space) --counted;
        for (std::size_t j = 0; j < counted; ++j) width += clusters[j].advance;
        const double tracking = layout.tracking;
        const double p = width + double(std::max<std::size_t>(clusters.size(), 1) - 1) * tracking;
        const double left = document.box ? document.boxX + (wrapWidth - p) * k : -p * k;
        TextLine line;
        line.firstChar = std::int32_t(layout.characters.size());
        line.charCount = std::int32_t(clusters.size());
        line.left = float(left);
        line.right = float(left + p);
        line.baseline = baseline;
        float previousRight = 0;
        for (std::size_t j = 0; j < clusters.size(); ++j) {
            Cluster& c = clusters[j];
            if (c.glyphs.empty()) c.left = c.right = previousRight;
            previousRight = c.right;
            TextChar ch;
            ch.x = float(c.left + left + double(j) * tracking);
            ch.y = baseline;
            ch.advance = float(c.advance + (j + 1 < clusters.size() ? tracking : 0.0));
            ch.index = std::int32_t(layout.characters.size());
            ch.whiteSpace = c.space;
            ch.lineIndex = std::int32_t(i);
            ch.firstGlyph = std::int32_t(layout.glyphs.size());
            ch.glyphCount = std::int32_t(c.glyphs.size());
            if (!c.space) {
                ch.nonSpaceIndex = layout.nonSpaceCount++;
                if (j == 0 || clusters[j - 1].space) ++word;
                ch.wordIndex = word;
            }
            for (TextGlyph& g : c.glyphs) {
                g.x -= c.left;
                layout.glyphs.push_back(std::move(g));
            }
            layout.characters.push_back(ch);
        }
        layout.lines.push_back(line);
    }
    layout.wordCount = word + 1;
    layout.left = 1e30f;
    layout.right = -1e30f;
    for (const TextLine& line : layout.lines) {
        layout.left = std::min(layout.left, line.left);
        layout.right = std::max(layout.right, line.right);
    }
    layout.top = float(layout.lines.front().baseline - layout.ascent);
    layout.bottom = float(layout.lines.back().baseline + layout.descent);
    for (std::size_t i = 0; i < layout.faces.size(); ++i)
        layout.summary += dravkit::formatString("%s%s%s", i ? "; " : "", layout.faces[i].name.c_str(),
                                                i ? " (FreeType and HarfBuzz's fallback)" : "");
    if (!axesText.empty()) layout.summary += " (axes " + axesText + ")";
    return std::make_shared<const TextLayout>(std::move(layout));
}

// printf's "%.Nf " without its cost: a hit builds the key every frame.
void appendNumber(std::string& out, double v, int places) {
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, places);
    if (error == std::errc()) out.append(buffer, end);
    else out += dravkit::formatString("%.*f", places, v);
    out += ' ';
}

}  // namespace

std::shared_ptr<const TextLayout> layoutText(const Composition& composition, const TextDocument& document) {
    const std::string fontText = fontSpec(composition, document.fontName);
    const bool middle = isMiddle(document);
    // Every input that changes the layout, and nothing else: size, tracking,
    // line height and baseline shift to 4 places, the box to 3.
    std::string key;
    key.reserve(fontText.size() + document.text.size() + 96);
    key += fontText;
    key += '\x1D';
    key += document.text;
    key += '\x1D';
    for (double v : {document.size, document.tracking, document.lineHeight, document.baselineShift})
        appendNumber(key, v, 4);
    for (int v : {document.justification, document.caps, document.box ? 1 : 0}) appendNumber(key, v, 0);
    for (double v : {document.boxX, document.boxY, document.boxWidth, document.boxHeight}) appendNumber(key, v, 3);
    appendNumber(key, middle ? 1 : 0, 0);
    key.pop_back();
    if (document.extras.kind == Json::Object)
        if (const Json* va = document.extras.find("va")) key += va->compact();

    TextCaches& caches = textCaches();
    std::lock_guard<std::mutex> lock(caches.mutex);
    ++caches.useCounter;
    if (auto it = caches.layouts.find(key); it != caches.layouts.end()) {
        it->second.lastUse = caches.useCounter;
        return it->second.layout;
    }
    const auto started = std::chrono::steady_clock::now();
    std::string axesText;
    std::shared_ptr<const TextLayout> layout = makeTextLayout(caches, fontText, document, axesText);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    ++caches.layoutsMade;
    if (caches.layouts.size() >= TextCaches::kMaxLayouts) {
        auto oldest = caches.layouts.begin();
        for (auto it = caches.layouts.begin(); it != caches.layouts.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse) oldest = it;
        caches.layouts.erase(oldest);
    }
    caches.layouts[key] = {layout, caches.useCounter};

    if (layout) {
        if (caches.layoutsMade <= 4 || layout->faces.size() >= 2 ||
            layout->summary.find("axes") != std::string::npos) {
            std::string shown = document.text.substr(0, 40);
            std::replace(shown.begin(), shown.end(), '\r', '/');
            std::replace(shown.begin(), shown.end(), '\n', '/');
            dravkit::logMessage("motion",
                                "text \"%s%s\" laid out by FreeType and HarfBuzz in %.1f ms: %zu character(s), %zu "
                                "glyph(s), %zu line(s), %s",
                                shown.c_str(), document.text.size() > 40 ? "..." : "", ms, layout->characters.size(),
                                layout->glyphs.size(), layout->lines.size(), layout->summary.c_str());
        }
    } else {
        const std::string reason = cq::text::unavailableReason();
        dravkit::logMessage("motion", "text: no FreeType and HarfBuzz face for %s (drawn as before)%s%s", fontText.c_str(),
                            reason.empty() ? "" : ": ", reason.c_str());
    }
    return layout;
}

}  // namespace quor::motion
