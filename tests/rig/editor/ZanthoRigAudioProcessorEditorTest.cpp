/*
 * Main editor tests on their own fixture. It owns a GUI initialiser, a processor and an editor,
 * and restores the shared palette on construction and destruction so one test's skin colours do
 * not carry into the next. Controls are identified by behaviour: controlsBoundTo flips a parameter
 * to the far end, compares the shown values of the canvas children before and after, then restores
 * the parameter. The tests cover window sizing and canvas scaling, parameter binding and MIDI
 * learn, fixed layout and grid reflow, mode-dependent enabling, rendering of header, meters,
 * activity bars and skins, saving standalone window bounds, and the gate lamp.
 */
#include "rig/editor/ZanthoRigAudioProcessorEditor.h"
#include "ui/lookandfeel/Palette.h"
#include "ui/lookandfeel/SkinFiles.h"
#include "support/PixelProbe.h"

#include <gtest/gtest.h>

#include <map>

using zantho::Palette;

namespace
{
using pixelprobe::countNear;
using pixelprobe::near;
using Rect = juce::Rectangle<int>;

/** Every parameter the editor's controls stand for, section by section. */
const char* const boundParameters[] = {
    "main_out", "main_in", "engine", "bpm_manual", "bpm_sync",
    "tuner_on", "tuner_mute", "tuner_a4ref", "tuner_response", "tuner_gate", "tuner_transpose", "tuner_notelabel",
    "clampo_on", "clampo_ratio", "clampo_input", "clampo_output", "clampo_attack", "clampo_release", "clampo_mix",
    "wahon", "mode", "position", "output", "pedallow", "pedalhigh", "wahlow", "wahhigh", "invert", "wahroute",
    "wah_override", "wahreso", "wahgrit", "wahtaper",
    "chorus_on", "chorus_stereo", "chorus_voices", "chorus_rate", "chorus_depth", "chorus_spread", "chorus_mix",
    "chorus_tone", "chorus_feedback",
    "brumo_on", "brumo_stereo", "brumo_voicing", "brumo_stages", "brumo_division", "brumo_sync", "brumo_rate",
    "brumo_depth", "brumo_color", "brumo_width", "brumo_brumo", "brumo_mix", "brumo_output", "brumo_spread",
    "brumo_fbdrive",
    "morph_drive", "morph_xcomp",
    "amp_iron", "amp_sag", "amp_presence", "amp_depth", "amp_air", "amp_glow", "hush", "couple_tighten",
    "couple_warmth", "couple_give", "gate_keyhpf", "couple_bite", "couple_on", "lvl_raw",
    "plyzo_on", "plyzo_pos", "plyzo_layout", "plyzo_division", "plyzo_sync", "plyzo_time", "plyzo_feedback",
    "plyzo_mod", "plyzo_character", "plyzo_mix", "plyzo_width", "plyzo_fbdrive", "plyzo_lowcut", "plyzo_bandwidth",
    "plyzo_damp", "plyzo_freeze", "plyzo_modwave", "plyzo_bits",
    "springon", "mix", "decay", "dispersion", "drive", "springgate", "spring_engine", "spring_sustain",
    "spring_sparkle", "spring_diffuse", "spring_fdndamp", "spring_fdnwidth", "spring_fdndensity", "spring_fdnmod",
    "spring_predelay", "spring_lowcut", "spring_ir_level", "spring_fdnfreeze", "spring_fdnfrzlen",
    "looper_on", "looper_write", "looper_play", "looper_undo", "looper_eject", "looper_level", "looper_feedback",
    "looper_mode", "looper_unit", "looper_stop", "looper_punch",
    "scope_on",
};

/** Parameters reached only through MIDI learn: no control shows them. */
const char* const midiOnlyParameters[] = { "preset_prev", "preset_next" };

/** Knob parameters: the MIDI-learn menu reaches their sliders. */
const char* const knobParameters[] = {
    "tuner_a4ref", "clampo_input", "wahreso", "chorus_rate", "brumo_fbdrive", "morph_xcomp", "amp_iron", "hush",
    "couple_bite", "plyzo_time", "plyzo_damp", "mix", "springgate", "spring_ir_level", "looper_level", "bpm_manual",
};

/** Shown values of every control on the canvas: slider value, selected item or toggle. */
std::map<juce::Component*, double> shownValues (juce::Component& content)
{
    // Only direct children of the canvas are read. Components that are not sliders, combos or
    // buttons get no entry.
    std::map<juce::Component*, double> values;
    for (auto* child : content.getChildren())
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (child))
            values[child] = slider->getValue();
        else if (auto* combo = dynamic_cast<juce::ComboBox*> (child))
            values[child] = combo->getSelectedId();
        else if (auto* button = dynamic_cast<juce::Button*> (child))
            values[child] = button->getToggleState() ? 1.0 : 0.0;
    }
    return values;
}

