/*
 * Draws the editor face for a processor into an in-memory image and writes it as a PNG. A playing
 * step above 0 is first put into the processor's play state, where nothing here resets it.
 */
#include "Picture.h"

#include "editor/face/Face.h"
#include "editor/face/FaceLayout.h"
#include "editor/look/Look.h"

bool writeFacePicture(TalvaneSeqProcessor& proc, const juce::File& file, const PictureSettings& settings)
{
    if (settings.playingStep > 0)
    {
        proc.playState().setPlaying(true);
        for (int row = 0; row < tvq::kRows; ++row)
            proc.playState().setPlayingStep(row, settings.playingStep);
    }

    ui::Look look;
    ui::Face face(proc);
    face.setLookAndFeel(&look);
    face.setSize(ui::faceLayout::kWidth, ui::faceLayout::kHeight);
    face.refresh(juce::Time::getMillisecondCounterHiRes());
    if (settings.settingsPage)
    {
        face.settingsPage.rescan();
        face.settingsPage.refreshButtons();
    }
    face.settingsPage.setVisible(settings.settingsPage);

    juce::Image image(juce::Image::ARGB, juce::roundToInt(ui::faceLayout::kWidth * settings.scale),
                      juce::roundToInt(ui::faceLayout::kHeight * settings.scale), true);
    {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(settings.scale));
        face.paintEntireComponent(g, false);
    }
    // The face must let go of the look before either local is destroyed.
    face.setLookAndFeel(nullptr);

    // A FileOutputStream opens an existing file at its end, so old content has to go first.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream(image, stream);
}
