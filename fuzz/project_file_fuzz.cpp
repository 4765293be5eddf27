// The project file: a text that opens (into a document, as the editor opens
// it) saves to a text that opens again and saves to the same text.
#include "dravkit/sequence/project_file.h"
#include "fuzz/fuzz_input.h"
#include "quor/document/document.h"

namespace {

namespace ds = dravkit::sequence;

// Where the project is taken to live: saved paths are made relative to it.
const std::string kPath = "/home/user/Projects/Fuzz.cquor";

bool open(std::string_view text, quor::Document& document, std::string& error) {
    ds::Project project;
    if (!ds::readProject(text, project, error)) return false;
    fuzz::check(!project.timelines.empty() && project.find(project.open), "an opened project has its open timeline");
    document.load(std::move(project));
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    std::string error;
    quor::Document document;
    if (!open(input.rest(), document, error)) {
        fuzz::check(!error.empty(), "a refused project says why");
        return 0;
    }
    (void)ds::audioPathOf(input.rest());
    const std::string saved = document.projectText(kPath);
    quor::Document reopened;
    fuzz::check(open(saved, reopened, error), "a saved project opens again", saved + "\n" + error);
    const std::string again = reopened.projectText(kPath);
    fuzz::check(again == saved, "a saved project opens to the same text", saved + "\n----\n" + again);
    return 0;
}
