// Still files from anywhere: each is described and decoded, or refused with
// a reason and no picture; a picture always has the bytes its size says.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cq/image/still_reader.h"
#include "fuzz/fuzz_input.h"

namespace {

void checkPicture(bool ok, const dravkit::ui::Picture& p, const std::string& error) {
    if (!ok) {
        fuzz::check(!error.empty(), "a refusal says why");
        fuzz::check(p.pixels.empty() && p.width == 0 && p.height == 0, "a refused still gives no picture");
        return;
    }
    fuzz::check(p.width >= 1 && p.height >= 1 && p.width <= 64 && p.height <= 64, "the longest side holds", error);
    fuzz::check(p.pixels.size() == std::size_t(p.width) * std::size_t(p.height) * (p.sixteenBit ? 8 : 4),
                "the pixels fill the picture");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/cq-fuzz-still-" + std::to_string(::getpid());
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    std::string error;
    quor::StillInfo info;
    if (dravkit::ui::describeStill(path, info, error)) {
        fuzz::check(info.orientation >= 1 && info.orientation <= 8, "orientations are 1 to 8");
        fuzz::check(info.bitsPerChannel >= 8, "at least 8 bits a channel");
    }
    dravkit::ui::Picture picture;
    error.clear();
    checkPicture(dravkit::ui::readStill(path, 64, picture, nullptr, 0, nullptr, error), picture, error);
    error.clear();
    checkPicture(dravkit::ui::readStillDeep(path, 64, true, true, picture, nullptr, error), picture, error);
    std::remove(path.c_str());
    return 0;
}
