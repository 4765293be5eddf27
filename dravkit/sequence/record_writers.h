#pragma once
// One list of members per record, written by any of three writers: one that
// builds a Json, one that puts the pretty text straight into the output, and
// a probe that finds whether a value fits on one line by the rule of
// Json::fitsOneLine. A member list is a template taking any of them:
//   in an object, with a key: string integer number boolean raw member object flatObject array extra
//   in an array, without:     string integer number member object array elsewhere
// object and array take a function that writes the inner members or
// elements with a writer of the same family; flatObject is for an object
// that always has members and always fits on one line, so the text writer
// writes it without asking the probe. elsewhere stands for a run of
// non-empty object elements whose texts are joined in later (see TextOut).

#include "dravkit/sequence/json.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace dravkit::sequence {

// 0: plain byte; 1: needs an escape when quoted.
struct QuoteTable {
    unsigned char escape[256] = {};
    constexpr QuoteTable() {
        for (int i = 0; i < 0x20; ++i) escape[i] = 1;
        escape[unsigned('"')] = 1;
        escape[unsigned('\\')] = 1;
    }
};
inline constexpr QuoteTable kQuote;

// Collects output in a block on the stack and appends it to the string a
// block at a time: most writes are a few bytes, and this keeps them to a
// bounds check and a copy.
class TextSink {
public:
    static constexpr std::size_t kBlock = 32768;

    explicit TextSink(std::string& out) : out_(out) {}
    ~TextSink() { flush(); }
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;

    // Room for n bytes (at most kBlock) written at the pointer; done takes
    // the end of what was written.
    char* room(std::size_t n) {
        if (n > kBlock - used_) flush();
        return block_ + used_;
    }
    void done(char* end) { used_ = std::size_t(end - block_); }

    void put(char c) {
        if (used_ == kBlock) flush();
        block_[used_++] = c;
    }
    void put(const char* s, std::size_t n) {
        if (n > kBlock - used_) {
            flush();
            if (n > kBlock) {
                out_.append(s, n);
                return;
            }
        }
        std::memcpy(block_ + used_, s, n);
        used_ += n;
    }
    void spaces(std::size_t n) {
        while (n > 0) {
            if (used_ == kBlock) flush();
            std::size_t k = std::min(n, kBlock - used_);
            std::memset(block_ + used_, ' ', k);
            used_ += k;
            n -= k;
        }
    }
    void flush() {
        out_.append(block_, used_);
        used_ = 0;
    }
    // Bytes written so far.
    std::size_t position() const { return out_.size() + used_; }

private:
    std::string& out_;
    std::size_t used_ = 0;
    char block_[kBlock];
};

// The texts Json::makeNumber and Json::makeInt would hold.
void appendNumber(std::string& out, double value);
void appendInteger(std::string& out, std::int64_t value);
// The number's text at out, which has room for kNumberRoom bytes; its end.
constexpr std::size_t kNumberRoom = 32;
char* writeNumberChars(char* out, double value);
void quoteText(TextSink& sink, std::string_view value);
void writePrettyText(const Json& value, TextSink& sink, int indent);

// The keys an object's writer wrote, so its unknown members can skip them.
class KeyLog {
public:
    void add(std::string_view k) {
        if (count_ < kInline) {
            data_[count_] = k.data();
            size_[count_] = k.size();
            ++count_;
        } else {
            more_.push_back(k);
        }
    }
    bool has(std::string_view k) const {
        for (std::size_t i = 0; i < count_; ++i)
            if (size_[i] == k.size() && std::string_view(data_[i], size_[i]) == k) return true;
        for (std::string_view m : more_)
            if (m == k) return true;
        return false;
    }

private:
    static constexpr std::size_t kInline = 40;
    const char* data_[kInline];
    std::size_t size_[kInline];
    std::size_t count_ = 0;
    std::vector<std::string_view> more_;
};