class RigEditor : public ::testing::Test
{
protected:
    RigEditor() { Palette::restoreDefaults(); }
    ~RigEditor() override { Palette::restoreDefaults(); }

    ZanthoRigAudioProcessorEditor& openEditor()
    {
        editor = std::make_unique<ZanthoRigAudioProcessorEditor> (processor);
        return *editor;
    }

    juce::Component& content() { return *editor->getChildComponent (0); }

    void setNormalised (const juce::String& id, float value)
    {
        processor.parameters.getParameter (id)->setValueNotifyingHost (value);
    }

    /** The controls whose shown value follows the parameter. */
    std::vector<juce::Component*> controlsBoundTo (const juce::String& id)
    {
        // A parameter below 0.5 is pushed to 1 and any other to 0, so it always moves by at least
        // half its range. A control whose shown value is equal at both ends would not be detected.
        auto* parameter = processor.parameters.getParameter (id);
        const auto original = parameter->getValue();
        const auto before = shownValues (content());
        parameter->setValueNotifyingHost (original < 0.5f ? 1.0f : 0.0f);
        const auto after = shownValues (content());
        parameter->setValueNotifyingHost (original);

        std::vector<juce::Component*> changed;
        for (const auto& [component, value] : before)
            if (after.at (component) != value)
                changed.push_back (component);
        return changed;
    }

    juce::Component& controlFor (const juce::String& id)
    {
        const auto controls = controlsBoundTo (id);
        // Zero or several matching controls throw, and gtest reports the exception as a failure of
        // the running test.
        if (controls.size() != 1)
            throw std::runtime_error ("no single control for " + id.toStdString());
        return *controls.front();
    }

    template <typename Type>
    Type& childWithText (const juce::String& text)
    {
        // Returns the first direct child of the requested type whose button text matches exactly.
        for (auto* child : content().getChildren())
            if (auto* typed = dynamic_cast<Type*> (child))
                if (typed->getButtonText() == text)
                    return *typed;
        throw std::runtime_error ("no control named " + text.toStdString());
    }

    juce::Label& labelWithText (const juce::String& text)
    {
        for (auto* child : content().getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == text)
                return *label;
        throw std::runtime_error ("no caption " + text.toStdString());
    }

    // Snapshots the editor's own bounds at scale 1, clipped to it. At the default width, the image
    // is the same size as the 1340-pixel canvas.
    juce::Image render() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }

    // Members are destroyed in reverse order: the editor goes before the processor it refers to,
    // and the GUI initialiser goes last.
    juce::ScopedJuceInitialiser_GUI gui;
    ZanthoRigAudioProcessor processor;
    std::unique_ptr<ZanthoRigAudioProcessorEditor> editor;
};
} // namespace

