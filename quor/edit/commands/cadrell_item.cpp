// The selected Auto Cadrell item: Cut To another song source, and Explode.

#include "dravkit/log.h"
#include "dravkit/sequence/records.h"
#include "quor/app/quor_app.h"

namespace quor {

using dravkit::sequence::Item;
using dravkit::sequence::ItemKind;
using dravkit::sequence::Sequence;

const Item* QuorApp::selectedCadrellItem() const {
    if (timeline.selection.size() != 1) return nullptr;
    const Item* item = document.live.findItem(*timeline.selection.begin());
    return item && item->kind == ItemKind::cadrell ? item : nullptr;
}

std::string QuorApp::cutCadrellTo(const std::string& reference, const std::string& via) {
    const Item* item = selectedCadrellItem();
    if (!item) return "no Auto Cadrell selected";
    const std::string id = item->id;
    const std::vector<CutToTarget> targets = cadrellCutToTargets(document.live, *item);
    const CutToTarget* target = nullptr;
    for (const CutToTarget& t : targets)
        if (t.reference == reference) {
            target = &t;
            break;
        }
    if (!target || !target->usable) return "nothing to cut " + id + " to: " + reference;
    if (target->current) return id + " cuts to " + reference + " already";
    document.commitStep("Cut " + id + " to " + reference, [&](Sequence& s) {
        if (Item* x = s.findItem(id)) x->cadrell.audioRef = reference;
    });
    dravkit::logMessage("cadrell", "Cut To (%s): %s cuts to %s now (%s)", via.c_str(), id.c_str(), reference.c_str(),
                        target->label.c_str());
    return id + " cuts to " + reference;
}

std::vector<MenuEntry> QuorApp::cutToMenu() const {
    std::vector<MenuEntry> entries;
    const Item* item = selectedCadrellItem();
    if (!item) return entries;
    for (const CutToTarget& t : cadrellCutToTargets(document.live, *item))
        entries.push_back({t.label, "cadrell.cutto=" + t.reference, t.usable, t.current, t.separatorBefore, {}});
    return entries;
}

bool QuorApp::canExplodeCadrell() const {
    const Item* item = selectedCadrellItem();
    if (!item || !editServices.cadrellResult || !editServices.cadrellReady) return false;
    double atStart = 0;
    return editServices.cadrellResult(item->id, atStart) && editServices.cadrellReady(item->id);
}

std::string QuorApp::explodeCadrell(const std::string& via) {
    const Item* item = selectedCadrellItem();
    if (!item) return "no Auto Cadrell selected";
    const std::string id = item->id;
    if (editServices.explode && editServices.explode(id)) {
        dravkit::logMessage("cadrell", "Explode Cadrell (%s): %s", via.c_str(), id.c_str());
        return "Explode Cadrell: " + id;
    }
    return "Explode Cadrell: " + id + "'s clips have no sources yet";
}

}  // namespace quor
