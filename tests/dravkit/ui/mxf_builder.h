#pragma once
// MXF files built packet by packet for the reader's tests and the fuzz
// seeds: partitions, local sets, index segments and essence elements.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace mxf_test {

using Bytes = std::string;

inline Bytes be(std::uint64_t v, int n) {
    Bytes out;
    for (int i = n - 1; i >= 0; --i) out += char((v >> (8 * i)) & 0xFF);
    return out;
}
inline Bytes hex(std::initializer_list<int> bytes) {
    Bytes out;
    for (int b : bytes) out += char(b);
    return out;
}
inline Bytes klv(const Bytes& key, const Bytes& value) {
    return key + "\x83" + be(value.size(), 3) + value;
}
inline Bytes key(std::initializer_list<int> bytes4to15) { return hex({0x06, 0x0e, 0x2b, 0x34}) + hex(bytes4to15); }
inline Bytes setKey(int kind) { return key({0x02, 0x53, 0x01, 0x01, 0x0d, 0x01, 0x01, 0x01, 0x01, 0x01, kind, 0x00}); }
inline Bytes essenceKey(int type, int track, int element) {
    return key({0x01, 0x02, 0x01, 0x01, 0x0d, 0x01, 0x03, 0x01, type, 0x01, track, element});
}
inline Bytes indexKey() { return key({0x02, 0x53, 0x01, 0x01, 0x0d, 0x01, 0x02, 0x01, 0x01, 0x10, 0x01, 0x00}); }

// kind 2 header, 3 body, 4 footer; op 0x10 OPAtom, else OP<op><letter>.
inline Bytes partition(int kind, std::uint64_t footer, int op = 1, int letter = 1) {
    Bytes v = be(1, 2) + be(3, 2) + be(1, 4) + be(0, 8) + be(0, 8) + be(footer, 8) + be(0, 8) + be(0, 8) + be(0, 4) +
              be(0, 8) + be(0, 4);
    v += hex({0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0d, 0x01, 0x02, 0x01, op, letter, 0x09, 0x00});
    v += be(0, 4) + be(16, 4);
    return klv(key({0x02, 0x05, 0x01, 0x01, 0x0d, 0x01, 0x02, 0x01, 0x01, kind, 0x04, 0x00}), v);
}

inline Bytes item(int tag, const Bytes& value) { return be(tag, 2) + be(value.size(), 2) + value; }
inline Bytes uid(int n) { return Bytes(15, char(0x11)) + char(n); }
inline Bytes refs(std::initializer_list<int> uids) {
    Bytes v = be(uids.size(), 4) + be(16, 4);
    for (int u : uids) v += uid(u);
    return v;
}
inline Bytes rational(int num, int den) { return be(std::uint32_t(num), 4) + be(std::uint32_t(den), 4); }

inline const Bytes kProResHq = hex({0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x0d, 0x04, 0x01, 0x02, 0x02, 0x03, 0x06, 0x04, 0x00});
inline const Bytes kH264Label = hex({0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x0a, 0x04, 0x01, 0x02, 0x02, 0x01, 0x31, 0x11, 0x01});
// A label with no name here, as an HEVC file may carry.
inline const Bytes kUnnamedLabel = hex({0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x0d, 0x04, 0x01, 0x02, 0x02, 0x01, 0x10, 0x00, 0x00});
inline const Bytes kPictureDef = hex({0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x01, 0x01, 0x03, 0x02, 0x02, 0x01, 0x00, 0x00, 0x00});
inline const Bytes kTimecodeDef = hex({0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x01, 0x01, 0x03, 0x02, 0x01, 0x01, 0x00, 0x00, 0x00});

