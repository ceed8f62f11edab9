/*
 * Loads one neural amp model off the audio thread and runs it in place on mono blocks. Callers
 * store the path under pathLock, raise a request flag and signal wakeUp; the loader thread in
 * run() consumes the flags, builds and resets the model, picks a normalisation gain and publishes
 * it. With doubleBuffered set the model waits in the pending slot until the audio thread calls
 * handOverPendingModel(); otherwise the loader swaps it into the active slot itself. The audio
 * thread only try-locks, and each model it displaces waits in retiredModel for the loader to
 * delete.
 */
#include "rig/stages/NamStage.h"

#include "rig/stages/BuiltInModelLoudness.h"
#include "rig/stages/LastModelFolder.h"
#include "rig/stages/ModelBuildLock.h"
#include "rig/stages/ModelFromMemory.h"

#include "engine/model_loader.h"
#include "engine/slimmable.h"

#include <algorithm>
#include <cmath>

namespace
{
// How long the destructor's stopThread() waits for the loader to leave run(), which may be in the
// middle of a build.
constexpr int stopTimeoutMs = 5000;
// Share of the gap to the target gain that process() closes per sample: after 500 samples about
// 37% of a step is left, roughly 10 ms at 48 kHz.
constexpr float gainGlidePerSample = 0.002f;

// Relative paths would resolve against whatever the working folder is: treat them as missing.
bool namesExistingFile (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}

// Last path component without its final extension, so "Plexi.v2.nam" shows as "Plexi.v2"; the dot
// > 0 test keeps a name such as ".nam" whole.
juce::String shownFileName (const juce::String& path)
{
    const auto name = path.fromLastOccurrenceOf (juce::File::getSeparatorString(), false, false);
    const auto dot = name.lastIndexOfChar ('.');
    return dot > 0 ? name.substring (0, dot) : name;
}
} // namespace

NamStage::NamStage() : juce::Thread ("NAM-loader") {}

NamStage::~NamStage()
{
    // The loader waits on wakeUp with no timeout, so it must be woken after the exit flag is set
    // or stopThread would sit out its whole timeout.
    signalThreadShouldExit();
    wakeUp.signal();
    stopThread (stopTimeoutMs);
}

void NamStage::chooseFileAsync (juce::Component*)
{
    // Start folder: the current model's folder when that file exists, else the last folder picked
    // if it is still a directory, else the chooser's default.
    juce::File location;
    {
        const juce::ScopedLock lock (pathLock);
        if (namesExistingFile (path))
            location = juce::File (path).getParentDirectory();
        else if (juce::File::isAbsolutePath (lastModelFolder) && juce::File (lastModelFolder).isDirectory())
            location = juce::File (lastModelFolder);
    }

    chooser = std::make_unique<juce::FileChooser> ("Select a .nam model", location, "*.nam", true);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this] (const juce::FileChooser& chosen)
                          {
                              const auto file = chosen.getResult();
                              // A cancelled chooser returns a file that does not exist, so
                              // cancelling leaves the model and the last folder as they were.
                              if (! file.existsAsFile())
                                  return;
                              lastModelFolder = file.getParentDirectory().getFullPathName();
                              setModelFile (file.getFullPathName());
                          });
}

void NamStage::setModelFile (const juce::String& newPath)
{
    {
        const juce::ScopedLock lock (pathLock);
        path = newPath;
        loadPath = newPath;
    }
    // Cancels a queued unload and any clear still waiting for the audio thread, so the new model
    // is not retired as soon as it lands; clearing embeddedRequest matters because run() checks it
    // first.
    clearRequest = false;
    clearPending = false;
    fileRequest = true;
    embeddedRequest = false;
    startLoaderIfNeeded();
    wakeUp.signal();
}

void NamStage::clearModel()
{
    {
        const juce::ScopedLock lock (pathLock);
        path.clear();
        loadPath.clear();
    }
    fileRequest = false;
    embeddedRequest = false;
    clearRequest = true;
    startLoaderIfNeeded();
    wakeUp.signal();
}

void NamStage::setEmbeddedModels (std::vector<EmbeddedModel> models)
{
    embeddedModels = std::move (models);
}

void NamStage::selectEmbeddedModel (int index)
{
    // exchange both stores the index and returns the old one, so reselecting the current index,
    // like an out-of-range one, raises no request.
    if (index < 0 || index >= (int) embeddedModels.size() || selectedEmbeddedIndex.exchange (index) == index)
        return;
    embeddedRequest = true;
    fileRequest = false;
    wakeUp.signal();
}

