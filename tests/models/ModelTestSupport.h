#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>

namespace testing_support
{
/**
    Points the Models folder (through HOME) at a fresh temporary folder and sets or
    clears the model-server address, restoring both afterwards.
*/
class ScopedModelsHome
{
public:
    explicit ScopedModelsHome (const juce::String& serverAddress = {});
    ~ScopedModelsHome();

    juce::File modelsFolder() const;
    /** Writes bytes to a file below the Models folder (creating folders) and returns it. */
    juce::File addFile (const juce::String& relativePath, const juce::MemoryBlock& content) const;
    juce::File addFile (const juce::String& relativePath, const juce::String& text) const;
    /** The names of the download jobs' temporary files ("<name>.<random>.temp") in the folder. */
    juce::StringArray temporaryFiles() const;

private:
    juce::File home;
    juce::String previousHome, previousServer;
    bool hadHome = false, hadServer = false;
};

/** Runs the message loop until the condition holds or the time is up; returns the condition. */
bool runMessagesUntil (const std::function<bool()>& condition, int timeoutMs);

/** A small model text that fits the model slots (zero weights, so it outputs zeros). */
std::string smallModelText();

/** The bytes a model file of smallModelText() holds. */
juce::MemoryBlock smallModelFile();

/** A plain left click on a component, for handlers that take the event but do not read it. */
juce::MouseEvent clickOn (juce::Component& component, int numberOfClicks = 1);
} // namespace testing_support
