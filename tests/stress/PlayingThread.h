#pragma once

#include "helpers/OfflineRun.h"

#include <atomic>
#include <thread>

/** The host's audio thread for the stress tests: plays the run's processor block after block at
    a tempo until it goes, counting the blocks it finished. */
class PlayingThread
{
public:
    PlayingThread(OfflineRun& run, double bpm)
        : thread(
              [this, &run, bpm]
              {
                  double ppq = 0.0;
                  const double beatsPerBlock = run.audio.getNumSamples() / (run.rate * 60.0 / bpm);
                  while (!done.load())
                  {
                      run.head.play(bpm, ppq);
                      run.proc.processBlock(run.audio, run.midi);
                      ppq += beatsPerBlock;
                      blocks.fetch_add(1);
                      std::this_thread::yield();
                  }
              })
    {
    }

    ~PlayingThread()
    {
        done = true;
        thread.join();
    }

    PlayingThread(const PlayingThread&) = delete;
    PlayingThread& operator=(const PlayingThread&) = delete;

    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};

private:
    std::thread thread;
};
