/*
 * Handles saving, importing and exporting presets from the editor. Save opens a three-way dialog
 * whose answer goes to handleSaveDialogResult. That method either restarts as Save As, or asks for
 * confirmation before overwriting a user preset through the processor or writing a factory
 * override file. Import and export go through an asynchronous file chooser held in presetChooser,
 * reading and writing state trees with StateXml. Every asynchronous callback holds a SafePointer
 * to the editor and does nothing if the editor was deleted before the dialog or chooser finished.
 */
#include "rig/editor/ZanthoRigAudioProcessorEditor.h"
#include "rig/processor/StateXml.h"

namespace
{
using SafeEditor = juce::Component::SafePointer<ZanthoRigAudioProcessorEditor>;

// Ids from here up are user presets; ids 1 to 999 are factory presets whose table index is id
// minus 1.
constexpr int firstUserPresetId = 1000;
const juce::String presetWildcard { "*.grunto" };

juce::String quoted (const juce::String& name) { return "\"" + name + "\""; }

/** The three-way question of the "Save" button; the window deletes itself when dismissed. */
void showSaveChoice (const juce::String& message, std::function<void (int)> onResult)
{
    auto* window = new juce::AlertWindow ("Save Preset", message, juce::MessageBoxIconType::NoIcon, nullptr);
    // Button results: 1 to overwrite, 2 to save as, 0 to cancel (also bound to Escape).
    window->addButton ("Overwrite", 1);
    window->addButton ("Save As...", 2);
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    window->enterModalState (true, juce::ModalCallbackFunction::create (std::move (onResult)), true);
}

void confirmOverwrite (const juce::String& title, const juce::String& message, std::function<void()> onConfirmed)
{
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, title, message, "Overwrite", "Cancel",
                                        nullptr, juce::ModalCallbackFunction::create ([onConfirmed] (int result) {
                                            // showOkCancelBox reports 1 for the first (Overwrite)
                                            // button, so Cancel or dismissal does nothing.
                                            if (result == 1)
                                                onConfirmed();
                                        }));
}
} // namespace

void ZanthoRigAudioProcessorEditor::promptSavePreset()
{
    // Id and name are copied now, so the dialog's answer applies to the preset selected when Save
    // was pressed even if the selection changes meanwhile.
    const auto id = selectedPresetId;
    const auto name = selectedPresetName;
    // With no preset selected (id 0, as after an import), the dialog is skipped and Save As opens
    // with an empty name.
    if (id < 1)
    {
        promptSaveAs ({});
        return;
    }

    // Factory ids lie below firstUserPresetId, so they get the message explaining that overwriting
    // stores a persistent edit.
    const auto message = id >= firstUserPresetId
                             ? "Overwrite " + quoted (name) + " or Save As a new preset?"
                             : quoted (name) + " is a FACTORY preset.\n"
                                   + "Overwrite it (your edit persists across reloads) or Save As a new preset?";
    showSaveChoice (message, [safe = SafeEditor (this), id, name] (int result) {
        if (safe != nullptr)
            safe->handleSaveDialogResult (result, id, name);
    });
}

void ZanthoRigAudioProcessorEditor::handleSaveDialogResult (int result, int presetId, const juce::String& name)
{
    if (result == 2)
    {
        promptSaveAs (name);
        return;
    }
    if (result != 1)
        return;

    SafeEditor safe (this);
    if (presetId >= firstUserPresetId)
    {
        confirmOverwrite ("Overwrite preset?",
                          "Replace the saved preset " + quoted (name) + " with your current settings?",
                          [safe, name] {
                              if (safe != nullptr)
                                  safe->overwriteUserPreset (name);
                          });
        return;
    }

    // Factory id to table index, so id 3 becomes index 2.
    const auto index = presetId - 1;
    confirmOverwrite ("Overwrite factory preset?",
                      "Persist your current settings as an override for " + quoted (name) + "?\n"
                          + "This replaces the factory recall for that preset "
                          + "(you can revert by deleting the override).",
                      [safe, index] {
                          if (safe != nullptr)
                              safe->writeFactoryOverride (index);
                      });
}

void ZanthoRigAudioProcessorEditor::overwriteUserPreset (const juce::String& name)
{
    if (rigProcessor.saveUserPreset (name))
        rebuildPresetCombo (name);
}

