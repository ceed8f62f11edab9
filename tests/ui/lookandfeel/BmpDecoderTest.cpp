/*
 * Feeds BMP bytes built by the skintest writers into zanthoskin::decodeBmp and compares the
 * decoded pixels. The tests cover both row orders, 32-, 16- and 8-bit pixels with palettes of two
 * lengths, and a table of headers patched at fixed offsets, each of which must yield an invalid
 * image. distinctPixels gives every pixel its own colour, so a swapped row or column shows up as a
 * mismatch.
 */
#include "ui/lookandfeel/BmpDecoder.h"
#include "SkinFiles.h"

#include <gtest/gtest.h>

using namespace skintest;

namespace
{
juce::Image decode (const juce::MemoryBlock& bytes)
{
    return zanthoskin::decodeBmp (bytes.getData(), bytes.getSize());
}

/** A 3 by 2 image with a different colour in every pixel. */
juce::Image distinctPixels()
{
    // Red is 40x + 10, green 100y + 5 and blue 7x + 3y, so for example (0,0) is (10,5,0) and (2,1)
    // is (90,105,17); no two pixels match.
    juce::Image image (juce::Image::ARGB, 3, 2, false);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (40 * x + 10), (juce::uint8) (100 * y + 5), (juce::uint8) (7 * x + 3 * y)));
    return image;
}

// The assertions stop the comparison before the pixel loop can read outside a smaller or invalid
// image.
void expectSameImage (const juce::Image& actual, const juce::Image& expected)
{
    ASSERT_TRUE (actual.isValid());
    ASSERT_EQ (actual.getBounds(), expected.getBounds());
    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x)
            EXPECT_EQ (actual.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB()) << x << "," << y;
}

juce::MemoryBlock sixteenBit (juce::uint32 compression, juce::uint32 greenMask, juce::uint16 value)
{
    BmpShape shape { 1, 1, 16, compression, greenMask };
    // The image's single row is the one 16-bit value.
    return writeBmp (shape, {}, [&] (int, juce::MemoryOutputStream& out) { out.writeShort ((short) value); });
}
} // namespace

TEST (BmpDecoder, ReadsRowsInEitherOrder)
{
    const auto image = distinctPixels();
    expectSameImage (decode (writeBmp24 (image, false)), image);
    expectSameImage (decode (writeBmp24 (image, true)), image);
}

TEST (BmpDecoder, ReadsThirtyTwoBitPixelsWithoutTheirFourthByte)
{
    BmpShape shape { 2, 1, 32 };
    // The words are written little-endian, so each one lands on disk as blue, green, red and a
    // fourth byte; that byte, 0x00 and 0x7f here, must not reach the alpha channel.
    const auto bytes = writeBmp (shape, {}, [] (int, juce::MemoryOutputStream& out) {
        for (const juce::uint32 bgra : { 0x00112233u, 0x7f445566u })
            out.writeInt ((int) bgra);
    });
    const auto image = decode (bytes);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), 0xff112233u);
    EXPECT_EQ (image.getPixelAt (1, 0).getARGB(), 0xff445566u) << "every pixel is opaque";
}

TEST (BmpDecoder, ReadsSixteenBitPixelsAsTheirMaskSays)
{
    // Red 31, green 63 (or 31), blue 0, so the forms give different greens.
    struct Case
    {
        const char* name;
        juce::uint32 compression, greenMask;
        juce::uint16 value;
        juce::uint32 expected;
    };
    // For 5-5-5, 0x7fe0 is red 31 and green 31; for 5-6-5, 0xffe0 is red 31 and green 63, and both
    // expand to 255. 0x0400 under 5-6-5 is green 32 of 63, which expands to 0x82 (130), and 0x0001
    // under 5-5-5 is blue 1 of 31, which expands to 8.
    const Case cases[] = {
        { "no compression: 5-5-5", 0, 0, 0x7fe0, 0xffffff00 },
        { "bit fields 0x07e0: 5-6-5", 3, 0x07e0, 0xffe0, 0xffffff00 },
        { "bit fields 0x03e0: 5-5-5", 3, 0x03e0, 0x7fe0, 0xffffff00 },
        { "5-6-5 mid green", 3, 0x07e0, 0x0400, 0xff008200 },
        { "5-5-5 low blue", 0, 0, 0x0001, 0xff000008 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = decode (sixteenBit (c.compression, c.greenMask, c.value));
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), c.expected);
    }
}

