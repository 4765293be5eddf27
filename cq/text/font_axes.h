#pragma once
// A text layer's variation axis values applied to its face, and the axes a
// face offers the Motion Editor's sliders.

#include "cq/text/text_services.h"
#include "quor/motion/text_faces.h"

#include <optional>
#include <string>
#include <vector>

namespace dravkit::sequence {
class Json;
}
namespace quor::motion {

struct Composition;
struct TextDocument;

// The face's reference with the values of `values` (an object of axis tags
// and numbers, "va") set on its variable axes, clamped to their ranges; each
// value set is added to `description` as "wght 900", comma separated. Other
// members, fixed axes and static faces change nothing. Empty without a face.
std::optional<cq::text::FaceReference> applyFontAxes(const cq::text::Face* face, const dravkit::sequence::Json* values,
                                                     std::string& description);

// The variable axes of the face a layer's text names, each with the value
// the layer's "va" gives it (clamped), else the face's own.
std::vector<FontAxis> fontAxes(const Composition& composition, const TextDocument& document);

}  // namespace quor::motion
