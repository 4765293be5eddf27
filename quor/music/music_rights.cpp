#include "quor/music/music_rights.h"

#include <regex>

#include "quor/music/music_tags.h"

namespace quor {
namespace {

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

bool has(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

MusicRights verdict(std::int32_t kind, std::string source, std::string url, std::string reason) {
    return {kind, std::move(source), std::move(url), std::move(reason)};
}

std::string urlOr(const std::string& found, const char* fallback) { return found.empty() ? fallback : found; }

}  // namespace

const char* musicRightsName(std::int32_t kind) {
    return kind == kRightsRoyaltyFree ? "royalty-free" : kind == kRightsRisk ? "risk" : "unknown";
}

std::int32_t musicRightsFromName(const std::string& name) {
    return name == "royalty-free" ? kRightsRoyaltyFree : name == "risk" ? kRightsRisk : kRightsUnknown;
}

std::string findUrlWith(const std::string& text, const std::string& word) {
    for (std::size_t at = text.find("http"); at != std::string::npos; at = text.find("http", at + 4)) {
        const std::size_t end = text.find_first_of(" \t\r\n\v\f\"|", at);
        const std::string candidate = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (has(lower(candidate), word.c_str())) return candidate;
    }
    return {};
}

MusicRights musicRightsOf(const MusicTags& tags, const std::string& fileName) {
    const std::string t = lower(tags.text);
    const std::string name = lower(fileName);
    const std::string links = tags.url + " " + tags.comment + " " + tags.copyright + " " + tags.text;
    const std::string& marked = !tags.copyright.empty() ? tags.copyright : !tags.comment.empty() ? tags.comment : tags.artist;
    const std::string mark = marked.empty() ? "its tags" : quotedTag(marked);

    if (has(t, "artlist.io") || has(t, "art-list"))
        return verdict(kRightsRoyaltyFree, "Artlist", urlOr(findUrlWith(links, "artlist"), "https://artlist.io/license"),
                       "Artlist: " + mark +
                           ". Safe under an Artlist licence (a Content ID claim is cleared from the Artlist account)");
    if (has(t, "uppbeat"))
        return verdict(kRightsRoyaltyFree, "Uppbeat", urlOr(findUrlWith(links, "uppbeat.io"), "https://uppbeat.io/"),
                       "Uppbeat: " + mark +
                           ". Safe with its credit and licence code in the description (a claim is cleared with the code)");
    if (has(t, "pixabay"))
        return verdict(kRightsRoyaltyFree, "Pixabay",
                       urlOr(findUrlWith(links, "pixabay.com"), "https://pixabay.com/service/license-summary/"),
                       "Pixabay: " + mark + ". Pixabay Content License: free for YouTube/TikTok, no credit needed");
    if (has(t, "epidemic sound") || has(t, "epidemicsound"))
        return verdict(kRightsRoyaltyFree, "Epidemic Sound",
                       urlOr(findUrlWith(links, "epidemicsound"), "https://www.epidemicsound.com/"),
                       "Epidemic Sound: " + mark + ". Safe while the subscription is active and the channel is linked to it");
    if (has(t, "youtube audio library") || has(t, "youtube.com/audiolibrary"))
        return verdict(kRightsRoyaltyFree, "YouTube Audio Library", "https://studio.youtube.com/channel/UC/music",
                       "YouTube Audio Library: " + mark +
                           ". Free on YouTube (some tracks ask for a credit); elsewhere, its own licence");
    const bool fma = has(t, "freemusicarchive") || has(t, "free music archive");
    if (fma || has(t, "creativecommons.org") || has(t, "creative commons")) {
        const std::string source = fma ? "Free Music Archive" : "Creative Commons";
        std::string url = findUrlWith(links, "creativecommons.org");
        if (url.empty()) url = urlOr(findUrlWith(links, "freemusicarchive.org"), "https://freemusicarchive.org/");
        std::string reason = source + ": " + mark + ". Its Creative Commons licence: credit the artist";
        if (has(t, "noncommercial") || has(t, "non-commercial") || has(t, "by-nc"))
            reason += "; NonCommercial: not on a monetised channel";
        return verdict(kRightsRoyaltyFree, source, url, reason);
    }
    const std::string comment = lower(tags.comment);
    if (has(comment, "made with suno")) {
        std::string date;
        if (const std::size_t at = comment.find("created="); at != std::string::npos)
            date = " on " + tags.comment.substr(at + 8, 10);
        return verdict(kRightsUnknown, "made with Suno", "",
                       "Suno: its comment tag says it was made with Suno" + date +
                           ". An AI-generated song: what it may be used for (a monetised channel or not) is what the "
                           "Suno plan it was made on allowed; the file does not say which");
    }

    std::string signs;
    auto sign = [&](const std::string& s) { signs += (signs.empty() ? "" : ", ") + s; };
    if (!tags.isrc.empty()) sign("ISRC " + tags.isrc);
    if (!tags.label.empty()) sign("label " + quotedTag(tags.label));
    if (!tags.copyright.empty()) sign("copyright " + quotedTag(tags.copyright));
    if (tags.purchased) sign("bought from the iTunes Store");
    if (signs.empty() && !isPlaceholderTag(tags.artist) && !isPlaceholderTag(tags.album))
        sign("a release's artist and album (" + quotedTag(tags.artist) + ", " + quotedTag(tags.album) + ")");
    if (!signs.empty())
        return verdict(kRightsRisk, "commercial", "",
                       "Commercial: " + signs +
                           ". A release like this is usually in Content ID: expect a claim (muted, monetised by its "
                           "owner or blocked) unless you hold a licence");

    // Compiled once; only read afterwards, so any thread may judge.
    static const std::regex uppbeat(
        R"(^[a-z0-9_-]+-(main|short|loop|alt|alternative|instrumental|clean)-version-\d+-\d{1,2}-\d{2}\.(mp3|wav)$)");
    static const std::regex pixabay(R"(^([a-z0-9_]+)-([a-z0-9_-]+)-(\d{5,9})\.(mp3|wav|m4a|ogg)$)");
    std::smatch m;
    if (std::regex_match(name, uppbeat))
        return verdict(kRightsRoyaltyFree, "Uppbeat", "https://uppbeat.io/",
                       "Uppbeat: its file name's pattern (\"<title>-<artist>-main-version-<id>\"). Safe with its "
                       "credit and licence code in the description");
    if (fileName == name && std::regex_match(name, m, pixabay))
        return verdict(kRightsRoyaltyFree, "Pixabay", "https://pixabay.com/music/search/?id=" + m[3].str(),
                       "Pixabay: its file name's pattern (author " + quotedTag(m[1].str()) + ", id " + m[3].str() +
                           "). Pixabay Content License: free for YouTube/TikTok, no credit needed");
    if (fileName.rfind("ES_", 0) == 0)
        return verdict(kRightsRoyaltyFree, "Epidemic Sound", "https://www.epidemicsound.com/",
                       "Epidemic Sound: its file name's pattern (\"ES_<title>\"). Safe while the subscription is "
                       "active and the channel is linked to it");
    if (tags.count == 0)
        return verdict(kRightsUnknown, "", "",
                       "No tags and no royalty-free site's file name: its rights cannot be told from the file");
    std::string reason = "No royalty-free site's marks, no ISRC, label or copyright";
    if (!isPlaceholderTag(tags.artist)) reason += " (artist " + quotedTag(tags.artist) + " alone says nothing)";
    return verdict(kRightsUnknown, "", "", reason + ": its rights cannot be told from the file");
}

}  // namespace quor
