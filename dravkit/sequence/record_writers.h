#pragma once
// One list of members per record, written by any of three writers: one that
// builds a Json, one that puts the pretty text straight into the output, and
// a probe that finds whether a value fits on one line by the rule of
// Json::fitsOneLine. A member list is a template taking any of them:
//   keyed (in an object):  string integer number boolean raw member object flatObject array extra
//   unkeyed (in an array): the same without the key, but for extra
// object and array take a function that writes the inner members or
// elements with a writer of the same family.

#include "dravkit/sequence/json.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dravkit::sequence {

// The texts Json::makeNumber and Json::makeInt would hold.
void appendNumber(std::string& out, double value);
void appendInteger(std::string& out, std::int64_t value);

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
    template <class Fn>
    static void object(std::string& out, int indent, Fn&& fn) { value(out, indent, false, false, fn); }

    void string(std::string_view k, std::string_view v) { key(k), Json::quote(out_, v); }
    void integer(std::string_view k, std::int64_t v) { key(k), appendInteger(out_, v); }
    void number(std::string_view k, double v) { key(k), appendNumber(out_, v); }
    void boolean(std::string_view k, bool v) { key(k), putBool(v); }
    void raw(std::string_view k, std::string_view v) { key(k), out_.append(v); }
    void member(std::string_view k, const Json& v) { key(k), put(v); }
    template <class Fn>
    void object(std::string_view k, Fn&& fn) { key(k), value(out_, indent_ + 2, flat_, false, fn); }
    template <class Fn>
    void flatObject(std::string_view k, Fn&& fn) {
        key(k);
        TextOut inner(out_, indent_ + 2, true, '{');
        fn(inner);
        out_.push_back('}');
    }
    template <class Fn>
    void array(std::string_view k, Fn&& fn) { key(k), value(out_, indent_ + 2, flat_, true, fn); }
    template <class Skip = decltype(&skipNone)>
    void extra(const Json& extra, Skip skip = skipNone) { writeExtraMembers(*this, extra, keys_, skip); }

    void string(std::string_view v) { next(), Json::quote(out_, v); }
    void integer(std::int64_t v) { next(), appendInteger(out_, v); }
    void number(double v) { next(), appendNumber(out_, v); }
    void member(const Json& v) { next(), put(v); }
    template <class Fn>
    void object(Fn&& fn) { next(), value(out_, indent_ + 2, flat_, false, fn); }
    template <class Fn>
    void array(Fn&& fn) { next(), value(out_, indent_ + 2, flat_, true, fn); }

private:
    TextOut(std::string& out, int indent, bool flat, char open) : out_(out), indent_(indent), flat_(flat) {
        out_.push_back(open);
    }

    // Everything below a value that fits fits too, so a flat writer's
    // children are written flat without asking.
    template <class Fn>
    static void value(std::string& out, int indent, bool flat, bool array, Fn&& fn) {
        if (!flat) {
            FitProbe<2> probe(array);
            fn(probe);
            flat = probe.fits();
        }
        TextOut inner(out, indent, flat, array ? '[' : '{');
        fn(inner);
        if (!flat) {
            out.push_back('\n');
            out.append(std::size_t(indent), ' ');
        }
        out.push_back(array ? ']' : '}');
    }

    void next() {
        if (flat_) {
            if (!first_) out_.append(", ", 2);
        } else {
            first_ ? out_.push_back('\n') : (void)out_.append(",\n", 2);
            out_.append(std::size_t(indent_ + 2), ' ');
        }
        first_ = false;
    }
    void key(std::string_view k) {
        keys_.add(k);
        next();
        Json::quote(out_, k);
        out_.append(": ", 2);
    }
    void putBool(bool v) { v ? out_.append("true", 4) : out_.append("false", 5); }
    void put(const Json& v) {
        switch (v.kind) {
        case Json::Number: out_.append(v.text); break;
        case Json::String: Json::quote(out_, v.text); break;
        case Json::Bool: putBool(v.boolean); break;
        default: v.writePretty(out_, indent_ + 2);
        }
    }

    std::string& out_;
    int indent_;
    bool flat_;
    bool first_ = true;
    KeyLog keys_;
};

}  // namespace dravkit::sequence
