#pragma once
// Hands the toolkit's interface fonts this platform's font layer: Mac font
// paths served by the own collections or by what fontconfig finds.

namespace cq::text {

// Installs it as the toolkit's font files (UI thread; once is enough).
void installInterfaceFontFiles();

}  // namespace cq::text
