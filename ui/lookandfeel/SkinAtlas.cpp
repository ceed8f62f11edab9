/*
 * Loads a zipped skin archive into a SkinAtlas. Entries are indexed by lower-cased bare file name,
 * a fixed list of bitmaps is read and decoded, and two optional text files supply a colour table
 * and text colours. deriveColours then samples the decoded bitmaps for base, edge and button
 * colours and picks accents from the table. loadWsz returns null when the file is missing, the
 * archive is empty or nothing usable was found; callers then fetch bitmaps through find and
 * resolveSprite.
 */
#include "ui/lookandfeel/SkinAtlas.h"
#include "ui/lookandfeel/BmpDecoder.h"
#include "ui/lookandfeel/SkinColours.h"

#include <algorithm>

namespace zanthoskin
{
namespace
{
// Entries claiming more than 16 MiB uncompressed are skipped before any reading.
constexpr juce::int64 maxEntryBytes = 16 * 1024 * 1024;
// 54 bytes is the smallest a BMP file plus info header can be, so shorter entries are skipped
// without decoding.
constexpr size_t minBitmapBytes = 54;

const char* const bitmapNames[] = { "main.bmp",    "titlebar.bmp", "cbuttons.bmp", "shufrep.bmp", "playpaus.bmp",
                                    "posbar.bmp",  "volume.bmp",   "balance.bmp",  "monoster.bmp", "numbers.bmp",
                                    "nums_ex.bmp", "eqmain.bmp",   "pledit.bmp",   "text.bmp" };

std::string lowerCase (const juce::String& text)
{
    return text.toLowerCase().toStdString();
}

// Backslashes are normalised so folders in either style are stripped; directory entries, empty
// after the last slash, are left out, and when two entries share a name the later one wins.
ZipNameIndex indexEntries (const juce::ZipFile& archive)
{
    ZipNameIndex index;
    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto path = archive.getEntry (i)->filename.replaceCharacter ('\\', '/');
        const auto fileName = path.fromLastOccurrenceOf ("/", false, false);
        if (fileName.isNotEmpty())
            index[lowerCase (fileName)] = i;
    }
    return index;
}

// CRLF and lone CR line ends become LF before splitting, so files from any platform split alike.
juce::StringArray splitLines (const juce::String& text)
{
    return juce::StringArray::fromLines (text.replace ("\r\n", "\n").replaceCharacter ('\r', '\n'));
}

/** The C library's atoi, saturated rather than undefined on overflow. */
int leadingInteger (const juce::String& token)
{
    // A token with no leading digits yields 0, and the magnitude is capped at 1 << 20 after each
    // digit. Example: "-300x" gives -300.
    auto p = token.getCharPointer();
    const auto negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    juce::int64 value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min<juce::int64> (value * 10 + (*p - '0'), 1 << 20);
    return (int) (negative ? -value : value);
}

// Example: " 300 " trims to 300 and clamps to 255; "-5" clamps to 0.
juce::uint8 channel (const juce::String& token)
{
    return (juce::uint8) std::clamp (leadingInteger (token.trim()), 0, 255);
}

juce::String textOf (const juce::MemoryBlock& bytes)
{
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}

// Averages red, green and blue over the sample points as 0 to 1 floats and returns an opaque
// colour; both sample lists below are non-empty, which the division by n relies on.
juce::Colour averageOf (const juce::Image& image, const std::vector<juce::Point<int>>& points)
{
    float red = 0, green = 0, blue = 0;
    for (const auto& p : points)
    {
        const auto c = image.getPixelAt (p.x, p.y);
        red += c.getRed() / 255.0f;
        green += c.getGreen() / 255.0f;
        blue += c.getBlue() / 255.0f;
    }
    const auto n = (float) points.size();
    return juce::Colour::fromFloatRGBA (red / n, green / n, blue / n, 1.0f);
}

// A 16 by 4 grid across the top band (x 12 to 252 every 16, y 18 to 30 every 4) plus three columns
// at x 258, 264 and 270 from y 40 to 96 every 8: 64 + 24 = 88 points. deriveColours uses them only
// on images at least 275 by 116, which keeps every point inside.
std::vector<juce::Point<int>> equaliserSamplePoints()
{
    std::vector<juce::Point<int>> points;
    for (int y = 18; y <= 30; y += 4)
        for (int x = 12; x <= 252; x += 16)
            points.push_back ({ x, y });
    for (int y = 40; y <= 96; y += 8)
        for (int x : { 258, 264, 270 })
            points.push_back ({ x, y });
    return points;
}

// Four points 3 pixels in from each corner plus one at the bottom centre 6 pixels up, clamped so
// small images still sample inside. Example: 275 by 116 gives (3,3), (271,3), (3,112), (271,112)
// and (137,110).
std::vector<juce::Point<int>> mainSamplePoints (int w, int h)
{
    const auto left = std::min (3, w - 1), right = std::max (w - 4, 0);
    const auto top = std::min (3, h - 1), bottom = std::max (h - 4, 0);
    return { { left, top }, { right, top }, { left, bottom }, { right, bottom }, { w / 2, std::max (h - 6, 0) } };
}
} // namespace

