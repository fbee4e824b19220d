#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

/**
    What the fuzzers feed from outside, one function per way in. Each takes any bytes, must
    neither crash nor trip a sanitizer or a JUCE assertion, and checks what must hold afterwards.
    The libFuzzer programs (tests/fuzz/main, one per target) call them; the corpus replay test calls them on
    every saved input in the normal test run.
*/
namespace fuzz_targets
{
/** Receives a broken expectation; the default prints it and aborts, as a fuzzer needs. */
void setFailureHandler (std::function<void (const std::string&)> handler);

/** Makes a JUCE assertion a failure (JUCE only logs them when built with JUCE_LOG_ASSERTIONS). */
void trapJuceAssertions();

/** Frees the processor the state-blob target keeps between inputs. */
void release();

/** A host's state blob: restore, then a few blocks of audio; outputs finite, parameters in range. */
void stateBlob (const uint8_t* data, size_t size);

/** A model text: parse; when it loads, two runs on the same inputs agree. */
void modelText (const uint8_t* data, size_t size);

/** Model-file bytes: decrypt and unpad; any bytes survive encrypting and decrypting unchanged. */
void modelFile (const uint8_t* data, size_t size);

/** A model-list answer: parse, then the Models-folder checks on every name and address. */
void modelList (const uint8_t* data, size_t size);

/** The user settings file's bytes: read; what is read has named keys within the limit and reads
    back the same once written. */
void settingsFile (const uint8_t* data, size_t size);
} // namespace fuzz_targets
