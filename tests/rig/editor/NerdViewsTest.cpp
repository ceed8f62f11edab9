/*
 * Checks the per-section NERD/NORM view buttons of the rig editor. The sections table ties each
 * settings key to the area that holds its button and to the controls only the NERD view shows.
 * viewButton finds a button by its text inside such an area. Tests open the editor through the
 * RigEditorPanels fixture and click buttons through the message loop. They then read visibility,
 * bounds, parameter values and the settings file written under the fixture's home folder.
 */
#include "RigEditorPanelSupport.h"

namespace
{
using Rect = juce::Rectangle<int>;
using paneltest::RigEditorPanels;

// key is the name written to the settings file; area is a rectangle in content coordinates that
// contains the section's view button; nerdOnly lists the parameter ids hidden in NORM.
struct Section
{
    const char* key;
    Rect area;
    std::vector<const char*> nerdOnly;
};

const Section sections[] = {
    { "nerd.plyzo", { 14, 904, 420, 336 },
      { "plyzo_fbdrive", "plyzo_lowcut", "plyzo_bandwidth", "plyzo_damp", "plyzo_freeze", "plyzo_modwave",
        "plyzo_bits" } },
    { "nerd.spring", { 444, 904, 572, 336 }, { "spring_sustain", "spring_sparkle", "spring_diffuse" } },
    { "nerd.chorus", { 786, 92, 274, 336 }, { "chorus_tone", "chorus_feedback" } },
    { "nerd.clampo", { 244, 92, 222, 336 }, { "clampo_attack", "clampo_release" } },
    { "nerd.elec", { 14, 772, 1312, 120 },
      { "amp_iron", "amp_sag", "amp_presence", "amp_air", "amp_glow", "couple_tighten", "couple_warmth",
        "couple_give", "gate_keyhpf", "couple_bite", "couple_on", "lvl_raw" } },
    { "nerd.brumo", { 1070, 92, 256, 336 }, { "brumo_spread", "brumo_fbdrive" } },
    { "nerd.wah", { 476, 92, 300, 336 }, { "wahreso", "wahgrit", "wahtaper" } },
    { "nerd.amp", { 14, 440, 651, 320 }, { "morph_drive", "morph_xcomp" } },
};

class NerdViews : public RigEditorPanels
{
protected:
    juce::TextButton& viewButton (Rect area)
    {
        // Both captions are tried because the button's text follows its view. The first TextButton
        // whose bounds lie fully inside the area wins.
        for (const auto* text : { "NERD", "NORM" })
            for (auto* child : content().getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child);
                    button != nullptr && button->getButtonText() == text && area.contains (button->getBounds()))
                    return *button;
        throw std::runtime_error ("no view button");
    }

    void click (juce::Button& button)
    {
        // triggerClick delivers the click through a posted message, so the 20 ms pump is what lets
        // the view change before the checks.
        button.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    /** The stored flags as they stand in the settings file on disk. */
    juce::String settingsText()
    {
        // Searched recursively. With no file yet, the empty string makes any contains check fail.
        const auto files = home.folder.findChildFiles (juce::File::findFiles, true, "*.settings");
        return files.isEmpty() ? juce::String() : files.getFirst().loadFileAsString();
    }

    /** The knobs' captions follow their sliders; a combo's caption its combo. */
    void expectShown (const char* id, bool shown)
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (controlFor (id).isVisible(), shown);
    }
};
} // namespace

TEST_F (NerdViews, OpenInNormWithoutSettings)
{
    openEditor();
    for (const auto& section : sections)
    {
        SCOPED_TRACE (section.key);
        auto& button = viewButton (section.area);
        EXPECT_EQ (button.getButtonText(), "NORM");
        EXPECT_FALSE (button.getToggleState());
        for (const auto* id : section.nerdOnly)
            expectShown (id, false);
    }
    EXPECT_EQ (viewButton (ampBArea()).getButtonText(), "NORM");
    // In NORM, the electronics section shows the Grit and Air macro captions at these points.
    for (const auto& [caption, x] : { std::pair { "Grit", 100 }, std::pair { "Air", 400 } })
    {
        auto& label = labelAt ({ x, 815 });
        EXPECT_EQ (label.getText(), caption);
        EXPECT_TRUE (label.isVisible());
    }
}

TEST_F (NerdViews, EachButtonRevealsItsSectionAndTheChoiceSurvivesTheEditor)
{
    for (const auto& section : sections)
    {
        SCOPED_TRACE (section.key);
        // A fresh editor each round; the previous round clicked its section back to NORM and reset
        // the editor.
        openEditor();
        click (viewButton (section.area));
        EXPECT_EQ (viewButton (section.area).getButtonText(), "NERD");
        EXPECT_TRUE (viewButton (section.area).getToggleState());
        for (const auto* id : section.nerdOnly)
            expectShown (id, true);
        // The flag is written on the click itself, while the editor is still open.
        EXPECT_TRUE (settingsText().contains (juce::String ("name=\"") + section.key + "\" val=\"1\""));

        editor.reset();
        openEditor();
        EXPECT_EQ (viewButton (section.area).getButtonText(), "NERD") << "read back from the settings file";
        for (const auto* id : section.nerdOnly)
            expectShown (id, true);

        click (viewButton (section.area));
        EXPECT_EQ (viewButton (section.area).getButtonText(), "NORM");
        for (const auto* id : section.nerdOnly)
            expectShown (id, false);
        editor.reset();
    }
}

