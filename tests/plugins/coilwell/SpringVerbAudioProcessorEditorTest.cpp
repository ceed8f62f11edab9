/*
 * Checks the Coilwell editor's layout and how it reacts to parameter changes by opening the editor
 * from a SpringVerbAudioProcessor and finding child components by type and position. The fixture
 * creates the editor only when open is called, so a test can set parameters either before the
 * editor exists or while it is showing. setPlain writes a plain value and then runs the message
 * loop briefly so the editor can follow. Layout checks compare exact bounds. Snapshot checks count
 * pixels near palette colours inside fixed regions of the rendered image.
 */
#include "plugins/coilwell/SpringVerbAudioProcessor.h"

#include "plugins/common/EditorProbe.h"
#include "ui/lookandfeel/Palette.h"

#include <gtest/gtest.h>

using zantho::Palette;
using namespace editorprobe;

namespace
{
// Sliders in set-up order.
enum SliderIndex
{
    // Each enumerator is passed as the skip count to childOfType, so this order must match the
    // order in which the editor adds its sliders; reordering it shifts every slider lookup.
    gate,
    amount,
    decay,
    dispersion,
    boing,
    tone,
    width,
    density,
    mod
};

class CoilwellEditor : public ::testing::Test
{
protected:
    // Building the editor after setPlain shows the layout created from the current parameter
    // values, rather than a switch made after construction.
    void open() { editor.reset (processor.createEditor()); }

    void setPlain (const char* id, float value)
    {
        setPlainValue (processor.parameters, id, value);
        // The editor follows parameter changes only when the message loop runs, so 30 ms of
        // dispatch lets attachments and visibility catch up before any assertion.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    }

    // Dereferences the result without a check, so an index past the editor's slider count crashes
    // rather than failing the expectation.
    juce::Slider& slider (SliderIndex index) { return *childOfType<juce::Slider> (*editor, index); }
    // The two combo boxes are told apart only by order: the first is the engine choice and the
    // second the freeze length.
    juce::ComboBox& engineBox() { return *childOfType<juce::ComboBox> (*editor, 0); }
    juce::ComboBox& freezeLengthBox() { return *childOfType<juce::ComboBox> (*editor, 1); }
    juce::ToggleButton& freezeButton() { return *childOfType<juce::ToggleButton> (*editor); }

    // Encodes which controls each engine shows: gate, amount and decay in both; dispersion and
    // boing only for Allpass; tone, width, density, mod and the two freeze controls only for FDN.
    // Streaming the index makes a failure name the slider.
    void expectFdnControlsShown (bool fdn)
    {
        for (const auto index : { gate, amount, decay })
            EXPECT_TRUE (slider (index).isVisible()) << index;
        for (const auto index : { dispersion, boing })
            EXPECT_EQ (slider (index).isVisible(), ! fdn) << index;
        for (const auto index : { tone, width, density, mod })
            EXPECT_EQ (slider (index).isVisible(), fdn) << index;
        EXPECT_EQ (freezeButton().isVisible(), fdn);
        EXPECT_EQ (freezeLengthBox().isVisible(), fdn);
    }

    juce::Image snapshot (const char* name) { return saveSnapshot (*editor, name); }

    // Members are destroyed in reverse order, so the editor goes before the processor it points
    // into, and the GUI framework outlives both.
    juce::ScopedJuceInitialiser_GUI gui;
    SpringVerbAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// Bands of the knob grid: each row is 104 pixels tall, and these rows start at y = 208 and y =
// 312.
const juce::Rectangle<int> rowTwo { 16, 208, 428, 104 };
const juce::Rectangle<int> rowThree { 16, 312, 428, 104 };
} // namespace

TEST_F (CoilwellEditor, AllpassLayoutShowsTwoRowsOfKnobs)
{
    open();
    ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 460, 538));
    EXPECT_EQ (engineBox().getBounds(), juce::Rectangle<int> (230, 68, 140, 28));
    EXPECT_EQ (engineBox().getText(), "Allpass");
    auto* engineLabel = childOfType<juce::Label> (*editor, 5);
    ASSERT_NE (engineLabel, nullptr);
    EXPECT_EQ (engineLabel->getText(), "Engine");
    EXPECT_EQ (engineLabel->getBounds(), juce::Rectangle<int> (16, 68, 208, 28));

    expectFdnControlsShown (false);
    // Cells are 142 pixels apart across (16, 158, 300) and 104 down. Each slider sits 6 pixels in
    // and 26 down inside its cell at 130 × 72, so gate's cell at (16, 104) gives bounds starting
    // at (22, 130).
    const std::pair<SliderIndex, juce::Point<int>> cells[] = { { gate, { 16, 104 } },       { amount, { 158, 104 } },
                                                               { decay, { 300, 104 } },     { dispersion, { 16, 208 } },
                                                               { boing, { 158, 208 } } };
    for (const auto& [index, origin] : cells)
    {
        SCOPED_TRACE (index);
        EXPECT_EQ (slider (index).getBounds(), juce::Rectangle<int> (origin.x + 6, origin.y + 26, 130, 72));
    }

