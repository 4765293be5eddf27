#pragma once
// A plug-in effect stack of a clip, a track or the master: the plug-ins in
// order with their parameter values, and one switch for the whole stack.
// A plain value; renders share the stacks they use as pointers to const.

#include <map>
#include <string>
#include <vector>

namespace cadrell {

struct EffectStack {
    struct Param {
        std::vector<double> numbers;  // one number, a switch as 1 or 0, or several
        std::string text;

        bool operator==(const Param&) const = default;
    };

    struct Entry {
        std::string plugin;  // never empty once read
        bool enabled = true;
        std::map<std::string, Param> params;  // by name, in byte order

        bool operator==(const Entry&) const = default;
    };

    std::vector<Entry> stack;
    bool off = false;  // the whole stack switched off

    bool operator==(const EffectStack&) const = default;
};

}  // namespace cadrell
