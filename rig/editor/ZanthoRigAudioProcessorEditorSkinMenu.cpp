/*
 * Handles the skin and cabinet menus: it builds popup menus, launches asynchronous file choosers
 * and applies their results to the skin manager or to a convolver. Every async callback holds a
 * SafePointer to the editor and does nothing if the editor was deleted before the menu or chooser
 * answered. A loaded file also records its folder on the processor, in lastSkinFolder or
 * lastIrFolder, so the next chooser opens there. Each IR load or clear ends in refreshIrLabels.
 */
#include "rig/editor/ZanthoRigAudioProcessorEditor.h"

namespace
{
using SafeEditor = juce::Component::SafePointer<ZanthoRigAudioProcessorEditor>;

// Menu item IDs. Listed skins take IDs from 100 up, one per file, so they cannot clash with the
// two fixed items.
constexpr int loadSkinItem = 1;
constexpr int noSkinItem = 2;
constexpr int firstListedSkinItem = 100;
constexpr int loadCabItem = 1;
constexpr int clearCabItem = 2;
const juce::String irWildcard { "*.wav;*.aiff;*.aif;*.flac" };

// The choosers open files only, not folders.
constexpr auto openFiles = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

bool isExistingFolder (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) && juce::File (path).isDirectory();
}

juce::String cabChooserTitle (bool ampB)
{
    return ampB ? "Select Amp B cab IR (.wav/.aiff)" : "Select Amp A cab IR (.wav/.aiff)";
}
} // namespace

// The reverb IR buttons load or clear directly, while each cab button opens a small menu for its
// own amp.
void ZanthoRigAudioProcessorEditor::wireImpulseResponseButtons()
{
    loadIrButton.onClick = [this] { loadIrInto (rigProcessor.springIr, "Select a reverb IR (.wav/.aiff)"); };
    clearIrButton.onClick = [this] {
        rigProcessor.springIr.clearImpulseResponse();
        refreshIrLabels();
    };
    cabIrButtonA.onClick = [this] { showCabMenu (false); };
    cabIrButtonB.onClick = [this] { showCabMenu (true); };
}

// Lists .wsz files directly inside the skins folder, without searching subfolders.
juce::Array<juce::File> ZanthoRigAudioProcessorEditor::listSkinFiles()
{
    return zanthoskin::SkinManager::getSkinsFolder().findChildFiles (juce::File::findFiles, false, "*.wsz");
}

juce::PopupMenu ZanthoRigAudioProcessorEditor::buildSkinMenu (const juce::Array<juce::File>& skins) const
{
    juce::PopupMenu menu;
    menu.addItem (loadSkinItem, "Load .wsz skin...");
    // "None" is enabled only while a skin atlas is loaded.
    menu.addItem (noSkinItem, "None (default Zantho skin)", skinManager->getAtlas() != nullptr);
    if (! skins.isEmpty())
        menu.addSeparator();
    for (int index = 0; index < skins.size(); ++index)
        menu.addItem (firstListedSkinItem + index, skins[index].getFileNameWithoutExtension());
    return menu;
}

void ZanthoRigAudioProcessorEditor::showSkinMenu()
{
    const auto skins = listSkinFiles();
    // The skins array is captured by value, so the result index maps onto the same list the menu
    // showed even if the folder changes while the menu is open.
    buildSkinMenu (skins).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&skinButton),
                                         [safe = SafeEditor (this), skins] (int result) {
                                             if (safe != nullptr)
                                                 safe->handleSkinMenuResult (result, skins);
                                         });
}

juce::File ZanthoRigAudioProcessorEditor::skinChooserFolder() const
{
    const auto& last = rigProcessor.lastSkinFolder;
    // Falls back to the skins folder when the remembered folder is not an absolute path to an
    // existing directory.
    return isExistingFolder (last) ? juce::File (last) : zanthoskin::SkinManager::getSkinsFolder();
}

