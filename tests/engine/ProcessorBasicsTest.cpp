/*
 * Checks that a processor built by the test helper exists and reports its expected name.
 */
#include <gtest/gtest.h>

#include "engine/LunaroAudioProcessor.h"
#include "support/TestSignals.h"

TEST (Processor, ConstructsWithBuiltInModel)
{
    auto p = testing_support::makeProcessor();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "Quelora");
}