TEST_F (RigEditor, OpensAtTheStoredWidthWithinItsLimits)
{
    struct Case
    {
        juce::var storedWidth;
        int width, height;
    };
    // Opening clamps the stored width to 1139 to 1675, which is 0.85 to 1.25 times 1340, and keeps
    // the 1340:1386 aspect. For example, 800 becomes 1139 by 1178, and 1500 gives 1551 (1551.49
    // rounded). A non-numeric width ends at the lower limit like 800, and no stored width opens at
    // 1340 by 1386.
    const Case cases[] = {
        { {}, 1340, 1386 },
        { 800, 1139, 1178 },
        { 3000, 1675, 1732 }, // 1732.5 goes to the even neighbour
        { 1500, 1500, 1551 },
        { "wide", 1139, 1178 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.storedWidth.toString());
        editor.reset();
        if (c.storedWidth.isVoid())
            processor.parameters.state.removeProperty ("uiW", nullptr);
        else
            processor.parameters.state.setProperty ("uiW", c.storedWidth, nullptr);

        openEditor();
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        // The clamped width is written back, so the next opening starts from it.
        EXPECT_EQ ((int) processor.parameters.state.getProperty ("uiW"), c.width);
    }
}

TEST_F (RigEditor, ScalesTheFixedCanvasToTheWindowWidth)
{
    openEditor();
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The live limits are wider than the opening ones: 0.8 to 1.6 times the design size, 1072 to
    // 2144 wide.
    EXPECT_EQ (constrainer->getMinimumWidth(), 1072);
    EXPECT_EQ (constrainer->getMinimumHeight(), 1108);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2144);
    EXPECT_EQ (constrainer->getMaximumHeight(), 2217);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1340.0 / 1386.0);
    // A request far below and one far above the limits must both land inside them, with the height
    // within a pixel of the canvas aspect.
    for (const auto request : { Rect (0, 0, 400, 400), Rect (0, 0, 5000, 5000) })
    {
        editor->setBoundsConstrained (request);
        EXPECT_GE (editor->getWidth(), 1072);
        EXPECT_LE (editor->getWidth(), 2144);
        EXPECT_NEAR (editor->getHeight(), editor->getWidth() * 1386.0 / 1340.0, 1.0);
    }

    auto& clampoRatio = controlFor ("clampo_ratio");
    for (const auto width : { 1072, 1340, 2144 })
    {
        SCOPED_TRACE (width);
        // The canvas keeps its 1340 by 1386 bounds and is only given a uniform scale of
        // width/1340. For example, 1072 gives 0.8, and child bounds stay in canvas pixels.
        editor->setSize (width, juce::roundToInt (width * 1386.0 / 1340.0));
        EXPECT_EQ (content().getBounds(), Rect (0, 0, 1340, 1386));
        const auto scale = (float) width / 1340.0f;
        EXPECT_FLOAT_EQ (content().getTransform().mat00, scale);
        EXPECT_FLOAT_EQ (content().getTransform().mat11, scale);
        EXPECT_EQ (clampoRatio.getBounds(), Rect (312, 130, 142, 22)) << "the arrangement never changes";
        EXPECT_EQ ((int) processor.parameters.state.getProperty ("uiW"), width);

        // Child 1 of the editor is the SKIN button. It is placed in unscaled window pixels 52 px
        // from the right edge, and sits above the canvas in z-order.
        auto& skin = *editor->getChildComponent (1);
        ASSERT_EQ (dynamic_cast<juce::TextButton&> (skin).getButtonText(), "SKIN");
        EXPECT_EQ (skin.getBounds(), Rect (width - 52, 19, 48, 16)) << "window pixels, at every scale";
        EXPECT_GT (editor->getIndexOfChildComponent (&skin), editor->getIndexOfChildComponent (&content()));
    }
}

TEST_F (RigEditor, EveryNamedParameterExistsAndDrivesExactlyOneControl)
{
    openEditor();
    // Each listed parameter must exist and move exactly one control, while the MIDI-only ones must
    // move none.
    for (const auto* id : boundParameters)
    {
        SCOPED_TRACE (id);
        ASSERT_NE (processor.parameters.getParameter (id), nullptr);
        EXPECT_EQ (controlsBoundTo (id).size(), 1u);
    }
    for (const auto* id : midiOnlyParameters)
    {
        SCOPED_TRACE (id);
        ASSERT_NE (processor.parameters.getParameter (id), nullptr);
        EXPECT_TRUE (controlsBoundTo (id).empty());
    }
}

