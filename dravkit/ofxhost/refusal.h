#pragma once
// Why no plug-in can be used in this process: stored once, read without a lock.
#include <string>

namespace dravkit::ofxhost {

// The first call wins; an empty text is stored as "this process hosts no plugin".
void setRefusalReason(const std::string& reason);
// Null while no reason is stored.
const std::string* refusalReason();

} // namespace dravkit::ofxhost
