// Scripted points over the rows the panel laid out in its last frame.
#include <algorithm>
#include <cstdlib>

#include "quor/timeline/timeline.h"

namespace quor {

namespace {

// The row of the track with that label, when it shows between the ruler and
// the scroll strip; rows of a sequence whose track count changed since the
// frame are never read.
const Timeline::Row* shownRow(const Timeline& timeline, const Timeline::Sequence& sequence, const std::string& label) {
    if (timeline.rows.size() != sequence.tracks.size()) return nullptr;
    const float top = timeline.rowsTop, bottom = timeline.rowsTop + timeline.rowsHeight;
    for (std::size_t i = 0; i < timeline.rows.size(); ++i) {
        const Timeline::Row& row = timeline.rows[i];
        if (row.height <= 0 || row.y + row.height <= top || row.y >= bottom) continue;
        if (sequence.trackLabel(sequence.tracks[i]) == label) return &row;
    }
    return nullptr;
}

}  // namespace

bool Timeline::trackPointAt(const Sequence& sequence, const std::string& label, double frame, double fraction,
                            float& x, float& y) const {
    if (framesPerPoint <= 0) return false;
    const Row* row = shownRow(*this, sequence, label);
    if (!row) return false;
    const float at = xOfFrame(frame);
    if (!(at >= lanesX && at <= lanesX + lanesWidth)) return false;
    x = at;
    y = row->y + float(std::clamp(fraction, 0.02, 0.98)) * row->height;
    return true;
}

bool Timeline::headerPoint(const Sequence& sequence, const std::string& labelAndFraction, float& x, float& y) const {
    const std::size_t caret = labelAndFraction.find('^');
    const std::string label = labelAndFraction.substr(0, caret);
    const double fraction =
        caret == std::string::npos ? 0.5 : std::clamp(std::strtod(labelAndFraction.c_str() + caret + 1, nullptr), 0.0, 1.0);
    const Row* row = shownRow(*this, sequence, label);
    if (!row) return false;
    x = lanesX - kHeaderWidth / 2;
    y = row->y + float(fraction) * row->height;
    return true;
}

}  // namespace quor