TEST_F (RigEditor, RegistersKnobsAndThePedalForMidiLearnButNotCombosOrLinearSliders)
{
    openEditor();
    // The targets map each registered component to its parameter ID. Knobs and the position pedal
    // are in it, while combo boxes and linear sliders are not.
    const auto& targets = editor->getMidiTargets();
    for (const auto* id : knobParameters)
    {
        SCOPED_TRACE (id);
        auto& knob = controlFor (id);
        ASSERT_EQ (targets.count (&knob), 1u);
        EXPECT_EQ (targets.at (&knob), id);
    }
    EXPECT_EQ (targets.at (&controlFor ("position")), "position");
    for (const auto* id : { "clampo_ratio", "pedallow", "wahlow", "tuner_transpose", "output", "main_in", "engine" })
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (targets.count (&controlFor (id)), 0u);
    }

    auto& knob = controlFor ("hush");
    // Registering a component again with a different ID overwrites its entry rather than adding
    // one.
    editor->registerMidiTarget (knob, "amp_glow");
    EXPECT_EQ (targets.at (&knob), "amp_glow") << "a second registration replaces the first";
}

TEST_F (RigEditor, PlacesControlsOnTheDesignCanvas)
{
    openEditor();
    struct Case
    {
        const char* id;
        Rect bounds;
    };
    // Expected bounds are canvas coordinates, which stay the same whatever the window size.
    const Case cases[] = {
        { "bpm_sync", { 1212, 16, 58, 22 } },
        { "bpm_manual", { 1090, 15, 116, 24 } },
        { "engine", { 612, 47, 74, 26 } },
        { "tuner_on", { 182, 98, 46, 22 } },
        { "tuner_a4ref", { 28, 272, 61, 50 } },
        { "tuner_transpose", { 100, 330, 122, 22 } },
        { "tuner_notelabel", { 100, 356, 122, 22 } },
        { "clampo_ratio", { 312, 130, 142, 22 } },
        { "clampo_input", { 258, 196, 95, 100 } }, // Attack and Release wait for the NERD view
        { "wah_override", { 568, 98, 92, 22 } },
        { "output", { 678, 144, 86, 72 } },
        { "position", { 684, 236, 74, 180 } },
        { "mode", { 528, 154, 140, 22 } },
        { "pedalhigh", { 544, 181, 64, 22 } },
        { "pedallow", { 544, 207, 64, 22 } },
        { "wahhigh", { 544, 259, 120, 22 } },
        { "invert", { 488, 285, 72, 22 } },
        { "wahroute", { 554, 312, 114, 22 } },
        { "chorus_voices", { 844, 130, 204, 22 } },
        { "brumo_voicing", { 1138, 130, 176, 22 } },
        { "couple_on", { 1258, 788, 54, 18 } },
        { "lvl_raw", { 1114, 787, 82, 20 } },
        { "amp_depth", { 674, 825, 314, 54 } },
        { "plyzo_pos", { 82, 942, 142, 22 } },
        { "plyzo_layout", { 290, 942, 132, 22 } },
        { "plyzo_division", { 164, 970, 258, 22 } },
        { "plyzo_time", { 29, 1017, 126, 94 } },
        { "spring_engine", { 506, 942, 200, 22 } },
        { "springgate", { 460, 987, 129, 112 } },
        { "looper_write", { 1040, 990, 65, 42 } },
        { "looper_eject", { 1247, 990, 65, 42 } },
        { "looper_level", { 1044, 1056, 126, 66 } },
        { "looper_feedback", { 1182, 1056, 126, 66 } },
        { "looper_unit", { 1218, 1130, 94, 22 } },
        { "looper_punch", { 1218, 1157, 94, 22 } },
        { "scope_on", { 1248, 1258, 72, 22 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (controlFor (c.id).getBounds(), c.bounds);
    }

    EXPECT_EQ (childWithText<juce::TextButton> ("Copy B").getBounds(), Rect (471, 446, 62, 22));
    EXPECT_EQ (childWithText<juce::TextButton> ("Copy A").getBounds(), Rect (1132, 446, 62, 22));
    EXPECT_EQ (childWithText<juce::TextButton> ("Import").getBounds(), Rect (1266, 47, 60, 26));
    // The preset button is found by its text, which reads "- presets -" once selectPreset has been
    // called with index 0.
    editor->selectPreset (0, {}, false);
    EXPECT_EQ (childWithText<juce::TextButton> ("- presets -").getBounds(), Rect (862, 47, 240, 26));

    const auto& children = content().getChildren();
    // Several GateLed lamps can exist, so the search is limited to those lying inside the spring
    // section's rectangle at 444, 904, 572 by 336.
    const auto springLamp = std::find_if (children.begin(), children.end(), [] (auto* child) {
        return dynamic_cast<ZanthoRigAudioProcessorEditor::GateLed*> (child) != nullptr
               && Rect (444, 904, 572, 336).contains (child->getBounds());
    });
    ASSERT_NE (springLamp, children.end());
    EXPECT_EQ ((*springLamp)->getBounds(), Rect (575, 988, 13, 13)) << "beside the Gate knob's top right";
}

TEST_F (RigEditor, GridsCloseUpAroundHiddenKnobs)
{
    // Stereo chorus and the top voicing are set before opening, so the spread and every optional
    // phaser knob start visible and can be hidden one by one.
    setNormalised ("chorus_stereo", 1.0f);
    setNormalised ("brumo_voicing", 1.0f);
    openEditor();
    // Visibility is changed directly and resized is called by hand, so each check sees the grid
    // recomputed for exactly the knobs still shown.
    const auto hide = [this] (std::initializer_list<const char*> ids) {
        for (const auto* id : ids)
            controlFor (id).setVisible (false);
        editor->resized();
    };

    // With Attack and Release gone, Input keeps its cell while Mix spans the full 194-pixel row.
    hide ({ "clampo_attack", "clampo_release" });
    EXPECT_EQ (controlFor ("clampo_input").getBounds(), Rect (258, 196, 95, 100));
    EXPECT_EQ (controlFor ("clampo_mix").getBounds(), Rect (258, 314, 194, 100)) << "a lone knob takes the row";

    hide ({ "chorus_mix", "chorus_tone", "chorus_feedback" });
    EXPECT_EQ (controlFor ("chorus_spread").getBounds(), Rect (802, 302, 117, 113)) << "a lone knob takes half";

    hide ({ "brumo_depth", "brumo_color", "brumo_width", "brumo_brumo", "brumo_mix", "brumo_spread",
            "brumo_fbdrive" });
    // The phaser grid is 232 wide from x 1082 and split into thirds with 4-pixel margins. Rate
    // takes one third, 77 wide less 8, and Output takes the remaining two thirds, ending at 1310.
    const auto rate = controlFor ("brumo_rate").getBounds(), output = controlFor ("brumo_output").getBounds();
    EXPECT_EQ (rate.getWidth() + 8, 232 / 3);
    EXPECT_EQ (output.getX() - 4, 1082 + 232 / 3);
    EXPECT_EQ (output.getRight() + 4, 1314);

    // Hiding Stages removes one 22-pixel row plus its 4-pixel gap, lifting Sync by 26 px to y 156.
    const auto syncWithStages = controlFor ("brumo_sync").getBounds();
    hide ({ "brumo_stages" });
    EXPECT_EQ (controlFor ("brumo_sync").getBounds(), syncWithStages.translated (0, -26));
    EXPECT_EQ (controlFor ("brumo_sync").getBounds(), Rect (1082, 156, 66, 22));
}

TEST_F (RigEditor, TheSpringEngineChoosesTheSpringRows)
{
    openEditor();
    auto& freeze = controlFor ("spring_fdnfreeze");
    auto& grabLength = controlFor ("spring_fdnfrzlen");
    auto& loadIr = childWithText<juce::TextButton> ("Load IR");

    // The middle engine puts the freeze and grab-length controls on the spring's title row at y
    // 942.
    setNormalised ("spring_engine", 0.5f);
    EXPECT_EQ (freeze.getBounds(), Rect (918, 942, 86, 22));
    EXPECT_EQ (grabLength.getBounds(), Rect (810, 942, 104, 22));
    EXPECT_EQ (controlFor ("spring_fdnmod").getY(), 972 + 85 + 15) << "nine knobs in three rows of 85";

    // The IR engine puts Load IR and Clear on a row at y 972. That moves Gate down from 987 to
    // 1019 and shortens it from 112 to 96.
    setNormalised ("spring_engine", 1.0f);
    EXPECT_EQ (loadIr.getBounds(), Rect (456, 972, 78, 24));
    EXPECT_EQ (childWithText<juce::TextButton> ("Clear").getBounds(), Rect (540, 972, 52, 24));
    EXPECT_EQ (controlFor ("springgate").getBounds(), Rect (460, 1019, 129, 96));
    EXPECT_EQ (controlFor ("spring_ir_level").getBounds().getX(), 460) << "five knobs: the fifth starts row two";
}

TEST_F (RigEditor, EnablesTheWahFrequenciesOnlyInManualMode)
{
    for (const auto manual : { false, true })
    {
        SCOPED_TRACE (manual);
        // The editor is rebuilt for each case, so the enabled state and caption colours come from
        // construction and not from a later change.
        editor.reset();
        setNormalised ("mode", manual ? 1.0f : 0.0f);
        openEditor();
        EXPECT_EQ (controlFor ("wahlow").isEnabled(), manual);
        EXPECT_EQ (controlFor ("wahhigh").isEnabled(), manual);
        for (const auto* caption : { "Low Freq", "High Freq" })
            EXPECT_EQ (labelWithText (caption).findColour (juce::Label::textColourId),
                       manual ? Palette::text : Palette::textDim);
        EXPECT_EQ (labelWithText ("Pedal Low").findColour (juce::Label::textColourId), Palette::text);
    }
}

TEST_F (RigEditor, RendersTheHeaderSectionsAndKnobs)
{
    // Reference A4 at its maximum gives its value arc plenty of accent pixels to count.
    setNormalised ("tuner_a4ref", 1.0f);
    openEditor();
    const auto image = render();
    ASSERT_EQ (image.getWidth(), 1340);
    // The render is saved as a PNG in the directory named by ZANTHO_BUILD_DIR, or the current
    // directory, and must be written successfully.
    const auto file = juce::File (juce::SystemStats::getEnvironmentVariable ("ZANTHO_BUILD_DIR", "."))
                          .getChildFile ("rig-editor.png");
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    EXPECT_TRUE (file.existsAsFile());

    // The header's top colour is purple with each channel scaled by 0.7407407 and truncated to 8
    // bits. The gradient reaches the bottom colour across 72 px, and samples use pixel centres
    // such as 3.5/72.
    const auto headerTop = juce::Colour (juce::uint8 (Palette::purple.getRed() * 0.7407407f),
                                         juce::uint8 (Palette::purple.getGreen() * 0.7407407f),
                                         juce::uint8 (Palette::purple.getBlue() * 0.7407407f));
    const auto headerBottom = Palette::windowBg.interpolatedWith (Palette::purple, 0.55f);
    EXPECT_TRUE (near (image.getPixelAt (300, 3), headerTop.interpolatedWith (headerBottom, 3.5f / 72.0f), 4));
    EXPECT_TRUE (near (image.getPixelAt (300, 70), headerTop.interpolatedWith (headerBottom, 70.5f / 72.0f), 4));
    EXPECT_TRUE (near (image.getPixelAt (300, 90), Palette::windowBg, 2)) << "the gap below the header";

    EXPECT_TRUE (near (image.getPixelAt (120, 400), Palette::panel, 2)) << "inside the TUNER frame";
    EXPECT_TRUE (near (image.getPixelAt (29, 110), Palette::purple, 2)) << "the title tick";
    EXPECT_GT (countNear (image, { 40, 100, 60, 14 }, Palette::accentSoft, 30), 20) << "the title text";
    EXPECT_TRUE (near (image.getPixelAt (100, 124), Palette::outline, 2)) << "the rule under the title";

    EXPECT_GT (countNear (image, { 28, 272, 61, 34 }, Palette::accent, 40), 40) << "the value arc of Reference A4";
}

TEST_F (RigEditor, DrawsMetersByLevel)
{
    struct Case
    {
        float level;
        juce::Colour colour;
        int filledRows;
    };
    // Levels of 1 and above fill all 31 rows in red, and 0.5 fills 27 rows (31 × 54/60) in amber.
    // 0.1 fills 20 rows (31 × 2/3) in the accent colour. For 0.001 the expected count is 0, and
    // the && forces every row to count 0.
    const Case cases[] = {
        { 1.0f, juce::Colour (0xffff0000), 31 },
        { 2.0f, juce::Colour (0xffff0000), 31 },
        { 0.5f, Palette::amber, 31 * 54 / 60 },
        { 0.1f, Palette::accent, 31 * 2 / 3 },
        { 0.001f, Palette::well, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        juce::Image image (juce::Image::ARGB, 10, 34, true);
        juce::Graphics g (image);
        ZanthoRigAudioProcessorEditor::drawMeter (g, { 0, 0, 10, 34 }, c.level);
        int rows = 0;
        // The column at x 5 is scanned from row 2 to row 31, and the count may differ from the
        // expectation by 2.
        for (int y = 2; y < 32; ++y)
            rows += near (image.getPixelAt (5, y), c.colour, 2) && c.filledRows > 0 ? 1 : 0;
        EXPECT_NEAR (rows, c.filledRows, 2);
    }
}

TEST_F (RigEditor, DrawsActivityBarsFilledToTheValue)
{
    for (const auto value : { 0.0f, 0.005f, 0.5f, 3.0f })
    {
        SCOPED_TRACE (value);
        juce::Image image (juce::Image::ARGB, 300, 18, true);
        juce::Graphics g (image);
        ZanthoRigAudioProcessorEditor::drawActivityBar (g, { 100, 0, 136, 18 }, value, "Wah", 40.0f);
        // Fills under one pixel are expected to be absent and values above 1 are capped. Over the
        // 136-pixel bar, 0 and 0.005 give 0 (0.68 px), 0.5 gives 68, and 3.0 gives 136.
        const auto expectedFill = value * 136.0f > 1.0f ? std::min (value, 1.0f) * 136.0f : 0.0f;
        int filled = 0;
        for (int x = 100; x < 236; ++x)
            filled += near (image.getPixelAt (x, 9), Palette::well, 3) ? 0 : 1;
        EXPECT_NEAR (filled, expectedFill, 3.0f);
        // The caption's dim text must appear in the 40 px between x 56 and 96, to the left of the
        // bar.
        EXPECT_GT (countNear (image, { 56, 0, 40, 18 }, Palette::textDim, 40), 5) << "the caption left of the bar";
    }
}

TEST_F (RigEditor, WearsTheManagersSkinAndFollowsItsChanges)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("rig-skin", {});
    folder.createDirectory();
    const auto archive = folder.getChildFile ("Lime.wsz");
    // The archive carries only a playlist colour file. Loading it must change the palette's text
    // colour, but the TUNER frame keeps the panel colour.
    skintest::writeArchive (archive, { { "pledit.txt", skintest::textBlock ("Normal=#00ff00\nNormalBG=#000080") } });
    const auto defaultText = Palette::text;

    auto manager = zanthoskin::SkinManager::getInstance();
    manager->setSkin (archive);
    openEditor();
    EXPECT_NE (Palette::text, defaultText);
    auto& knob = dynamic_cast<juce::Slider&> (controlFor ("amp_depth"));
    // Under a skin, the bar-style amp_depth slider turns linear horizontal and snaps to the mouse,
    // while main_in keeps its rotary style.
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_TRUE (knob.getSliderSnapsToMousePosition());
    EXPECT_EQ (dynamic_cast<juce::Slider&> (controlFor ("main_in")).getSliderStyle(),
               juce::Slider::RotaryHorizontalVerticalDrag)
        << "only the knobs restyle";
    EXPECT_TRUE (near (render().getPixelAt (120, 400), Palette::panel, 2));

    manager->setSkin (juce::File());
    // The skin change reaches the editor through the message loop, so 50 ms of dispatching runs
    // before the reverted styles are checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (Palette::text, defaultText);
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_FALSE (knob.getSliderSnapsToMousePosition());

    editor.reset();
    folder.deleteRecursively();
}

TEST_F (RigEditor, TheStandaloneEditorStoresItsWindowBoundsWhenClosed)
{
    // Only the standalone wrapper copies the parent window's bounds into windowBounds when the
    // editor is destroyed. Under VST3 the earlier bounds are kept.
    const juce::Rectangle<int> before (1, 2, 3, 4), window (40, 50, 1340, 1410);
    for (const auto standalone : { false, true })
    {
        SCOPED_TRACE (standalone);
        juce::AudioProcessor::setTypeOfNextNewPlugin (standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                                 : juce::AudioProcessor::wrapperType_VST3);
        {
            ZanthoRigAudioProcessor shellProcessor;
            // The wrapper type is reset straight after construction, so processors created later
            // in the run are not affected.
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            shellProcessor.windowBounds = before;
            juce::Component shell;
            shell.setBounds (window);
            auto rigEditor = std::make_unique<ZanthoRigAudioProcessorEditor> (shellProcessor);
            shell.addAndMakeVisible (*rigEditor);
            rigEditor.reset();
            EXPECT_EQ (shellProcessor.windowBounds, standalone ? window : before);
        }
    }
}

TEST (GateLed, LightsAboveTheThresholdAndStaysClickThrough)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Palette::restoreDefaults();
    ZanthoRigAudioProcessorEditor::GateLed lamp;
    bool takesClicks = true, childrenTakeClicks = true;
    lamp.getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
    EXPECT_FALSE (takesClicks);
    EXPECT_FALSE (childrenTakeClicks);

    const auto paintAt = [&lamp] (float brightness, int width, int height) {
        lamp.setSize (width, height);
        lamp.brightness = brightness;
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        lamp.paint (g);
        return image;
    };

    EXPECT_EQ (paintAt (0.02f, 13, 13).getPixelAt (6, 6).getAlpha(), 0) << "only the ring";
    const auto dim = paintAt (0.021f, 13, 13).getPixelAt (6, 6);
    // The expected centre alpha is about 0.36 × 255 + 0.64 × 0.108 × 255, about 109, with 12 of
    // tolerance.
    EXPECT_NEAR (dim.getAlpha(), 0.36f * 255 + 0.64f * 0.108f * 255, 12) << "glow under a disc of about 0.36";
    // Brightness is capped at 1, so 5 paints the same centre pixel as 1.
    EXPECT_EQ (paintAt (5.0f, 13, 13).getPixelAt (6, 6), paintAt (1.0f, 13, 13).getPixelAt (6, 6));

    // In a 13 by 9 lamp the disc is 6 px across, centred at x 6.5. Columns 4 and 8 are fully
    // opaque, while columns 3 and 9 are only partly covered.
    const auto wide = paintAt (1.0f, 13, 9);
    for (const auto x : { 4, 8 })
        EXPECT_EQ (wide.getPixelAt (x, 4).getAlpha(), 255) << "a disc from x 3.5 to 9.5";
    for (const auto x : { 3, 9 })
        EXPECT_LT (wide.getPixelAt (x, 4).getAlpha(), 255) << "a disc from x 3.5 to 9.5";
}
