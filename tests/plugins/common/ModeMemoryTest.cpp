/*
 * Checks ModeMemory against a two-parameter effect. store copies each listed parameter's plain
 * value into the state tree, under a key built from the prefix, the mode number and the entry's
 * short key. has looks at one key only. recall writes stored values back, clamped and snapped to
 * each parameter's range. Each test sets parameters through the host-notifying setter and reads
 * them back as plain values.
 */
#include "plugins/common/ModeMemory.h"

#include "plugins/common/EffectPluginProcessor.h"
#include "rig/processor/ParameterMakers.h"

#include <gtest/gtest.h>

namespace
{
class TwoKnobEffect : public EffectPluginProcessor
{
public:
    TwoKnobEffect() : EffectPluginProcessor (createLayout(), Layouts::monoOrStereo) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        // Gain spans -12 to 12 in steps of 0.5, which the recall test relies on for snapping.
        layout.add (makeFloatParameter ("gain", "Gain", { -12.0f, 12.0f, 0.5f }, 0.0f));
        addUnitParameter (layout, "mix", "Mix", 0.33f);
        return layout;
    }

    const juce::String getName() const override { return "Two"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

private:
    void processEffect (juce::AudioBuffer<float>&) noexcept override {}
};

class ModeMemoryTest : public ::testing::Test
{
protected:
    float plain (const char* id) { return effect.parameters.getRawParameterValue (id)->load(); }

    void setPlain (const char* id, float value)
    {
        setPlainValueNotifyingHost (*effect.parameters.getParameter (id), value);
    }

    TwoKnobEffect effect;
    ModeMemory memory { effect.parameters, "m", { { "gain", "g" }, { "mix", "mx" } } };
};
} // namespace

TEST_F (ModeMemoryTest, StoresPlainValuesUnderTheModesKeys)
{
    EXPECT_FALSE (memory.has (3));
    setPlain ("gain", -6.5f);
    setPlain ("mix", 0.8f);
    memory.store (3);

    const auto& state = effect.parameters.state;
    EXPECT_TRUE (memory.has (3));
    EXPECT_FALSE (memory.has (2));
    // Prefix m, mode 3 and short key g give the property m3_g.
    EXPECT_DOUBLE_EQ ((double) state.getProperty ("m3_g"), -6.5);
    // Mix is stored from a float, so 0.8 comes back only within float precision.
    EXPECT_NEAR ((double) state.getProperty ("m3_mx"), 0.8, 1.0e-6);
}

TEST_F (ModeMemoryTest, RecallSnapsToTheRangeAndLeavesMissingKeysAlone)
{
    struct Case
    {
        double stored;
        float expected;
    };
    // 3.2 snaps to the 0.5 grid at 3.0, while 40 and -99 clamp to the ends of the gain range.
    const Case cases[] = { { 3.2, 3.0f }, { 40.0, 12.0f }, { -99.0, -12.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        setPlain ("mix", 0.25f);
        effect.parameters.state.setProperty ("m1_g", c.stored, nullptr);
        // Mix has no stored key for mode 1, so recall must leave its 0.25 in place.
        effect.parameters.state.removeProperty ("m1_mx", nullptr);

        memory.recall (1);
        EXPECT_FLOAT_EQ (plain ("gain"), c.expected);
        EXPECT_NEAR (plain ("mix"), 0.25f, 1.0e-6f) << "no key: untouched";
    }
}

TEST_F (ModeMemoryTest, HasAsksOnlyTheFirstEntrysKey)
{
    // Only the second entry's key exists here, so has still reports false.
    effect.parameters.state.setProperty ("m0_mx", 0.5, nullptr);
    EXPECT_FALSE (memory.has (0));
    effect.parameters.state.setProperty ("m0_g", 1.0, nullptr);
    EXPECT_TRUE (memory.has (0));
}