void NamStage::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    // At least one float so the blocks are never empty, while scratchSize keeps the real size:
    // after prepare (rate, 0) every block stays dry.
    const auto scratchLength = (size_t) std::max (1, newBlockSize);
    inputScratch.free();
    outputScratch.free();
    inputScratch.calloc (scratchLength);
    outputScratch.calloc (scratchLength);
    scratchSize = newBlockSize;
    startLoaderIfNeeded();

    // A model built at 48000 Hz and 512 samples survives prepare (48000, 256) but is rebuilt for
    // 1024 samples or for 44100 Hz.
    if (newSampleRate == loadedRate.load() && newBlockSize <= loadedBlockSize.load())
        return;

    if (embeddedMode)
    {
        embeddedRequest = true;
        wakeUp.signal();
        return;
    }

    {
        const juce::ScopedLock lock (pathLock);
        if (! namesExistingFile (path))
            return;
        loadPath = path;
    }
    fileRequest = true;
    wakeUp.signal();
}

bool NamStage::isHandOverWaiting() const noexcept
{
    return pendingReady.load (std::memory_order_acquire) || clearPending.load (std::memory_order_acquire);
}

void NamStage::handOverPendingModel()
{
    // A clear outranks a pending model; unloadModel() dropped the pending one when it raised
    // clearPending.
    if (clearPending.load (std::memory_order_acquire))
        retireActiveModel();
    else if (pendingReady.load (std::memory_order_acquire))
        installPendingModel();
}

// Any busy lock, or an earlier retired model the loader has not deleted yet, returns without
// change and leaves clearPending set, so the next call retries.
void NamStage::retireActiveModel()
{
    const juce::SpinLock::ScopedTryLockType swap (swapLock);
    if (! swap.isLocked() || retiredModel != nullptr)
        return;

    const juce::SpinLock::ScopedTryLockType active (activeLock);
    if (! active.isLocked())
        return;

    retiredModel = std::move (activeModel);
    clearPending = false;
    hasModelFlag = false;
    retireRequest = true;
    wakeUp.signal();
}

void NamStage::installPendingModel()
{
    const juce::SpinLock::ScopedTryLockType swap (swapLock);
    if (! swap.isLocked())
        return;

    if (pendingModel == nullptr)
    {
        pendingReady = false;
        return;
    }

    // A retired model the loader has not freed yet holds up the next hand-over.
    if (retiredModel != nullptr)
        return;

    {
        const juce::SpinLock::ScopedTryLockType active (activeLock);
        if (! active.isLocked())
            return;

        // The displaced model, null if none was active, goes to retiredModel; the new targetGain
        // is reached by gliding, not at once.
        retiredModel = swapActiveModel (std::move (pendingModel), pendingGain, pendingBlockLimit);
    }
    pendingReady = false;
    activeModelRate = pendingModelRate;
    hasModelFlag = true;
    retireRequest = true;
    wakeUp.signal();
}

std::unique_ptr<nam::DSP> NamStage::swapActiveModel (std::unique_ptr<nam::DSP> next, float gain, int blockLimit)
{
    auto previous = std::move (activeModel);
    activeModel = std::move (next);
    targetGain = gain;
    activeBlockLimit = blockLimit;
    return previous;
}

void NamStage::process (float* samples, int numSamples)
{
    const juce::SpinLock::ScopedTryLockType active (activeLock);
    // Blocks larger than the scratch or the model's getMaxBufferSize() pass through untouched, as
    // does every block while no model is active.
    if (! active.isLocked() || activeModel == nullptr || numSamples <= 0 || numSamples > scratchSize
        || numSamples > activeBlockLimit)
        return;

    // The model reads and writes separate buffers, so the input is copied out before the result is
    // written back.
    std::copy_n (samples, numSamples, inputScratch.get());
    float* input = inputScratch.get();
    float* output = outputScratch.get();
    activeModel->process (&input, &output, numSamples);

    // smoothedGain carries over across models and the normalise switch: with target 2 and current
    // gain 1 the first sample gets 1.002.
    const auto target = normalise.load (std::memory_order_relaxed) ? targetGain : 1.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        smoothedGain += (target - smoothedGain) * gainGlidePerSample;
        samples[i] = smoothedGain * output[i];
    }
}

