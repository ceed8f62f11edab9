/*
 * Builds the rig's main window. It subscribes to the shared skin manager, runs a fixed sequence of
 * set-up, wiring and refresh steps for each section, then sets up the resizable frame and starts a
 * 16 ms timer. The content component stays at the design size, and the window is held to a fixed
 * aspect ratio between 0.8 and 1.6 times that size. The opening width comes from the stored "uiW"
 * property, clamped to a range. Skin changes arrive through the change listener and restyle the
 * knobs. In standalone, the window's bounds are written back to the processor when the editor
 * closes.
 */
#include "rig/editor/ZanthoRigAudioProcessorEditor.h"
#include "ui/lookandfeel/Palette.h"

namespace
{
constexpr int defaultWidth = ZanthoRigAudioProcessorEditor::designWidth;
constexpr int narrowestOpeningWidth = 1139;
constexpr int widestOpeningWidth = 1675;
// Width over height, 1340 : 1386.
constexpr double aspectRatio = 1340.0 / 1386.0;

bool isStandalone (const juce::AudioProcessor& processor)
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}
} // namespace

ZanthoRigAudioProcessorEditor::ZanthoRigAudioProcessorEditor (ZanthoRigAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor),
      rigProcessor (processor),
      skinManager (zanthoskin::SkinManager::getInstance())
{
    setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (skinButton);
    skinButton.setTooltip (juce::CharPointer_UTF8 ("Load a classic .wsz skin (yours only \xe2\x80\x94 none are bundled)"));
    skinButton.onClick = [this] { showSkinMenu(); };

    skinManager->addChangeListener (this);
    lookAndFeel.applySkin (skinManager->getAtlas());

    setUpNerdOnlyKnobs();
    setUpHeaderTempoAndMacros();
    wireMacroKnobs();
    readNerdFlags();
    setUpNerdButtons();
    restoreWindowPending = isStandalone (rigProcessor);
    content.addAndMakeVisible (strobeView);
    setUpTuner();
    setUpWah();
    wireWahCalibration();
    setUpPhaserSwitchesAndScope();
    setUpPhaser();
    setUpChorus();
    setUpDelay();
    setUpCompressor();
    setUpAmpStrips();
    setUpAmpButtons();
    setUpElectronics();
    setUpSectionSwitches();
    setUpLooper();
    setUpSpring();
    wireImpulseResponseButtons();
    refreshSpringEngineControls();
    applyNerdViews();
    refreshIrLabels();
    setUpPresetBar();
    wirePresetBar();
    setUpHeaderLevelsAndEngine();
    refreshAmpEnables();
    refreshAmpVoicePanel (voicePanelA);
    refreshAmpVoicePanel (voicePanelB);
    refreshTunerControls();
    refreshBrumoControls();
    refreshChorusControls();
    refreshPlyzoControls();
    // setUpFrame runs after the sections are built and sends content to the back, so components
    // added directly to the editor, such as the skin button, stay above it.
    setUpFrame();

    setKnobStyleForSkin (lookAndFeel.getAtlas() != nullptr);
    presetRevisionSeen = rigProcessor.stateSerial.load();
    applyWahMode();
    lastTickMs = juce::Time::getMillisecondCounterHiRes();
    startTimer (16);
}

ZanthoRigAudioProcessorEditor::~ZanthoRigAudioProcessorEditor()
{
    // Bounds are saved only when the editor sits inside a separate top-level window.
    if (isStandalone (rigProcessor) && getParentComponent() != nullptr)
        if (auto* window = getTopLevelComponent(); window != this)
            rigProcessor.windowBounds = window->getBounds();

    // The timer stops before the listener and look and feel are released, so no tick runs against
    // a half-torn-down editor.
    stopTimer();
    skinManager->removeChangeListener (this);
    setLookAndFeel (nullptr);
}

void ZanthoRigAudioProcessorEditor::setUpFrame()
{
    addAndMakeVisible (content);
    // Clicks on content itself pass through; its children still receive theirs.
    content.setInterceptsMouseClicks (false, true);
    content.setSize (designWidth, designHeight());
    content.toBack();

    setResizable (true, true);
    constrainer.setFixedAspectRatio (aspectRatio);
    constrainer.setSizeLimits ((int) (designWidth * 0.8), (int) (designHeight() * 0.8),
                               (int) (designWidth * 1.6), (int) (designHeight() * 1.6));
    setConstrainer (&constrainer);

    const auto storedWidth = (int) rigProcessor.parameters.state.getProperty ("uiW", defaultWidth);
    // A stored 2000 opens at 1675. A missing property uses defaultWidth, clamped the same way.
    const auto width = juce::jlimit (narrowestOpeningWidth, widestOpeningWidth, storedWidth);
    // The height follows the width so the design's proportions hold: designHeight * width /
    // designWidth.
    setSize (width, juce::roundToInt ((double) designHeight() * width / designWidth));
}

void ZanthoRigAudioProcessorEditor::applyWahMode()
{
    wahModeSeen = (int) rigProcessor.parameters.getRawParameterValue ("mode")->load();
    // Only mode 3 enables the two frequency sliders; every other mode disables them and dims their
    // labels.
    const auto manual = wahModeSeen == 3;
    for (auto* control : { &wahLowFrequency, &wahHighFrequency })
    {
        control->slider.setEnabled (manual);
        control->label.setColour (juce::Label::textColourId, manual ? zantho::Palette::text : zantho::Palette::textDim);
    }
}

void ZanthoRigAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The atlas is null when no skin is loaded, and the knob style follows that.
    lookAndFeel.applySkin (skinManager->getAtlas());
    setKnobStyleForSkin (lookAndFeel.getAtlas() != nullptr);
    repaint();
    content.repaint();
}
