// MXF files from anywhere: both reads either refuse with a reason or give
// frame places inside the file; the first bytes also go through the H.264
// and HEVC parameter-set code as a frame.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "dravkit/ui/mxf.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/cq-fuzz-mxf-" + std::to_string(::getpid()) + ".mxf";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    for (int mode : {dravkit::ui::MxfFullRead, dravkit::ui::MxfHeaderProbe}) {
        dravkit::ui::MxfRecord r;
        if (!dravkit::ui::readMxf(path, r, mode)) {
            fuzz::check(!r.info.error.empty(), "a refusal says why");
            continue;
        }
        for (const auto& [offset, length] : r.pictureFrames)
            fuzz::check(offset >= 0 && length >= 0 && std::uint64_t(offset + length) <= size, "frames lie in the file");
        for (const auto& [number, elements] : r.soundElements)
            for (const auto& [offset, length] : elements)
                fuzz::check(offset >= 0 && length >= 0 && std::uint64_t(offset + length) <= size, "sound lies in the file");
        fuzz::check(r.info.frames >= 0 && r.info.indexDuration <= std::int64_t(size), "counts fit the file");
    }
    for (auto kind : {dravkit::ui::NalH264, dravkit::ui::NalHevc}) {
        dravkit::ui::ParameterSets sets;
        std::vector<std::uint8_t> sample;
        bool key = false;
        dravkit::ui::nalSampleFromFrame(kind, data, size, sets, sample, key);
        std::string message;
        const auto config = dravkit::ui::makeDecoderConfig(kind, sets, message);
        fuzz::check(!config.empty() || !message.empty(), "a refused record says why");
    }
    dravkit::ui::detectNalStreamKind(data, size);
    std::remove(path.c_str());
    return 0;
}
