/*
 * Tests zanthoskin::SkinAtlas. The SkinArchive fixture writes entries into a zip-format .wsz file
 * in a fresh temporary folder and loads it with loadWsz, which indexes images that decode and
 * reads colours from text entries. The other tests fill atlas fields directly and call
 * parsePledit, parseViscolor, deriveColours or resolveSprite, so each step is checked on its own.
 * Loading returns null when nothing usable came out of the archive; otherwise the atlas carries
 * images, colours and its name taken from the archive file name.
 */
#include "ui/lookandfeel/SkinAtlas.h"
#include "SkinFiles.h"

#include <gtest/gtest.h>

using namespace skintest;
using zanthoskin::SkinAtlas;

namespace
{
class SkinArchive : public ::testing::Test
{
protected:
    // Each test gets its own folder, removed with everything in it when the fixture is destroyed.
    ~SkinArchive() override { folder.deleteRecursively(); }

    std::unique_ptr<SkinAtlas> load (const ArchiveEntries& entries)
    {
        writeArchive (archive, entries);
        return SkinAtlas::loadWsz (archive);
    }

    // getNonexistentChildFile picks a skin-test name that does not exist yet, so a test never sees
    // a file from an earlier run.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("skin-test", {});
    // The comma operator creates the folder before the archive path is taken; this relies on
    // folder being declared before archive.
    juce::File archive = (folder.createDirectory(), folder.getChildFile ("Chrome Works.wsz"));
};

juce::String visColourLines (int count)
{
    juce::String text;
    for (int i = 0; i < count; ++i)
        text << i << "," << 2 * i << "," << 3 * i << ", // colour " << i << "\r\n";
    return text;
}
} // namespace

TEST_F (SkinArchive, IndexesEntriesByLowerCaseNameWithoutFolders)
{
    // "Skin/MAIN.BMP" and "main.bmp" both index as main.bmp, a backslash folder is stripped too,
    // and the folder entry carries no data.
    const auto atlas = load ({ { "Skin/MAIN.BMP", writeBmp24 (solidImage (8, 8, juce::Colours::red)) },
                               { "main.bmp", writeBmp24 (solidImage (8, 8, juce::Colours::blue)) },
                               { "sub\\Text.Bmp", writeBmp24 (solidImage (155, 18, juce::Colours::white)) },
                               { "folder/", {} } });
    ASSERT_NE (atlas, nullptr);
    // The name is the archive file name without its .wsz extension.
    EXPECT_EQ (atlas->name, "Chrome Works");
    ASSERT_NE (atlas->find ("MAIN.bmp"), nullptr);
    EXPECT_EQ (atlas->find ("main.bmp")->getPixelAt (0, 0), juce::Colours::blue) << "the later entry wins";
    EXPECT_NE (atlas->find ("text.bmp"), nullptr);
    EXPECT_EQ (atlas->find ("posbar.bmp"), nullptr);
}

TEST_F (SkinArchive, KeepsWhatDecodesAndDropsTheRest)
{
    // Each 8-pixel row takes 8 × 3 = 24 bytes, so the 54 header bytes plus 192 pixel bytes are cut
    // to 60, leaving 6 pixel bytes.
    juce::MemoryBlock broken (writeBmp24 (solidImage (8, 8, juce::Colours::red)));
    broken.setSize (60);
    // The text entry starts with BM, so it gets past the signature check and must fail later;
    // readme.txt is not an image, so only eqmain.bmp remains.
    const auto atlas = load ({ { "numbers.bmp", broken },
                               { "posbar.bmp", textBlock ("BM but not really a bitmap at all, just text to fill") },
                               { "eqmain.bmp", writeBmp24 (solidImage (10, 10, juce::Colours::green)) },
                               { "readme.txt", textBlock ("hello") } });
    ASSERT_NE (atlas, nullptr);
    EXPECT_EQ (atlas->images.size(), 1u);
    EXPECT_NE (atlas->find ("eqmain.bmp"), nullptr);
}

TEST_F (SkinArchive, GivesNothingForArchivesWithoutUsableContent)
{
    EXPECT_EQ (load ({ { "readme.txt", textBlock ("just words") } }), nullptr);
    EXPECT_EQ (load ({}), nullptr) << "an empty archive";
    // The pledit entry has a key but no usable colour, so the archive counts as empty.
    EXPECT_EQ (load ({ { "pledit.txt", textBlock ("[Text]\nNormal=#12") } }), nullptr) << "no key gave a colour";

    ASSERT_TRUE (archive.replaceWithText ("not a zip archive"));
    EXPECT_EQ (SkinAtlas::loadWsz (archive), nullptr);
    // A folder and a default File are not archives, so both give null.
    EXPECT_EQ (SkinAtlas::loadWsz (folder), nullptr) << "a folder";
    EXPECT_EQ (SkinAtlas::loadWsz (juce::File()), nullptr);
}