void ZanthoRigAudioProcessorEditor::writeFactoryOverride (int factoryIndex)
{
    const auto file = rigProcessor.getFactoryOverrideFile (factoryIndex);
    // An empty File means the processor gave no location for this index, so nothing is written.
    if (file == juce::File())
        return;
    // A missing parent folder is created; if creation fails, the write is abandoned.
    if (! file.getParentDirectory().isDirectory() && ! file.getParentDirectory().createDirectory().wasOk())
        return;
    // The preset lists are rebuilt only after a successful write.
    if (zantho::StateXml::writeStateFile (rigProcessor.createStateTree(), file))
        rebuildPresetCombo ({});
}

void ZanthoRigAudioProcessorEditor::promptSaveAs (const juce::String& suggestedName)
{
    auto* window = new juce::AlertWindow ("Save Preset As", "Name this preset:", juce::MessageBoxIconType::NoIcon,
                                          nullptr);
    window->addTextEditor ("name", suggestedName, {});
    window->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The window is deleted only after its callback has run, so the field can still be read there.
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create ([safe = SafeEditor (this), window] (int result) {
                                 // Return presses Save (result 1); the typed text is read from the
                                 // window, which is still alive here.
                                 if (result == 1 && safe != nullptr)
                                     safe->saveAsNamed (window->getTextEditorContents ("name"));
                             }),
                             true);
}

void ZanthoRigAudioProcessorEditor::saveAsNamed (const juce::String& typedName)
{
    // Trimmed first, so "  Lead  " is saved as "Lead" and a blank or all-space name saves nothing;
    // on success the rebuilt lists select the new name.
    const auto name = typedName.trim();
    if (name.isNotEmpty() && rigProcessor.saveUserPreset (name))
        rebuildPresetCombo (name);
}

juce::File ZanthoRigAudioProcessorEditor::presetChooserFolder() const
{
    const auto& last = rigProcessor.lastPresetFolder;
    // The remembered folder is used only when it is an absolute path to an existing directory;
    // otherwise the user's Documents folder is used.
    if (juce::File::isAbsolutePath (last) && juce::File (last).isDirectory())
        return juce::File (last);
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

juce::File ZanthoRigAudioProcessorEditor::defaultExportFile() const
{
    // Characters illegal in file names are removed; an empty result falls back to a fixed default
    // name.
    auto name = juce::File::createLegalFileName (selectedPresetName.trim());
    if (name.isEmpty())
        name = "Zantho Grunto Preset";
    return presetChooserFolder().getChildFile (name + ".grunto");
}

void ZanthoRigAudioProcessorEditor::importPreset()
{
    // Kept in a member so the chooser lives until its asynchronous callback has run; a later
    // import or export replaces it.
    presetChooser = std::make_unique<juce::FileChooser> ("Import preset", presetChooserFolder(), presetWildcard, true);
    presetChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                [safe = SafeEditor (this)] (const juce::FileChooser& chooser) {
                                    if (safe != nullptr)
                                        safe->importPresetFile (chooser.getResult());
                                });
}

void ZanthoRigAudioProcessorEditor::importPresetFile (const juce::File& file)
{
    // A cancelled chooser yields an empty File, which returns here.
    if (file == juce::File() || ! file.existsAsFile())
        return;
    // Reads with the size cap and the case-blind root check, and hands the tree over under the exact type.
    const auto tree = zantho::StateXml::readStateFile (file, rigProcessor.parameters.state.getType());
    // A file that cannot be read as a state tree gives an invalid tree and leaves the current
    // state unchanged.
    if (! tree.isValid())
        return;
    rigProcessor.applyState (tree, true);
    // Clears the selection without loading, so the button shows the placeholder and a later Save
    // goes straight to Save As.
    selectPreset (0, {}, false);
}

void ZanthoRigAudioProcessorEditor::exportPreset()
{
    presetChooser = std::make_unique<juce::FileChooser> ("Export preset", defaultExportFile(), presetWildcard, true);
    presetChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                    | juce::FileBrowserComponent::warnAboutOverwriting,
                                [safe = SafeEditor (this)] (const juce::FileChooser& chooser) {
                                    if (safe != nullptr)
                                        safe->exportPresetTo (chooser.getResult());
                                });
}

void ZanthoRigAudioProcessorEditor::exportPresetTo (juce::File file)
{
    if (file == juce::File())
        return;
    // Forces the extension: "Lead" becomes "Lead.grunto", and "Lead.txt" becomes "Lead.grunto".
    if (! file.hasFileExtension ("grunto"))
        file = file.withFileExtension ("grunto");

    // The folder is remembered so that presetChooserFolder opens the next chooser there.
    rigProcessor.lastPresetFolder = file.getParentDirectory().getFullPathName();
    file.getParentDirectory().createDirectory();
    zantho::StateXml::writeStateFile (rigProcessor.createStateTree(), file);
}
