/*
 * Starts a private Xvfb server and keeps its display name, which each later call hands to xdotool
 * or to the screen reader. The window methods build on each other: a picture first asks for the
 * window's bounds, and those come from parsing xdotool's text.
 */
#include "XvfbScreen.h"

XvfbScreen::XvfbScreen(int width, int height)
    : screen(0, 0, width, height)
{
    // -displayfd: the server picks a free display and writes its number when it is ready.
    const juce::StringArray command{
        "Xvfb", "-displayfd", "1", "-nolisten",
        "tcp",  "-screen",    "0", juce::String(width) + "x" + juce::String(height) + "x24"};
    if (!server.start(command, juce::ChildProcess::wantStdOut)) return;
    juce::String number;
    char c = 0;
    // Reads byte by byte and stops at the newline, because the server keeps running and its output
    // does not end. "99" and a newline give ":99".
    while (server.readProcessOutput(&c, 1) == 1 && c != '\n')
        number << c;
    if (number.trim().containsOnly("0123456789") && number.trim().isNotEmpty()) name = ":" + number.trim();
}

XvfbScreen::~XvfbScreen()
{
    if (server.isRunning()) server.kill();
    server.waitForProcessToFinish(5000);
}

juce::String XvfbScreen::xdotool(const juce::StringArray& args) const
{
    juce::StringArray command{"/usr/bin/env", "DISPLAY=" + name, "xdotool"};
    command.addArray(args);
    juce::ChildProcess tool;
    if (!tool.start(command, juce::ChildProcess::wantStdOut)) return {};
    // Output is drained before the wait, so a tool that prints a lot cannot stall on a full pipe.
    const auto out = tool.readAllProcessOutput();
    return tool.waitForProcessToFinish(20000) && tool.getExitCode() == 0 ? out : juce::String();
}

juce::Rectangle<int> XvfbScreen::windowBounds(const juce::String& window) const
{
    juce::StringArray lines;
    lines.addLines(xdotool({"getwindowgeometry", "--shell", window}));
    // A key that was not printed counts as 0, so a failed xdotool call gives an empty rectangle.
    const auto value = [&](const char* key)
    {
        for (const auto& line : lines)
            if (line.startsWith(juce::String(key) + "="))
                return line.fromFirstOccurrenceOf("=", false, false).getIntValue();
        return 0;
    };
    return {value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
}

juce::Image XvfbScreen::picture(const juce::String& window) const
{
    const auto bounds = windowBounds(window);
    const auto read = xscreen::read(static_cast<unsigned long>(window.getLargeIntValue()), 0, 0,
                                    bounds.getWidth(), bounds.getHeight(), name.toStdString());
    if (!read.error.empty() || read.width <= 0) return {};
    juce::Image image(juce::Image::RGB, read.width, read.height, false);
    {
        // The inner scope releases the pixel access before the image is returned.
        const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < read.height; ++y)
            for (int x = 0; x < read.width; ++x)
                pixels.setPixelColour(x, y, juce::Colour(read.argb[static_cast<size_t>(y * read.width + x)]));
    }
    return image;
}
