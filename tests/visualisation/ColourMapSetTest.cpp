/*
 * Checks the colour map set in two steps. First, each map has its expected entry count, its
 * entries vector matches that count, and every component lies in [0, 1]. Second, sampled inferno
 * and magma entries must equal fixed reference values, and the two maps may share only their first
 * entry.
 */
#include <gtest/gtest.h>

#include "visualisation/ColourMapSet.h"

#include <string>

namespace
{
// Pairs a map with a name for SCOPED_TRACE and the count of entries it must have.
struct Named
{
    const char* name;
    const ColourMapSet::Map* map;
    int entries;
};
} // namespace

TEST (ColourMapSet, EveryMapHasItsCountAndComponentsWithinUnitRange)
{
    const ColourMapSet maps;
    // The expected counts are 256 for inferno and magma, 9 for rainbow and 3 for teal.
    const Named all[] = { { "inferno", &maps.inferno, 256 }, { "magma", &maps.magma, 256 }, { "rainbow", &maps.rainbow, 9 }, { "teal", &maps.teal, 3 } };
    for (const auto& m : all)
    {
        SCOPED_TRACE (m.name);
        EXPECT_EQ (m.map->count, m.entries);
        EXPECT_EQ ((int) m.map->entries.size(), m.map->count);
        for (const auto& e : m.map->entries)
            for (float c : { e.r, e.g, e.b })
            {
                EXPECT_GE (c, 0.0f);
                EXPECT_LE (c, 1.0f);
            }
    }
}

TEST (ColourMapSet, PublishedMapsMatchTheirReferenceEntries)
{
    const ColourMapSet maps;
    struct Case
    {
        const char* name;
        const ColourMapSet::Map* map;
        int index;
        float r, g, b;
    };
    const Case cases[] = {
        { "inferno", &maps.inferno, 0, 0.001462f, 0.000466f, 0.013866f },
        { "inferno", &maps.inferno, 1, 0.002267f, 0.001270f, 0.018570f },
        { "inferno", &maps.inferno, 64, 0.341500f, 0.062325f, 0.429425f },
        { "inferno", &maps.inferno, 128, 0.735683f, 0.215906f, 0.330245f },
        { "inferno", &maps.inferno, 192, 0.978422f, 0.557937f, 0.034931f },
        { "inferno", &maps.inferno, 255, 0.988362f, 0.998364f, 0.644924f },
        { "magma", &maps.magma, 0, 0.001462f, 0.000466f, 0.013866f },
        { "magma", &maps.magma, 1, 0.002258f, 0.001295f, 0.018331f },
        { "magma", &maps.magma, 64, 0.316654f, 0.071690f, 0.485380f },
        { "magma", &maps.magma, 128, 0.716387f, 0.214982f, 0.475290f },
        { "magma", &maps.magma, 192, 0.986700f, 0.535582f, 0.382210f },
        { "magma", &maps.magma, 255, 0.987053f, 0.991438f, 0.749504f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.name) + " " + std::to_string (c.index));
        // All listed indices lie within 0..255, which the count test checks against the entries'
        // size.
        const auto& e = c.map->entries[(size_t) c.index];
        // The nearest floats to the six-decimal literals, so exact equality holds.
        EXPECT_EQ (e.r, c.r);
        EXPECT_EQ (e.g, c.g);
        EXPECT_EQ (e.b, c.b);
    }

    // Two entries count as the same only if all three components are exactly equal.
    const auto same = [] (const ColourMapSet::Entry& a, const ColourMapSet::Entry& b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    EXPECT_TRUE (same (maps.inferno.entries[0], maps.magma.entries[0]));
    // Each entry from 1 to 255 must differ from its counterpart in at least one component.
    for (size_t i = 1; i < 256; ++i)
        EXPECT_FALSE (same (maps.inferno.entries[i], maps.magma.entries[i])) << "entry " << i;
}