// Looks the name up exactly, so callers must pass it lower-cased; returns an empty block when the
// entry is absent, oversized or cannot be opened.
juce::MemoryBlock readZipEntryText (juce::ZipFile& archive, const ZipNameIndex& index, const char* fileName)
{
    juce::MemoryBlock bytes;
    const auto found = index.find (fileName);
    if (found == index.end())
        return bytes;

    const auto* entry = archive.getEntry (found->second);
    if (entry == nullptr || entry->uncompressedSize > maxEntryBytes)
        return bytes;

    // Read no more than the entry claims, whatever its compressed stream holds.
    if (std::unique_ptr<juce::InputStream> stream { archive.createStreamForEntry (found->second) })
        stream->readIntoMemoryBlock (bytes, entry->uncompressedSize);
    return bytes;
}

std::unique_ptr<SkinAtlas> SkinAtlas::loadWsz (const juce::File& archive)
{
    if (! archive.existsAsFile())
        return {};

    juce::ZipFile zip (archive);
    if (zip.getNumEntries() == 0)
        return {};

    const auto index = indexEntries (zip);
    auto atlas = std::make_unique<SkinAtlas>();
    atlas->name = archive.getFileNameWithoutExtension();

    for (auto* bitmapName : bitmapNames)
    {
        const auto bytes = readZipEntryText (zip, index, bitmapName);
        // Missing or undecodable bitmaps are skipped one by one, so a partial skin still loads.
        if (bytes.getSize() < minBitmapBytes)
            continue;
        if (auto image = decodeBmp (bytes.getData(), bytes.getSize()); image.isValid())
            atlas->images[bitmapName] = image;
    }

    if (const auto viscolor = readZipEntryText (zip, index, "viscolor.txt"); viscolor.getSize() > 0)
        atlas->parseViscolor (textOf (viscolor));

    if (const auto pledit = readZipEntryText (zip, index, "pledit.txt"); pledit.getSize() > 0)
    {
        const auto text = textOf (pledit);
        auto anyKey = false;
        parsePledit (text, "Normal", atlas->textColour, anyKey);
        parsePledit (text, "Current", atlas->currentTextColour, anyKey);
        parsePledit (text, "NormalBG", atlas->textBackgroundColour, anyKey);
        parsePledit (text, "SelectedBG", atlas->selectedBackgroundColour, anyKey);
        // Any key found copies the text colour to the value colour and marks the atlas loaded,
        // which stops deriveColours from replacing the text background and value colours.
        if (anyKey)
        {
            atlas->valueColour = atlas->textColour;
            atlas->loaded = true;
        }
    }

    atlas->deriveColours();

    // The atlas is dropped only when it has no image, no complete colour table and no text colour.
    if (atlas->images.empty() && ! atlas->hasVisColours && ! atlas->loaded)
        return {};
    return atlas;
}

// Image keys come from the lower-case bitmap list, so the argument is lower-cased before lookup; a
// null name or an invalid image gives null.
const juce::Image* SkinAtlas::find (const char* fileName) const
{
    if (fileName == nullptr)
        return nullptr;
    const auto found = images.find (lowerCase (fileName));
    return found != images.end() && found->second.isValid() ? &found->second : nullptr;
}

