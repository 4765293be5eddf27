// JSON text: read, then written compact and pretty; each written text reads
// back to an equal value, and compact text is a fixed point.
#include "dravkit/sequence/json.h"
#include "fuzz/fuzz_input.h"

namespace {

using dravkit::sequence::Json;

// Every accessor on every node: none may fail on any value read.
void visit(const Json& value) {
    (void)value.integer(-1);
    (void)value.string();
    (void)value.find("id");
    (void)value.fitsOneLine();
    for (const Json& e : value.elements) visit(e);
    for (const auto& m : value.members) visit(m.second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    Json value;
    std::string error;
    if (!Json::parse(input.rest(), value, error)) {
        fuzz::check(!error.empty(), "a refused text says why");
        return 0;
    }
    visit(value);
    const std::string compact = value.compact();
    for (const std::string& written : {compact, value.pretty()}) {
        Json again;
        fuzz::check(Json::parse(written, again, error), "written JSON reads again", written + "\n" + error);
        fuzz::check(again.equals(value), "written JSON reads back to an equal value", written);
        fuzz::check(again.compact() == compact, "compact text is a fixed point", written);
    }
    return 0;
}