inline Bytes pictureDescriptor(const Bytes& label, std::int64_t duration, int w = 64, int h = 48, int rate = 25) {
    return klv(setKey(0x29), item(0x3C0A, uid(0xD0)) + item(0x3001, rational(rate, 1)) + item(0x3002, be(duration, 8)) +
                                 item(0x3201, label) + item(0x3203, be(w, 4)) + item(0x3202, be(h, 4)) +
                                 item(0x320C, be(0, 1)) + item(0x3301, be(10, 4)));
}
inline Bytes soundDescriptor(int bits, int channels = 1) {
    return klv(setKey(0x48), item(0x3C0A, uid(0xD1)) + item(0x3D03, rational(48000, 1)) + item(0x3D01, be(bits, 4)) +
                                 item(0x3D07, be(channels, 4)) + item(0x3D0A, be(channels * ((bits + 7) / 8), 2)));
}
inline Bytes indexSegment(std::int64_t start, std::int64_t duration, std::int64_t editUnitBytes = 0,
                          const std::vector<std::int64_t>& streamOffsets = {}, const std::vector<int>& temporal = {}) {
    Bytes v = item(0x3F0C, be(start, 8)) + item(0x3F0D, be(duration, 8));
    if (editUnitBytes) v += item(0x3F05, be(editUnitBytes, 4));
    if (!streamOffsets.empty()) {
        Bytes a = be(streamOffsets.size(), 4) + be(11, 4);
        for (std::size_t i = 0; i < streamOffsets.size(); ++i)
            a += char(i < temporal.size() ? temporal[i] : 0) + hex({0, 0x80}) + be(streamOffsets[i], 8);
        v += item(0x3F0A, a);
    }
    return klv(indexKey(), v);
}

// Structural metadata: a material package whose picture track (edit rate
// `pictureRate`) points at a file package; timecode tracks where asked.
struct Packages {
    int pictureRate = 25;
    std::int64_t startPosition = 0;
    bool materialTimecode = false;
    bool fileTimecode = true;
    std::int64_t timecode = 900000;
    int base = 25;
    std::int64_t duration = 0;  // the picture sequence's Duration
};
inline Bytes timecodeTrack(int trackUid, int seqUid, int compUid, std::int64_t start, int base) {
    return klv(setKey(0x3B), item(0x3C0A, uid(trackUid)) + item(0x4801, be(9, 4)) + item(0x4B01, rational(base, 1)) +
                                 item(0x4803, uid(seqUid))) +
           klv(setKey(0x0F), item(0x3C0A, uid(seqUid)) + item(0x0201, kTimecodeDef) + item(0x1001, refs({compUid}))) +
           klv(setKey(0x14), item(0x3C0A, uid(compUid)) + item(0x1501, be(start, 8)) + item(0x1502, be(base, 2)) +
                                 item(0x1503, be(0, 1)));
}
inline Bytes packages(const Packages& p) {
    const Bytes filePackageUid = Bytes(16, char(0x77));
    Bytes out;
    out += klv(setKey(0x36), item(0x3C0A, uid(1)) + item(0x4401, Bytes(16, char(0x66))) +
                                 item(0x4403, p.materialTimecode ? refs({2, 20}) : refs({2})));
    out += klv(setKey(0x3B), item(0x3C0A, uid(2)) + item(0x4801, be(1, 4)) + item(0x4B01, rational(p.pictureRate, 1)) +
                                 item(0x4803, uid(3)));
    out += klv(setKey(0x0F), item(0x3C0A, uid(3)) + item(0x0201, kPictureDef) + item(0x0202, be(p.duration, 8)) +
                                 item(0x1001, refs({4})));
    out += klv(setKey(0x11), item(0x3C0A, uid(4)) + item(0x1101, filePackageUid + Bytes()) + item(0x1102, be(1, 4)) +
                                 item(0x1201, be(p.startPosition, 8)));
    if (p.materialTimecode) out += timecodeTrack(20, 21, 22, p.timecode, p.base);
    out += klv(setKey(0x37), item(0x3C0A, uid(5)) + item(0x4401, filePackageUid) +
                                 item(0x4403, p.fileTimecode ? refs({6, 30}) : refs({6})));
    out += klv(setKey(0x3B), item(0x3C0A, uid(6)) + item(0x4801, be(1, 4)) + item(0x4B01, rational(p.pictureRate, 1)) +
                                 item(0x4803, uid(7)));
    out += klv(setKey(0x0F), item(0x3C0A, uid(7)) + item(0x0201, kPictureDef) + item(0x1001, refs({})));
    if (p.fileTimecode) out += timecodeTrack(30, 31, 32, p.timecode, p.base);
    return out;
}

}  // namespace mxf_test