// Clips the sprite rectangle to the image: negative origins move to 0 and the far edges are cut at
// the image size. Example: a 20 by 10 sprite at (-5, 0) on a 100 by 100 image yields area (0, 0,
// 15, 10). When nothing remains it returns false and leaves image and area untouched.
bool SkinAtlas::resolveSprite (const Sprite& sprite, juce::Image& image, juce::Rectangle<int>& area) const
{
    if (sprite.imageName == nullptr || sprite.width < 1 || sprite.height < 1)
        return false;
    const auto* found = find (sprite.imageName);
    if (found == nullptr)
        return false;

    const auto x0 = std::max (sprite.x, 0), y0 = std::max (sprite.y, 0);
    const auto width = std::min (found->getWidth(), sprite.x + sprite.width) - x0;
    const auto height = std::min (found->getHeight(), sprite.y + sprite.height) - y0;
    if (width < 1 || height < 1)
        return false;

    // Copies of a juce::Image share their pixel data, so this does not duplicate the bitmap.
    image = *found;
    area = { x0, y0, width, height };
    return true;
}

// Fills visColours in order from lines with at least three comma-separated fields, skipping blank
// lines and lines starting with / or ;, and stops once every slot is full. Only leading digits of
// each field count. The table is marked present only when every slot was filled.
void SkinAtlas::parseViscolor (const juce::String& text)
{
    size_t stored = 0;
    for (const auto& rawLine : splitLines (text))
    {
        if (stored >= visColours.size())
            break;
        const auto line = rawLine.trim();
        if (line.isEmpty() || line.startsWithChar ('/') || line.startsWithChar (';'))
            continue;

        juce::StringArray tokens;
        tokens.addTokens (line, ",", {});
        if (tokens.size() < 3)
            continue;
        visColours[stored++] = juce::Colour (channel (tokens[0]), channel (tokens[1]), channel (tokens[2]));
    }
    hasVisColours = stored == visColours.size();
}

// Takes the first line that starts with key, ignoring case, and has a non-empty value after =; any
// # is dropped and text after the first space ignored. A value shorter than six characters ends
// the search with target unchanged; otherwise its low 24 bits become an opaque colour. found is
// only ever set, so one flag can collect several calls.
void SkinAtlas::parsePledit (const juce::String& text, const juce::String& key, juce::Colour& target, bool& found)
{
    for (const auto& rawLine : splitLines (text))
    {
        const auto line = rawLine.trim();
        if (! line.startsWithIgnoreCase (key) || ! line.containsChar ('='))
            continue;
        const auto value = line.fromFirstOccurrenceOf ("=", false, false);
        if (value.isEmpty())
            continue;

        const auto digits = value.trim().removeCharacters ("#").upToFirstOccurrenceOf (" ", false, false).trim();
        if (digits.length() < 6)
            return;
        target = juce::Colour (0xff000000 | ((juce::uint32) digits.getHexValue32() & 0xffffff));
        found = true;
        return;
    }
}

// The equaliser bitmap supplies the base colour when it is at least 275 by 116, the size its
// sample points need; otherwise main.bmp's corner samples are used. Edge colours are the average
// brightened and darkened.
void SkinAtlas::deriveColours()
{
    const auto* equaliser = find ("eqmain.bmp");
    const auto* mainWindow = find ("main.bmp");
    const auto usableEqualiser = equaliser != nullptr && equaliser->getWidth() >= 275 && equaliser->getHeight() >= 116;
    if (usableEqualiser || mainWindow != nullptr)
    {
        const auto average = usableEqualiser ? averageOf (*equaliser, equaliserSamplePoints())
                                             : averageOf (*mainWindow, mainSamplePoints (mainWindow->getWidth(), mainWindow->getHeight()));
        baseColour = average;
        lightEdgeColour = average.brighter (0.35f);
        darkEdgeColour = average.darker (0.62f);
        if (! loaded)
            textBackgroundColour = average.darker (0.3f);
        loaded = true;
    }

    if (const auto* buttons = find ("cbuttons.bmp"))
    {
        // The button colour is the single pixel at (34, 9), clamped into the image so small
        // bitmaps still give a pixel.
        buttonColour = buttons->getPixelAt (std::min (buttons->getWidth() - 1, 34), std::min (buttons->getHeight() - 1, 9));
        loaded = true;
    }
    else
        buttonColour = baseColour.brighter (0.1f);

    // Index 23 becomes the accent when its perceived brightness is above 0.1, otherwise index 17;
    // index 2 is the second accent. valueColour takes index 17 only if neither the text colours
    // nor the bitmap steps above have set loaded.
    if (hasVisColours)
    {
        accentColour = perceivedBrightness (visColours[23]) > 0.1f ? visColours[23] : visColours[17];
        secondAccentColour = visColours[2];
        if (! loaded)
            valueColour = visColours[17];
        loaded = true;
    }
}
} // namespace zanthoskin
