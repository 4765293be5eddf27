#include "dravkit/prores/rate_control.h"

#include <algorithm>
#include <cmath>
#include <list>

#include "dravkit/prores/slice_pool.h"

namespace dravkit::prores {

namespace {

struct RateRow {
    int width, height;
    double fps;
    double mbps[6];  // Proxy, LT, 422, HQ, 4444, 4444 XQ
};

constexpr RateRow kRates[] = {
    {720, 486, 29.97, {12, 29, 42, 63, 94, 141}},
    {720, 576, 25, {12, 28, 41, 61, 92, 138}},
    {960, 720, 29.97, {19, 44, 63, 94, 141, 212}},
    {1280, 720, 29.97, {23, 51, 73, 110, 165, 247}},
    {1280, 1080, 29.97, {38, 87, 126, 189, 283, 424}},
    {1440, 1080, 29.97, {38, 87, 126, 189, 283, 424}},
    {1920, 1080, 29.97, {45, 102, 147, 220, 330, 495}},
    {2048, 1080, 29.97, {52, 116, 168, 251, 377, 566}},
    {2048, 1556, 29.97, {70, 157, 226, 340, 509, 764}},
    {3840, 2160, 29.97, {182, 410, 589, 884, 1326, 1989}},
    {4096, 2160, 29.97, {194, 437, 629, 943, 1414, 2121}},
    {5120, 2700, 29.97, {304, 684, 982, 1473, 2210, 3314}},
};

// One sizing of the whole frame at one index.
struct Eval {
    int quant = 0;
    std::vector<uint32_t> sliceBytes;
    uint64_t totalBytes = 0;
};

class Search {
public:
    Search(const enc::RateSubject& frame, enc::SlicePool& pool, enc::RateResult& result)
        : frame_(frame), pool_(pool), result_(result) {}

    const Eval& at(int quant) {
        for (const Eval& e : evals_)
            if (e.quant == quant) return e;
        Eval e;
        e.quant = quant;
        e.sliceBytes.resize(size_t(frame_.sliceCount()));
        pool_.parallelFor(frame_.sliceCount(), [&](int s) {
            uint64_t size = frame_.estimateSlice(s, quant);
            e.sliceBytes[size_t(s)] = uint32_t(std::min<uint64_t>(size, UINT32_MAX));
        });
        for (uint32_t b : e.sliceBytes) e.totalBytes += b;
        ++result_.evaluations;
        evals_.push_back(std::move(e));
        return evals_.back();
    }

private:
    const enc::RateSubject& frame_;
    enc::SlicePool& pool_;
    enc::RateResult& result_;
    std::list<Eval> evals_;  // references stay valid as it grows
};

}  // namespace

uint64_t targetFrameBytes(Profile profile, int width, int height) {
    int p = int(profile);
    if (p < 1 || p > 6 || width < 1 || height < 1) return 0;
    const double area = double(width) * double(height);
    const RateRow* best = &kRates[0];
    double bestDistance = INFINITY;
    for (const RateRow& row : kRates) {
        double distance = std::fabs(std::log(area / (double(row.width) * double(row.height))));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = &row;
        }
    }
    double bytes = best->mbps[p - 1] * 1000000.0 / best->fps * area / (double(best->width) * double(best->height)) / 8;
    return uint64_t(bytes);
}

void enc::chooseQuant(const RateSubject& frame, uint64_t budget, int start, SlicePool& pool, RateResult& result) {
    result.evaluations = 0;
    const size_t slices = size_t(frame.sliceCount());
    Search search(frame, pool, result);
    auto fits = [&](int q) { return search.at(q).totalBytes <= budget; };

    int chosen, lower = 0;
    bool searched = false;
    if (frame.fixedQuant() >= 1 && frame.fixedQuant() <= kMaxQuant) {
        chosen = frame.fixedQuant();
    } else {
        int q = std::clamp(start, 1, kMaxQuant);
        int upper = 0;
        if (!fits(q)) {
            int failing = q;
            for (int step = 1;; step *= 2) {
                int probe = std::min(failing + step, kMaxQuant);
                if (fits(probe)) {
                    lower = failing;
                    upper = probe;
                    break;
                }
                failing = probe;
                if (probe == kMaxQuant) break;
            }
        } else {
            int fitting = q;
            for (int step = 1;; step *= 2) {
                if (fitting == 1) break;
                int probe = std::max(fitting - step, 1);
                if (!fits(probe)) {
                    lower = probe;
                    upper = fitting;
                    break;
                }
                fitting = probe;
            }
            if (!upper) upper = 1;  // index 1 fits
        }
        if (!upper) {
            chosen = kMaxQuant;
        } else if (!lower) {
            chosen = upper;
        } else {
            while (upper - lower > 1) {
                int middle = (lower + upper) / 2;
                if (fits(middle))
                    upper = middle;
                else
                    lower = middle;
            }
            chosen = upper;
            searched = true;
        }
    }

    const Eval& at = search.at(chosen);
    result.quant.assign(slices, uint8_t(chosen));
    std::vector<uint64_t>& sizes = result.sliceBytes;
    sizes.assign(at.sliceBytes.begin(), at.sliceBytes.end());

    // Bytes the budget leaves over let some slices take the next finer index.
    if (searched && lower >= 1 && chosen == lower + 1) {
        const Eval& finer = search.at(lower);
        uint64_t spare = budget > at.totalBytes ? budget - at.totalBytes : 0;
        uint64_t need = 0;
        for (size_t s = 0; s < slices; ++s)
            if (finer.sliceBytes[s] > at.sliceBytes[s]) need += finer.sliceBytes[s] - at.sliceBytes[s];
        double share = need ? double(spare) / double(need) : 1.0;
        double accumulator = 0;
        for (size_t s = 0; s < slices; ++s) {
            if (finer.sliceBytes[s] <= at.sliceBytes[s]) {
                result.quant[s] = uint8_t(lower);
                sizes[s] = finer.sliceBytes[s];
                continue;
            }
            accumulator += share;
            uint64_t extra = finer.sliceBytes[s] - at.sliceBytes[s];
            if (accumulator >= 1 && extra <= spare) {
                result.quant[s] = uint8_t(lower);
                sizes[s] = finer.sliceBytes[s];
                spare -= extra;
                accumulator -= 1;
            }
        }
    }

    // A slice over the slice table's limit moves up alone.
    for (size_t s = 0; s < slices; ++s) {
        while (sizes[s] > kMaxSliceBytes && result.quant[s] < kMaxQuant) {
            ++result.quant[s];
            sizes[s] = frame.estimateSlice(int(s), result.quant[s]);
        }
    }
    result.totalBytes = 0;
    for (uint64_t b : sizes) result.totalBytes += b;
}

}  // namespace dravkit::prores