// Unknown members go after the known ones, unless a member of that key was
// written already (by the record or by an earlier unknown member) or `skip`
// says so.
template <class Out, class Skip>
void writeExtraMembers(Out& o, const Json& extra, const KeyLog& log, Skip skip) {
    if (extra.kind != Json::Object) return;
    for (const auto& [key, value] : extra.members) {
        if (skip(key) || log.has(key)) continue;
        o.member(key, value);
    }
}

inline bool skipNone(std::string_view) { return false; }

// Finds what the pretty writer needs to know of a value: whether it has
// members or elements, and whether it fits on one line. Depth is how far
// below the value it looks: 0 finds only whether it is empty, 1 also which
// children are non-empty containers, 2 also which array children do not fit.
// A fit is decided once a child does not fit: the members after are not
// looked into.
template <int Depth>
class FitProbe {
public:
    // Only keys and shapes count here, so a member list may skip working
    // out values that keep their shape.
    static constexpr bool kNeedsValues = false;

    explicit FitProbe(bool array) : array_(array) {}
    bool any() const { return any_; }
    bool fits() const { return array_ ? !(object_ || arrayChild_) : !(object_ || deepArray_); }

    void string(std::string_view k, std::string_view) { scalar(k); }
    void integer(std::string_view k, std::int64_t) { scalar(k); }
    void number(std::string_view k, double) { scalar(k); }
    void boolean(std::string_view k, bool) { scalar(k); }
    void raw(std::string_view k, std::string_view) { scalar(k); }
    void member(std::string_view k, const Json& v) { keys_.add(k), member(v); }
    template <class Fn>
    void object(std::string_view k, Fn&& fn) { keys_.add(k), object(fn); }
    template <class Fn>
    void flatObject(std::string_view k, Fn&&) { keys_.add(k), any_ = object_ = true; }
    template <class Fn>
    void array(std::string_view k, Fn&& fn) { keys_.add(k), array(fn); }
    template <class Skip = decltype(&skipNone)>
    void extra(const Json& extra, Skip skip = skipNone) { writeExtraMembers(*this, extra, keys_, skip); }

    void string(std::string_view) { any_ = true; }
    void integer(std::int64_t) { any_ = true; }
    void number(double) { any_ = true; }
    void member(const Json& v) {
        any_ = true;
        if (v.kind == Json::Object && !v.members.empty()) object_ = true;
        if (v.kind == Json::Array && !v.elements.empty()) {
            arrayChild_ = true;
            if (!v.fitsOneLine()) deepArray_ = true;
        }
    }
    template <class Fn>
    void object(Fn&& fn) {
        any_ = true;
        if constexpr (Depth > 0) {
            if (decided()) return;
            FitProbe<0> inner(false);
            fn(inner);
            if (inner.any()) object_ = true;
        }
    }
    template <class Fn>
    void array(Fn&& fn) {
        any_ = true;
        if constexpr (Depth > 0) {
            if (decided()) return;
            FitProbe<Depth - 1> inner(true);
            fn(inner);
            if (inner.any()) arrayChild_ = true;
            if (!inner.fits()) deepArray_ = true;
        }
    }
    template <class At>
    void elsewhere(std::size_t count, At&&) {
        if (count > 0) any_ = object_ = true;
    }

private:
    template <int>
    friend class FitProbe;
    void scalar(std::string_view k) { keys_.add(k), any_ = true; }
    bool decided() const { return !fits(); }

    bool array_;
    bool any_ = false;
    bool object_ = false;      // a non-empty object child
    bool arrayChild_ = false;  // a non-empty array child
    bool deepArray_ = false;   // an array child that does not fit
    KeyLog keys_;
};

// Whether the members a function writes are any at all.
template <class Fn>
bool hasMembers(Fn&& fn) {
    FitProbe<0> probe(false);
    fn(probe);
    return probe.any();
}

// Builds the Json value.
class JsonOut {
public:
    static constexpr bool kNeedsValues = true;

