// Loads a built plug-in through JUCE's hosting layer, as a host application does,
// then checks what a host relies on: name, reported latency, and that an impulse comes out
// exactly that many samples later.
//   quelora_host_check VST3 <plug-in path> <expected latency> [--editor]
// With --editor (and a display) it also opens the plug-in's window.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
// Opens the plug-in's own window on the desktop, as a host does when the user asks for it, and checks that it
// shows at its size (needs a display).
bool checkEditor (juce::AudioPluginInstance& instance)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
    if (editor == nullptr)
    {
        std::cerr << "the plug-in made no editor\n";
        return false;
    }
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setTopLeftPosition (100, 100);
    editor->setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);

    const auto size = editor->getBounds().getBottomRight() - editor->getPosition();
    const bool showing = editor->isShowing() && editor->getPeer() != nullptr;
    std::cout << "editor " << size.x << " x " << size.y << (showing ? ", showing" : ", not showing") << "\n";
    instance.editorBeingDeleted (editor.get());
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    return showing && size == juce::Point<int> (550, 460);
}

int check (const juce::String& formatName, const juce::String& path, int expectedLatency, bool openEditor)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::AudioPluginFormat* format = nullptr;
    for (auto* f : formats.getFormats())
        if (f->getName() == formatName)
            format = f;
    if (format == nullptr)
    {
        std::cerr << "no " << formatName << " hosting in this build\n";
        return 1;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, path);
    if (found.isEmpty())
    {
        std::cerr << "no plug-in found in " << path << "\n";
        return 1;
    }

    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    juce::String error;
    auto instance = formats.createPluginInstance (*found[0], rate, blockSize, error);
    if (instance == nullptr)
    {
        std::cerr << "cannot instantiate: " << error << "\n";
        return 1;
    }

    instance->setPlayConfigDetails (2, 2, rate, blockSize);
    instance->prepareToPlay (rate, blockSize);
    // Plug-ins announce a latency change through the host's message loop.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    const int latency = instance->getLatencySamples();

    constexpr int impulseAt = 10000;
    const int total = impulseAt + latency + 4 * blockSize;
    std::vector<float> output ((size_t) total, 0.0f);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int offset = 0; offset < total; offset += blockSize)
    {
        buffer.clear();
        if (impulseAt >= offset && impulseAt < offset + blockSize)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, impulseAt - offset, 0.5f);
        instance->processBlock (buffer, midi);
        for (int i = 0; i < blockSize && offset + i < total; ++i)
            output[(size_t) (offset + i)] = buffer.getSample (0, i);
    }
    instance->releaseResources();

    bool editorOk = true;
    if (openEditor)
        editorOk = checkEditor (*instance);

    const auto peak = (int) (std::max_element (output.begin(), output.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }) - output.begin());
    std::cout << formatName << " in JUCE's host: " << found[0]->name << ", latency " << latency
              << ", impulse out after " << (peak - impulseAt) << " samples\n";
    const bool ok = found[0]->name == "Quelora" && latency == expectedLatency && peak - impulseAt == expectedLatency && editorOk;
    return ok ? 0 : 1;
}
} // namespace

int main (int argc, char* argv[])
{
    const bool openEditor = argc == 5 && juce::String (argv[4]) == "--editor";
    if (argc != 4 && ! openEditor)
    {
        std::cerr << "usage: quelora_host_check VST3 <plug-in path> <expected latency> [--editor]\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    return check (argv[1], juce::String::fromUTF8 (argv[2]), juce::String (argv[3]).getIntValue(), openEditor);
}