TEST_F (NerdViews, AViewChangeLaysTheSectionOutAtOnce)
{
    openEditor();
    const auto route = controlFor ("wahroute").getBounds();
    // sections[6] is nerd.wah, sections[0] is nerd.plyzo and sections[4] is nerd.elec.
    click (viewButton (sections[6].area));
    EXPECT_EQ (controlFor ("wahreso").getBounds(), Rect (492, 355, 52, 54));
    EXPECT_EQ (controlFor ("wahtaper").getBounds(), Rect (612, 355, 52, 54));
    EXPECT_EQ (controlFor ("wahroute").getBounds(), route) << "the row goes below Wah Route";

    click (viewButton (sections[0].area));
    EXPECT_EQ (controlFor ("plyzo_freeze").getBounds(), Rect (314, 1001, 88, 20));
    EXPECT_EQ (controlFor ("plyzo_time").getBounds().getWidth(), 99 - 6) << "four columns in NERD";

    click (viewButton (sections[4].area));
    // 26 + 3 × 107 + 4 works out to x = 351.
    EXPECT_EQ (controlFor ("amp_depth").getBounds().getX(), 26 + 3 * 107 + 4) << "twelve knobs in one row";
}

TEST_F (NerdViews, ElectronicsMacrosStartAtTheParametersAndDriveThem)
{
    // These values are set before the editor opens and then change while the section is in NERD.
    // Returning to NORM shows whether the macros are read at that moment rather than at
    // construction.
    setPlain ("amp_iron", 0.3f);
    setPlain ("amp_air", 1.2f);
    openEditor();
    auto& elec = viewButton (sections[4].area);
    click (elec);
    setPlain ("amp_iron", -0.4f);
    setPlain ("amp_air", 3.0f);
    click (elec);

    auto* grit = dynamic_cast<juce::Slider*> (content().getComponentAt (100, 840));
    auto* air = dynamic_cast<juce::Slider*> (content().getComponentAt (400, 840));
    ASSERT_NE (grit, nullptr);
    ASSERT_NE (air, nullptr);
    // Grit reads amp_iron directly, while an amp_air of 3.0 comes back as an Air macro of 0.5.
    EXPECT_NEAR (grit->getValue(), -0.4, 1e-6);
    EXPECT_NEAR (air->getValue(), 0.5, 1e-6);
    EXPECT_NEAR (plain ("amp_sag"), 0.0f, 1e-6f) << "showing the macros writes nothing";

    grit->setValue (0.5, juce::sendNotificationSync);
    EXPECT_NEAR (plain ("amp_iron"), 0.5f, 1e-3f);
    // Here and at -1.0 below, amp_sag comes out as 0.85 times the Grit value.
    EXPECT_NEAR (plain ("amp_sag"), 0.425f, 1e-3f);
    air->setValue (0.1, juce::sendNotificationSync);
    EXPECT_NEAR (plain ("amp_presence"), 0.4f, 1e-3f);
    EXPECT_NEAR (plain ("amp_air"), 0.6f, 1e-3f);
    EXPECT_NEAR (plain ("amp_glow"), 1.0f, 1e-6f) << "50 x 0.1 limited to the parameter's range";
    grit->setValue (-1.0, juce::sendNotificationSync);
    EXPECT_NEAR (plain ("amp_sag"), -0.85f, 1e-3f);
}

TEST_F (NerdViews, SpringGranularKnobsBelongToTheAllpassEngine)
{
    openEditor();
    auto& spring = viewButton (sections[1].area);
    click (spring);
    // Normalised values: at 0.5 the nerd-only spring controls hide even though the stored view
    // remains NERD; back at 0.0 they return.
    processor.parameters.getParameter ("spring_engine")->setValueNotifyingHost (0.5f);
    EXPECT_FALSE (viewButton (sections[1].area).isEnabled());
    EXPECT_EQ (viewButton (sections[1].area).getButtonText(), "NERD") << "the stored view stays on show";
    for (const auto* id : sections[1].nerdOnly)
        expectShown (id, false);

    processor.parameters.getParameter ("spring_engine")->setValueNotifyingHost (0.0f);
    EXPECT_TRUE (viewButton (sections[1].area).isEnabled());
    for (const auto* id : sections[1].nerdOnly)
        expectShown (id, true);
}

TEST_F (NerdViews, BothAmpButtonsShareOneView)
{
    openEditor();
    // Either amp button flips the single nerd.amp flag, and the morph controls appear inside amp
    // A's panel whichever button was clicked.
    click (viewButton (ampBArea()));
    EXPECT_EQ (viewButton (ampAArea()).getButtonText(), "NERD");
    EXPECT_TRUE (viewButton (ampAArea()).getToggleState());
    EXPECT_EQ (controlFor ("morph_drive").getBounds(), Rect (30, 660, 110, 36)) << "in amp A's panel";
    EXPECT_EQ (controlFor ("morph_xcomp").getBounds(), Rect (148, 660, 110, 36));
    EXPECT_TRUE (settingsText().contains ("name=\"nerd.amp\" val=\"1\""));

    click (viewButton (ampAArea()));
    EXPECT_EQ (viewButton (ampBArea()).getButtonText(), "NORM");
    EXPECT_FALSE (viewButton (ampBArea()).getToggleState());
    expectShown ("morph_drive", false);
}
