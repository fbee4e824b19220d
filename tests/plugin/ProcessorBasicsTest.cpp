#include <gtest/gtest.h>

#include "plugin/LunaroAudioProcessor.h"
#include "support/TestSignals.h"

TEST (Processor, ConstructsWithBuiltInModel)
{
    auto p = testing_support::makeProcessor();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "Quelora");
}
