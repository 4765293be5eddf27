// A "text/uri-list" dropped from another program: only local paths come out.
#include "cq/app/file_drops.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    for (const std::string& path : cq::app::pathsFromUriList(input.rest())) {
        fuzz::check(!path.empty() && path.front() == '/', "a dropped path is absolute", path);
        fuzz::check(path.find('\0') == std::string::npos, "a dropped path holds no zero byte", path);
    }
    return 0;
}
