#include "quor/log_bridge.h"

#include <cstdarg>
#include <cstdio>

namespace quor {

namespace {

std::string vformat(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, args);
    return out;
}

}  // namespace

void logMessage(const char* tag, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string text = vformat(format, ap);
    va_end(ap);
    std::printf("[%s] %s\n", tag, text.c_str());
}

void logError(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string text = vformat(format, ap);
    va_end(ap);
    std::fprintf(stderr, "cadrell-quor: error: %s\n", text.c_str());
}

std::string formatString(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string text = vformat(format, ap);
    va_end(ap);
    return text;
}

}  // namespace quor
