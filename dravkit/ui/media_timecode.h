#pragma once
// The start timecode of a media file, and the conversions every user of
// timecodes shares: a frame count to an "HH:MM:SS:FF" label and back (with
// drop-frame counting), and a frame rate reduced to a fraction.

#include <cstdint>
#include <string>

namespace dravkit::ui {

struct MediaTimecode {
    bool valid = false;
    // Frames from 00:00:00:00 at `base` frames a second; with drop-frame
    // counting the count of real frames, not the label's digits.
    int64_t start = 0;
    int32_t base = 0;
    int32_t rateNum = 0;
    int32_t rateDen = 1;
    bool dropFrame = false;  // meaningful only when base is a multiple of 30
    std::string source;      // where the value was read
    std::string note;        // why the reader departed from the file's own words

    // The label of `start`; empty when not valid.
    std::string text() const;
    // The label of the frame shown that many seconds after the first.
    std::string textAt(double seconds) const;
    // "29.97 fps, drop-frame", "25 fps"; empty when not valid or rateless.
    std::string rateText() const;
    // The timecode frame count of a frame counted at another rate. Saturates
    // at the ends of the 64-bit range.
    int64_t frameAt(int64_t frame, int64_t frameRateNum, int64_t frameRateDen) const;
    // The start as value / timescale seconds; 0 and 0 when not valid. The
    // value saturates at the 64-bit range.
    void startAsTime(int64_t& value, int64_t& timescale) const;
};

// Drop-frame counting applies only with the flag and a base that is a
// multiple of 30. Hours wrap at 24; a base of 0 or less gives "".
std::string formatMediaTimecode(int64_t frames, int32_t base, bool dropFrame);
// Four fields of 1 to 9 digits, each pair split by one of ":;.,". False for
// anything else, for minutes or seconds above 59, frames not below the base,
// and counts beyond the 64-bit range.
bool parseMediaTimecode(const std::string& text, int32_t base, bool dropFrame, int64_t& frames);
// num / den frames a second as a fraction, snapped onto k*1000/1001 when that
// close. Outputs are left alone for non-positive input and for a fraction
// that does not fit 32 bits.
void rationalFrameRate(int64_t num, int64_t den, int32_t& rateNum, int32_t& rateDen);

}  // namespace dravkit::ui
