/*
 * Measures how long the UI thread takes to react and prints each result as a console line.
 * eventFilter notes when something starts or gets repainted, and onAboutToBlock, run when the
 * event loop is about to wait, closes the open measurements and prints them. A measurement is open
 * while its optional start value is set, and resetting that value ends it. Command lines take a
 * separate path: runCommand parses them, asks AccessibleLocator and prints the answer.
 */
#include "app/probe/bench_probe.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <cstdio>

#include "app/log/console_log.h"
#include "app/probe/accessible_locator.h"

namespace {

constexpr ConsoleLog::Prefixed console("BenchProbe");

// Shorter stretches are ordinary event handling; logging them would only add noise.
constexpr double kBusyReportMs = 4.0;

std::string fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Wall clock, so that the time can be compared with that of other processes; the durations come
// from the steady clock, which does not jump when the system time is set.
long long epochMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void BenchProbe::installIfRequested(std::chrono::milliseconds countersTick) {
    if (qgetenv("QUILLMERE_BENCH_PROBE") != "1") {
        return;
    }
    auto* application = QCoreApplication::instance();
    // This is the calling thread's dispatcher, so the call has to come from the UI thread once the
    // application object exists; before that, nothing is installed.
    auto* dispatcher = QAbstractEventDispatcher::instance();
    if (application == nullptr || dispatcher == nullptr) {
        return;
    }
    auto* probe = new BenchProbe(dispatcher, countersTick);
    // The application becomes the owner and deletes the probe with itself. As a filter on the
    // application object, the probe sees events for all objects of the main thread before they do.
    probe->setParent(application);
    application->installEventFilter(probe);
    probe->watchCommands();
}

// The counters tick's interval tells its timer apart from the others.
BenchProbe::BenchProbe(QAbstractEventDispatcher* dispatcher, std::chrono::milliseconds countersTick)
    : _countersTickMs(static_cast<int>(countersTick.count())) {
    connect(dispatcher, &QAbstractEventDispatcher::awake, this, &BenchProbe::onAwake);
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &BenchProbe::onAboutToBlock);
}

bool BenchProbe::eventFilter(QObject* watched, QEvent* event) {
    // The first event after waiting starts a busy stretch, whether or not the dispatcher
    // said it woke.
    onAwake();
    switch (event->type()) {
        case QEvent::Expose:
            // An Expose event is also sent when a window stops being exposed, hence the
            // isExposed() check.
            if (!_firstFrameSeen && qobject_cast<QWindow*>(watched) != nullptr &&
                static_cast<QWindow*>(watched)->isExposed()) {
                onExposed();
            }
            break;
        case QEvent::KeyPress:
            _key.onInput();
            break;
        case QEvent::MouseButtonRelease:
            _click.onInput();
            break;
        case QEvent::Timer:
            if (const auto* timer = qobject_cast<QTimer*>(watched);
                timer != nullptr && timer->interval() == _countersTickMs) {
                // A tick whose answer never came (the tunnel went down) is dropped.
                _tickCpuStartMs = processCpuMs();
                _tickAnswered = false;
                _tickRepainted = false;
            }
            break;
        case QEvent::MetaCall:
            // Channel answers come back as queued calls to the engine's messenger, a plain QObject.
            if (_tickCpuStartMs && !_tickAnswered &&
                watched->metaObject() == &QObject::staticMetaObject) {
                // The first queued call to a plain QObject after the tick counts as its answer.
                // Comparing meta-object addresses leaves out classes that have a meta-object of
                // their own.
                _tickAnswered = true;
            }
            break;
        case QEvent::UpdateRequest:
            // One repaint can serve a key, a click and a tick at once. For the tick it counts only
            // after the answer, so a repaint in between does not end the reading early.
            _key.onUpdateRequest();
            _click.onUpdateRequest();
            if (_tickAnswered) {
                _tickRepainted = true;
            }
            break;
        default:
            break;
    }
    // Returning true would swallow the event and with it the very input being measured.
    return false;
}

