#pragma once
// The pretty writer's layout for writers that put records straight into the
// text instead of building a Json first: an object or array that does not fit
// on one line, laid out a member at a time, and the texts of its scalars.

#include "dravkit/sequence/json.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace dravkit::sequence {

// The texts Json::makeNumber and Json::makeInt would hold.
void appendNumber(std::string& out, double value);
void appendInteger(std::string& out, std::int64_t value);

// Only for values the caller knows do not fit on one line (by the rule of
// Json::fitsOneLine); the members written inside may be anything.
class PrettyLines {
public:
    PrettyLines(std::string& out, int indent, char open) : out_(out), indent_(indent) {
        out_.push_back(open);
        out_.push_back('\n');
    }
    std::string& out() { return out_; }
    int inner() const { return indent_ + 2; }
    void element() {
        if (!first_) out_.append(",\n", 2);
        first_ = false;
        out_.append(std::size_t(indent_ + 2), ' ');
    }
    void key(std::string_view k) {
        element();
        Json::quote(out_, k);
        out_.append(": ", 2);
    }
    void member(std::string_view k, const Json& v) {
        key(k);
        v.writePretty(out_, inner());
    }
    void members(const Json& o) {
        for (const auto& m : o.members) member(m.first, m.second);
    }
    void string(std::string_view k, std::string_view v) {
        key(k);
        Json::quote(out_, v);
    }
    void integer(std::string_view k, std::int64_t v) {
        key(k);
        appendInteger(out_, v);
    }
    void number(std::string_view k, double v) {
        key(k);
        appendNumber(out_, v);
    }
    void boolean(std::string_view k, bool v) {
        key(k);
        v ? out_.append("true", 4) : out_.append("false", 5);
    }
    void close(char c) {
        out_.push_back('\n');
        out_.append(std::size_t(indent_), ' ');
        out_.push_back(c);
    }

private:
    std::string& out_;
    int indent_;
    bool first_ = true;
};

}  // namespace dravkit::sequence
