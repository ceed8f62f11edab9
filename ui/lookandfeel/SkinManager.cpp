/*
 * Keeps one skin manager per process, restores the remembered skin when it is built and stores the
 * choice in a per-user XML properties file. getInstance hands out a shared_ptr while remembering
 * it only through a weak_ptr, so the manager and its atlas live while some caller holds it.
 * setSkin swaps the atlas, updates or removes the stored path and broadcasts a change, after which
 * listeners read getAtlas.
 */
#include "ui/lookandfeel/SkinManager.h"

namespace zanthoskin
{
namespace
{
const juce::String skinPathKey { "skinPath" };

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Zantho";
    options.filenameSuffix = "settings";
    options.folderName = "Tarnwick";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // Writes are otherwise delayed by 3000 ms; setSkin and setBool call saveIfNeeded so their
    // changes are written at once.
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}
} // namespace

std::shared_ptr<SkinManager> SkinManager::getInstance()
{
    // The lock makes the check and the creation one step, so two callers cannot each build a
    // manager while none exists.
    static juce::SpinLock lock;
    static std::weak_ptr<SkinManager> lastMade;

    const juce::SpinLock::ScopedLockType scoped (lock);
    if (auto existing = lastMade.lock())
        return existing;
    auto made = std::make_shared<SkinManager>();
    lastMade = made;
    return made;
}

SkinManager::SkinManager()
{
    settings.setStorageParameters (settingsOptions());
    const auto path = settings.getUserSettings()->getValue (skinPathKey);
    // A stored path that is relative or no longer names a file leaves the manager without a skin,
    // and the stored value is left as it is.
    if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
        currentAtlas = SkinAtlas::loadWsz (juce::File (path));
}

SkinManager::~SkinManager()
{
    currentAtlas.reset();
    settings.closeFiles();
}

juce::File SkinManager::getSkinsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Zantho").getChildFile ("Skins");
}

void SkinManager::setSkin (const juce::File& archive)
{
    currentAtlas = SkinAtlas::loadWsz (archive);
    // A failed load erases the stored path, so the next start does not try that archive again.
    if (currentAtlas != nullptr)
        settings.getUserSettings()->setValue (skinPathKey, archive.getFullPathName());
    else
        settings.getUserSettings()->removeValue (skinPathKey);
    settings.saveIfNeeded();
    sendChangeMessage();
}

bool SkinManager::getBool (const juce::String& key)
{
    return settings.getUserSettings()->getBoolValue (key, false);
}

void SkinManager::setBool (const juce::String& key, bool value)
{
    settings.getUserSettings()->setValue (key, value);
    settings.saveIfNeeded();
}
} // namespace zanthoskin