TEST_F (SkinArchive, TakesColoursFromPleditAlone)
{
    // Keys match without regard to case and CRLF ends the lines; with no bitmaps only the text and
    // background colours change.
    const auto atlas = load ({ { "pledit.txt", textBlock ("[Text]\r\nnormal=#00ff00\r\nNormalBG=#101820\r\n") } });
    ASSERT_NE (atlas, nullptr);
    EXPECT_TRUE (atlas->images.empty());
    EXPECT_TRUE (atlas->loaded);
    EXPECT_EQ (atlas->textColour.getARGB(), 0xff00ff00u);
    EXPECT_EQ (atlas->valueColour, atlas->textColour);
    EXPECT_EQ (atlas->textBackgroundColour.getARGB(), 0xff101820u);
    // 0xff15171b is the base colour the atlas keeps when no bitmap supplies one, and the edge
    // colours keep their defaults too.
    EXPECT_EQ (atlas->baseColour.getARGB(), 0xff15171bu) << "no bitmap: the defaults stay";
    EXPECT_EQ (atlas->buttonColour, juce::Colour (0xff15171b).brighter (0.1f)) << "without cbuttons.bmp, from the base";
    EXPECT_EQ (atlas->lightEdgeColour.getARGB(), 0xff474d59u);
    EXPECT_EQ (atlas->darkEdgeColour.getARGB(), 0xff05060au);
}

TEST (SkinText, ParsesPleditKeys)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* key;
        bool found;
        juce::uint32 colour;
    };
    // The cases show that a key matches the start of the line's key, so NormalBG answers a search
    // for Normal. A value needs six hex digits, with or without #, and a word may follow. Lines
    // without = and lines with empty values are passed over, but the first line with a value ends
    // the search even if it fails. Only the low 24 bits are kept and alpha is forced to ff.
    const Case cases[] = {
        { "lower-case key", "normal=#00ff00", "Normal", true, 0xff00ff00 },
        { "no hash and a word after", "Normal=00FF00 green", "Normal", true, 0xff00ff00 },
        { "three digits", "Normal=#0f0", "Normal", false, 0 },
        { "a longer key comes first", "NormalBG=#112233\nNormal=#445566", "Normal", true, 0xff112233 },
        { "a line without = is passed over", "Normal\nNormal=#445566", "Normal", true, 0xff445566 },
        { "an empty value is passed over", "Normal=\nNormal=#445566", "Normal", true, 0xff445566 },
        { "the first taken line ends the search", "Normal=#12\nNormal=#445566", "Normal", false, 0 },
        { "only the low 24 bits", "Current=#ff123456", "Current", true, 0xff123456 },
        { "lone carriage returns split lines", "[Text]\rCurrent=#abcdef", "Current", true, 0xffabcdef },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Colour colour;
        auto found = false;
        // colour is compared only when found is expected, since a failed search leaves it
        // unspecified here.
        SkinAtlas::parsePledit (c.text, c.key, colour, found);
        EXPECT_EQ (found, c.found);
        if (c.found)
            EXPECT_EQ (colour.getARGB(), c.colour);
    }
}

TEST (SkinText, ParsesViscolorLines)
{
    SkinAtlas atlas;
    // Comment lines starting with // or ;, and blank lines, are skipped. 24,33,41 is
    // 0x18,0x21,0x29, while 300,-5,x clamps to 255, 0 and 0, and 1,2 is too short. The 23
    // generated lines therefore start at index 2, and the 25th colour line finds no slot.
    atlas.parseViscolor ("// header\n; note\n\n24, 33, 41, // comment, more\n300,-5,x\n1,2\n" + visColourLines (23));
    EXPECT_TRUE (atlas.hasVisColours);
    EXPECT_EQ (atlas.visColours[0].getARGB(), 0xff182129u);
    EXPECT_EQ (atlas.visColours[1].getARGB(), 0xffff0000u) << "clamped, and a letter reads as 0";
    EXPECT_EQ (atlas.visColours[2].getARGB(), juce::Colour (0, 0, 0).getARGB()) << "the short line was skipped";

    SkinAtlas longer;
    // Twenty-four lines fill indices 0 to 23, so index 23 is 23,46,69 and 9,9,9 is dropped.
    longer.parseViscolor (visColourLines (24) + "9,9,9\n");
    EXPECT_EQ (longer.visColours[23].getARGB(), juce::Colour (23, 46, 69).getARGB()) << "the 25th line is ignored";

    SkinAtlas shorter;
    // Twenty-three lines leave the last slot unset, so the colours are not marked present.
    shorter.parseViscolor (visColourLines (23));
    EXPECT_FALSE (shorter.hasVisColours);

    SkinAtlas emptyTokens;
    // ",," is three empty tokens that read as 0, making 24 lines in all.
    emptyTokens.parseViscolor (",,\n" + visColourLines (23));
    EXPECT_TRUE (emptyTokens.hasVisColours) << "empty tokens between commas count";
    EXPECT_EQ (emptyTokens.visColours[0].getARGB(), 0xff000000u);
}

