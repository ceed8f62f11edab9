/*
 * Builds and refreshes the two model loader strips: each strip's on toggle, chooser button, name
 * label and level and pan knobs are bound to processor parameters, and the choose button opens
 * either a file chooser or a small load/unload menu for its NamStage. refreshLoaderName rebuilds
 * the name text from the stage's loading state, display name and a sample-rate warning.
 * stepNamFile moves a stage to the previous or next model file in the current model's folder,
 * keeping a sorted listing of that folder in editor fields and reusing it until the folder's
 * modification time changes.
 */
#include "rig/editor/ModelFilePath.h"
#include "rig/editor/ZanthoRigAudioProcessorEditor.h"
#include "ui/lookandfeel/Fonts.h"
#include "ui/lookandfeel/Palette.h"

#include <algorithm>
#include <cmath>

using zantho::Palette;

namespace
{
using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

// Menu item IDs start at 1 because an asynchronous PopupMenu reports 0 when dismissed, which
// matches neither item.
enum ModelMenuItem
{
    loadNew = 1,
    unload = 2
};

// Lists only the folder's direct children with a .nam extension, with no recursion, sorted by file
// name ignoring case; the stable sort keeps the directory order for names that differ only in
// case.
juce::Array<juce::File> sortedModelFiles (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.nam");
    std::stable_sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFileName().compareIgnoreCase (b.getFileName()) < 0;
    });
    return files;
}

/** "  (48.0k!)" when the model was made for another rate than the device runs at. */
juce::String rateMismatchSuffix (const NamStage& stage, double deviceRate)
{
    // Gives an empty suffix when there is no model, either rate is unknown (zero or negative), or
    // the rates differ by at most 1 Hz; a 48000 Hz model on a 44100 Hz device gives "  (48.0k!)".
    const auto modelRate = stage.getModelSampleRate();
    if (! stage.hasModel() || modelRate <= 0.0 || deviceRate <= 0.0 || std::abs (deviceRate - modelRate) <= 1.0)
        return {};
    return "  (" + juce::String (modelRate / 1000.0, 1) + "k!)";
}
} // namespace

// Wires one loader strip to its stage and to three parameter IDs; the attachments are stored in
// the strip so they stay alive exactly as long as it does.
void ZanthoRigAudioProcessorEditor::setupLoader (Loader& strip, NamStage& stage, const char* levelId,
                                                 const char* panId, const char* onId)
{
    strip.onToggle.setColour (juce::ToggleButton::textColourId, Palette::text);
    strip.onToggle.setColour (juce::ToggleButton::tickColourId, Palette::accent);
    content.addAndMakeVisible (strip.onToggle);
    strip.onAttachment = std::make_unique<ButtonAttachment> (rigProcessor.parameters, onId, strip.onToggle);
    // Right-clicking the on toggle opens the MIDI mapping menu for the same parameter.
    bindMidiRightClick (strip.onToggle, onId);

    content.addAndMakeVisible (strip.chooseButton);
    strip.chooseButton.onClick = [this, &stage] { showModelMenu (stage); };

    strip.nameLabel.setJustificationType (juce::Justification::centredLeft);
    strip.nameLabel.setFont (zantho::monoFont (14.0f, juce::Font::plain));
    strip.nameLabel.setColour (juce::Label::textColourId, Palette::valueText);
    content.addAndMakeVisible (strip.nameLabel);

    setupLoaderKnob (strip.levelSlider, strip.levelAttachment, strip.levelLabel, levelId, "Level");
    setupLoaderKnob (strip.panSlider, strip.panAttachment, strip.panLabel, panId, "Pan");
}

void ZanthoRigAudioProcessorEditor::setupLoaderKnob (juce::Slider& slider,
                                                     std::unique_ptr<SliderAttachment>& attachment,
                                                     juce::Label& caption, const char* parameterId,
                                                     const char* captionText)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 56, 16);
    content.addAndMakeVisible (slider);
    attachment = std::make_unique<SliderAttachment> (rigProcessor.parameters, parameterId, slider);
    // Records the slider in knobSliders alongside the other knobs the editor keeps there.
    knobSliders.push_back (&slider);

    caption.setText (captionText, juce::dontSendNotification);
    caption.setJustificationType (juce::Justification::centred);
    caption.setFont (zantho::sansFont (12.0f, juce::Font::plain));
    caption.setColour (juce::Label::textColourId, Palette::text);
    content.addAndMakeVisible (caption);
}

