#pragma once
// The value grammar that the master output and the tracks share: the
// keyframe form NUMBER@TIME of the animatable controls and the static
// controls of an output. Both only read and check the text; what they hand
// back is an edit of the output record, applied when it is committed.

#include <functional>
#include <string>

#include "dravkit/sequence/records.h"

namespace quor {

template <typename Output>
using OutputChange = std::function<void(Output&)>;

// "on", "yes", "1" and "off", "no", "0", exact; false for any other word.
bool booleanWord(const std::string& text, bool& out);
// The whole text as one finite number; false for an empty text, trailing
// characters, an infinity or a NaN.
bool wholeNumber(const std::string& text, double& out);
// The output channel that a control key names ("volume" is "volumeDb");
// false when it names none.
bool outputChannelOf(const std::string& key, std::string& channel);

// False when the value holds no "@" (nothing written); otherwise true with
// either an edit or a reason.
template <typename Output>
bool outputKeyframe(const std::string& key, const std::string& value, double fps, OutputChange<Output>& edit,
                    std::string& reason);
// True with an edit, false with a reason.
template <typename Output>
bool outputControl(const std::string& key, const std::string& value, OutputChange<Output>& edit, std::string& reason);

extern template bool outputKeyframe<dravkit::sequence::MasterOutput>(const std::string&, const std::string&, double,
                                                                     OutputChange<dravkit::sequence::MasterOutput>&,
                                                                     std::string&);
extern template bool outputKeyframe<dravkit::sequence::Track>(const std::string&, const std::string&, double,
                                                              OutputChange<dravkit::sequence::Track>&, std::string&);
extern template bool outputControl<dravkit::sequence::MasterOutput>(const std::string&, const std::string&,
                                                                    OutputChange<dravkit::sequence::MasterOutput>&,
                                                                    std::string&);
extern template bool outputControl<dravkit::sequence::Track>(const std::string&, const std::string&,
                                                             OutputChange<dravkit::sequence::Track>&, std::string&);

}  // namespace quor