    explicit JsonOut(Json& v) : v_(v) {}

    void string(std::string_view k, std::string_view v) { add(k, Json::makeString(std::string(v))); }
    void integer(std::string_view k, std::int64_t v) { add(k, Json::makeInt(v)); }
    void number(std::string_view k, double v) { add(k, Json::makeNumber(v)); }
    void boolean(std::string_view k, bool v) { add(k, Json::makeBool(v)); }
    void raw(std::string_view k, std::string_view v) { add(k, Json::makeRaw(std::string(v))); }
    void member(std::string_view k, const Json& v) { add(k, v); }
    template <class Fn>
    void object(std::string_view k, Fn&& fn) { add(k, build(Json::makeObject(), fn)); }
    template <class Fn>
    void flatObject(std::string_view k, Fn&& fn) { object(k, fn); }
    template <class Fn>
    void array(std::string_view k, Fn&& fn) { add(k, build(Json::makeArray(), fn)); }
    template <class Skip = decltype(&skipNone)>
    void extra(const Json& extra, Skip skip = skipNone) {
        if (extra.kind != Json::Object) return;
        for (const auto& [key, value] : extra.members)
            if (!skip(key) && !v_.find(key)) v_.members.emplace_back(key, value);
    }

    void string(std::string_view v) { push(Json::makeString(std::string(v))); }
    void integer(std::int64_t v) { push(Json::makeInt(v)); }
    void number(double v) { push(Json::makeNumber(v)); }
    void member(const Json& v) { push(v); }
    template <class Fn>
    void object(Fn&& fn) { push(build(Json::makeObject(), fn)); }
    template <class Fn>
    void array(Fn&& fn) { push(build(Json::makeArray(), fn)); }

    template <class Fn>
    static Json build(Json v, Fn&& fn) {
        JsonOut out(v);
        fn(out);
        return v;
    }

private:
    void add(std::string_view k, Json v) { v_.members.emplace_back(std::string(k), std::move(v)); }
    void push(Json v) { v_.elements.push_back(std::move(v)); }
    Json& v_;
};

template <class Fn>
Json jsonObject(Fn&& fn) { return JsonOut::build(Json::makeObject(), fn); }
template <class Fn>
Json jsonArray(Fn&& fn) { return JsonOut::build(Json::makeArray(), fn); }

// Writes the text Json::writePretty gives for the value the members make,
// laid out as the probe finds.
class TextOut {
public:
    static constexpr bool kNeedsValues = true;

    template <class Fn>
    static void object(TextSink& sink, int indent, Fn&& fn) { value(sink, indent, false, false, fn); }

    void string(std::string_view k, std::string_view v) { key(k), quoteText(sink_, v); }
    void integer(std::string_view k, std::int64_t v) { key(k), putInteger(v); }
    void number(std::string_view k, double v) { key(k), putNumber(v); }
    void boolean(std::string_view k, bool v) { key(k), putBool(v); }
    void raw(std::string_view k, std::string_view v) { key(k), sink_.put(v.data(), v.size()); }
    void member(std::string_view k, const Json& v) { key(k), put(v); }
    template <class Fn>
    void object(std::string_view k, Fn&& fn) { key(k), value(sink_, indent_ + 2, flat_, false, fn); }
    template <class Fn>
    void flatObject(std::string_view k, Fn&& fn) {
        key(k);
        TextOut inner(sink_, indent_ + 2, true, '{');
        fn(inner);
        sink_.put('}');
    }
    template <class Fn>
    void array(std::string_view k, Fn&& fn) { key(k), value(sink_, indent_ + 2, flat_, true, fn); }
    template <class Skip = decltype(&skipNone)>
    void extra(const Json& extra, Skip skip = skipNone) { writeExtraMembers(*this, extra, keys_, skip); }

