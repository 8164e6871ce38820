#pragma once

#include "engine/Controls.h"

#include <array>
#include <atomic>
#include <cstdint>

/** What the audio thread tells the rest after each block: whether the transport plays, each
    row's playing step, and which controls the lanes hold. */
class PlayState
{
public:
    bool playing() const noexcept { return isPlaying.load(); }
    /** Row 0 to 4's playing step, 1 to 64, or 0 when it plays none. */
    int playingStep(int row) const noexcept
    {
        return row >= 0 && row < tvq::kRows ? steps[static_cast<size_t>(row)].load() : 0;
    }
    /** Whether a switched-on lane of the playing transport holds this control (0 to 11). */
    bool laneHolds(int control) const noexcept
    {
        return control >= 0 && control < tvq::kControls && (held.load() >> control & 1u) != 0;
    }

    void setPlaying(bool playsNow) noexcept { isPlaying.store(playsNow); }
    void setPlayingStep(int row, int step) noexcept
    {
        if (row >= 0 && row < tvq::kRows) steps[static_cast<size_t>(row)].store(step);
    }
    void publishSteps(const std::array<int, tvq::kRows>& stepNow, std::uint32_t heldControls) noexcept
    {
        for (size_t i = 0; i < steps.size(); ++i)
            steps[i].store(stepNow[i]);
        held.store(heldControls);
    }

private:
    std::atomic<bool> isPlaying{false};
    std::array<std::atomic<int>, tvq::kRows> steps{};
    std::atomic<std::uint32_t> held{0};
};
