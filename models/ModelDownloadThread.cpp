#include "models/ModelDownloadThread.h"

#include "engine/ModelFile.h"
#include "models/ModelServer.h"
#include "models/ModelsFolder.h"

#include <cstring>
#include <vector>

namespace
{
constexpr int blockSize = 8;
}

ModelDownloadThread::ModelDownloadThread (std::shared_ptr<ModelEntry> entryToFill, std::shared_ptr<DownloadControl> sharedControl)
    : juce::ThreadPoolJob ("Download thread"), entry (std::move (entryToFill)), control (std::move (sharedControl))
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
    if (! download())
        setProgress (ModelEntry::idle);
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
    {
        juce::FileOutputStream output (*temporaryFile, outputBufferSize);
        if (output.openedOk())
        {
            std::vector<char> chunk ((size_t) chunkSize);
            juce::int64 count = 0;
            bool failed = false;

            while (! stream->isExhausted())
            {
                if (stopRequested())
                {
                    failed = true;
                    break;
                }

                auto wanted = (juce::int64) chunkSize;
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
        }
    }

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
