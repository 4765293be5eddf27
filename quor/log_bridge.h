#pragma once
// The log calls the document uses; they reach the program's log layer.

#include <string>

namespace quor {

void logMessage(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace quor
