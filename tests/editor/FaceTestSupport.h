#pragma once

// A whole face for tests of what sits where on it: as a host shows it, or as the Standalone
// does with its own transport.

#include "EditorTestSupport.h"

#include "editor/face/Face.h"
#include "editor/face/FaceLayout.h"
#include "editor/look/Look.h"
#include "helpers/TestProcessor.h"
#include "processor/PluginProcessor.h"

#include <memory>

namespace editortest
{
/** A face at its design size on a processor sending into the track, with the editor's look. */
struct FaceOn
{
    explicit FaceOn(bool standalone)
    {
        proc.ownTransport().setActive(standalone);
        proc.output().chooseHostTrack();
        face = std::make_unique<ui::Face>(proc);
        face->setLookAndFeel(&look);
        face->setSize(ui::faceLayout::kWidth, ui::faceLayout::kHeight);
    }
    ~FaceOn() { face->setLookAndFeel(nullptr); }
    FaceOn(const FaceOn&) = delete;
    FaceOn& operator=(const FaceOn&) = delete;

    static TestSetup quiet()
    {
        TestSetup s;
        s.runSender = false;
        return s;
    }

    /** The face with its children, as the screen shows it at this scale. */
    juce::Image picture(float scale = 1.0f)
    {
        return renderComponent(*face, juce::Colours::transparentBlack, scale);
    }

    TestProcessor proc{quiet()};
    ui::Look look;
    std::unique_ptr<ui::Face> face;
};
} // namespace editortest
