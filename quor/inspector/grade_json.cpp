#include "quor/inspector/grade_json.h"

namespace quor {

dravkit::ui::ColorGrade gradeOfClip(const dravkit::sequence::ClipPart& clip) { return gradeFromJson(clip.color); }

}  // namespace quor
