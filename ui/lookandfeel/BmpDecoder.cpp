/*
 * Decodes a Windows bitmap held in memory into an opaque ARGB juce::Image. readLayout checks the
 * file and info headers and works out the pixel offset, the padded row width and the row order.
 * decodeBmp then walks the stored rows and asks readPixel for each pixel's colour, turning
 * bottom-up files right side up. Every read goes through Bytes, which returns 0 past the end, and
 * readLayout's last check keeps all pixel rows inside the buffer.
 */
#include "ui/lookandfeel/BmpDecoder.h"

namespace zanthoskin
{
namespace
{
// Largest accepted width and height; the same limit applies to negative top-down heights.
constexpr int maxDimension = 8192;
// A 14-byte file header plus the 40-byte info header that readLayout requires.
constexpr size_t headerBytes = 54;

/** Little-endian fields of the bitmap's bytes; reads past the end give 0. */
class Bytes
{
public:
    Bytes (const void* data, size_t size) : bytes (static_cast<const juce::uint8*> (data)), numBytes (size) {}

    // Reads past the end return 0 instead of touching memory outside the buffer.
    juce::uint8 byte (size_t offset) const { return offset < numBytes ? bytes[offset] : 0; }
    juce::uint32 u16 (size_t offset) const { return (juce::uint32) byte (offset) | ((juce::uint32) byte (offset + 1) << 8); }
    juce::uint32 u32 (size_t offset) const { return u16 (offset) | (u16 (offset + 2) << 16); }
    juce::int32 s32 (size_t offset) const { return (juce::int32) u32 (offset); }
    size_t size() const { return numBytes; }

private:
    const juce::uint8* bytes;
    size_t numBytes;
};

juce::Colour opaque (juce::uint32 red, juce::uint32 green, juce::uint32 blue)
{
    return juce::Colour ((juce::uint8) red, (juce::uint8) green, (juce::uint8) blue);
}

// Spreads a 5-bit channel over 8 bits by repeating its top bits: 31 gives 248 | 7 = 255, and 16
// gives 128 | 4 = 132.
juce::uint32 widen5 (juce::uint32 c) { return (c * 8) | (c / 4); }
// Same for 6 bits: 63 gives 252 | 3 = 255.
juce::uint32 widen6 (juce::uint32 c) { return (c * 4) | (c / 16); }

struct Layout
{
    size_t pixelOffset = 0;
    size_t headerSize = 0;
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bitsPerPixel = 0;
    bool rgb565 = false;
    int paletteSize = 0;
    size_t rowBytes = 0;
};

bool readLayout (const Bytes& bmp, Layout& layout)
{
    if (bmp.size() < headerBytes || bmp.byte (0) != 'B' || bmp.byte (1) != 'M')
        return false;

    // These offsets cover the pixel data start, the info header size, the signed width and height,
    // the bit depth and the compression code.
    layout.pixelOffset = bmp.u32 (10);
    layout.headerSize = bmp.u32 (14);
    const auto width = bmp.s32 (18);
    const auto height = bmp.s32 (22);
    layout.bitsPerPixel = (int) bmp.u16 (28);
    const auto compression = bmp.u32 (30);

    if (layout.pixelOffset == 0 || layout.pixelOffset >= bmp.size() || layout.headerSize < 40)
        return false;
    // A negative height marks rows stored top-down; zero or out-of-range sizes are rejected.
    if (width < 1 || width > maxDimension || height == 0 || height < -maxDimension || height > maxDimension)
        return false;
    if (layout.bitsPerPixel != 8 && layout.bitsPerPixel != 16 && layout.bitsPerPixel != 24 && layout.bitsPerPixel != 32)
        return false;

    // Compression 3 (bit fields) is accepted only at 16 or 32 bits; any other nonzero compression
    // is refused.
    const auto bitFields = compression == 3 && (layout.bitsPerPixel == 16 || layout.bitsPerPixel == 32);
    if (compression != 0 && ! bitFields)
        return false;

    layout.width = width;
    layout.height = std::abs (height);
    layout.topDown = height < 0;
    // Offset 58 holds the green mask after the info header. A 6-bit green mask selects 5-6-5, and
    // any other mask at 16 bits is read as 5-5-5.
    layout.rgb565 = bitFields && layout.bitsPerPixel == 16 && bmp.u32 (58) == 0x07e0;

    const auto coloursUsed = bmp.u32 (46);
    // A colours-used count of 0 or over 256 means a full 256-entry palette.
    layout.paletteSize = coloursUsed >= 1 && coloursUsed <= 256 ? (int) coloursUsed : 256;

    // Rows are padded to 4 bytes: 24 bits at width 5 is 15 bytes, rounded up to 16.
    layout.rowBytes = (((size_t) layout.bitsPerPixel / 8 * (size_t) layout.width) + 3) & ~(size_t) 3;
    // Rejects the file unless every padded row fits inside the buffer.
    return layout.pixelOffset + (size_t) layout.height * layout.rowBytes <= bmp.size();
}

juce::Colour readPixel (const Bytes& bmp, const Layout& layout, size_t at)
{
    switch (layout.bitsPerPixel)
    {
        case 8:
        {
            const auto index = bmp.byte (at);
            // An index beyond the palette reads as black.
            if (index >= layout.paletteSize)
                return opaque (0, 0, 0);
            // The palette follows the 14-byte file header and the info header, with 4-byte entries
            // stored blue, green, red.
            const auto entry = 14 + layout.headerSize + 4 * (size_t) index;
            return opaque (bmp.byte (entry + 2), bmp.byte (entry + 1), bmp.byte (entry));
        }
        case 16:
        {
            const auto v = bmp.u16 (at);
            if (layout.rgb565)
                return opaque (widen5 ((v >> 11) & 31), widen6 ((v >> 5) & 63), widen5 (v & 31));
            // 5-5-5 uses the low 15 bits and ignores the top bit.
            return opaque (widen5 ((v >> 10) & 31), widen5 ((v >> 5) & 31), widen5 (v & 31));
        }
        default:
            // 24- and 32-bit pixels store blue, green, red. The fourth byte of a 32-bit pixel and
            // any bit-field masks are ignored.
            return opaque (bmp.byte (at + 2), bmp.byte (at + 1), bmp.byte (at));
    }
}
} // namespace

juce::Image decodeBmp (const void* data, size_t numBytes)
{
    const Bytes bmp (data, numBytes);
    Layout layout;
    if (data == nullptr || ! readLayout (bmp, layout))
        return {};

    juce::Image image (juce::Image::ARGB, layout.width, layout.height, false);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    const auto bytesPerPixel = (size_t) layout.bitsPerPixel / 8;
    for (int row = 0; row < layout.height; ++row)
    {
        // Bottom-up files store the bottom row first, so stored row 0 goes to y = height - 1.
        const auto y = layout.topDown ? row : layout.height - 1 - row;
        const auto rowStart = layout.pixelOffset + (size_t) row * layout.rowBytes;
        for (int x = 0; x < layout.width; ++x)
            pixels.setPixelColour (x, y, readPixel (bmp, layout, rowStart + (size_t) x * bytesPerPixel));
    }
    return image;
}
} // namespace zanthoskin
