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
/** Where a component lies on the face, whichever group holds it. */
inline juce::Rectangle<int> onFace(const juce::Component& face, const juce::Component& c)
{
    return face.getLocalArea(&c, c.getLocalBounds());
}

/** The parts of the face a user meets, in the order the face holds them: every visible component
    with nothing in it (a button, a cell, a step's element), not the groups that hold them. */
inline void collectLeaves(juce::Component& c, std::vector<juce::Component*>& leaves)
{
    for (auto* child : c.getChildren())
    {
        if (!child->isVisible()) continue;
        if (child->getNumChildComponents() == 0)
            leaves.push_back(child);
        else
            collectLeaves(*child, leaves);
    }
}
inline std::vector<juce::Component*> leavesOf(juce::Component& c)
{
    std::vector<juce::Component*> leaves;
    collectLeaves(c, leaves);
    return leaves;
}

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
