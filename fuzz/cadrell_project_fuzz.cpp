// The engine's project, imported as a timeline: an imported timeline saves
// as a project that opens, and its Cadrell item writes back an engine
// project that imports again to the same engine project.
#include "dravkit/sequence/cadrell_project.h"
#include "dravkit/sequence/json.h"
#include "dravkit/sequence/project_file.h"
#include "fuzz/fuzz_input.h"

namespace {

namespace ds = dravkit::sequence;

const std::string kPath = "/home/user/Music/Fuzz.cadrell";

// Imports text and writes its Cadrell item back as an engine project.
bool importAndWrite(const std::string& text, double songSeconds, ds::Sequence& timeline, ds::Json& written) {
    std::string error;
    std::vector<std::string> notes;
    if (!ds::importCadrellProject(text, kPath, songSeconds, timeline, error, &notes)) {
        fuzz::check(!error.empty(), "a refused engine project says why");
        return false;
    }
    fuzz::check(!notes.empty(), "an import leaves notes");
    fuzz::check(ds::writeCadrellItem(timeline, "i1", kPath, written, error), "the imported item writes back", error);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    // The song's length comes with the input: the import meets any duration.
    const double songSeconds = input.take<double>();
    const std::string text(input.rest());
    (void)ds::audioPathOf(text);
    ds::Sequence timeline;
    ds::Json written;
    if (!importAndWrite(text, songSeconds, timeline, written)) return 0;

    ds::Project project;
    std::string error;
    fuzz::check(ds::readProject(ds::sequenceDocument(timeline, "/home/user/Fuzz.cquor"), project, error),
                "an imported timeline saves as a project that opens", error);

    ds::Sequence again;
    ds::Json writtenAgain;
    fuzz::check(importAndWrite(written.compact(), songSeconds, again, writtenAgain),
                "a written engine project imports again", written.compact());
    fuzz::check(writtenAgain.compact() == written.compact(), "a written engine project imports to itself",
                written.compact() + "\n----\n" + writtenAgain.compact());
    return 0;
}
