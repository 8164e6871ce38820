#pragma once

#include "XScreen.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

/** An X server of the test's own, at a screen size it chooses, for windows that it drives as a
    person would: xdotool moves the mouse and clicks, and the screen is read back. */
class XvfbScreen
{
public:
    XvfbScreen(int width, int height);
    ~XvfbScreen();

    /** Empty when the server did not start. */
    const juce::String& display() const { return name; }
    const juce::Rectangle<int>& area() const { return screen; }

    /** Runs xdotool on this screen; what it printed, or nothing when it failed. */
    juce::String xdotool(const juce::StringArray& args) const;

    /** A window's bounds on the screen; empty when it has none. */
    juce::Rectangle<int> windowBounds(const juce::String& window) const;

    /** What the screen shows of a window, as an image of its size. */
    juce::Image picture(const juce::String& window) const;

private:
    juce::ChildProcess server;
    juce::String name;
    juce::Rectangle<int> screen;

    JUCE_DECLARE_NON_COPYABLE(XvfbScreen)
};