TEST (SkinColourDerivation, AveragesTheEqualiserOrTheMainWindow)
{
    SkinAtlas fromEqualiser;
    // The 275 by 116 equaliser image decides the base colour even though main.bmp is present; the
    // edge, text background and button colours are the base brightened or darkened by fixed
    // amounts.
    fromEqualiser.images["eqmain.bmp"] = solidImage (275, 116, juce::Colour (0xff808080));
    fromEqualiser.images["main.bmp"] = solidImage (20, 20, juce::Colour (0xff000000));
    fromEqualiser.deriveColours();
    EXPECT_EQ (fromEqualiser.baseColour.getARGB(), 0xff808080u);
    EXPECT_EQ (fromEqualiser.lightEdgeColour, juce::Colour (0xff808080).brighter (0.35f));
    EXPECT_EQ (fromEqualiser.darkEdgeColour, juce::Colour (0xff808080).darker (0.62f));
    EXPECT_EQ (fromEqualiser.textBackgroundColour, juce::Colour (0xff808080).darker (0.3f));
    EXPECT_EQ (fromEqualiser.buttonColour, juce::Colour (0xff808080).brighter (0.1f));
    EXPECT_TRUE (fromEqualiser.loaded);

    SkinAtlas narrowEqualiser;
    // One pixel narrower than 275, the equaliser image is passed over and main.bmp is averaged
    // instead.
    narrowEqualiser.images["eqmain.bmp"] = solidImage (274, 116, juce::Colour (0xff808080));
    narrowEqualiser.images["main.bmp"] = solidImage (20, 20, juce::Colour (0xff204060));
    narrowEqualiser.deriveColours();
    EXPECT_EQ (narrowEqualiser.baseColour.getARGB(), 0xff204060u);

    SkinAtlas neither;
    // With neither usable image the base keeps its default and the atlas is not marked loaded.
    neither.images["eqmain.bmp"] = solidImage (274, 116, juce::Colour (0xff808080));
    neither.deriveColours();
    EXPECT_EQ (neither.baseColour.getARGB(), 0xff15171bu);
    EXPECT_FALSE (neither.loaded);
}

TEST (SkinColourDerivation, TakesTheButtonPixelAndTheVisualiserAccents)
{
    SkinAtlas atlas;
    auto buttons = solidImage (40, 12, juce::Colours::black);
    // The single pixel at (34, 9) of cbuttons.bmp becomes the button colour.
    buttons.setPixelAt (34, 9, juce::Colour (0xff336699));
    atlas.images["cbuttons.bmp"] = buttons;
    // Colour i is (10i, 100, 200), and colour 23 is made black, so it is too dark to serve as the
    // accent and colour 17 takes its place.
    for (size_t i = 0; i < atlas.visColours.size(); ++i)
        atlas.visColours[i] = juce::Colour ((juce::uint8) (10 * i), 100, 200);
    atlas.visColours[23] = juce::Colours::black;
    atlas.hasVisColours = true;
    atlas.deriveColours();

    EXPECT_EQ (atlas.buttonColour.getARGB(), 0xff336699u);
    EXPECT_EQ (atlas.accentColour, atlas.visColours[17]) << "colour 23 is too dark";
    EXPECT_EQ (atlas.secondAccentColour, atlas.visColours[2]);
    EXPECT_EQ (atlas.valueColour.getARGB(), 0xffb6ff1au) << "the button made the atlas loaded first";
    EXPECT_TRUE (atlas.loaded);

    SkinAtlas visualiserOnly;
    visualiserOnly.visColours = atlas.visColours;
    // With colour 23 white, the accent is colour 23 and the value colour falls to colour 17.
    visualiserOnly.visColours[23] = juce::Colours::white;
    visualiserOnly.hasVisColours = true;
    visualiserOnly.deriveColours();
    EXPECT_EQ (visualiserOnly.accentColour, juce::Colours::white);
    EXPECT_EQ (visualiserOnly.valueColour, atlas.visColours[17]);
}

TEST (SkinSprites, ClipToTheirImage)
{
    SkinAtlas atlas;
    atlas.images["posbar.bmp"] = solidImage (30, 10, juce::Colours::red);
    juce::Image image;
    juce::Rectangle<int> area;
    // The name matches without regard to case; the area from x -5 to 15 and y 2 to 22 clipped to
    // the 30 by 10 image gives (0, 2, 15, 8).
    EXPECT_TRUE (atlas.resolveSprite ({ "POSBAR.BMP", -5, 2, 20, 20 }, image, area));
    EXPECT_EQ (area, juce::Rectangle<int> (0, 2, 15, 8));
    // An area starting at x = 30 lies wholly outside, a zero width is empty, and an unknown or
    // null image name finds no image.
    EXPECT_FALSE (atlas.resolveSprite ({ "posbar.bmp", 30, 0, 5, 5 }, image, area)) << "wholly outside";
    EXPECT_FALSE (atlas.resolveSprite ({ "posbar.bmp", 0, 0, 0, 5 }, image, area));
    EXPECT_FALSE (atlas.resolveSprite ({ "text.bmp", 0, 0, 5, 5 }, image, area));
    EXPECT_FALSE (atlas.resolveSprite ({ nullptr, 0, 0, 5, 5 }, image, area));
}
