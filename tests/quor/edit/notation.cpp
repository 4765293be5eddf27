#include "notation.h"

#include "dravkit/sequence/project_file.h"

#include <sstream>
#include <stdexcept>

namespace edittest {

namespace ds = dravkit::sequence;

namespace {

struct KindWord {
    const char* word;
    ds::ItemKind kind;
};
constexpr KindWord kKinds[] = {{"cad", ds::ItemKind::cadrell}, {"title", ds::ItemKind::title},
                               {"sub", ds::ItemKind::subtitle}, {"fx", ds::ItemKind::fxregion},
                               {"tr", ds::ItemKind::fxregion}};

ds::Item parseItem(std::string word) {
    ds::Item item;
    if (auto colon = word.find(':'); colon != std::string::npos) {
        const std::string kind = word.substr(0, colon);
        word = word.substr(colon + 1);
        bool known = kind == "clip" || kind == "snd";
        for (const auto& k : kKinds)
            if (kind == k.word) {
                item.kind = k.kind;
                known = true;
            }
        if (!known) throw std::invalid_argument("kind " + kind);
        if (kind == "tr") item.fx.transition = "cross";
        if (kind == "snd") item.clip.picture = false;
    }
    if (auto tilde = word.find('~'); tilde != std::string::npos) {
        item.link = word.substr(tilde + 1);
        word = word.substr(0, tilde);
    }
    if (auto slash = word.find('/'); slash != std::string::npos) {
        item.clip.in = std::stoll(word.substr(slash + 1));
        word = word.substr(0, slash);
    }
    auto at = word.find('@');
    auto plus = word.find('+', at);
    if (at == std::string::npos || plus == std::string::npos) throw std::invalid_argument("item " + word);
    item.id = word.substr(0, at);
    item.start = std::stoll(word.substr(at + 1, plus - at - 1));
    item.duration = std::stoll(word.substr(plus + 1));
    return item;
}

}  // namespace

ds::Sequence parse(const std::string& text) {
    ds::Sequence sequence;
    std::stringstream tracks(text);
    std::string part;
    while (std::getline(tracks, part, '|')) {
        ds::Track track;
        track.id = "t" + std::to_string(sequence.tracks.size() + 1);
        std::stringstream words(part);
        std::string word;
        while (words >> word) {
            if (word == "locked")
                track.locked = true;
            else if (word == "nofollow")
                track.autoSelect = false;
            else if (word == "compound")
                track.compound = true;
            else
                track.items.push_back(parseItem(word));
        }
        sequence.tracks.push_back(std::move(track));
    }
    return sequence;
}

std::string dump(const ds::Sequence& sequence) {
    std::string out;
    for (const auto& track : sequence.tracks) {
        if (&track != &sequence.tracks.front()) out += " | ";
        std::string words;
        auto add = [&words](const std::string& w) {
            if (!words.empty()) words += ' ';
            words += w;
        };
        if (track.locked) add("locked");
        if (!track.autoSelect) add("nofollow");
        if (track.compound) add("compound");
        for (const auto& item : track.items) {
            std::string w;
            if (item.kind == ds::ItemKind::fxregion)
                w = item.fx.transition.empty() ? "fx:" : "tr:";
            else if (item.kind == ds::ItemKind::clip && !item.clip.picture)
                w = "snd:";
            else
                for (const auto& k : kKinds)
                    if (k.kind == item.kind) w = std::string(k.word) + ":";
            w += item.id + "@" + std::to_string(item.start) + "+" + std::to_string(item.duration);
            if (item.clip.in != 0) w += "/" + std::to_string(item.clip.in);
            if (!item.link.empty()) w += "~" + item.link;
            add(w);
        }
        out += words;
    }
    return out;
}

std::string documentOf(const ds::Sequence& sequence) { return ds::sequenceDocument(sequence, ""); }

}  // namespace edittest
