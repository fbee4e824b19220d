#include "editor/UserSettingsFile.h"

#include "engine/UntrustedFile.h"
#include "engine/UntrustedText.h"

namespace
{
constexpr const char* fileTag = "PROPERTIES";
constexpr const char* valueTag = "VALUE";
constexpr const char* nameAttribute = "name";
constexpr const char* valueAttribute = "val";

// A value stored as XML (which the file form allows, though none of ours is) nests a few levels
// below PROPERTIES and VALUE.
constexpr UntrustedText::XmlLimits limits { UserSettingsFile::maxFileBytes, 8, 1 + UserSettingsFile::maxKeys, 16 };

// The single-line form JUCE's own reader uses, with an empty line break instead of none: JUCE writes
// its line break, null in that form, for an element that follows text inside another, and such a
// file would crash the window.
juce::XmlElement::TextFormat elementValueFormat()
{
    auto format = juce::XmlElement::TextFormat().singleLine().withoutHeader();
    format.newLineChars = "";
    return format;
}
} // namespace

UserSettingsFile::UserSettingsFile (const juce::File& settingsFile) : juce::PropertySet (false), file (settingsFile)
{
    if (const auto bytes = UntrustedFile::readRegularFile (file, maxFileBytes))
        if (const auto values = parse (*bytes))
            getAllProperties().addArray (*values);   // not a change: nothing to write
}

UserSettingsFile::~UserSettingsFile()
{
    saveIfNeeded();
}

std::optional<juce::StringPairArray> UserSettingsFile::parse (std::string_view bytes)
{
    const auto xml = UntrustedText::parseXml (bytes, limits);
    if (xml == nullptr || xml->getTagName() != fileTag)
        return std::nullopt;

    // Read as juce::PropertiesFile reads its XML form, so files it wrote read the same.
    juce::StringPairArray values (false);
    for (auto* value : xml->getChildIterator())
    {
        if (value->getTagName() != valueTag)
            continue;
        const auto name = value->getStringAttribute (nameAttribute);
        if (name.isEmpty())
            continue;
        const auto* child = value->getFirstChildElement();
        values.set (name, child != nullptr ? child->toString (elementValueFormat()) : value->getStringAttribute (valueAttribute));
    }
    return values;
}

std::string UserSettingsFile::toText (const juce::StringPairArray& values)
{
    // Every value goes in the "val" attribute, which every reader of the form takes. JUCE's writer
    // stores a value that parses as XML as an element instead, which would mean parsing it unchecked.
    juce::XmlElement doc (fileTag);
    for (int i = 0; i < values.size(); ++i)
    {
        auto* e = doc.createNewChildElement (valueTag);
        e->setAttribute (nameAttribute, values.getAllKeys()[i]);
        e->setAttribute (valueAttribute, values.getAllValues()[i]);
    }
    return doc.toString().toStdString();
}

bool UserSettingsFile::saveIfNeeded()
{
    stopTimer();
    const juce::ScopedLock scopedLock (getLock());
    if (! needsWriting)
        return true;
    if (UntrustedFile::replaceFile (file, toText (getAllProperties())))
        needsWriting = false;
    return ! needsWriting;
}

void UserSettingsFile::propertyChanged()
{
    needsWriting = true;
    startTimer (UserSettings::millisecondsBeforeSaving);
}

void UserSettingsFile::timerCallback()
{
    saveIfNeeded();
}
