/*
 * Shared fixture for processor tests. It gives each test a fresh settings root in the temporary
 * folder, points ZANTHO_SETTINGS_ROOT at it before any processor is built, and removes it
 * afterwards. Its helpers set and read parameters in their plain units.
 */
#pragma once

#include "rig/processor/ZanthoRigAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace rigtest
{
/** A settings root of the test's own, removed afterwards, and the message
    thread the processor's timers need. */
class RigFixture : public ::testing::Test
{
protected:
    RigFixture()
    {
        // The overwrite flag 1 replaces any value left by an earlier fixture, so each test points
        // at its own root.
        settingsRoot.createDirectory();
        ::setenv ("ZANTHO_SETTINGS_ROOT", settingsRoot.getFullPathName().toRawUTF8(), 1);
    }

    ~RigFixture() override { settingsRoot.deleteRecursively(); }

    static void setPlainValue (ZanthoRigAudioProcessor& processor, const char* id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        // ASSERT_NE returns from this helper only, so an unknown id fails the test while the
        // caller carries on.
        ASSERT_NE (parameter, nullptr) << id;
        // setValueNotifyingHost takes 0 to 1, so the plain value is first normalised through the
        // parameter's own range.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    static float plainValue (ZanthoRigAudioProcessor& processor, const char* id)
    {
        // Reads the plain value stored for the parameter, not its normalised form.
        return processor.parameters.getRawParameterValue (id)->load();
    }

    // Declared first, so JUCE is initialised before the other members and shut down after them.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::File settingsRoot = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("zantho-rig-test", {});
    juce::File presetFolder = settingsRoot.getChildFile ("Zantho/Zantho Grunto/Presets");
};
} // namespace rigtest