TEST (BmpDecoder, LooksEightBitPixelsUpInThePalette)
{
    // All 256 entries are black except 5 and 200; the single row uses those two indices.
    std::vector<juce::Colour> palette (256, juce::Colours::black);
    palette[200] = juce::Colour (0xff102030);
    palette[5] = juce::Colour (0xffa0b0c0);
    const auto row = [] (int, juce::MemoryOutputStream& out) {
        out.writeByte ((char) 5);
        out.writeByte ((char) 200);
    };

    const auto fullPalette = decode (writeBmp ({ 2, 1, 8, 0, 0, 0 }, palette, row));
    ASSERT_TRUE (fullPalette.isValid());
    EXPECT_EQ (fullPalette.getPixelAt (0, 0).getARGB(), 0xffa0b0c0u);
    EXPECT_EQ (fullPalette.getPixelAt (1, 0).getARGB(), 0xff102030u) << "0 colours used means 256";

    // Only 16 entries are stored, so index 5 is in range and index 200 is not.
    const auto shortPalette = decode (writeBmp ({ 2, 1, 8, 0, 0, 16 }, { palette.begin(), palette.begin() + 16 }, row));
    ASSERT_TRUE (shortPalette.isValid());
    EXPECT_EQ (shortPalette.getPixelAt (0, 0).getARGB(), 0xffa0b0c0u);
    EXPECT_EQ (shortPalette.getPixelAt (1, 0).getARGB(), 0xff000000u) << "an index beyond 16 colours is black";
}

TEST (BmpDecoder, RefusesWhatItCannotReadSafely)
{
    // The offsets below follow the standard BMP headers: 0 signature, 10 pixel data offset, 14
    // info header size, 18 width, 22 height, 28 bits per pixel and 30 compression.
    const auto good = writeBmp24 (distinctPixels());
    const auto patched = [&] (size_t offset, juce::int32 value) {
        juce::MemoryBlock bytes (good);
        // copyFrom copies the value in the host's byte order, and BMP fields are little-endian.
        bytes.copyFrom (&value, offset, 4);
        return bytes;
    };
    const auto patchedShort = [&] (size_t offset, juce::int16 value) {
        juce::MemoryBlock bytes (good);
        bytes.copyFrom (&value, offset, 2);
        return bytes;
    };
    // Dropping 3 bytes leaves the last row incomplete; 53 bytes stop one byte short of the 14-byte
    // file header plus the 40-byte info header.
    juce::MemoryBlock cutShort (good.getData(), good.getSize() - 3);
    juce::MemoryBlock header (good.getData(), 53);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    const Case cases[] = {
        { "run-length compression", patched (30, 1) },
        { "bit fields on 24 bits", patched (30, 3) },
        { "one bit per pixel", patchedShort (28, 1) },
        { "four bits per pixel", patchedShort (28, 4) },
        { "width 0", patched (18, 0) },
        { "width 8193", patched (18, 8193) },
        { "height 0", patched (22, 0) },
        { "height -8193", patched (22, -8193) },
        { "pixel offset 0", patched (10, 0) },
        { "pixel offset past the end", patched (10, (juce::int32) good.getSize()) },
        { "small info header", patched (14, 12) },
        { "rows cut short", cutShort },
        { "header only", header },
        { "no signature", patchedShort (0, 0x4d42 + 1) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FALSE (decode (c.bytes).isValid());
    }
    // A null pointer with a nonzero size must also give an invalid image.
    EXPECT_FALSE (zanthoskin::decodeBmp (nullptr, 100).isValid());
}
