#include "dravkit/prores/codes.h"

#include <memory>
#include <vector>

namespace dravkit::prores {

namespace {

bool sameCodebook(const Codebook& a, const Codebook& b) {
    return a.rice == b.rice && a.expOrder == b.expOrder && a.switchBits == b.switchBits;
}

struct TableSet {
    std::vector<std::unique_ptr<CodeTable>> tables;
    CodeTables index{};

    const CodeTable* tableFor(const Codebook& cb) {
        for (const auto& t : tables)
            if (sameCodebook(t->codebook, cb)) return t.get();
        auto t = std::make_unique<CodeTable>();
        t->codebook = cb;
        for (uint32_t prefix = 0; prefix < 4096; ++prefix) {
            int length;
            uint64_t value;
            bool ok = decodeCodeSlow(uint64_t(prefix) << 52, cb, length, value);
            t->entries[prefix] = ok && length <= 12 && value < 4096 ? uint16_t(length << 12 | value) : 0;
        }
        tables.push_back(std::move(t));
        return tables.back().get();
    }

    TableSet() {
        index.firstDc = tableFor(kFirstDcCodebook);
        for (int i = 0; i < 4; ++i) index.dc[i] = tableFor(kDcCodebooks[size_t(i)]);
        for (int i = 0; i < 16; ++i) index.run[i] = tableFor(kRunCodebooks[size_t(i)]);
        for (int i = 0; i < 10; ++i) index.level[i] = tableFor(kLevelCodebooks[size_t(i)]);
    }
};

}  // namespace

const CodeTables& codeTables() {
    static const TableSet set;
    return set.index;
}

}  // namespace dravkit::prores
