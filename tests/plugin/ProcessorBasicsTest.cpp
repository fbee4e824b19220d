/*
 * Builds a processor through the plug-in factory and checks that every model slot of engine 0
 * holds the built-in model and is not loading. It then runs four frames of noise magnitudes
 * through each slot with the reduction cap set to 3. Each mask bin must be finite and lie within
 * [-3, 3]. For a given frame, every slot must give exactly the same mask as slot 0.
 */
#include <gtest/gtest.h>

#include "engine/ModelBands.h"
#include "engine/ModelSlot.h"
#include "plugin/LunaroAudioProcessor.h"
#include "support/TestSignals.h"

#include <algorithm>
#include <array>
#include <cmath>

TEST (Processor, ConstructsWithBuiltInModel)
{
    auto p = testing_support::makeProcessor();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "Quelora");
    EXPECT_EQ (p->getCurrentModelName(), ModelSlot::builtInName);

    // Loud, uneven frames (white noise magnitudes), so no run is skipped as silence.
    const auto magnitudes = testing_support::noise (4 * ModelBands::numModelledBins, 1.0f, 11);
    // Low enough that the built-in network's louder bands meet it.
    constexpr float cap = 3.0f;
    // Holds slot 0's mask for each of the four frames, so that later slots can be compared with it
    // frame by frame.
    std::array<std::array<float, ModelBands::numModelledBins>, 4> firstSlotMasks {};

    auto& slots = p->getEngine (0).modelSlots;
    for (size_t s = 0; s < slots.size(); ++s)
    {
        ASSERT_NE (slots[s], nullptr) << "slot " << s;
        auto& slot = *slots[s];
        EXPECT_TRUE (slot.hasModel()) << "slot " << s;
        EXPECT_FALSE (slot.isLoading()) << "slot " << s;
        EXPECT_EQ (slot.getName(), ModelSlot::builtInName) << "slot " << s;

        // The cap goes into every band before the first run, so the ±cap bounds checked below hold
        // for every bin.
        std::fill (std::begin (slot.bandMaxRed), std::end (slot.bandMaxRed), cap);
        for (int frame = 0; frame < 4; ++frame)
        {
            std::array<float, ModelBands::numModelledBins> bins {}, mask {};
            for (size_t j = 0; j < bins.size(); ++j)
                bins[j] = std::abs (magnitudes[(size_t) frame * bins.size() + j]);
            // Filling the mask with NaN first means any bin that runModel leaves unwritten fails
            // the isfinite check.
            mask.fill (std::nanf (""));
            slot.runModel (bins.data(), mask.data(), 0.5f);
            for (size_t j = 0; j < mask.size(); ++j)
            {
                ASSERT_TRUE (std::isfinite (mask[j])) << "slot " << s << " frame " << frame << " bin " << j;
                ASSERT_GE (mask[j], -cap) << "slot " << s << " frame " << frame << " bin " << j;
                ASSERT_LE (mask[j], cap) << "slot " << s << " frame " << frame << " bin " << j;
            }
            // Every slot runs the same network from the same start.
            if (s == 0)
                firstSlotMasks[(size_t) frame] = mask;
            else
                ASSERT_EQ (mask, firstSlotMasks[(size_t) frame]) << "slot " << s << " frame " << frame;
        }
    }
}