    const auto image = snapshot ("coilwell-editor-allpass.png");
    EXPECT_TRUE (near (image.getPixelAt (300, 2), headerBand, 1)) << "header band";
    EXPECT_GT (countNear (image, { 150, 10, 130, 32 }, Palette::accent, 60), 30) << "product word";
    EXPECT_GT (countNear (image, { 22, 130, 130, 72 }, Palette::outline, 6), 100) << "the Gate knob";
    EXPECT_GT (countNear (image, { 22, 234, 130, 72 }, Palette::outline, 6), 100) << "the Dispersion knob";
    // Allpass fills only five cells, so every pixel of the third row must match the window
    // background within a tolerance of 1.
    EXPECT_EQ (countNear (image, rowThree, Palette::windowBg, 1), rowThree.getWidth() * rowThree.getHeight())
        << "the third row stays empty";
    // The third cell of row two, from x = 300, stays empty in Allpass: all 144 × 104 pixels are
    // background.
    EXPECT_EQ (countNear (image, { 300, 208, 144, 104 }, Palette::windowBg, 1), 144 * 104) << "row two has two cells";
}

TEST_F (CoilwellEditor, FdnLayoutShowsNineCells)
{
    // The engine is set before the editor exists, so this checks the FDN layout built at
    // construction.
    setPlain ("engine", 1.0f);
    open();
    expectFdnControlsShown (true);
    // In FDN, tone takes the cell that dispersion uses in Allpass, and density fills the third
    // cell of row two.
    EXPECT_EQ (slider (tone).getBounds(), juce::Rectangle<int> (22, 234, 130, 72));
    EXPECT_EQ (slider (density).getBounds(), juce::Rectangle<int> (306, 234, 130, 72));
    EXPECT_EQ (slider (mod).getBounds(), juce::Rectangle<int> (22, 338, 130, 72));
    EXPECT_EQ (freezeButton().getBounds(), juce::Rectangle<int> (168, 360, 122, 28));
    EXPECT_EQ (freezeLengthBox().getBounds(), juce::Rectangle<int> (306, 362, 130, 24));
    EXPECT_EQ (freezeButton().getButtonText(), "Freeze");
    EXPECT_EQ (freezeLengthBox().getText(), "Grab (450 ms)");
    EXPECT_EQ (freezeLengthBox().getNumItems(), 8);

    const auto image = snapshot ("coilwell-editor-fdn.png");
    EXPECT_GT (countNear (image, { 22, 338, 130, 72 }, Palette::outline, 6), 100) << "the Mod knob";
    // Less than half of the length box's area may be background, which shows the box is actually
    // painted there.
    EXPECT_LT (countNear (image, { 306, 362, 130, 24 }, Palette::windowBg, 1), 130 * 24 / 2) << "the length box";
    // FDN fills all three cells of row two, so at most 90% of that band may be background.
    EXPECT_LT (countNear (image, rowTwo, Palette::windowBg, 1), rowTwo.getWidth() * rowTwo.getHeight() * 9 / 10);
}

TEST_F (CoilwellEditor, HostAutomationSwitchesTheLayout)
{
    open();
    expectFdnControlsShown (false);
    // Switching the engine while the editor is open must change visibility and bounds in place,
    // with no reopening.
    setPlain ("engine", 1.0f);
    EXPECT_EQ (engineBox().getText(), "FDN");
    expectFdnControlsShown (true);
    EXPECT_EQ (slider (tone).getBounds(), juce::Rectangle<int> (22, 234, 130, 72));

    setPlain ("fdn_freeze", 1.0f);
    setPlain ("fdn_frzlen", 3.0f);
    EXPECT_TRUE (freezeButton().getToggleState());
    // Plain value 3 of fdn_frzlen is the choice the box shows as "1 Bar".
    EXPECT_EQ (freezeLengthBox().getText(), "1 Bar");

    setPlain ("engine", 0.0f);
    expectFdnControlsShown (false);
    EXPECT_EQ (slider (dispersion).getBounds(), juce::Rectangle<int> (22, 234, 130, 72));
    // Hiding a control does not reset its parameter: Tone keeps its 60 % default after the switch
    // back to Allpass.
    EXPECT_EQ (processor.parameters.getParameter ("fdn_damp")->getCurrentValueAsText(), "60 %")
        << "the hidden Tone keeps its value";
}

TEST_F (CoilwellEditor, KnobsShowTheirParameterTexts)
{
    setPlain ("springgate", -50.0f);
    open();
    EXPECT_EQ (slider (gate).getTextFromValue (slider (gate).getValue()), "-50.0 dB");
    EXPECT_EQ (slider (amount).getTextFromValue (slider (amount).getValue()), "33 %");
    EXPECT_EQ (slider (gate).getTextBoxWidth(), 80);
    EXPECT_EQ (slider (gate).getTextBoxHeight(), 20);
    // Destroying the editor first checks that tearing down the slider attachments does not write a
    // different value back to the parameter.
    editor.reset();
    EXPECT_EQ (processor.parameters.getParameter ("springgate")->getCurrentValueAsText(), "-50.0 dB");
}
