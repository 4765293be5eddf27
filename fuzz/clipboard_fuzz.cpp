// Copied clips on the clipboard, from this or another program: a text that
// reads writes back a text that reads to the same text, and its items paste
// into a project as another project's items.
#include "dravkit/sequence/json.h"
#include "fuzz/fuzz_input.h"
#include "quor/document/document.h"
#include "quor/edit/clipboard.h"

namespace {

namespace ds = dravkit::sequence;

// A clipboard text around a carrier project's text, so that the fuzzer
// reaches the items without first making a JSON string of JSON.
std::string wrapped(std::string_view carrier) {
    ds::Json root = ds::Json::makeObject();
    root.set("format", ds::Json::makeString(quor::clipsFormat()));
    root.set("version", ds::Json::makeInt(1));
    root.set("owner", ds::Json::makeString("w1"));
    root.set("project", ds::Json::makeString("Theirs"));
    root.set("path", ds::Json::makeString("/home/other/Theirs.cquor"));
    root.set("clips", ds::Json::makeString(std::string(carrier)));
    return root.compact();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const bool wrap = input.take<std::uint8_t>() & 1;
    const std::string text = wrap ? wrapped(input.rest()) : std::string(input.rest());
    quor::CopiedClips clips;
    std::string error;
    if (!quor::parseClipsJson(text, clips, error)) {
        fuzz::check(!error.empty(), "refused clips say why");
        return 0;
    }
    fuzz::check(!clips.items.empty(), "read clips hold an item");
    const std::string written = quor::clipsJson(clips);
    quor::CopiedClips again;
    fuzz::check(quor::parseClipsJson(written, again, error), "written clips read again", written + "\n" + error);
    fuzz::check(quor::clipsJson(again) == written, "written clips read to the same text", written);

    quor::Document document;
    quor::ForeignPaste paste;
    std::string refusal;
    if (!quor::convertForeignClips(document, clips, paste, refusal))
        fuzz::check(!refusal.empty(), "a refused paste says why");
    std::string description;
    int made = 0;
    (void)quor::mapTracksByLabel(document.live, "tl1", clips.trackRanks, description, made);
    return 0;
}
