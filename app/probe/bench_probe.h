#pragma once

#include <QObject>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

class QAbstractEventDispatcher;

// Timing lines for the benchmarks (tools/bench), on when QUILLMERE_BENCH_PROBE=1 at start-up
// and absent otherwise. Lines go to the console log as "[BenchProbe] ..."; they carry
// durations, times, the places of controls and the texts of labels the window shows, never
// what was typed.
//
//   first frame M ms after process start, C ms CPU
//                                            once, when the window is first exposed (C: the
//                                            process's CPU time so far, all threads)
//   painted on screen M ms after process start, C ms CPU
//                                            once, when the loop first waits after that: the
//                                            first frame is painted and on its way
//   busy N ms ending at T                    each stretch of the UI thread's event loop longer
//                                            than 4 ms between waking and waiting again
//                                            (T: wall clock, ms since the epoch)
//   key to repaint N ms                      a key press until the loop waits again after the
//                                            repaint it caused
//   click to repaint N ms                    the same from a mouse button's release (for a
//                                            page a click shows: its first paint)
//   counters tick N ms CPU                   the process's CPU time (all threads, not the
//                                            `wg` child) from a 3 s counters tick until the
//                                            loop waits again after the repaint of its answer
//   at X Y ROLE NAME | not found ROLE NAME   the answer to "locate ROLE NAME" read on standard
//                                            input (Linux): the screen centre of the first
//                                            visible control with that accessible role and a
//                                            name starting with NAME (see AccessibleLocator)
//   reads label: TEXT | not found label NAME the answer to "read label NAME": the whole text
//                                            of the first visible label whose text starts
//                                            with NAME (a caption; fields are never read)
class BenchProbe : public QObject {
public:
    // Installs a probe on the application when the environment asks for one; countersTick is
    // the interval of the timer that polls the transfer counters.
    static void installIfRequested(std::chrono::milliseconds countersTick);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // One command line; unknown commands are ignored.
    void runCommand(std::string_view line);

private:
    using Clock = std::chrono::steady_clock;

    // From an input event until the loop waits again after the repaint it caused.
    struct InputToRepaint {
        std::optional<Clock::time_point> since;
        bool repainted = false;

        void onInput();
        void onUpdateRequest();
        // The duration once the repaint is done; nothing before.
        std::optional<double> finish(Clock::time_point now);
    };

    BenchProbe(QAbstractEventDispatcher* dispatcher, std::chrono::milliseconds countersTick);

    void onAwake();
    void onAboutToBlock();
    void onExposed();

    // Per platform: milliseconds since this process started, its CPU time (all threads) and
    // where commands come from (false when this platform reads none).
    static std::optional<double> msSinceProcessStart();
    static double processCpuMs();
    bool watchCommands();

    const int _countersTickMs;
    std::optional<Clock::time_point> _busySince;
    bool _firstFrameSeen = false;
    bool _firstFramePainted = false;
    InputToRepaint _key;
    InputToRepaint _click;
    std::optional<double> _tickCpuStartMs;
    bool _tickAnswered = false;
    bool _tickRepainted = false;
    std::string _pendingInput;
};
