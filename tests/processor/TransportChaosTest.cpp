// A seeded random script of transport moves, rate changes, bypass, output and channel changes and
// parameter moves, played through the processor as a host would, while a model of what the unit
// receives checks that no gate hangs, nothing follows a stop but the stop itself, a start or a jump
// plays the step in force at once, every bar line gets its LFO restart and nothing else does, and
// every lane's control ends at base or where the lane last set it. The model knows when the host
// moved and what the lanes sent; it never asks the engine where it is or what it meant.

#include "helpers/OfflineRun.h"
#include "helpers/ProcessorProbe.h"
#include "helpers/TestProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

namespace
{
using Bytes = std::vector<juce::uint8>;

const juce::String kDevice{"Talvane Interface"};
constexpr int kTrack = 0;
constexpr int kPort = 1;
constexpr double kGateMs = 20.0;
constexpr double kMinRate = 1000.0; // the engine believes no rate outside these
constexpr double kMaxRate = 10000000.0;
// How far the host may move between two blocks and still be playing on: its positions are exact,
// so no further back than a millionth of a quarter, or up to a sixteenth ahead. Anything further
// is a relocation.
constexpr double kBackTolerance = 0.000001;
constexpr double kAheadTolerance = 0.25;
// Positions within this many steps of a block's edge count as on it.
constexpr double kStepEdge = 1.0e-9;
// How far from the host's bar line, in samples, an LFO restart may fall.
constexpr double kBarLineSamples = 1.5;

/** Milliseconds of playing time: moved by the test only, by each block's duration. */
struct PlayClock
{
    static std::atomic<double>& ms()
    {
        static std::atomic<double> now{1000.0};
        return now;
    }
    static double read() { return ms().load(); }
};

/** A tiny generator whose numbers are the same on every platform. */
struct Dice
{
    explicit Dice(std::uint32_t seed)
        : state(seed * 2654435761u + 0x9E3779B9u)
    {
    }
    std::uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    int pick(int lo, int hi)
    {
        return lo + static_cast<int>(next() % static_cast<std::uint32_t>(hi - lo + 1));
    }
    bool chance(int percent) { return pick(1, 100) <= percent; }
    double unit() { return static_cast<double>(next()) / 4294967296.0; }
    std::uint32_t state;
};

/** What changes at the start of one stretch of the script; everything else carries on. */
struct Segment
{
    int samples = 0;
    bool playing = true;
    std::optional<double> moveTo; // the host's new position, or how far it jumps when `relative`
    bool relative = false;
    double bpm = 120.0;
    int numerator = 4;
    int denominator = 4;
    bool reportsBarStart = true;
    bool bypassed = false;
    double prepareRate = 0.0; // 0: no prepareToPlay
    int route = -1;           // kTrack, kPort or -1 unchanged
    int channel = 0;          // 0: unchanged
    int lfo = -1;
    int returnToBase = -1;
    int c4 = 0;
    std::vector<std::pair<int, float>> moves; // parameter index, normalised value
    bool tickBeforeRoute = false;
    bool tick = false;
    bool sendBase = false;
};

std::vector<Segment> makeScript(std::uint32_t seed, int numParameters)
{
    Dice dice(seed);
    std::vector<Segment> script;
    Segment s;
    s.prepareRate = 48000.0;
    s.route = kTrack;
    s.moveTo = 0.0;
    const double rates[] = {44100.0, 48000.0, 88200.0, 96000.0, 32000.0};
    const int signatures[][2] = {{4, 4}, {3, 4}, {6, 8}, {7, 8}, {5, 4}, {9, 8}};
    bool absurd = false;

    for (int i = 0; i < 260; ++i)
    {
        if (i > 0)
        {
            const bool wasPlaying = s.playing;
            Segment next;
            next.playing = s.playing;
            next.bpm = s.bpm;
            next.numerator = s.numerator;
            next.denominator = s.denominator;
            next.reportsBarStart = s.reportsBarStart;
            s = next;
            const int kind = dice.pick(1, 100);
            if (kind <= 14)
                s.playing = false;
            else
            {
                s.playing = true;
                if (kind <= 26)
                    s.moveTo = dice.pick(-8, 400) * 0.25 + dice.unit(); // relocation, pre-roll included
                else if (kind <= 40 && wasPlaying)
                {
                    s.moveTo = -static_cast<double>(dice.pick(1, 16)); // a loop back by 1 to 16 beats
                    s.relative = true;
                }
            }
            if (dice.chance(10)) s.bpm = dice.pick(40, 240) + dice.unit();
            if (dice.chance(8))
            {
                const auto& sig = signatures[dice.pick(0, 5)];
                s.numerator = sig[0];
                s.denominator = sig[1];
            }
            if (dice.chance(10)) s.reportsBarStart = !s.reportsBarStart;
            s.bypassed = dice.chance(7);
            if (absurd)
                s.prepareRate = rates[dice.pick(0, 4)];
            else if (dice.chance(4))
                s.prepareRate = dice.chance(25) ? 1.0 : rates[dice.pick(0, 4)];
            absurd = s.prepareRate > 0.0 && s.prepareRate < kMinRate;
            if (dice.chance(8)) s.route = dice.chance(50) ? kTrack : kPort;
            if (dice.chance(6)) s.channel = dice.chance(50) ? 16 : dice.pick(1, 16);
            if (dice.chance(5)) s.lfo = dice.pick(0, 2);
            if (dice.chance(6)) s.returnToBase = dice.pick(0, 1);
            if (dice.chance(2)) s.c4 = dice.chance(50) ? 60 : 72;
            s.tickBeforeRoute = dice.chance(30);
            s.tick = dice.chance(30);
            s.sendBase = dice.chance(3);
        }
        // Short stretches put changes inside a trigger note's 20 ms; long ones let the lanes run.
        s.samples = dice.chance(35) ? dice.pick(1, 1500) : dice.pick(1500, 24000);

        const int movesNow = dice.chance(40) ? dice.pick(1, 4) : 0;
        for (int m = 0; m < movesNow; ++m)
            s.moves.emplace_back(dice.pick(0, numParameters - 1), static_cast<float>(dice.unit()));
        // Lanes and the trigger row switched and retargeted more often than chance alone would.
        if (dice.chance(12)) s.moves.emplace_back(-1 - dice.pick(0, 4), dice.chance(50) ? 1.0f : 0.0f);
        if (dice.chance(12)) s.moves.emplace_back(-10 - dice.pick(0, 3), static_cast<float>(dice.unit()));
        script.push_back(s);
    }
    Segment last;
    last.samples = 4096;
    last.playing = false;
    last.bpm = s.bpm;
    last.numerator = s.numerator;
    last.denominator = s.denominator;
    if (absurd) last.prepareRate = 48000.0;
    script.push_back(last);
    return script;
}

enum class Blocks
{
    random, // 0 to 4096 samples, mostly small or middling
    fixed512,
};

std::string hex(const Bytes& b)
{
    std::ostringstream o;
    for (const auto x : b)
        o << std::hex << static_cast<int>(x) << ' ';
    return o.str();
}

/** One message as the unit would get it, on one route, at its time in ms of playing time. */
struct Delivered
{
    int route;
    double ms;
    Bytes bytes;
};

/** What the unit holds and which of its gates are open, as told by one route. */
struct UnitModel
{
    std::array<std::array<int, tvq::kControls>, 16> code{};  // per channel; -1 = never set
    std::map<std::pair<int, int>, std::vector<double>> open; // (channel, note) -> note-on times

