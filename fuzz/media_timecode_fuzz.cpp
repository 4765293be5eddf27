// Start timecodes from files and tools: any label at any base either reads
// or is refused, labels always have their four fields, and nothing a value
// holds overflows (the sanitizers watch the arithmetic).
#include "dravkit/ui/media_timecode.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    dravkit::ui::MediaTimecode tc;
    tc.valid = input.take<std::uint8_t>() & 1;
    tc.start = input.take<std::int64_t>();
    tc.base = input.take<std::int32_t>();
    tc.rateNum = input.take<std::int32_t>();
    tc.rateDen = input.take<std::int32_t>();
    tc.dropFrame = input.take<std::uint8_t>() & 1;
    const auto seconds = input.take<double>();
    const auto frame = input.take<std::int64_t>();
    const auto otherNum = input.take<std::int64_t>();
    const auto otherDen = input.take<std::int64_t>();
    const std::string text(input.rest());

    std::int64_t frames = 12345;
    if (!dravkit::ui::parseMediaTimecode(text, tc.base, tc.dropFrame, frames)) {
        fuzz::check(frames == 12345, "a refused label leaves the count alone");
    } else {
        fuzz::check(frames >= 0, "a label counts from zero");
        // Within a day at a plain base the label reads back to the count.
        const std::string shown = dravkit::ui::formatMediaTimecode(frames, tc.base, false);
        std::int64_t back = -1;
        if (!tc.dropFrame && tc.base < 1000000000 && frames < std::int64_t(tc.base) * 86400)
            fuzz::check(dravkit::ui::parseMediaTimecode(shown, tc.base, false, back) && back == frames,
                        "a label reads back to its count", shown);
    }
    const std::string label = tc.text() + tc.textAt(seconds) + tc.rateText();
    if (tc.valid && tc.base > 0) fuzz::check(tc.text().size() >= 11, "a label has its four fields", tc.text());
    tc.frameAt(frame, otherNum, otherDen);
    std::int64_t value = 0, timescale = 0;
    tc.startAsTime(value, timescale);
    std::int32_t num = 1, den = 1;
    dravkit::ui::rationalFrameRate(otherNum, otherDen, num, den);
    fuzz::check(num > 0 && den > 0, "a rate stays positive");
    return 0;
}