juce::String NamStage::getDisplayName() const
{
    const juce::ScopedLock lock (pathLock);
    const auto failed = errorText.isNotEmpty();

    // Embedded mode shows the loaded entry's name, or "Voice" when the index is out of range or
    // the name is empty.
    if (embeddedMode)
    {
        const auto index = loadedEmbeddedIndex.load();
        const auto name = juce::isPositiveAndBelow (index, (int) embeddedModels.size()) ? embeddedModels[(size_t) index].name
                                                                                      : juce::String();
        return (name.isEmpty() ? juce::String ("Voice") : name) + (failed ? "  (load failed)" : "");
    }

    if (path.isEmpty())
        return "No amp loaded";

    const auto name = shownFileName (path);
    if (! namesExistingFile (path))
        return name + "  (missing)";
    return name + (failed ? "  (load failed)" : "");
}

juce::String NamStage::getModelPath() const
{
    const juce::ScopedLock lock (pathLock);
    return path;
}

void NamStage::writeState (juce::ValueTree& tree) const
{
    const auto storedPath = getModelPath();
    // Every child with this tag is removed first, so repeated saves leave exactly one.
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).hasType (stateTag))
            tree.removeChild (i, nullptr);

    juce::ValueTree child (stateTag);
    child.setProperty ("path", storedPath, nullptr);
    tree.appendChild (child, nullptr);
}

void NamStage::readState (const juce::ValueTree& tree)
{
    auto child = tree.getChildWithName (stateTag);
    if (! child.isValid() && stateTag == "NAM_A")
        child = tree.getChildWithName ("NAM");
    if (! child.isValid())
        return;

    auto restoredPath = child.getProperty ("path").toString();
    const auto folder = child.getProperty ("folder").toString();
    const auto file = child.getProperty ("file").toString();
    // A child with no path but an absolute folder and a file name is joined into one path, the
    // file inside that folder.
    if (restoredPath.isEmpty() && folder.isNotEmpty() && file.isNotEmpty() && juce::File::isAbsolutePath (folder))
        restoredPath = juce::File (folder).getChildFile (file).getFullPathName();

    if (namesExistingFile (restoredPath))
    {
        setModelFile (restoredPath);
    }
    else if (restoredPath.isNotEmpty())
    {
        // Kept so the display names the missing file and the next save writes it back.
        const juce::ScopedLock lock (pathLock);
        path = restoredPath;
    }
}

void NamStage::startLoaderIfNeeded()
{
    if (! isThreadRunning())
        startThread();
}

void NamStage::run()
{
    while (! threadShouldExit())
    {
        // WaitableEvent stays signalled until waited on, so a request raised during a load makes
        // the next wait return at once.
        wakeUp.wait (-1);
        if (threadShouldExit())
            return;

        // Each wake deletes the retired model, then unloads, then runs one load; an embedded
        // request wins and leaves a file request raised.
        if (retireRequest.exchange (false))
            deleteRetiredModel();

        if (clearRequest.exchange (false))
            unloadModel();

        if (embeddedRequest.exchange (false))
        {
            loading = true;
            loadEmbeddedModel (selectedEmbeddedIndex.load());
            loading = false;
        }
        else if (fileRequest.exchange (false))
        {
            juce::String file;
            {
                const juce::ScopedLock lock (pathLock);
                file = loadPath;
            }
            loading = true;
            loadModelFile (file);
            loading = false;
        }
    }
}

// retired is declared before the lock, so the lock is released first and the model is deleted
// after, never while swapLock is held.
void NamStage::deleteRetiredModel()
{
    std::unique_ptr<nam::DSP> retired;
    const juce::SpinLock::ScopedLockType swap (swapLock);
    retired = std::move (retiredModel);
}

// Double-buffered, the pending model is dropped and clearPending makes the audio thread retire the
// active one; single-buffered, the active model is taken directly. Either way deletion follows the
// lock's release.
void NamStage::unloadModel()
{
    std::unique_ptr<nam::DSP> unloaded;
    if (doubleBuffered)
    {
        const juce::SpinLock::ScopedLockType swap (swapLock);
        unloaded = std::move (pendingModel);
        pendingReady = false;
        clearPending = true;
    }
    else
    {
        const juce::SpinLock::ScopedLockType active (activeLock);
        unloaded = std::move (activeModel);
        hasModelFlag = false;
    }
}

