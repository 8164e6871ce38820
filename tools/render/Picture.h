#pragma once

#include "processor/PluginProcessor.h"

/** What a picture of the editor shows. */
struct PictureSettings
{
    float scale = 1.0f;        // of the 1600 x 1290 page
    bool settingsPage = false; // the settings page over the face
    int playingStep = 0;       // 1 to 64: every row shown playing at this step; 0 = stopped
};

/** Draws the editor's page for the processor as it stands, without a window, and writes it as a
    PNG file; false when the file cannot be written. */
bool writeFacePicture(TalvaneSeqProcessor& proc, const juce::File& file, const PictureSettings& settings);
