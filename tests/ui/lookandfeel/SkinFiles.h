/*
 * Builds skin test files in memory. writeBmp lays out a BMP file with a 40-byte info header from a
 * BmpShape, an optional colour table and a callback that writes each pixel row, and it adds the
 * row padding and bottom-up order itself. writeBmp24 feeds it an image's pixels. solidImage makes
 * single-colour images, and writeArchive zips named blocks into a ".wsz" file. Together they let
 * tests build well-formed and deliberately odd skins without any files on disk.
 */
#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <utility>
#include <vector>

namespace skintest
{
/** The fields of a bitmap the tests write; the rest follow from them. */
struct BmpShape
{
    int width = 4;
    int height = 3;
    int bitsPerPixel = 24;
    // A value of 3 also writes three 32-bit colour masks after the header. Only the green one can
    // be nonzero.
    juce::uint32 compression = 0;
    juce::uint32 greenMask = 0;
    juce::uint32 coloursUsed = 0;
    // True stores the rows top first and writes a negative height, as BMP marks top-down images.
    bool topDown = false;
};

/** A bitmap whose stored rows come from rowBytes (image row, in top-down order). */
inline juce::MemoryBlock writeBmp (const BmpShape& shape, const std::vector<juce::Colour>& palette,
                                   const std::function<void (int row, juce::MemoryOutputStream&)>& writeRow)
{
    // Each stored row is padded to a multiple of 4 bytes. For example, 5 pixels at 24 bits is 15
    // bytes, and (15 + 3) & ~3 gives 16.
    const auto rowBytes = ((shape.bitsPerPixel / 8 * shape.width) + 3) & ~3;
    const auto paletteBytes = (int) palette.size() * 4;
    const auto masks = shape.compression == 3 ? 12 : 0;
    // 54 is the 14-byte file header plus the 40-byte info header. The masks and the colour table
    // come before the pixels.
    const auto pixelOffset = 54 + masks + paletteBytes;

    juce::MemoryOutputStream out;
    out.write ("BM", 2);
    // JUCE's MemoryOutputStream writes these ints little-endian, which is the byte order BMP
    // expects. This field is the total file size.
    out.writeInt (pixelOffset + rowBytes * shape.height);
    out.writeInt (0);
    out.writeInt (pixelOffset);
    out.writeInt (40);
    out.writeInt (shape.width);
    out.writeInt (shape.topDown ? -shape.height : shape.height);
    out.writeShort (1);
    out.writeShort ((short) shape.bitsPerPixel);
    out.writeInt ((int) shape.compression);
    // These are the image size in bytes, then the horizontal and vertical resolution fields, then
    // the colours-used and important-colours counts.
    out.writeInt (rowBytes * shape.height);
    out.writeInt (2835);
    out.writeInt (2835);
    out.writeInt ((int) shape.coloursUsed);
    out.writeInt (0);
    if (masks > 0)
    {
        out.writeInt (0);
        out.writeInt ((int) shape.greenMask);
        out.writeInt (0);
    }
    // Colour table entries are stored as blue, green and red, followed by a zero byte.
    for (const auto& c : palette)
    {
        out.writeByte ((char) c.getBlue());
        out.writeByte ((char) c.getGreen());
        out.writeByte ((char) c.getRed());
        out.writeByte (0);
    }
    // Bottom-up files store the last image row first, so writeRow always receives an image row.
    // With a height of 3, stored row 0 asks for row 2.
    for (int stored = 0; stored < shape.height; ++stored)
    {
        const auto start = out.getPosition();
        writeRow (shape.topDown ? stored : shape.height - 1 - stored, out);
        // Pads only up to rowBytes. If a callback writes more than rowBytes, the extra bytes stay
        // in the file and move every later row.
        while (out.getPosition() - start < rowBytes)
            out.writeByte (0);
    }
    return out.getMemoryBlock();
}

/** A 24-bit bitmap of the image's pixels. */
inline juce::MemoryBlock writeBmp24 (const juce::Image& image, bool topDown = false)
{
    // The values follow BmpShape's field order: width, height, bits, compression, green mask,
    // colours used, top-down.
    BmpShape shape { image.getWidth(), image.getHeight(), 24, 0, 0, 0, topDown };
    return writeBmp (shape, {}, [&] (int row, juce::MemoryOutputStream& out) {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, row);
            // Each pixel is written in BMP order, blue first, with no alpha.
            out.writeByte ((char) c.getBlue());
            out.writeByte ((char) c.getGreen());
            out.writeByte ((char) c.getRed());
        }
    });
}

/** An image of one colour. */
inline juce::Image solidImage (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, false);
    image.clear (image.getBounds(), colour);
    return image;
}

using ArchiveEntries = std::vector<std::pair<juce::String, juce::MemoryBlock>>;

inline juce::MemoryBlock textBlock (const juce::String& text)
{
    // Copies the UTF-8 bytes without a terminating null, so the archive entry holds just the text.
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

/** Writes a ".wsz" archive with these entries in this order. */
inline void writeArchive (const juce::File& file, const ArchiveEntries& entries)
{
    juce::ZipFile::Builder builder;
    for (const auto& [name, bytes] : entries)
        builder.addEntry (new juce::MemoryInputStream (bytes, true), 9, name, juce::Time::getCurrentTime());
    // JUCE's FileOutputStream appends to a file that already exists, so the old archive is deleted
    // first to get a fresh zip.
    file.deleteFile();
    juce::FileOutputStream out (file);
    builder.writeToStream (out, nullptr);
}
} // namespace skintest
