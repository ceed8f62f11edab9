/*
 * Tests SkinManager, the shared object that loads a ".wsz" skin into an atlas, stores its path
 * under "skinPath" in the application settings file, and announces each change to its listeners.
 * The fixture writes one archive with a pledit.txt and one with only a readme, and deletes the
 * settings file so every test starts with no stored skin. It reads that settings file back
 * directly as XML to see what the manager saved. It also counts change callbacks, which only
 * arrive after the message loop runs. The tests cover loading and clearing, how one instance is
 * shared and rebuilt, and stored boolean flags.
 */
#include "ui/lookandfeel/SkinManager.h"
#include "SkinFiles.h"

#include <gtest/gtest.h>

using namespace skintest;
using zanthoskin::SkinManager;

namespace
{
// The listener base is private so that only listenTo can register this fixture.
class SkinChoice : public ::testing::Test, private juce::ChangeListener
{
protected:
    SkinChoice()
    {
        folder.createDirectory();
        writeArchive (skin, { { "pledit.txt", textBlock ("Normal=#00ff00") } });
        writeArchive (useless, { { "readme.txt", textBlock ("nothing here") } });
        settingsFile().deleteFile();
    }

    ~SkinChoice() override { folder.deleteRecursively(); }

    // storedValue only sees the manager's writes if these options point at the same file the
    // manager saves to.
    static juce::File settingsFile()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Zantho";
        options.filenameSuffix = "settings";
        options.folderName = "Tarnwick";
        return options.getDefaultFile();
    }

    // A missing or unreadable file and a missing key return different markers, so a test can tell
    // them apart.
    static juce::String storedValue (const juce::String& key)
    {
        const auto xml = juce::XmlDocument::parse (settingsFile());
        if (xml == nullptr)
            return "<no file>";
        for (auto* value : xml->getChildIterator())
            if (value->getStringAttribute ("name") == key)
                return value->getStringAttribute ("val");
        return "<absent>";
    }

    void listenTo (SkinManager& manager) { manager.addChangeListener (this); }
    // Change messages are delivered asynchronously. Running the loop for 50 ms lets any pending
    // message reach changeListenerCallback.
    void deliverMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); }

    int changes = 0;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // A fresh folder that does not exist yet, so leftovers from an earlier run cannot affect the
    // test.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("skin-manager", {});
    juce::File skin = folder.getChildFile ("Lime.wsz");
    juce::File useless = folder.getChildFile ("Empty.wsz");

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
};
} // namespace

TEST_F (SkinChoice, StoresTheChosenSkinAndAnnouncesEveryChange)
{
    auto manager = SkinManager::getInstance();
    EXPECT_EQ (manager->getAtlas(), nullptr);
    listenTo (*manager);

    manager->setSkin (skin);
    ASSERT_NE (manager->getAtlas(), nullptr);
    EXPECT_EQ (manager->getAtlas()->name, "Lime");
    // The key is checked before any messages are delivered, which shows it is written during
    // setSkin itself.
    EXPECT_EQ (storedValue ("skinPath"), skin.getFullPathName()) << "saved at once";
    deliverMessages();
    EXPECT_EQ (changes, 1);

    // An archive that yields no usable skin clears the atlas and removes the stored key, just as
    // no skin would.
    manager->setSkin (useless);
    EXPECT_EQ (manager->getAtlas(), nullptr) << "an archive that gives nothing is like None";
    EXPECT_EQ (storedValue ("skinPath"), "<absent>");

    manager->setSkin (skin);
    manager->setSkin (juce::File());
    EXPECT_EQ (manager->getAtlas(), nullptr);
    EXPECT_EQ (storedValue ("skinPath"), "<absent>");
    deliverMessages();
    // Three setSkin calls were made since the last delivery: the useless archive, the skin, and no
    // file. They arrive as a single callback, which brings the total to 2.
    EXPECT_EQ (changes, 2) << "changes before delivery arrive once";
    // Removed so the shared manager keeps no pointer to this fixture after the fixture is
    // destroyed.
    manager->removeAllChangeListeners();
}

TEST_F (SkinChoice, SharesOneManagerAndRestoresTheSkinInANewOne)
{
    {
        auto first = SkinManager::getInstance();
        // While one holder is alive, getInstance hands back that same object.
        EXPECT_EQ (SkinManager::getInstance(), first);
        first->setSkin (skin);
    }

    auto restored = SkinManager::getInstance();
    ASSERT_NE (restored->getAtlas(), nullptr) << "the last holder let go, so the file was read again";
    // Releasing the last holder makes the next getInstance build a new manager, which reads the
    // stored path again.
    restored.reset();

    // With the skin file gone, the new manager has no atlas, but the saved path is kept.
    ASSERT_TRUE (skin.deleteFile());
    auto withoutSkin = SkinManager::getInstance();
    EXPECT_EQ (withoutSkin->getAtlas(), nullptr);
    EXPECT_EQ (storedValue ("skinPath"), skin.getFullPathName()) << "the key stays for when the file comes back";
}

TEST_F (SkinChoice, KeepsViewFlags)
{
    auto manager = SkinManager::getInstance();
    EXPECT_FALSE (manager->getBool ("nerd.amp"));
    manager->setBool ("nerd.amp", true);
    // Flags are saved right away, as "1" or "0".
    EXPECT_EQ (storedValue ("nerd.amp"), "1");
    manager->setBool ("nerd.amp", false);
    EXPECT_EQ (storedValue ("nerd.amp"), "0");
    EXPECT_FALSE (manager->getBool ("nerd.amp"));
}
