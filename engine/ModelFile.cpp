/*
 * Reads and writes model files ciphered with Blowfish under a 20-character key the build defines.
 * Data is handled in 8-byte blocks, each taken as two little-endian 32-bit words. encrypt pads
 * with 1 to 8 bytes, each holding the pad length, and decrypt strips them. readModelText checks
 * the file, loads it, decrypts it and keeps the text up to the first zero byte.
 */
#include "engine/ModelFile.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <array>

#ifndef QUELORA_MODEL_KEY
 #error "QUELORA_MODEL_KEY must be defined by the build"
#endif

namespace ModelFile
{
namespace
{
    constexpr size_t blockSize = 8;
    constexpr size_t keyLength = 20;

    void writeLittleEndian (uint8_t* destination, juce::uint32 word) noexcept
    {
        for (int i = 0; i < 4; ++i)
            destination[i] = (uint8_t) (word >> (8 * i));
    }

    template <typename Operation>
    void applyBlocks (juce::MemoryBlock& data, Operation operation)
    {
        auto* bytes = static_cast<uint8_t*> (data.getData());
        // A trailing partial block would be left as is; encrypt never produces one, and decrypt
        // refuses such sizes.
        for (size_t offset = 0; offset + blockSize <= data.getSize(); offset += blockSize)
        {
            auto left = juce::ByteOrder::littleEndianInt (bytes + offset);
            auto right = juce::ByteOrder::littleEndianInt (bytes + offset + 4);
            operation (left, right);
            writeLittleEndian (bytes + offset, left);
            writeLittleEndian (bytes + offset + 4, right);
        }
    }
} // namespace

juce::MemoryBlock key()
{
    static_assert (sizeof (QUELORA_MODEL_KEY) - 1 == keyLength, "the model-file key has 20 characters");
    return juce::MemoryBlock (QUELORA_MODEL_KEY, keyLength);
}

void decrypt (juce::MemoryBlock& data)
{
    const auto size = data.getSize();
    // Data whose size is not a multiple of 8 stays untouched, still ciphered.
    if (size % blockSize != 0)
        return;

    const auto k = key();
    const juce::BlowFish cipher (k.getData(), (int) k.getSize());
    applyBlocks (data, [&cipher] (juce::uint32& l, juce::uint32& r) { cipher.decrypt (l, r); });

    if (size == 0)
        return;
    const auto padding = (size_t) static_cast<const uint8_t*> (data.getData())[size - 1];
    // With 16 bytes ending in 3, 13 remain; a last byte of 0 or above 8 leaves the size as it is.
    if (padding >= 1 && padding <= blockSize && padding <= size)
        data.setSize (size - padding);
}

juce::MemoryBlock encrypt (const juce::MemoryBlock& plainText)
{
    juce::MemoryBlock data (plainText);
    // Always 1 to 8 bytes: 13 bytes get 3 bytes of 3, and 16 bytes get a full block of 8s.
    const auto padding = blockSize - data.getSize() % blockSize;
    for (size_t i = 0; i < padding; ++i)
        data.append (std::array<uint8_t, 1> { (uint8_t) padding }.data(), 1);

    const auto k = key();
    const juce::BlowFish cipher (k.getData(), (int) k.getSize());
    applyBlocks (data, [&cipher] (juce::uint32& l, juce::uint32& r) { cipher.encrypt (l, r); });
    return data;
}

bool isAcceptableModelFile (const juce::File& file)
{
    return file.existsAsFile()
           && file.getFileExtension().equalsIgnoreCase (extension)
           && file.getSize() > 0 && file.getSize() <= maxFileSize;
}

juce::MemoryBlock readFileData (const juce::File& file)
{
    juce::MemoryBlock data;
    // An unacceptable file or a failed load yields an empty block, which decrypt and textOf turn
    // into empty text.
    if (isAcceptableModelFile (file) && ! file.loadFileAsData (data))
        data.reset();
    return data;
}

std::string textOf (const juce::MemoryBlock& decrypted)
{
    const auto* bytes = static_cast<const char*> (decrypted.getData());
    const auto length = std::find (bytes, bytes + decrypted.getSize(), '\0') - bytes;
    return std::string (bytes, (size_t) length);
}

std::string readModelText (const juce::File& file)
{
    auto data = readFileData (file);
    decrypt (data);
    return textOf (data);
}
} // namespace ModelFile
