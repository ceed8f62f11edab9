// Draws the Tarnwick logo (128 by 128, RGBA) and writes the PNG files the
// resource tables embed: tarnwick_logo_maker [output folder]
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// The coordinates below assume a 128 px image centred at 64.
constexpr int logoSize = 128;

juce::Path makeLetterT()
{
    juce::Path t;
    // The bar (x 34..94) and the stem (x 57..71) are both centred on 64 and overlap; the path's
    // default non-zero winding fills the overlap as one shape.
    t.addRoundedRectangle (34.0f, 36.0f, 60.0f, 14.0f, 3.0f);
    t.addRoundedRectangle (57.0f, 36.0f, 14.0f, 58.0f, 3.0f);
    return t;
}

juce::Image drawLogo()
{
    // Clearing to transparent leaves the corners outside the disc see-through.
    juce::Image image (juce::Image::ARGB, logoSize, logoSize, true);
    juce::Graphics g (image);

    // The 4 px inset keeps the 5 px ring inside the image: its centre line at 7..121 extends only
    // to 4.5..123.5.
    const auto bounds = juce::Rectangle<float> (0.0f, 0.0f, (float) logoSize, (float) logoSize).reduced (4.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1b1e24), bounds.getCentreX(), bounds.getY(),
                                             juce::Colour (0xff0b0c0e), bounds.getCentreX(), bounds.getBottom(), false));
    g.fillEllipse (bounds);

    g.setColour (juce::Colour (0xffb6ff1a));
    g.drawEllipse (bounds.reduced (3.0f), 5.0f);

    g.setColour (juce::Colour (0xffffb31a));
    for (int i = 0; i < 5; ++i)
    {
        // Five dots spaced 0.1π apart from 0.8π to 1.2π (144° to 216°), an arc on the disc's left
        // side.
        const auto angle = juce::MathConstants<float>::pi * (0.8f + 0.1f * (float) i);
        const auto radius = 47.0f;
        // Subtracting 3 from a 6 px dot centres it on the point.
        g.fillEllipse (64.0f + radius * std::cos (angle) - 3.0f, 64.0f + radius * std::sin (angle) - 3.0f, 6.0f, 6.0f);
    }

    g.setColour (juce::Colour (0xffd6dae0));
    g.fillPath (makeLetterT());
    return image;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // A FileOutputStream on an existing file writes from its end, so the old file is deleted first
    // to avoid appending.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    // The argument is resolved against the working folder; an absolute argument is used as it
    // stands.
    const auto folder = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                 : juce::File::getCurrentWorkingDirectory();
    const auto logo = drawLogo();

    // The same 128 px image is written under both names.
    for (auto name : { "tarnwick_logo.png", "tarnwick_logo_small.png" })
    {
        if (! writePng (logo, folder.getChildFile (name)))
        {
            std::fprintf (stderr, "cannot write %s\n", name);
            // Stops at the first file that cannot be written and exits with 1.
            return 1;
        }
    }
    return 0;
}
