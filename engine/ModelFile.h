#pragma once

#include <juce_core/juce_core.h>

#include "inference/Limits.h"

#include <string>

/**
    Model files: a model text padded with n bytes of value n (1 … 8) to a multiple of 8, then
    Blowfish-encrypted block by block (ECB), each 8-byte block read as two little-endian words.
*/
namespace ModelFile
{
inline constexpr const char* extension = ".mrvz2";
/** Model files above this size are refused unread: the text inside could not be read anyway, and
    reading and decrypting a larger file would hold a state restore for seconds. */
inline constexpr juce::int64 maxFileSize = (juce::int64) quelora::inference::maxModelTextSize + 8;

/** The 20-byte key every reader and writer of model files uses (a build setting). */
juce::MemoryBlock key();

/** Decrypts in place and drops the padding, following the readers' rules: a length that is not a
    multiple of 8 is left as it is; a last byte outside 1 … 8 keeps every byte. */
void decrypt (juce::MemoryBlock& data);

/** Pads and encrypts model text into model-file bytes. */
juce::MemoryBlock encrypt (const juce::MemoryBlock& plainText);

/** Whether a path names an existing regular model file of acceptable size. */
bool isAcceptableModelFile (const juce::File& file);

/** The raw bytes of an acceptable model file; empty when the file is not acceptable or unreadable. */
juce::MemoryBlock readFileData (const juce::File& file);

/** Decrypted bytes as model text: it ends at the first zero byte. */
std::string textOf (const juce::MemoryBlock& decrypted);

/** The model text of a file, or an empty string when it cannot be read. */
std::string readModelText (const juce::File& file);
} // namespace ModelFile
