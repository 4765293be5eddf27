// The follow-ups that run inside every edit of the open timeline.
#include "quor/anim/follow.h"
#include "quor/edit/followers.h"
#include "quor/app/quor_app.h"

namespace quor {

void QuorApp::watchCompound() {
    edit::FollowerHost host;
    host.hasTrackKeyframes = [](const Sequence& s) { return hasTrackKeys(s); };
    host.keyframesFollowClips = [](Sequence& s, const edit::ItemPlaces& places) { return keysFollowClips(s, places); };
    if (docServices.fillFollowerHost) docServices.fillFollowerHost(host);
    edit::installFollowers(document, std::move(host));
}

}  // namespace quor
