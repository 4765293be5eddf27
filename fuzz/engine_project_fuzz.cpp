// The engine's own project reader: any text is refused with a reason or
// read into a record, and a record read from any text writes a text that
// reads back to the same record.
#include "cadrell/project_data.h"
#include "cadrell/relative_path.h"
#include "dravkit/sequence/paths.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    cadrell::ProjectData project;
    std::string error;
    if (!cadrell::readProject(text, project, error)) {
        fuzz::check(!error.empty(), "a refused engine project says why");
        return 0;
    }
    // The engine's quick relative paths give what the general rule gives.
    for (const std::string* path : {&project.songPath, &project.poolFolder})
        for (const char* base : {"/home/user/Music", "/"})
            fuzz::check(cadrell::relativePath(*path, base) == dravkit::sequence::relativePathTo(*path, base),
                        "a relative path is the general rule's", *path);
    const std::string written = cadrell::writeProject(project, "/home/user/Music/Fuzz.cadrell");
    cadrell::ProjectData again;
    fuzz::check(cadrell::readProject(written, again, error), "a written engine project reads", error);
    fuzz::check(cadrell::writeProject(again, "/home/user/Music/Fuzz.cadrell") == written,
                "a written engine project reads back to the same record", written);
    return 0;
}
