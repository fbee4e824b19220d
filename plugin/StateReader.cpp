#include "plugin/StateReader.h"

#include "engine/UntrustedText.h"

namespace StateReader
{
namespace
{
    constexpr juce::uint32 magic = 0x21324356;   // "VC2!"
    constexpr int headerBytes = 8;
    constexpr UntrustedText::XmlLimits limits { (size_t) maxBlobBytes, 8, 4096, 64 };

    // ValueTree::fromXml asserts on text elements and decodes "base64:" attributes into binary
    // properties (an empty name asserts); a parameter tree has neither. It also keeps an attribute
    // given twice as two properties of one name, of which only the first is ever checked or used
    // while both are saved again.
    bool hasPlainAttributes (const juce::XmlElement& element)
    {
        for (int i = 0; i < element.getNumAttributes(); ++i)
        {
            const auto name = element.getAttributeName (i);
            if (name.startsWith ("base64:"))
                return false;
            for (int j = 0; j < i; ++j)
                if (element.getAttributeName (j) == name)
                    return false;
        }
        return true;
    }

    bool isParameterTree (const juce::XmlElement& root, const juce::String& stateType)
    {
        if (! root.getTagName().equalsIgnoreCase (stateType) || ! hasPlainAttributes (root))
            return false;
        for (const auto* child = root.getFirstChildElement(); child != nullptr; child = child->getNextElement())
            if (child->isTextElement() || child->getTagName() != "PARAM" || ! child->hasAttribute ("id")
                || child->getFirstChildElement() != nullptr || ! hasPlainAttributes (*child))
                return false;
        return true;
    }
} // namespace

std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes, const juce::String& stateType)
{
    if (data == nullptr || sizeInBytes <= headerBytes || sizeInBytes > maxBlobBytes + headerBytes + 1)
        return nullptr;
    if (juce::ByteOrder::littleEndianInt (data) != magic)
        return nullptr;
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return nullptr;

    const std::string_view text (static_cast<const char*> (data) + headerBytes, (size_t) std::min (sizeInBytes - headerBytes, length));
    auto xml = UntrustedText::parseXml (text, limits);
    if (xml == nullptr || ! isParameterTree (*xml, stateType))
        return nullptr;
    return xml;
}
} // namespace StateReader