    UnitModel()
    {
        for (auto& c : code)
            c.fill(-1);
    }
};

/** The value a message sets its control to, in the control's resolution. */
int codeOf(const tvq::Out& o, int control)
{
    const auto kind = tvq::control(control).kind;
    return kind == tvq::ControlKind::pitchBend  ? o.data[1] | (o.data[2] << 7)
           : kind == tvq::ControlKind::pressure ? o.data[1]
                                                : o.data[2];
}

/** What one lane said while playing since it last started afresh. */
struct LaneHeard
{
    int control = -1;    // the control it plays; -1 while switched off
    int code = -1;       // the last value sent on that control; -1 = none
    int saidAt = -1;     // the block that sent it
    bool shared = false; // another lane on the control may have sent what it heard
    bool surely = false; // it sent at least once: a message came while it was alone on the control
};

/** What the checks take for granted. */
struct Model
{
    // A change of channel or route counts as an outside send: the lanes must say their value
    // again at their next step, even a value they sent before.
    bool movesAsOutsideSends = false;
    // Runs on the host track alone may have two lanes on one control.
    bool sharedControls = false;
};

class ChaosRun
{
public:
    ChaosRun(std::uint32_t seedToRun, Blocks blocksToUse, bool withPort, Model model = {})
        : seed(seedToRun)
        , blocks(blocksToUse)
        , port(withPort)
        , options(model)
        , proc(setup(withPort))
        , dice(seedToRun ^ (blocksToUse == Blocks::random ? 0x51u : 0x77u))
    {
        audio.setSize(2, 4096);
        midi.ensureSize(64 * 1024);
        proc.setPlayHead(&head);
        proc.output().chooseHostTrack();
        makeBusy();
    }

    ~ChaosRun() { proc.setPlayHead(nullptr); }

    void play(const std::vector<Segment>& script)
    {
        for (const auto& s : script)
        {
            if (failures >= 5) return;
            begin(s);
            for (int left = s.samples; left > 0 && failures < 5;)
            {
                int n = blocks == Blocks::fixed512 ? 512 : randomBlock();
                if (blocks == Blocks::random && n > 0 && dice.chance(2)) block(0, s.bypassed);
                n = std::min(std::max(n, 1), left);
                block(n, s.bypassed);
                left -= n;
            }
        }
        finalChecks();
    }

    /** The host track's messages, at absolute sample positions. */
    std::vector<Heard> trackLog;

    int blocksRun = 0;
    int failures = 0;

private:
    static TestSetup setup(bool withPort)
    {
        PlayClock::ms().store(1000.0);
        TestSetup t;
        t.clock = &PlayClock::read;
        t.runSender = withPort;
        t.plugIn = [](VirtualMidiDevices& d) { d.plugOutput(kDevice); };
        return t;
    }

