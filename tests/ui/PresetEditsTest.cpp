/*
 * Checks PresetEdits: the compact duration labels, adding a typed preset to a Config's preset
 * list, and removing one. Each case starts from a fresh Config so earlier edits do not leak into
 * it.
 */
#include "app/ui/settings/PresetEdits.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace wyndlark::ui {
namespace {

TEST(PresetEditsTest, CompactLabelsHaveNoSpaces) {
    // Labels join units without spaces: 5400 s is 1h30m, 90000 s is 1d1h, and anything under a
    // minute (30 s) reads <1m.
    for (const auto& [seconds, label] : {std::pair<double, const char*>{1800, "30m"},
                                         {5400, "1h30m"},
                                         {86400, "1d"},
                                         {2592000, "30d"},
                                         {30, "<1m"},
                                         {90000, "1d1h"}}) {
        EXPECT_EQ(PresetEdits::compactLabel(seconds), label) << seconds;
    }
}

// Traced: "90" reads as 90 minutes (5400 s) and the whole list is sorted; "1h30" does not parse
// and changes nothing; "2h" already exists, so the list keeps its unsorted order; "31d" parses but
// is refused with an error and does not clear the field.
TEST(PresetEditsTest, AnAddSortsTheWholeListAndRefusesWhatItCannotTake) {
    const std::vector<double> stored = {7200, 1800};
    const struct {
        const char* typed;
        bool parses;
        std::optional<QString> error;
        std::vector<double> presets;
    } cases[] = {
        {"90", true, std::nullopt, {1800, 5400, 7200}},
        {"1h 30m", true, std::nullopt, {1800, 5400, 7200}},
        {"1h30", false, std::nullopt, {7200, 1800}},
        {"2h", true, std::nullopt, {7200, 1800}},
        {"30d", true, std::nullopt, {1800, 7200, 2592000}},
        {"31d", true, "Presets cannot exceed 30d.", {7200, 1800}},
    };
    for (const auto& c : cases) {
        Config config;
        config.presets = stored;
        config.defaultPreset = 7200;
        const auto added = PresetEdits::add(config, c.typed);
        EXPECT_EQ(added.has_value(), c.parses) << c.typed;
        if (added) {
            EXPECT_EQ(added->error, c.error) << c.typed;
            EXPECT_EQ(added->clearsField, !c.error) << c.typed;
        }
        EXPECT_EQ(config.presets, c.presets) << c.typed;
    }
}

// Every entry equal to 3600 goes, and the default stays 3600 even though the list no longer holds
// it; removing the last entry leaves an empty list.
TEST(PresetEditsTest, RemovingDropsEveryEqualEntryAndLeavesTheDefault) {
    Config config;
    config.presets = {3600, 1800, 3600};
    config.defaultPreset = 3600;
    PresetEdits::remove(config, 3600);
    EXPECT_EQ(config.presets, std::vector<double>{1800});
    EXPECT_EQ(config.defaultPreset, 3600);
    PresetEdits::remove(config, 1800);
    EXPECT_TRUE(config.presets.empty());
}

} // namespace
} // namespace wyndlark::ui
