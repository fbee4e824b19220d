/*
 * Provides the fixtures the model tests share. ScopedModelsHome points HOME at a fresh temporary
 * folder so that ModelsFolder resolves inside it, sets or clears the model-server address
 * variable, and puts both variables back when it is destroyed. Its addFile and temporaryFiles
 * helpers work inside that folder, so a ScopedModelsHome must outlive the files it hands out.
 * runMessagesUntil pumps the JUCE message loop while a test waits on a condition. smallModelText
 * builds a model description with zero weights, smallModelFile passes it through
 * ModelFile::encrypt, and clickOn makes a plain left-click event.
 */
#include "models/ModelTestSupport.h"

#include <juce_events/juce_events.h>

#include "engine/ModelFile.h"
#include "models/ModelServer.h"
#include "models/ModelsFolder.h"

#include <cstdlib>
#include <stdexcept>

namespace testing_support
{
namespace
{
    // Builds a JSON array of count zeros, for example count 3 gives "[0,0,0]" and count 0 gives
    // "[]". The preallocation allows two bytes per element plus the brackets.
    juce::String zeros (int count)
    {
        juce::String text;
        text.preallocateBytes ((size_t) count * 2 + 2);
        text << "[";
        for (int i = 0; i < count; ++i)
            text << (i == 0 ? "0" : ",0");
        return text << "]";
    }

    // The leading null in batch_input_shape is the batch dimension. The shape is pasted in as
    // given, so "3,128" becomes [null,3,128].
    juce::String inputLayer (const juce::String& name, const juce::String& shape)
    {
        return R"({"class_name":"InputLayer","name":")" + name + R"(","config":{"name":")" + name
               + R"(","batch_input_shape":[null,)" + shape + R"(],"dtype":"float32"},"inbound_nodes":[]})";
    }

    // The layer is linear with a bias, and it is wired to the layer named by input through its
    // inbound node.
    juce::String denseLayer (const juce::String& name, int units, const juce::String& input)
    {
        return R"({"class_name":"Dense","name":")" + name + R"(","config":{"name":")" + name + R"(","units":)" + juce::String (units)
               + R"(,"activation":"linear","use_bias":true},"inbound_nodes":[[[")" + input + R"(",0,0,{}]]]})";
    }

    // Restores a variable to its earlier value only if it was set before, and otherwise removes
    // it, so a test that started without HOME leaves no HOME behind.
    void setVariable (const char* name, bool had, const juce::String& value)
    {
        if (had)
            ::setenv (name, value.toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }
} // namespace

ScopedModelsHome::ScopedModelsHome (const juce::String& serverAddress)
{
    // createTempFile only picks an unused name, so the directory has to be created explicitly.
    home = juce::File::createTempFile ("quelora-models-home");
    home.createDirectory();

    // getenv tells an unset variable apart from one set to an empty string, which the empty
    // default of getEnvironmentVariable cannot do.
    hadHome = std::getenv ("HOME") != nullptr;
    previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    hadServer = std::getenv (ModelServer::addressVariable) != nullptr;
    previousServer = juce::SystemStats::getEnvironmentVariable (ModelServer::addressVariable, {});

    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    // An empty address removes the variable altogether, so code under test sees no server
    // configured rather than an inherited one.
    if (serverAddress.isNotEmpty())
        ::setenv (ModelServer::addressVariable, serverAddress.toRawUTF8(), 1);
    else
        ::unsetenv (ModelServer::addressVariable);

    // Never let a test write into the real user's Models folder.
    if (! ModelsFolder::get().isAChildOf (home))
        throw std::runtime_error ("the Models folder does not follow HOME");
}

ScopedModelsHome::~ScopedModelsHome()
{
    // The variables are restored before the folder is deleted.
    setVariable ("HOME", hadHome, previousHome);
    setVariable (ModelServer::addressVariable, hadServer, previousServer);
    home.deleteRecursively();
}

juce::File ScopedModelsHome::modelsFolder() const
{
    return ModelsFolder::get();
}

juce::File ScopedModelsHome::addFile (const juce::String& relativePath, const juce::MemoryBlock& content) const
{
    const auto file = modelsFolder().getChildFile (relativePath);
    // replaceWithData needs the parent folder to exist, and relativePath may contain subfolders
    // such as "sub/a.mrvz2".
    file.getParentDirectory().createDirectory();
    file.replaceWithData (content.getData(), content.getSize());
    return file;
}

juce::File ScopedModelsHome::addFile (const juce::String& relativePath, const juce::String& text) const
{
    // Uses the UTF-8 byte count, so the terminating null is not written to the file.
    return addFile (relativePath, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

juce::StringArray ScopedModelsHome::temporaryFiles() const
{
    juce::StringArray names;
    // Non-recursive, so only temporary files directly in the Models folder are listed.
    for (const auto& file : modelsFolder().findChildFiles (juce::File::findFiles, false, "*" + juce::String (ModelsFolder::temporaryExtension)))
        names.add (file.getFileName());
    return names;
}

bool runMessagesUntil (const std::function<bool()>& condition, int timeoutMs)
{
    // The condition is checked before any waiting, so one that already holds returns true at once.
    // Otherwise each round dispatches messages for up to 5 ms.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

std::string smallModelText()
{
    // Band frames, strength and the two states in; a zero mask and zero states out. The strength
    // input is declared and left unused, as the slot only needs the shapes to fit.
    juce::String text;
    // Flattening the 3x128 frames gives 384 values, which is why the mask weights hold 384 * 128
    // zeros.
    text << R"({"architecture":{"class_name":"Functional","config":{"name":"small","layers":[)"
         << inputLayer ("frames", "3,128") << "," << inputLayer ("strength", "1,1") << "," << inputLayer ("state1", "128") << ","
         << inputLayer ("state2", "256") << ","
         << R"({"class_name":"Flatten","name":"flat","config":{"name":"flat","data_format":"channels_last"},"inbound_nodes":[[["frames",0,0,{}]]]},)"
         << denseLayer ("mask", 128, "flat") << "," << denseLayer ("next1", 128, "state1") << "," << denseLayer ("next2", 256, "state2")
         << R"(],"input_layers":[["frames",0,0],["strength",0,0],["state1",0,0],["state2",0,0]],)"
         << R"("output_layers":[["mask",0,0],["next1",0,0],["next2",0,0]]}},)"
         << R"("image_data_format":"channels_last","input_shapes":[[3,128],[1,1],[128],[256]],"output_shapes":[[128],[128],[256]],)"
         << R"("trainable_params":{"mask":{"weights":)" << zeros (384 * 128) << R"(,"bias":)" << zeros (128) << "},"
         << R"("next1":{"weights":)" << zeros (128 * 128) << R"(,"bias":)" << zeros (128) << "},"
         << R"("next2":{"weights":)" << zeros (256 * 256) << R"(,"bias":)" << zeros (256) << "}}}";
    return text.toStdString();
}

juce::MouseEvent clickOn (juce::Component& component, int numberOfClicks)
{
    const auto now = juce::Time::getCurrentTime();
    // The event sits at position zero with default pressure, and the component is both its event
    // component and its originator.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys::leftButtonModifier,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, {}, now, numberOfClicks, false);
}

juce::MemoryBlock smallModelFile()
{
    const auto text = smallModelText();
    return ModelFile::encrypt (juce::MemoryBlock (text.data(), text.size()));
}
} // namespace testing_support
