// The description inside an ICC profile from a picture file: any bytes give
// a text or nothing, never a read outside them.
#include "dravkit/ui/still_names.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = dravkit::ui::iccDescription({reinterpret_cast<const char*>(data), size});
    // UTF-16 records grow by at most half again in UTF-8.
    fuzz::check(text.size() <= size * 2, "the description comes from the profile's bytes");
    return 0;
}
