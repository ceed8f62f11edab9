#pragma once

#include "ui/lookandfeel/SkinAtlas.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace zanthoskin
{
/** The one place in a process that knows which skin the rig wears. Keeps the
    per-user interface settings file (the skin's path, view and filter flags),
    restores the last skin when created and tells every listening editor when
    the skin changes. Message thread only, apart from getInstance. */
class SkinManager : public juce::ChangeBroadcaster
{
public:
    /** The process-wide manager; a new one, reading the settings again, once
        the last holder has let go. */
    static std::shared_ptr<SkinManager> getInstance();

    SkinManager();
    ~SkinManager() override;

    std::shared_ptr<SkinAtlas> getAtlas() const { return currentAtlas; }
    /** "Zantho"/"Skins" in the user's documents; not created here. */
    static juce::File getSkinsFolder();

    /** Wears that archive, or no skin when it is empty or gives nothing;
        saves the choice and announces the change either way. */
    void setSkin (const juce::File& archive);

    bool getBool (const juce::String& key);
    /** Stores the flag and saves at once. */
    void setBool (const juce::String& key, bool value);

    juce::ApplicationProperties settings;

private:
    std::shared_ptr<SkinAtlas> currentAtlas;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SkinManager)
};
} // namespace zanthoskin