    void fail(const std::string& what)
    {
        ++failures;
        ADD_FAILURE() << "seed " << seed << (blocks == Blocks::random ? " random" : " fixed 512")
                      << " blocks, block " << blocksRun << " (" << PlayClock::read() - 1000.0
                      << " ms): " << what;
    }

    int randomBlock()
    {
        const int kind = dice.pick(1, 100);
        if (kind <= 30) return dice.pick(1, 64);
        if (kind <= 75) return dice.pick(65, 1024);
        return dice.pick(1025, 4096);
    }

    /** Every lane playing different values on its own control, the trigger row firing. */
    void makeBusy()
    {
        Dice d(seed);
        for (int l = 0; l < tvq::kLanes; ++l)
        {
            auto& lane = proc.parameters().lane(l);
            for (auto* step : lane.step)
                setAsGesture(*step, d.chance(20) ? 0 : d.pick(1, 128));
            setAsGesture(*lane.rate, d.pick(0, 5));
        }
        for (auto* pad : proc.parameters().trigger().pad)
            setAsGesture(*pad, d.pick(0, 3));
        setAsGesture(*proc.parameters().trigger().rate, d.pick(0, 3));
    }

    void begin(const Segment& s)
    {

        if (s.prepareRate > 0.0)
        {
            proc.setRateAndBufferSizeDetails(s.prepareRate, 4096);
            proc.prepareToPlay(s.prepareRate, 4096);
            moved();         // a fresh engine remembers nothing it sent
            rolling = false; // and starts afresh
        }
        if (s.tickBeforeRoute) tick();
        if (s.route >= 0 && port) route(s.route);
        if (s.channel > 0 && s.channel != proc.settings().channel())
        {
            proc.settings().setChannel(s.channel);
            moved();
        }
        if (s.lfo >= 0) proc.settings().setLfoRestart(tvq::fromChoice<tvq::LfoRestart>(s.lfo));
        if (s.returnToBase >= 0) proc.settings().setReturnToBase(s.returnToBase == 1);
        if (s.c4 > 0) proc.settings().setC4(s.c4);

        auto& params = proc.getParameters();
        for (const auto& [index, value] : s.moves)
        {
            if (index >= 0)
                params[index]->setValueNotifyingHost(value);
            else if (index >= -5) // a lane's or the trigger row's switch
                (index == -5 ? proc.parameters().trigger().on : proc.parameters().lane(-1 - index).on)
                    ->setValueNotifyingHost(value);
            else // a lane's target
                proc.parameters().lane(-10 - index).target->setValueNotifyingHost(value);
        }

        if (!port && !options.sharedControls) keepTargetsApart();
        if (s.tick) tick();
        if (s.sendBase)
        {
            proc.sendBase();
            afterSend();
        }

        playing = s.playing;
        bpm = s.bpm;
        reportsBarStart = s.reportsBarStart;
        if (s.moveTo)
        {
            const double to = s.relative ? ppq + *s.moveTo : *s.moveTo;
            relocated = relocated || to < ppq - kBackTolerance || to > ppq + kAheadTolerance;
            ppq = to;
        }
        if (s.numerator != numerator || s.denominator != denominator)
        {
            numerator = s.numerator;
            denominator = s.denominator;
            barOrigin = ppq; // the host starts a bar of the new signature here
        }
    }

    void tick()
    {
        proc.housekeeping().tick();
        afterSend();
    }

    /** Whatever the message thread sent may have set any control. */
    void afterSend()
    {
        disturbAll();
        if (!port || (proc.output().route() == tvq::OutputRoute::hostTrack)) return;
        // A marker queued behind them shows when the sender has delivered them all.
        tvq::Out marker;
        marker.data[0] = 0xF8;
        marker.size = 1;
        proc.output().midi().enqueue({marker, 0.0});
        ++markers;
        waitForPort([this] { return markersSeen >= markers; }, "queued messages never reached the port");
    }

    void route(int r)
    {
        const bool toTrackNow = (proc.output().route() == tvq::OutputRoute::hostTrack);
        if ((r == kTrack) == toTrackNow && chosenOutput(proc).isNotEmpty()) return;
        chooseOutput(proc, r == kTrack ? kHostTrack : kDevice);
        moved();
        if (r == kPort)
        {
            if (!(proc.output().queuedForTrack() == 0))
                fail("messages for the host track still wait after it was let go");
            if (!proc.output().midi().outOpen.load()) fail("the device did not open");
        }
        readPort(); // notes started on the port end there as it goes
    }

    void disturbAll() { disturbedFrom.fill(blocksRun + 1); }

    /** After a new channel or route the unit there has heard nothing from the lanes yet. */
    void moved()
    {
        if (options.movesAsOutsideSends)
            disturbAll();
        else
            movedFrom = blocksRun + 1;
    }

    /** Two lanes on one control: the later one takes another control that no lane plays. */
    void keepTargetsApart()
    {
        std::array<bool, tvq::kControls> taken{};
        for (auto& lane : proc.parameters().lanes())
        {
            if (!lane.on->get()) continue;
            int t = lane.target->getIndex();
            while (taken[static_cast<size_t>(t)])
                t = (t + 1) % tvq::kControls;
            taken[static_cast<size_t>(t)] = true;
            if (t != lane.target->getIndex()) setAsGesture(*lane.target, t);
        }
    }