void ZanthoRigAudioProcessorEditor::handleSkinMenuResult (int result, const juce::Array<juce::File>& skins)
{
    // Result 0, a dismissed menu, matches no branch: 0 - 100 is negative and fails
    // isPositiveAndBelow. Result 103 selects skins[3].
    if (result == loadSkinItem)
    {
        // The callback keeps its own chooser alive until it has run.
        auto chooser = std::make_shared<juce::FileChooser> ("Load a .wsz skin", skinChooserFolder(), "*.wsz", true);
        chooser->launchAsync (openFiles, [safe = SafeEditor (this), chooser] (const juce::FileChooser& done) {
            if (safe != nullptr)
                safe->chooseSkinFile (done.getResult());
        });
    }
    else if (result == noSkinItem)
    {
        skinManager->setSkin ({});
    }
    else if (juce::isPositiveAndBelow (result - firstListedSkinItem, skins.size()))
    {
        skinManager->setSkin (skins[result - firstListedSkinItem]);
    }
}

void ZanthoRigAudioProcessorEditor::chooseSkinFile (const juce::File& file)
{
    // A cancelled chooser returns a default File, which is ignored, as is a file that has since
    // vanished.
    if (file == juce::File() || ! file.existsAsFile())
        return;
    rigProcessor.lastSkinFolder = file.getParentDirectory().getFullPathName();
    skinManager->setSkin (file);
}

juce::PopupMenu ZanthoRigAudioProcessorEditor::buildCabMenu (bool ampB) const
{
    const auto& cabinet = ampB ? rigProcessor.cabB : rigProcessor.cabA;
    juce::PopupMenu menu;
    menu.addItem (loadCabItem, ampB ? "Load Amp B cab IR..." : "Load Amp A cab IR...");
    // Clear is enabled only while that cabinet holds a response.
    menu.addItem (clearCabItem, "Clear", cabinet.hasResponse());
    return menu;
}

void ZanthoRigAudioProcessorEditor::showCabMenu (bool ampB)
{
    buildCabMenu (ampB).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (ampB ? &cabIrButtonB
                                                                                              : &cabIrButtonA),
                                       [safe = SafeEditor (this), ampB] (int result) {
                                           if (safe != nullptr)
                                               safe->handleCabMenuResult (result, ampB);
                                       });
}

void ZanthoRigAudioProcessorEditor::handleCabMenuResult (int result, bool ampB)
{
    auto& cabinet = ampB ? rigProcessor.cabB : rigProcessor.cabA;
    if (result == loadCabItem)
    {
        loadIrInto (cabinet, cabChooserTitle (ampB));
    }
    else if (result == clearCabItem)
    {
        cabinet.clearImpulseResponse();
        refreshIrLabels();
    }
}

// Opens in the folder of the target's current IR if it exists, then in the last IR folder used,
// and otherwise passes a default File.
juce::File ZanthoRigAudioProcessorEditor::irChooserFolder (const IrConvolution& target) const
{
    const auto path = target.getPath();
    if (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
        return juce::File (path).getParentDirectory();
    if (isExistingFolder (rigProcessor.lastIrFolder))
        return juce::File (rigProcessor.lastIrFolder);
    return {};
}

void ZanthoRigAudioProcessorEditor::loadIrInto (IrConvolution& target, const juce::String& title)
{
    // The chooser dies with the editor and drops its callback then, so no answer reaches a convolver
    // whose processor may be gone.
    irChooser = std::make_unique<juce::FileChooser> (title, irChooserFolder (target), irWildcard, true);
    irChooser->launchAsync (openFiles, [safe = SafeEditor (this), &target] (const juce::FileChooser& chooser) {
        if (safe != nullptr)
            safe->loadIrFile (target, chooser.getResult());
    });
}

void ZanthoRigAudioProcessorEditor::loadIrFile (IrConvolution& target, const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return;
    // The folder is remembered before the load is attempted, so it is kept whatever the load does.
    rigProcessor.lastIrFolder = file.getParentDirectory().getFullPathName();
    target.loadImpulseResponse (file.getFullPathName());
    refreshIrLabels();
}
