#pragma once
// The engine's JSON: its own strict reader, which names the line and column
// of a fault, over the program's JSON tree (so a number keeps its text and
// 64-bit integers survive), the typed reads its block readers use, and the
// two pieces its writers compose text from.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dravkit/sequence/json.h"

namespace cadrell {

using Json = dravkit::sequence::Json;

// Reads the whole text. On failure value is left as it was and error is
// "JSON line L column C: reason", both counted in bytes from 1.
bool parseJson(std::string_view text, Json& value, std::string& error);

// A member that is missing, null or of another kind reads as the default.
double numberOr(const Json* value, double fallback);
std::optional<double> optionalNumber(const Json* value);
bool boolOr(const Json* value, bool fallback);
std::string stringOr(const Json* value, const std::string& fallback = {});

// Whole numbers, truncated toward zero and held to the type's range; an
// integer literal is read from its text, so values past 2^53 stay exact.
int32_t intOr(const Json* value, int32_t fallback);
// Rounded to the nearest (halves away from zero), held to the range.
int32_t roundedIntOr(const Json* value, int32_t fallback);
int64_t int64Or(const Json* value, int64_t fallback);
// Negative numbers read as 0, numbers past 2^64 - 1 as 2^64 - 1.
uint64_t seedOr(const Json* value, uint64_t fallback);

// A JSON string literal, quotes included: control bytes other than line feed
// and tab as \u00XX, every byte from 0x20 up (UTF-8 included) as it is.
std::string jsonQuote(std::string_view text);
void appendQuoted(std::string& out, std::string_view text);
// The shortest "%.*g" text (precision 6 to 17) that reads back equal;
// "null" when not finite.
std::string jsonNumber(double value);
void appendNumber(std::string& out, double value);

}  // namespace cadrell