    template <typename Done>
    void waitForPort(Done done, const char* what)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        for (;;)
        {
            const bool finished = done(); // before reading, so nothing sent in between is missed
            readPort();
            if (finished) return;
            if (std::chrono::steady_clock::now() > until)
            {
                fail(what);
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }

    void readPort()
    {
        if (!port || !proc.midiDevices().waitForSent(0, portSeen + 1, 0)) return;
        const auto sent = proc.midiDevices().sent(0);
        for (; portSeen < sent.size(); ++portSeen)
        {
            const auto& m = sent[portSeen];
            const Bytes b = bytesOf(m.message);
            if (b.size() == 1 && b[0] == 0xF8)
            {
                ++markersSeen;
                continue;
            }
            // Ring messages carry their due time, which here is their playing time; queued ones
            // and the notes ended as a port goes carry the moment they left.
            const double at = m.message.getTimeStamp() > 0.0 ? m.message.getTimeStamp() : m.ms;
            deliver({kPort, at, b});
        }
    }

    void deliver(const Delivered& d)
    {
        auto& unit = units[static_cast<size_t>(d.route)];
        if (d.bytes.size() < 2) return;
        const int status = d.bytes[0] & 0xF0;
        const int ch = (d.bytes[0] & 0x0F) + 1;
        if ((status == 0x90 || status == 0x80) && d.bytes.size() == 3)
        {
            auto& ons = unit.open[{ch, d.bytes[1]}];
            if (status == 0x90 && d.bytes[2] > 0)
                ons.push_back(d.ms);
            else if (!ons.empty())
            {
                if (d.ms - ons.front() > kGateMs + 0.05)
                    fail("note " + std::to_string(d.bytes[1]) + " on channel " + std::to_string(ch) +
                         " on the " + routeName(d.route) + " ended after " +
                         std::to_string(d.ms - ons.front()) + " ms");
                ons.erase(ons.begin());
            }
            return;
        }
        tvq::Out o;
        for (size_t i = 0; i < std::min<size_t>(3, d.bytes.size()); ++i)
            o.data[i] = d.bytes[i];
        o.size = static_cast<std::uint8_t>(d.bytes.size());
        const int c = tvq::controlOf(o, ch);
        if (c < 0) return;
        unit.code[static_cast<size_t>(ch - 1)][static_cast<size_t>(c)] = codeOf(o, c);
    }

    static std::string routeName(int r) { return r == kTrack ? "host track" : "port"; }

    /** The rate the engine will time the next block with. */
    double engineRate() const
    {
        const double r = ProcessorProbe::sampleRate(proc);
        return r >= kMinRate && r <= kMaxRate ? r : ProcessorProbe::engine(proc).sampleRate;
    }

    void block(int n, bool bypassed)
    {
        const double rate = engineRate();
        const double msPerSample = 1000.0 / rate;
        const double samplesPerBeat = rate * 60.0 / bpm;
        const double barLen = numerator * 4.0 / denominator;
        const double barStart = barOrigin + std::floor((ppq - barOrigin) / barLen + 1.0e-9) * barLen;
        if (playing)
            head.play(bpm, ppq, numerator, denominator,
                      reportsBarStart ? juce::Optional<double>(barStart) : juce::Optional<double>());
        else
            head.stop(bpm);

        // The offset takes back the block's lead, so every message posted falls due inside the
        // block it was made in: the port then holds nothing once the block's time has passed,
        // and a message's due time is its playing time, as on the host track.
        proc.settings().setOffsetMs(static_cast<float>(-n * msPerSample));

        const auto& engine = ProcessorProbe::engine(proc);
        const bool wasPlaying = engine.wasPlaying;
        const double clockBefore = engine.clock;
        const int pendingBefore = engine.pendingCount;
        const bool intoTrack = (proc.output().route() == tvq::OutputRoute::hostTrack);
        const size_t queued = intoTrack ? static_cast<size_t>(proc.output().queuedForTrack()) : 0;
        const double startMs = PlayClock::read();
        const int lfoNow = tvq::choiceOf(proc.settings().lfoRestart());
        const auto s = proc.snapshot();
        const auto heldBefore = units[static_cast<size_t>(intoTrack || !port ? kTrack : kPort)]
                                    .code[static_cast<size_t>(std::clamp(s.channel, 1, 16) - 1)];
        // The engine plays when the host plays at a rate it can believe and the plug-in is not
        // bypassed.
        const bool hostPlays = playing && !bypassed && ProcessorProbe::sampleRate(proc) >= kMinRate &&
                               ProcessorProbe::sampleRate(proc) <= kMaxRate;

        audio.setSize(2, n, false, false, true);
        midi.clear();
        if (bypassed)
            proc.processBlockBypassed(audio, midi);
        else
            proc.processBlock(audio, midi);
        ++blocksRun;

        if (n == 0)
        {
            if (!midi.isEmpty() || engine.clock != clockBefore || engine.wasPlaying != wasPlaying ||
                engine.pendingCount != pendingBefore ||
                (intoTrack && static_cast<size_t>(proc.output().queuedForTrack()) != queued))
                fail("a block of no samples changed something");
            return;
        }

        // After a stop, a bypass, an unbelievable rate or a new engine the lanes start afresh;
        // a host that moved plays on from its new place.
        const bool starts = hostPlays && !rolling;
        const bool jump = starts || (hostPlays && relocated);
        const bool stopBlock = rolling && !hostPlays;
        const bool barsBefore = restartingBars;
        const bool endedOnRestart = restartAtEnd;
        rolling = hostPlays;
        relocated = false;
        restartingBars = hostPlays && lfoNow == 2;
        restartAtEnd = false;
        if (engine.wasPlaying != hostPlays)
            fail(hostPlays ? "the engine stopped while the host played"
                           : "the engine played while the host did not");

        int fromEngine = 0;
        for (const auto meta : midi)
        {
            // A stop ends every note at once, unless its note-off falls due inside the stop block
            // anyway: which of the two depends on the block's length.
            const bool stopOff = stopBlock && (meta.data[0] & 0xF0) == 0x80;
            trackLog.push_back(
                {trackSamples + (stopOff ? 0 : meta.samplePosition), bytesOf(meta.getMessage())});
            deliver({kTrack, startMs + meta.samplePosition * msPerSample, trackLog.back().bytes});
            ++fromEngine;
        }
        fromEngine -= static_cast<int>(queued);

        trackSamples += n;
        PlayClock::ms().store(startMs + n * msPerSample);
        if (port)
            waitForPort([this] { return proc.output().midi().waiting() == 0; },
                        "the port link holds messages whose time has passed");

        if (hostPlays)
        {
            if (lfoNow == 2) checkBarLines(s, samplesPerBeat, n, jump || !barsBefore, endedOnRestart);
            hearLanes(s, starts);
            if (jump) checkStepInForce(s, heldBefore);
            followLanes(s, jump, samplesPerBeat, n);
        }
        else if (stopBlock)
            checkStop(s);
        else if (afterStop && (engine.count != 0 || fromEngine != 0))
            fail("a message after the stop: " + std::to_string(engine.count) + " from the engine");
        afterStop = !hostPlays && (afterStop || stopBlock);

        checkGates(PlayClock::read());
        if (playing) ppq += n / samplesPerBeat;
    }

    /** While restarting every bar, the engine restarts the LFO on every one of the host's bar lines
        and nowhere else. A bar line within a sample or two of the line between two blocks of one
        play may fall to either; one before a start or a jump is not owed. */
    void checkBarLines(const tvq::Snapshot& s, double samplesPerBeat, int n, bool fresh, bool endedOnRestart)
    {
        const double barLen = std::max(numerator * 4.0 / denominator, 0.25);
        const double origin = reportsBarStart ? barOrigin : 0.0;
        const auto& e = ProcessorProbe::engine(proc);
        std::vector<double> restarts;
        for (int i = 0; i < e.count; ++i)
        {
            const auto& o = e.out[static_cast<size_t>(i)];
            if ((o.data[0] & 0xF0) != 0x90 ||
                o.data[1] != std::clamp(s.c4 + tvq::notes::kAdsrBlocked, 0, 127))
                continue;
            restarts.push_back(o.time);
            const double at = (ppq + o.time / samplesPerBeat - origin) / barLen;
            const double off = std::abs(at - std::round(at)) * barLen * samplesPerBeat;
            if (off > kBarLineSamples)
                fail("an LFO restart " + std::to_string(off) + " samples off the host's bar line");
            restartAtEnd = restartAtEnd || o.time > n - 1 - kBarLineSamples;
        }

        const double samplesPerBar = barLen * samplesPerBeat;
        const double firstBar = std::ceil((ppq - origin) / barLen - kBarLineSamples / samplesPerBar);
        for (double bar = firstBar;; bar += 1.0)
        {
            const double offset = (origin + bar * barLen - ppq) * samplesPerBeat;
            if (offset >= n - kBarLineSamples) break; // the next block's, if the host plays on
            const bool nearStart = offset < kBarLineSamples;
            if (nearStart && fresh && offset < -1.0e-6) continue; // before the start: not owed
            const bool restarted =
                std::any_of(restarts.begin(), restarts.end(),
                            [offset](double r) { return std::abs(r - offset) <= kBarLineSamples; });
            if (!restarted && !(nearStart && !fresh && endedOnRestart))
                fail("no LFO restart on the host's bar line " + std::to_string(offset) +
                     " samples into the block");
        }
    }

    /** What each lane said while playing: the values the engine sent on the control the lane plays. */
    void hearLanes(const tvq::Snapshot& s, bool starts)
    {
        returning.fill(0);
        for (int l = 0; l < tvq::kLanes; ++l)
        {
            const auto& L = s.lanes[static_cast<size_t>(l)];
            auto& heard = lanesHeard[static_cast<size_t>(l)];
            const int control = L.on ? std::clamp(L.target, 0, tvq::kControls - 1) : -1;
            if (starts)
                heard = {};
            else if (control != heard.control)
            {
                // Switched off or retargeted, the lane takes its old control back to base, over
                // whatever another lane on it said: that lane says its value again later.
                if (heard.control >= 0 && heard.code >= 0 && s.returnToBase)
                {
                    disturbedFrom[static_cast<size_t>(heard.control)] = blocksRun + 1;
                    ++returning[static_cast<size_t>(heard.control)];
                }
                heard = {};
            }
            heard.control = control;
        }
        const auto& e = ProcessorProbe::engine(proc);
        for (int i = 0; i < e.count; ++i)
        {
            const auto& o = e.out[static_cast<size_t>(i)];
            const int c = tvq::controlOf(o, s.channel);
            if (c < 0) continue;
            auto& owed = returning[static_cast<size_t>(c)];
            const auto base = tvq::controlValue(c, s.base[static_cast<size_t>(c)], s.channel);
            if (owed > 0 && o.time == 0.0 && std::equal(o.data, o.data + 3, base.data))
            {
                --owed; // the leaving lane's, not what the lane now on the control said
                continue;
            }
            const auto on = std::count_if(lanesHeard.begin(), lanesHeard.end(),
                                          [c](const LaneHeard& heard) { return heard.control == c; });
            for (auto& heard : lanesHeard)
                if (heard.control == c)
                {
                    heard.code = codeOf(o, c);
                    heard.saidAt = blocksRun;
                    heard.shared = heard.shared || on > 1;
                    heard.surely = heard.surely || on == 1;
                }
        }
    }

    /** At a start or a jump each lane plays the step in force at once: at the block's first
        sample the unit holds its value, sent there or already held. */
    void checkStepInForce(const tvq::Snapshot& s, const std::array<int, tvq::kControls>& heldBefore)
    {
        const auto& e = ProcessorProbe::engine(proc);
        for (int l = 0; l < tvq::kLanes; ++l)
        {
            const auto& L = s.lanes[static_cast<size_t>(l)];
            if (!L.on || L.glide > 0) continue;
            const int c = std::clamp(L.target, 0, tvq::kControls - 1);
            const bool alone = std::none_of(s.lanes.begin(), s.lanes.end(),
                                            [&](const tvq::LaneSnap& other)
                                            { return &other != &L && other.on && other.target == L.target; });
            if (!alone || returning[static_cast<size_t>(c)] > 0) continue;
            const int steps = std::clamp(L.length, 1, tvq::kSteps);
            const int lo = std::clamp(std::min(L.first, L.last), 1, steps);
            const int hi = std::clamp(std::max(L.first, L.last), 1, steps);
            const auto k = static_cast<std::int64_t>(std::floor(ppq / tvq::rateBeats(L.rate) + kStepEdge));
            const int m = tvq::stepForIndex(l, L.dir, std::max<std::int64_t>(k, 0), lo, hi);
            const int v = L.steps[static_cast<size_t>(m - 1)];
            const bool off = v <= 0 || !tvq::euclidHit(m - lo, L.hits, L.rot, hi - lo + 1);
            if (off && !L.offBase) continue; // holds whatever it had
            const int want = tvq::controlCode(c, off ? s.base[static_cast<size_t>(c)] : std::min(v, 128) - 1);
            int got = heldBefore[static_cast<size_t>(c)];
            for (int i = 0; i < e.count && e.out[static_cast<size_t>(i)].time == 0.0; ++i)
                if (tvq::controlOf(e.out[static_cast<size_t>(i)], s.channel) == c)
                    got = codeOf(e.out[static_cast<size_t>(i)], c);
            if (got != want)
                fail("lane " + std::to_string(l + 1) + " holds " + std::to_string(got) +
                     " at the start of a jump, not its step " + std::to_string(m) + "'s " +
                     std::to_string(want));
        }
    }

    /** Notes which lanes played a step, or an off step that goes back to base, in this block:
        each says its value again, whatever may have overwritten it before. */
    void followLanes(const tvq::Snapshot& s, bool jump, double samplesPerBeat, int n)
    {
        const double ppqEnd = ppq + n / samplesPerBeat;
        for (int l = 0; l < tvq::kLanes; ++l)
        {
            const auto& L = s.lanes[static_cast<size_t>(l)];
            if (!L.on) continue;
            const int steps = std::clamp(L.length, 1, tvq::kSteps);
            const int lo = std::clamp(std::min(L.first, L.last), 1, steps);
            const int hi = std::clamp(std::max(L.first, L.last), 1, steps);
            const double beats = tvq::rateBeats(L.rate);
            // A step on the block's first sample is this block's; at a jump so is the one in force.
            const auto from = static_cast<std::int64_t>(jump ? std::floor(ppq / beats + kStepEdge)
                                                             : std::ceil(ppq / beats - kStepEdge));
            bool asserted = false;
            for (std::int64_t k = from; !asserted && static_cast<double>(k) * beats < ppqEnd - kStepEdge; ++k)
            {
                const int m = tvq::stepForIndex(l, L.dir, k > 0 ? k : 0, lo, hi);
                const bool off = L.steps[static_cast<size_t>(m - 1)] <= 0 ||
                                 !tvq::euclidHit(m - lo, L.hits, L.rot, hi - lo + 1);
                asserted = !off || L.offBase;
            }
            if (asserted) assertedAt[static_cast<size_t>(l)] = blocksRun;
        }
    }

    /** The stop block: only owed note-offs and the lanes' way back to base, and then every gate shut
        and every lane's control at base, or, held, at the last value the lane sent. */
    void checkStop(const tvq::Snapshot& s)
    {
        const auto& e = ProcessorProbe::engine(proc);
        int values = 0;
        for (int i = 0; i < e.count; ++i)
        {
            const auto& o = e.out[static_cast<size_t>(i)];
            const int status = o.data[0] & 0xF0;
            if (status == 0x80) continue;
            const int c = tvq::controlOf(o, s.channel);
            const auto base =
                c < 0 ? tvq::Out{} : tvq::controlValue(c, s.base[static_cast<size_t>(c)], s.channel);
            if (c < 0 || !s.returnToBase || !std::equal(o.data, o.data + 3, base.data) ||
                ++values > tvq::kLanes)
                fail("the stop sent more than its note-offs and base values");
        }

        for (int r = 0; r < (port ? 2 : 1); ++r)
            for (const auto& [key, ons] : units[static_cast<size_t>(r)].open)
                if (!ons.empty())
                    fail("note " + std::to_string(key.second) + " on channel " + std::to_string(key.first) +
                         " still sounds on the " + routeName(r) + " after the stop");

        const int here = (proc.output().route() == tvq::OutputRoute::hostTrack) || !port ? kTrack : kPort;
        const auto& held =
            units[static_cast<size_t>(here)].code[static_cast<size_t>(std::clamp(s.channel, 1, 16) - 1)];
        for (int l = 0; l < tvq::kLanes; ++l)
        {
            const auto& heard = lanesHeard[static_cast<size_t>(l)];
            // Off, or not surely heard since it started: a lane that only ever shared its control
            // may have left all the sending to the other.
            if (heard.control < 0 || !heard.surely) continue;
            const auto c = static_cast<size_t>(heard.control);
            if (s.returnToBase)
            {
                if (held[c] != tvq::controlCode(heard.control, s.base[c]))
                    fail("control " + std::to_string(c) + " is at " + std::to_string(held[c]) +
                         " after the stop, not back at base");
                continue;
            }
            const bool shared = std::any_of(lanesHeard.begin(), lanesHeard.end(),
                                            [&](const LaneHeard& other)
                                            { return &other != &heard && other.control == heard.control; });
            if (shared || heard.shared || assertedAt[static_cast<size_t>(l)] < disturbedFrom[c] ||
                heard.saidAt < movedFrom)
                continue;
            if (held[c] != heard.code)
                fail("lane " + std::to_string(l + 1) + " left control " + std::to_string(c) + " at " +
                     std::to_string(held[c]) + ", not at the last value it sent, " +
                     std::to_string(heard.code));
        }
    }

    /** No note may still sound 20 ms after it started. */
    void checkGates(double nowMs)
    {
        for (int r = 0; r < (port ? 2 : 1); ++r)
            for (const auto& [key, ons] : units[static_cast<size_t>(r)].open)
                if (!ons.empty() && nowMs - ons.front() > kGateMs + 0.05)
                {
                    fail("note " + std::to_string(key.second) + " on channel " + std::to_string(key.first) +
                         " hangs on the " + routeName(r));
                    units[static_cast<size_t>(r)].open[key].clear();
                    return;
                }
    }

    void finalChecks()
    {
        if (port) route(kTrack);
        for (int i = 0; i < 4 && failures < 5; ++i)
            block(256, false);
        for (int r = 0; r < (port ? 2 : 1); ++r)
            for (const auto& [key, ons] : units[static_cast<size_t>(r)].open)
                if (!ons.empty())
                    fail("note " + std::to_string(key.second) + " never ended on the " + routeName(r));
    }

    const std::uint32_t seed;
    const Blocks blocks;
    const bool port;
    const Model options;
    TestProcessor proc;
    Dice dice;
    ScriptedPlayHead head;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;

    bool playing = false;
    double bpm = 120.0;
    double ppq = 0.0;
    int numerator = 4;
    int denominator = 4;
    double barOrigin = 0.0;
    bool reportsBarStart = true;
    bool afterStop = false; // the engine stopped and has not played since
    juce::int64 trackSamples = 0;

    std::array<UnitModel, 2> units;
    size_t portSeen = 0;
    int markers = 0;
    int markersSeen = 0;
    std::array<int, tvq::kControls> disturbedFrom{};
    std::array<int, tvq::kLanes> assertedAt{};
    std::array<LaneHeard, tvq::kLanes> lanesHeard{};
    int movedFrom = 0;
    std::array<int, tvq::kControls> returning{}; // base values owed this block by lanes that left a control
    bool rolling = false;        // the engine played the last block and has not started afresh since
    bool relocated = false;      // the host moved since the last block
    bool restartingBars = false; // the last block played while restarting every bar
    bool restartAtEnd = false;   // and restarted the LFO in its last sample or two
};

/** The host track's output of two runs, message by message, each within a sample of the other. */
void expectSameTrackOutput(const std::vector<Heard>& a, const std::vector<Heard>& b, std::uint32_t seed)
{
    std::map<Bytes, std::vector<juce::int64>> left;
    for (const auto& h : a)
        left[h.bytes].push_back(h.sample);
    int unmatched = 0;
    for (const auto& h : b)
    {
        auto& at = left[h.bytes];
        const auto it =
            std::find_if(at.begin(), at.end(), [&](juce::int64 s) { return std::abs(s - h.sample) <= 1; });
        if (it != at.end())
            at.erase(it);
        else if (++unmatched <= 3)
            ADD_FAILURE() << "seed " << seed << ": with random blocks, a message at sample " << h.sample
                          << " " << hex(h.bytes) << " that fixed blocks do not send within a sample";
    }
    for (const auto& [bytes, samples] : left)
        for (const auto s : samples)
            if (++unmatched <= 6)
                ADD_FAILURE() << "seed " << seed << ": with fixed blocks, a message at sample " << s << " "
                              << hex(bytes) << " that random blocks do not send within a sample";
    EXPECT_EQ(unmatched, 0) << "seed " << seed;

    // What the unit keeps is the last of what it got: each control and each note sees the same
    // succession in both.
    const auto successions = [](const std::vector<Heard>& log)
    {
        std::map<std::pair<int, int>, std::vector<Bytes>> byTarget;
        for (const auto& h : log)
        {
            if (h.bytes.empty()) continue;
            const int status = h.bytes[0] & 0xF0;
            const bool keyed = status == 0xB0 || status == 0x90 || status == 0x80;
            const int kind = status == 0x80 ? 0x90 : status; // a note's on and off share it
            byTarget[{(h.bytes[0] & 0x0F) * 256 + kind, keyed && h.bytes.size() > 1 ? h.bytes[1] : -1}]
                .push_back(h.bytes);
        }
        return byTarget;
    };
    const auto fixed = successions(a);
    const auto random = successions(b);
    EXPECT_EQ(fixed.size(), random.size()) << "seed " << seed;
    int differing = 0;
    for (const auto& [target, messages] : fixed)
    {
        const auto other = random.find(target);
        if ((other == random.end() || other->second != messages) && ++differing <= 3)
            ADD_FAILURE() << "seed " << seed << ": status " << (target.first & 0xFF) << " number "
                          << target.second << " on channel " << (target.first / 256 + 1)
                          << " gets its messages in another order with random blocks";
    }
}

struct ChaosCase
{
    const char* name;
    std::uint32_t seed;
    Model model;
    const char* skip; // a known fault this case shows; null when the case must pass
};

void PrintTo(const ChaosCase& c, std::ostream* os)
{
    *os << c.name << " (seed " << c.seed << ")";
}

void runChaos(std::uint32_t seed, Model model)
{
    int numParameters = 0;
    {
        // The parameters the model knows: the groove, which it does not, stays at its defaults.
        TestProcessor probe;
        numParameters =
            probe.getParameters().size() - static_cast<int>(probe.parameters().grooveParameters().size());
    }
    const auto script = makeScript(seed, numParameters);

    {
        SCOPED_TRACE("host track and port, random blocks");
        ChaosRun run(seed, Blocks::random, true, model);
        run.play(script);
        EXPECT_GT(run.blocksRun, 1000);
    }

    ChaosRun fixed(seed, Blocks::fixed512, false, model);
    fixed.play(script);
    ChaosRun random(seed, Blocks::random, false, model);
    random.play(script);
    ASSERT_EQ(fixed.failures + random.failures, 0);
    EXPECT_FALSE(fixed.trackLog.empty());
    expectSameTrackOutput(fixed.trackLog, random.trackLog, seed);
}
} // namespace

class TransportChaos : public ::testing::TestWithParam<ChaosCase>
{
};

TEST_P(TransportChaos, NoGateHangsNothingFollowsAStopAndControlsEndWhereMeant)
{
    if (GetParam().skip != nullptr) GTEST_SKIP() << GetParam().skip;
    runChaos(GetParam().seed, GetParam().model);
}

// Each named seed's script runs into one fault that has been mended, and fails without the mend.
const ChaosCase kCases[] = {
    {"bypassStopsLikeTheHostSeed1", 1, {}, nullptr},
    {"noteOffOnTheNoteOnsChannelSeed2", 2, {}, nullptr},
    {"zeroSampleBlocksChangeNothingSeed3", 3, {}, nullptr},
    {"noteOffsStayOnTheirRouteSeed4", 4, {}, nullptr},
    {"anyScriptSeed5", 5, {}, nullptr},
    {"barsCountFromTheHostsBarStartSeed6", 6, {}, nullptr},
    {"absurdRateKeepsDueTimesSeed7", 7, {}, nullptr},
    {"lanesResendAfterOutsideSendsSeed14", 14, {}, nullptr},
    {"noStaleHostTrackMessagesSeed19", 19, {}, nullptr},
    {"twoLanesOnOneControlResendWhereverBlocksEndSeed4", 4, {false, true}, nullptr},
    {"lanesSendAgainOnANewChannelOrRouteSeed1", 1, {true, false}, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Seeds, TransportChaos, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ChaosCase>& p)
                         { return std::string(p.param.name); });