    void string(std::string_view v) { next(), quoteText(sink_, v); }
    void integer(std::int64_t v) { next(), putInteger(v); }
    void number(double v) { next(), putNumber(v); }
    void member(const Json& v) { next(), put(v); }
    template <class Fn>
    void object(Fn&& fn) { next(), value(sink_, indent_ + 2, flat_, false, fn); }
    template <class Fn>
    void array(Fn&& fn) { next(), value(sink_, indent_ + 2, flat_, true, fn); }
    // Count object elements left out: at (position, indent) is told where
    // their texts go and the indent each is written at; elementSeparator
    // gives the bytes that go before each.
    template <class At>
    void elsewhere(std::size_t count, At&& at) {
        at(sink_.position(), indent_ + 2);
        if (count > 0) first_ = false;
    }
    // The bytes before an element of a laid-out (not flat) array whose
    // elements stand at indent: at most indent + 2, with up to 7 more
    // written past them.
    static char* elementSeparator(char* p, bool first, int indent) {
        if (!first) *p++ = ',';
        *p++ = '\n';
        // Eight spaces a store; the room asked for covers the overshoot.
        char* end = p + indent;
        for (char* q = p; q < end; q += 8) std::memcpy(q, "        ", 8);
        return end;
    }

private:
    TextOut(TextSink& sink, int indent, bool flat, char open) : sink_(sink), indent_(indent), flat_(flat) {
        sink_.put(open);
    }

    // Everything below a value that fits fits too, so a flat writer's
    // children are written flat without asking.
    template <class Fn>
    static void value(TextSink& sink, int indent, bool flat, bool array, Fn&& fn) {
        if (!flat) {
            FitProbe<2> probe(array);
            fn(probe);
            flat = probe.fits();
        }
        TextOut inner(sink, indent, flat, array ? '[' : '{');
        fn(inner);
        if (!flat) {
            sink.put('\n');
            sink.spaces(std::size_t(indent));
        }
        sink.put(array ? ']' : '}');
    }

    // The bytes before a member or element: at most indent + 4, with up to
    // 7 more written past them.
    char* separator(char* p) {
        if (flat_) {
            if (!first_) *p++ = ',', *p++ = ' ';
        } else {
            p = elementSeparator(p, first_, indent_ + 2);
        }
        first_ = false;
        return p;
    }
    // Records nest a few levels deep (Json values below them go to the Json
    // writer), so a separator always fits in the room of one block.
    void next() { sink_.done(separator(sink_.room(std::size_t(indent_) + 12))); }
    // Most keys are short and need no escape: separator and key go in one copy.
    void key(std::string_view k) {
        keys_.add(k);
        bool plain = k.size() <= 256;
        for (std::size_t i = 0; plain && i < k.size(); ++i) plain = !kQuote.escape[static_cast<unsigned char>(k[i])];
        if (!plain) {
            next();
            quoteText(sink_, k);
            sink_.put(": ", 2);
            return;
        }
        char* p = separator(sink_.room(std::size_t(indent_) + 16 + k.size()));
        *p++ = '"';
        std::memcpy(p, k.data(), k.size());
        p += k.size();
        *p++ = '"', *p++ = ':', *p++ = ' ';
        sink_.done(p);
    }
    void putInteger(std::int64_t v) {
        char* p = sink_.room(24);
        sink_.done(std::to_chars(p, p + 24, v).ptr);
    }
    void putNumber(double v) { sink_.done(writeNumberChars(sink_.room(kNumberRoom), v)); }
    void putBool(bool v) { v ? sink_.put("true", 4) : sink_.put("false", 5); }
    void put(const Json& v) {
        switch (v.kind) {
        case Json::Number: sink_.put(v.text.data(), v.text.size()); break;
        case Json::String: quoteText(sink_, v.text); break;
        case Json::Bool: putBool(v.boolean); break;
        default: writePrettyText(v, sink_, indent_ + 2);
        }
    }

    TextSink& sink_;
    int indent_;
    bool flat_;
    bool first_ = true;
    KeyLog keys_;
};

}  // namespace dravkit::sequence
