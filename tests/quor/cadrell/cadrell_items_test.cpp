// What the items' runtime answers of one item: its state and its song's beats.
#include "quor/cadrell/cadrell_items.h"

#include <gtest/gtest.h>

#include "dravkit/beats/beat_records.h"
#include "quor/cadrell/cadrell_entry.h"

namespace {

TEST(CadrellItems, StateAndBeatsOfAnItem) {
    quor::CadrellItems items;
    EXPECT_EQ(items.stateOf("cad"), nullptr);
    EXPECT_EQ(items.beatsOf("cad"), nullptr);

    auto entry = std::make_shared<quor::CadrellEntry>();
    entry->state = quor::CadrellEntry::kReady;
    items.entries["cad"] = entry;
    EXPECT_EQ(items.stateOf("cad"), entry.get());
    EXPECT_EQ(items.stateOf("other"), nullptr);

    // A result still tracking has no beats yet.
    auto result = std::make_shared<quor::CadrellResult>();
    result->state = quor::CadrellResult::kTracking;
    items.results["cad"] = result;
    EXPECT_EQ(items.beatsOf("cad"), nullptr);

    auto beats = std::make_shared<dravkit::TrackBeatResult>();
    beats->downbeats = {1.0, 3.0};
    result->beatTrack = beats;
    const auto shared = items.beatsOf("cad");
    EXPECT_EQ(shared.get(), beats.get());  // shared, not copied
    EXPECT_EQ(items.beatsOf("other"), nullptr);
}

}  // namespace
