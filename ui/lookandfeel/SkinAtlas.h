#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <memory>
#include <string>
#include <unordered_map>

namespace zanthoskin
{
/** A rectangle of one skin bitmap. */
struct Sprite
{
    const char* imageName = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
};

/** A decoded classic ".wsz" skin: its bitmaps by lower-case file name, its
    visualiser colours and the eleven colours the palette is mapped from.
    Read-only once loaded, shared by the skin manager and the look-and-feels. */
struct SkinAtlas
{
    /** Empty when the archive is missing, no archive, or gave nothing usable. */
    static std::unique_ptr<SkinAtlas> loadWsz (const juce::File& archive);

    /** The valid image stored under this file name (any letter case), or null. */
    const juce::Image* find (const char* fileName) const;

    /** The sprite's image and its rectangle clipped to the image; false when
        nothing of it is left. */
    bool resolveSprite (const Sprite& sprite, juce::Image& image, juce::Rectangle<int>& area) const;

    /** Up to 24 "red, green, blue" lines; comments and short lines are skipped. */
    void parseViscolor (const juce::String& text);
    /** The first "key=#rrggbb" line whose key starts with this one, ignoring case. */
    static void parsePledit (const juce::String& text, const juce::String& key, juce::Colour& target, bool& found);
    /** Takes the base, button and accent colours from the bitmaps and the
        visualiser colours; the last step of loading. */
    void deriveColours();

    std::unordered_map<std::string, juce::Image> images;
    std::array<juce::Colour, 24> visColours {};
    bool hasVisColours = false;
    juce::Colour baseColour { 0xff15171b };
    juce::Colour buttonColour { 0xff20232a };
    juce::Colour lightEdgeColour { 0xff474d59 };
    juce::Colour darkEdgeColour { 0xff05060a };
    juce::Colour textColour { 0xffd6dae0 };
    juce::Colour currentTextColour { 0xffb6ff1a };
    juce::Colour textBackgroundColour { 0xff121317 };
    juce::Colour selectedBackgroundColour { 0xff8a2be2 };
    juce::Colour valueColour { 0xffb6ff1a };
    juce::Colour accentColour { 0xffb6ff1a };
    juce::Colour secondAccentColour { 0xff8a2be2 };
    bool loaded = false;
    juce::String name;
};

/** Archive entries by lower-case file name, folders ignored; a later entry wins. */
using ZipNameIndex = std::unordered_map<std::string, int>;

/** The whole entry, or an empty block when it is missing, above 16 MiB or unreadable. */
juce::MemoryBlock readZipEntryText (juce::ZipFile& archive, const ZipNameIndex& index, const char* fileName);
} // namespace zanthoskin
