// Loads a built plug-in through JUCE's hosting layer, as a host application does,
// then checks what a host relies on: name, reported latency, and that an impulse comes out
// exactly that many samples later.
//   quelora_host_check VST3 <plug-in path> <expected latency> [--editor]
// With --editor (and a display) it also opens the plug-in's window.
//   quelora_host_check VST3 <plug-in path> <expected latency> --restore-models <model file>...
// restores, for each model file, a state that names it, as a project or preset from someone else
// would, and checks that the restore is quick and the plug-in then renders at its usual speed.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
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

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// Renders one second of noise; returns the time it took, or a negative value when the output is not finite.
double renderSecond (juce::AudioPluginInstance& instance, double rate, int blockSize)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (7);
    bool finite = true;
    const auto start = std::chrono::steady_clock::now();
    for (int done = 0; done < (int) rate; done += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 0.1f * (random.nextFloat() * 2.0f - 1.0f));
        instance.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                finite = finite && std::isfinite (buffer.getSample (ch, i));
    }
    const double seconds = secondsSince (start);
    return finite ? seconds : -1.0;
}

double peakResidentMegabytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss / 1024.0;
}

// A state from someone else may name any file as its model. Each restore must end quickly, keep memory
// bounded, and leave a plug-in that renders as fast as with the built-in model.
bool checkHostileModels (juce::AudioPluginInstance& instance, double rate, int blockSize, const juce::StringArray& modelFiles)
{
    constexpr double maxRestoreSeconds = 2.0;
    constexpr double maxResidentMegabytes = 500.0;
    // Generous against a loaded machine; a model that slips past the compute bound is orders of magnitude slower.
    constexpr double maxSlowdown = 4.0;

    // JUCE's VST3 hosting wraps the component's state (the plug-in's own blob, then the wrapper's
    // private data) in XML of its own, base64 encoded.
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    const auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* componentXml = hostXml != nullptr ? hostXml->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock component;
    if (componentXml == nullptr || ! component.fromBase64Encoding (componentXml->getAllSubText()) || component.getSize() < 9)
    {
        std::cerr << "the host's state holds no component state\n";
        return false;
    }
    const auto stateXml = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    const auto ownLength = 9 + (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (component.getData(), 4));
    if (stateXml == nullptr || ownLength > component.getSize())
    {
        std::cerr << "the plug-in's own state is not XML\n";
        return false;
    }
    const juce::MemoryBlock wrapperData (juce::addBytesToPointer (component.getData(), ownLength), component.getSize() - ownLength);

    renderSecond (instance, rate, blockSize);
    const double usual = renderSecond (instance, rate, blockSize);
    std::cout << "one second with the built-in model renders in " << usual << " s\n";

    bool ok = usual >= 0.0;
    for (const auto& file : modelFiles)
    {
        stateXml->setAttribute ("current_model", file);
        juce::MemoryBlock ownState;
        juce::AudioProcessor::copyXmlToBinary (*stateXml, ownState);
        ownState.append (wrapperData.getData(), wrapperData.getSize());
        componentXml->deleteAllTextElements();
        componentXml->addTextElement (ownState.toBase64Encoding());
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (*hostXml, state);

        const auto start = std::chrono::steady_clock::now();
        instance.setStateInformation (state.getData(), (int) state.getSize());
        const double restore = secondsSince (start);
        const double render = renderSecond (instance, rate, blockSize);
        const double resident = peakResidentMegabytes();
        const bool fine = restore < maxRestoreSeconds && render >= 0.0 && render < maxSlowdown * usual && resident < maxResidentMegabytes;
        std::cout << juce::File (file).getFileName() << ": restored in " << restore << " s, one second rendered in " << render
                  << " s, peak resident " << resident << " MB" << (fine ? "" : "  <-- too slow, too large or not finite") << "\n";
        ok = ok && fine;
    }
    return ok;
}

int check (const juce::String& formatName, const juce::String& path, int expectedLatency, bool openEditor,
           const juce::StringArray& hostileModels)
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

    if (! hostileModels.isEmpty())
    {
        const bool ok = checkHostileModels (*instance, rate, blockSize, hostileModels);
        instance->releaseResources();
        return ok ? 0 : 1;
    }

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
    const bool restoreModels = argc > 5 && juce::String (argv[4]) == "--restore-models";
    if (argc != 4 && ! openEditor && ! restoreModels)
    {
        std::cerr << "usage: quelora_host_check VST3 <plug-in path> <expected latency> [--editor | --restore-models <file>...]\n";
        return 2;
    }
    juce::StringArray hostileModels;
    if (restoreModels)
        for (int i = 5; i < argc; ++i)
            hostileModels.add (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[i])).getFullPathName());
    const juce::ScopedJuceInitialiser_GUI juce;
    return check (argv[1], juce::String::fromUTF8 (argv[2]), juce::String (argv[3]).getIntValue(), openEditor, hostileModels);
}
