#pragma once
// Values typed by users (command-line values and the like). Numbers are read
// the way the C library's conversions read them (leading blanks, a sign) but
// always with a decimal point, whatever the process's locale.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

// The whole text must be one number: nothing empty, nothing left over, no overflow.
std::optional<double> readWholeDouble(std::string_view text);
std::optional<int> readWholeInt(std::string_view text);

// Only the leading number counts; a text without one reads 0. Integers that do
// not fit are held at the nearest 32-bit limit.
double readLeadingDouble(std::string_view text);
int readLeadingInt(std::string_view text);

// Reads an integer at `pos` (leading blanks and a sign taken) and moves `pos`
// past it; nothing when no digit is there or the value does not fit 32 bits.
std::optional<int> readIntAt(std::string_view text, std::size_t& pos);

// A number written as printf's "%g" writes it in the C locale.
std::string formatG(double value);

// The path made absolute against the current folder and lexically normalised;
// as typed when it cannot be made absolute.
std::string absoluteNormalPath(std::string_view path);

// The pieces between commas, empty pieces dropped.
std::vector<std::string> commaPieces(std::string_view text);

}  // namespace quor