void BenchProbe::runCommand(std::string_view line) {
    constexpr std::string_view locate = "locate ";
    constexpr std::string_view read = "read ";
    const bool reads = line.starts_with(read);
    if (!reads && !line.starts_with(locate)) {
        return;
    }
    // Both prefixes include their space, so "locate button Connect" passes on "button Connect".
    const auto query =
        AccessibleLocator::Query::parse(line.substr(reads ? read.size() : locate.size()));
    if (!query) {
        return;
    }
    const std::string asked = query->role + " " + query->namePrefix;
    if (reads) {
        // read gives nothing for roles other than "label", so "read button Connect" is answered
        // with "not found button Connect".
        const auto name = AccessibleLocator::read(*query);
        console(name ? "reads " + query->role + ": " + *name : "not found " + asked);
    } else if (const auto centre = AccessibleLocator::locate(*query)) {
        console("at " + std::to_string(centre->x()) + " " + std::to_string(centre->y()) + " " +
                asked);
    } else {
        console("not found " + asked);
    }
}

void BenchProbe::onExposed() {
    // Set even when the start time cannot be had, so the line is not tried again; it also lets
    // onAboutToBlock report the first paint.
    _firstFrameSeen = true;
    if (const auto ms = msSinceProcessStart()) {
        console("first frame " + fixed(*ms, 0) + " ms after process start, " +
                fixed(processCpuMs(), 0) + " ms CPU");
    }
}

void BenchProbe::onAwake() {
    // Called on waking and again for each event, so only the first call of a stretch may set the
    // start.
    if (!_busySince) {
        _busySince = Clock::now();
    }
}

void BenchProbe::onAboutToBlock() {
    // Read once, before anything is printed: the busy, key and click durations share this end and
    // do not include the time spent writing the lines below.
    const auto now = Clock::now();
    if (_firstFrameSeen && !_firstFramePainted) {
        _firstFramePainted = true;
        if (const auto ms = msSinceProcessStart()) {
            console("painted on screen " + fixed(*ms, 0) + " ms after process start, " +
                    fixed(processCpuMs(), 0) + " ms CPU");
        }
    }
    if (_busySince) {
        const double ms = std::chrono::duration<double, std::milli>(now - *_busySince).count();
        // Reset for short stretches too, or the next one would include the wait in between.
        // Exactly 4.0 ms prints nothing.
        _busySince.reset();
        if (ms > kBusyReportMs) {
            console("busy " + fixed(ms, 1) + " ms ending at " + std::to_string(epochMs()));
        }
    }
    if (const auto ms = _key.finish(now)) {
        console("key to repaint " + fixed(*ms, 2) + " ms");
    }
    if (const auto ms = _click.finish(now)) {
        console("click to repaint " + fixed(*ms, 2) + " ms");
    }
    // A tick still without its repaint stays open over this wait and is looked at again at the
    // next one.
    if (_tickCpuStartMs && _tickRepainted) {
        console("counters tick " + fixed(processCpuMs() - *_tickCpuStartMs, 2) + " ms CPU");
        _tickCpuStartMs.reset();
    }
}

// An event delivered to the window and then to the widget starts the stretch once.
void BenchProbe::InputToRepaint::onInput() {
    // Further input before the repaint keeps the first start: presses at 10 and 30 ms, with the
    // loop waiting at 50 ms after the repaint, give 40 ms.
    if (!since) {
        since = Clock::now();
        repainted = false;
    }
}

void BenchProbe::InputToRepaint::onUpdateRequest() {
    repainted = since.has_value();
}

std::optional<double> BenchProbe::InputToRepaint::finish(Clock::time_point now) {
    // The loop may wait between the input and its repaint; the measurement then stays open instead
    // of ending too early.
    if (!since || !repainted) {
        return std::nullopt;
    }
    const double ms = std::chrono::duration<double, std::milli>(now - *since).count();
    since.reset();
    return ms;
}
