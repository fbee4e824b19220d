#include "models/ModelDownloadThread.h"

#include "engine/ModelFile.h"
#include "engine/ModelSlot.h"
#include "inference/Model.h"
#include "models/ModelServer.h"
#include "models/ModelsFolder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr int blockSize = 8;
}

ModelDownloadThread::ModelDownloadThread (std::shared_ptr<ModelEntry> entryToFill, std::shared_ptr<DownloadControl> sharedControl,
                                          MinimumRate rate)
    : juce::ThreadPoolJob ("Download thread"), entry (std::move (entryToFill)), control (std::move (sharedControl)), minimumRate (rate)
{
    const std::lock_guard<std::mutex> lock (entryMutex);
    name = entry->name;
}

ModelDownloadThread::~ModelDownloadThread()
{
    control->release (name);
    entry->downloading.store (false);
}

juce::ThreadPoolJob::JobStatus ModelDownloadThread::runJob()
{
    // An earlier attempt's failure no longer holds.
    setProgress (ModelEntry::idle);
    if (! download())
        setProgress (stopRequested() ? ModelEntry::idle : ModelEntry::failed);
    return jobHasFinished;
}

bool ModelDownloadThread::stopRequested()
{
    return shouldExit() || control->isCancelled();
}

void ModelDownloadThread::setProgress (int percent)
{
    const std::lock_guard<std::mutex> lock (entryMutex);
    entry->progress.store (percent);
}

void ModelDownloadThread::removeStaleTemporaryFiles (const juce::File& folder) const
{
    // What an interrupted download of this model left behind; a file still being written by
    // another window's job is recent and stays.
    const auto cutoff = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*" + juce::String (ModelsFolder::temporaryExtension)))
    {
        const auto base = file.getFileName().dropLastCharacters ((int) std::strlen (ModelsFolder::temporaryExtension));
        const bool ofThisModel = base.equalsIgnoreCase (name) || base.upToLastOccurrenceOf (".", false, false).equalsIgnoreCase (name);
        if (ofThisModel && file.getLastModificationTime() < cutoff)
            file.deleteFile();
    }
}

bool ModelDownloadThread::holdsModel (const juce::File& file, juce::int64 size) const
{
    // What the model slots would do with the file: decrypt it and parse it into a network of the
    // slots' shape. A page of HTML, a cut-off file or a model of another shape is no model.
    juce::MemoryBlock data;
    if (size <= 0 || size > ModelFile::maxFileSize || file.getSize() != size || ! file.loadFileAsData (data) || (juce::int64) data.getSize() != size)
        return false;
    ModelFile::decrypt (data);
    const auto text = ModelFile::textOf (data);
    if (text.empty())
        return false;
    try
    {
        ModelSlot::parseModel (text, &control->cancelFlag());
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool ModelDownloadThread::download()
{
    juce::String address;
    {
        const std::lock_guard<std::mutex> lock (entryMutex);
        address = entry->path.trim();
    }

    // Names and addresses come from the server: refuse anything that would write outside the
    // Models folder or fetch from somewhere other than an https server, before touching the disk.
    // Each job writes its own ".temp" file: two windows or plug-in instances may fetch the same
    // model at once, and neither may move the other's half-written file into place.
    // The shared system generator is not thread-safe: each job seeds its own.
    juce::Random random;
    const auto temporaryFile = ModelsFolder::fileFor (name, "." + juce::String::toHexString (random.nextInt64()) + ModelsFolder::temporaryExtension);
    const auto modelFile = ModelsFolder::fileFor (name, ModelFile::extension);
    if (! temporaryFile || ! modelFile || ! ModelServer::isAcceptableAddress (address))
        return false;

    auto stream = ModelServer::open (
        address,
        nullptr,
        [this] (juce::WebInputStream* s)
        {
            if (attachedStream != nullptr)
                control->detach (attachedStream);
            attachedStream = s;
            if (s != nullptr)
                control->attach (s);
        },
        [this] { return stopRequested(); });

    if (stream == nullptr)
        return false;
    // The stream must leave the pool's list of cancellable streams before it is destroyed.
    const juce::ScopeGuard detachStream { [this]
    {
        if (attachedStream != nullptr)
            control->detach (attachedStream);
        attachedStream = nullptr;
    } };

    const auto totalLength = stream->getTotalLength();
    if (totalLength == 0 || totalLength > ModelFile::maxFileSize)
        return false;

    const auto folder = ModelsFolder::get();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;
    removeStaleTemporaryFiles (folder);

    bool complete = false;
    juce::int64 received = 0;
    {
        juce::FileOutputStream output (*temporaryFile, outputBufferSize);
        if (output.openedOk())
        {
            // A read returns only once it has all it asked for, so a read of one second's worth
            // at the minimum rate keeps the rate checked at least that often at any slower rate.
            const auto readSize = std::max (blockSize, minimumRate.bytesPerSecond);
            std::vector<char> chunk ((size_t) readSize);
            juce::int64 count = 0;
            bool failed = false;
            auto windowStart = juce::Time::getMillisecondCounter();
            juce::int64 windowStartCount = 0;
            if (totalLength > 0)
                setProgress (0);

            while (! stream->isExhausted())
            {
                if (stopRequested())
                {
                    failed = true;
                    break;
                }

                auto wanted = (juce::int64) readSize;
                if (totalLength > 0)
                    wanted = std::min (wanted, totalLength - count);
                const auto got = stream->read (chunk.data(), (int) wanted);
                if (got < 0 || (got > 0 && ! output.write (chunk.data(), (size_t) got)))
                {
                    failed = true;
                    break;
                }
                count += got;
                if (count > ModelFile::maxFileSize)
                {
                    failed = true;
                    break;
                }
                if (totalLength > 0)
                    setProgress ((int) ((float) count / (float) totalLength * progressScale));

                if (totalLength > 0 && count >= totalLength)
                    break;
                if (got == 0)
                    break;

                // A server that trickles never trips the network's own time-out.
                const auto now = juce::Time::getMillisecondCounter();
                if (now - windowStart >= (juce::uint32) minimumRate.windowMs)
                {
                    const auto elapsedMs = (juce::int64) (now - windowStart);
                    if ((count - windowStartCount) * 1000 < (juce::int64) minimumRate.bytesPerSecond * elapsedMs)
                    {
                        failed = true;
                        break;
                    }
                    windowStart = now;
                    windowStartCount = count;
                }
            }

            // With a length, exactly the announced bytes; without one, only a stream that ended
            // without an error. Model files are whole cipher blocks, never empty.
            if (totalLength > 0)
                failed = failed || count != totalLength;
            else
                failed = failed || stream->isError();
            failed = failed || stopRequested() || count == 0 || count % blockSize != 0;

            output.flush();
            complete = ! failed && output.getStatus().wasOk();
            received = count;
        }
    }

    if (complete)
        complete = holdsModel (*temporaryFile, received) && ! stopRequested();
    if (complete)
        complete = temporaryFile->replaceFileIn (*modelFile);

    if (! complete)
    {
        temporaryFile->deleteFile();
        return false;
    }

    const std::lock_guard<std::mutex> lock (entryMutex);
    entry->available.store (true);
    return true;
}
