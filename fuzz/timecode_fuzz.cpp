// Typed timecode and relative entries at any rate and from any base: a text
// either reads or is refused, and the timecode shown for a count at a whole
// rate reads back to that count.
#include "fuzz/fuzz_input.h"
#include "quor/document/timecode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const auto num = input.take<std::int64_t>();
    const auto den = input.take<std::int64_t>();
    const auto base = input.take<std::int64_t>();
    const std::string text(input.rest());

    std::int64_t frames = 12345;
    if (!quor::parseTimecodeText(text, num, den, base, frames)) {
        fuzz::check(frames == 12345, "a refused entry leaves the count alone");
        frames = base;
    }
    const std::string shown = quor::formatTimecode(frames, num, den);
    fuzz::check(shown.size() >= 11, "a timecode has its four fields", shown);
    // Where showing and typing count the same frames per second, what is
    // shown reads back as it was.
    if (frames >= 0 && quor::timecodeShowBase(num, den) == quor::timecodeTypeBase(num, den)) {
        std::int64_t back = -1;
        fuzz::check(quor::parseTimecodeText(shown, num, den, 0, back) && back == frames,
                    "shown timecode reads back to its count", shown);
    }
    return 0;
}
