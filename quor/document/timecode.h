#pragma once
// Frame counts as the timecode text users read and type: [-]HH:MM:SS:FF,
// non-drop-frame, hours unbounded.

#include <cstdint>
#include <string>

namespace dravkit::sequence {
struct Rate;
}

namespace quor {

// Whole frames per second used when showing timecode: the rate rounded half up
// in integer arithmetic (a denominator below 2 counts as 1), at least 1.
std::int64_t timecodeShowBase(std::int64_t num, std::int64_t den);

// Whole frames per second used when reading typed timecode: the rate as a double
// (25 when the denominator is 0 or below) rounded half to even, at least 1.
std::int64_t timecodeTypeBase(std::int64_t num, std::int64_t den);

std::string formatTimecode(std::int64_t frames, std::int64_t num, std::int64_t den);

// Reads "HH:MM:SS:FF" (1 to 4 fields, ':' or ';'), packed digits ("1000" is
// 10 s) or a relative "+N" / "-N" frame count from base. out is written only on
// success.
bool parseTimecodeText(const std::string& text, std::int64_t num, std::int64_t den,
                       std::int64_t base, std::int64_t& out);

std::string formatTimecode(std::int64_t frames, const dravkit::sequence::Rate& rate);
bool parseTimecodeText(const std::string& text, const dravkit::sequence::Rate& rate,
                       std::int64_t base, std::int64_t& out);

}  // namespace quor