void NamStage::loadModelFile (const juce::String& file)
{
    if (! namesExistingFile (file))
        return;

    // Read once so the model is reset with the same rate and size that publish() records for
    // prepare()'s rebuild check.
    const auto rate = sampleRate.load();
    const auto size = blockSize.load();
    try
    {
        std::unique_ptr<nam::DSP> model;
        {
            const std::lock_guard<std::mutex> build (modelBuildLock);
            model = nam::load_model_file (file.toStdString(), false);
        }
        // A null model or an exception only records the error text; the current model keeps
        // playing.
        if (model == nullptr)
        {
            setErrorText ("loader returned null");
            return;
        }
        embeddedMode = false;
        finishModelLoad (std::move (model), rate, size, {});
    }
    catch (const std::exception& e)
    {
        setErrorText (e.what());
    }
}

void NamStage::loadEmbeddedModel (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) embeddedModels.size()))
        return;
    const auto& entry = embeddedModels[(size_t) index];
    if (entry.data == nullptr || entry.size <= 0)
        return;

    const auto rate = sampleRate.load();
    const auto size = blockSize.load();
    try
    {
        auto model = buildModelFromMemory (entry.data, entry.size);
        if (model == nullptr)
        {
            setErrorText ("embedded loader returned null");
            return;
        }
        embeddedMode = true;
        if (finishModelLoad (std::move (model), rate, size, entry.name) && ! doubleBuffered)
            loadedEmbeddedIndex = index;
    }
    catch (const std::exception& e)
    {
        setErrorText (e.what());
    }
}

bool NamStage::finishModelLoad (std::unique_ptr<nam::DSP> model, double rate, int size, const juce::String& name)
{
    // A stop request between steps drops the model here, on the loader.
    if (threadShouldExit())
        return false;

    // Slimmable models take the size clamped to 0..1, so a modelSize of 1.4 builds at 1.0.
    if (auto* slimmable = dynamic_cast<nam::SlimmableModel*> (model.get()))
        slimmable->setSlimmableSize (std::clamp (modelSize.load(), 0.0, 1.0));

    model->setPrewarmOnReset (true);
    model->reset (rate, size);
    if (threadShouldExit())
        return false;

    const auto gain = normalisationGain (*model, rate, size, name);
    if (threadShouldExit())
        return false;

    publish (std::move (model), gain, rate, size);
    setErrorText ({});
    return true;
}

float NamStage::normalisationGain (nam::DSP& model, double rate, int size, const juce::String& name)
{
    double gainDb = 0.0;
    const auto* builtIn = name.isNotEmpty() ? findBuiltInLoudness (name.toRawUTF8()) : nullptr;

    // Gain sources in order: a known built-in entry, a measurement, the model's stored loudness,
    // else unity.
    if (builtIn != nullptr && builtIn->known)
    {
        gainDb = loudnessGainDb (builtIn->loudnessDb, builtIn->peakDb);
    }
    else if (const auto measured = measureModelLoudness (model, rate, size); measured.valid)
    {
        gainDb = loudnessGainDb (measured.loudnessDb, (float) measured.peakDb);
        model.reset (rate, size); // no state of the test signal may remain
    }
    else if (model.hasLoudness())
    {
        // The stored loudness is moved toward -18 within 12 dB either way: -6 gives -12 dB, gain
        // about 0.25; -30 gives +12 dB, about 3.98.
        gainDb = std::clamp (-18.0 - model.getLoudness(), -12.0, 12.0);
    }
    else
    {
        return 1.0f;
    }
    return (float) std::pow (10.0, gainDb / 20.0);
}

void NamStage::publish (std::unique_ptr<nam::DSP> model, float gain, double rate, int size)
{
    const auto blockLimit = model->getMaxBufferSize();
    const auto modelRate = model->getExpectedSampleRate();
    std::unique_ptr<nam::DSP> replaced;

    // A pending model the audio thread has not taken yet is replaced and deleted here on the
    // loader, after swapLock is released.
    if (doubleBuffered)
    {
        const juce::SpinLock::ScopedLockType swap (swapLock);
        replaced = std::move (pendingModel);
        pendingModel = std::move (model);
        pendingGain = gain;
        pendingBlockLimit = blockLimit;
        pendingModelRate = modelRate;
        pendingReady = true;
    }
    else
    {
        {
            // The old model is deleted when this function returns; meanwhile the audio thread's
            // try-lock fails and that block stays dry.
            const juce::SpinLock::ScopedLockType active (activeLock);
            replaced = swapActiveModel (std::move (model), gain, blockLimit);
        }
        activeModelRate = modelRate;
        hasModelFlag = true;
    }
    loadedRate = rate;
    loadedBlockSize = size;
}

void NamStage::setErrorText (const juce::String& text)
{
    const juce::ScopedLock lock (pathLock);
    errorText = text;
}