void ZanthoRigAudioProcessorEditor::refreshLoaderName (Loader& strip, NamStage& stage, bool on)
{
    // While the stage is loading, its name is replaced by "loading..." and the rate warning is
    // still appended.
    auto text = stage.isLoading() ? juce::String ("loading...") : stage.getDisplayName();
    text += rateMismatchSuffix (stage, rigProcessor.getSampleRate());
    strip.nameLabel.setText (text, juce::dontSendNotification);
    // An inactive loader keeps its name but draws it in the dimmer text colour.
    strip.nameLabel.setColour (juce::Label::textColourId, on ? Palette::valueText : Palette::textDim);
    strip.panSlider.setEnabled (true);
    strip.panLabel.setColour (juce::Label::textColourId, Palette::text);
}

void ZanthoRigAudioProcessorEditor::refreshAmpEnables()
{
    // The on parameters are read as plain values, and anything above 0.5 counts as on.
    refreshLoaderName (loaderA, rigProcessor.namA, plainValue ("namona") > 0.5f);
    refreshLoaderName (loaderB, rigProcessor.namB, plainValue ("namonb") > 0.5f);
}

void ZanthoRigAudioProcessorEditor::showModelMenu (NamStage& stage)
{
    // With no model loaded there is nothing to clear, so the file chooser opens straight away
    // instead of the menu.
    if (stage.getModelPath().isEmpty())
    {
        stage.chooseFileAsync (this);
        return;
    }

    juce::PopupMenu menu;
    menu.addItem (loadNew, "Load new .nam...");
    menu.addItem (unload, "Clear (unload)");
    // The SafePointer drops the result if the editor is deleted while the menu is still open.
    menu.showMenuAsync (juce::PopupMenu::Options(),
                        [editor = juce::Component::SafePointer<ZanthoRigAudioProcessorEditor> (this), &stage] (int result) {
                            if (editor != nullptr)
                                editor->handleModelMenuResult (result, stage);
                        });
}

void ZanthoRigAudioProcessorEditor::handleModelMenuResult (int result, NamStage& stage)
{
    // A dismissed menu gives 0 and falls through both branches, so nothing changes.
    if (result == loadNew)
        stage.chooseFileAsync (this);
    else if (result == unload)
        stage.clearModel();
}

void ZanthoRigAudioProcessorEditor::stepNamFile (juce::ComboBox& list, int loadItemIndex, NamStage& stage,
                                                 int direction)
{
    const auto path = stage.getModelPath();
    juce::Array<juce::File> files;
    // Stepping needs a current model file that exists; otherwise files stays empty and only the
    // list selection below changes.
    if (namesExistingModelFile (path))
    {
        const auto folder = juce::File (path).getParentDirectory();
        const auto folderTime = folder.getLastModificationTime().toMilliseconds();
        // The cached listing is reused only for the same folder with an unchanged modification
        // time and a non-empty list, which avoids rescanning the folder on every step.
        if (folder.getFullPathName() == namFolderPath && folderTime == namFolderTime && ! namFolderFiles.isEmpty())
        {
            files = namFolderFiles;
        }
        else
        {
            files = sortedModelFiles (folder);
            namFolderPath = folder.getFullPathName();
            namFolderTime = folderTime;
            namFolderFiles = files;
        }
    }

    // The list is moved to its load item, notifying synchronously so its handler runs before any
    // model change, and this happens even when there are no files to step through.
    list.setSelectedId (list.getItemId (loadItemIndex), juce::sendNotificationSync);
    if (files.isEmpty())
        return;

    const auto isCurrent = [&path] (const juce::File& file) { return file.getFullPathName().equalsIgnoreCase (path); };
    const auto found = std::find_if (files.begin(), files.end(), isCurrent);
    const auto count = files.size();
    // When the current file is found, the direction is added to its index; when it is not,
    // stepping backward starts at the last file and stepping forward at the first.
    const auto next = found != files.end() ? (int) (found - files.begin()) + direction : (direction < 1 ? count - 1 : 0);
    // Wraps the index into range for either sign: with 5 files, index 4 plus 1 gives 0, and index
    // 0 minus 1 gives ((-1 % 5) + 5) % 5 = 4.
    const auto& chosen = files.getReference (((next % count) + count) % count);
    // A folder holding only the current file wraps back onto it, and no reload is requested.
    if (! isCurrent (chosen))
        stage.setModelFile (chosen.getFullPathName());
}
