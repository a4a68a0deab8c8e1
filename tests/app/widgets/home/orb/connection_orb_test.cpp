/*
 * Checks the connection orb by its pixels, its input handling and how often it repaints. The first
 * fixture draws the orb on a themed backdrop under a hand-set clock, so a test sets a state, picks
 * a phase, renders and samples colours at polar positions around the centre. Presses are counted
 * through the two request signals. The second fixture leaves the orb on real time and runs the
 * event loop, because paint counts and ticking only mean something there. Geometry and colour
 * tests need no visible window, while input and frame tests show one first.
 */
#include "app/widgets/home/orb/connection_orb.h"

#include <chrono>
#include <memory>

#include <QTest>

#include <gtest/gtest.h>

#include "app/theme/app_colors_extension.h"
#include "app/theme/app_theme.h"
#include "app/widgets/home/orb/orb_inner.h"
#include "quillmere/brand/brand_palette.h"
#include "tests/app/support/paint_probe.h"
#include "tests/app/support/wait_until.h"

using namespace std::chrono_literals;
using State = VpnConnectionState;

namespace {

const QColor kPrimary = QColor::fromRgba(BrandPalette::kPrimary);
const QColor kSecondary = QColor::fromRgba(BrandPalette::kSecondary);
const QColor kDanger = AppColorsExtension::dark().danger;

// An orb on the page background with an injected clock and counted actions.
class OrbTest : public ::testing::Test {
protected:
    void SetUp() override {
        backdrop = std::make_unique<QWidget>();
        QPalette palette = backdrop->palette();
        palette.setColor(QPalette::Window, AppTheme::darkTheme().scaffoldBackground());
        backdrop->setPalette(palette);
        backdrop->setAutoFillBackground(true);
        // The backdrop is the parent and owns the orb, so the raw pointer is valid as long as the
        // backdrop lives.
        orb = new ConnectionOrb(backdrop.get());
        orb->resize(orb->sizeHint());
        backdrop->resize(orb->sizeHint());
        // The clock goes in before start(), so the animation already starts under the injected
        // time, which is 0. The lambda reads the member on each call, so changing it later is
        // enough to move the phase.
        orb->animation().setClock([this] { return now; });
        orb->animation().start();
        QObject::connect(orb, &ConnectionOrb::connectRequested, [this] { ++connects; });
        QObject::connect(orb, &ConnectionOrb::disconnectRequested, [this] { ++disconnects; });
        setState(State::disconnected);
    }

    void setState(State state) { orb->setState(state); }

    // One full phase lasts 3 seconds, so phase 0.25 becomes 750,000,000 ns. Values above 1 simply
    // reach into later breaths.
    void atPhase(double phase) { now = std::chrono::nanoseconds(static_cast<qint64>(phase * 3e9)); }

    QImage render() { return renderWidget(*backdrop); }
    // Converting to QRectF first keeps a half-pixel centre that QRect::center() would round away.
    // The result is in backdrop coordinates, like the rendered image.
    QPointF centre() const { return QRectF(orb->geometry()).center(); }
    QColor at(const QImage& image, qreal radius, qreal degrees) {
        return pixelAt(image, onCircle(centre(), radius, degrees));
    }

    // Declared before the backdrop and so destroyed after it: the orb's clock reads this value.
    std::chrono::nanoseconds now{0};
    std::unique_ptr<QWidget> backdrop;
    ConnectionOrb* orb = nullptr;
    int connects = 0;
    int disconnects = 0;
};

TEST_F(OrbTest, RingAtRadius126AndInnerRingAt112OnThe260Square) {
    EXPECT_EQ(orb->squareRect().size(), QSizeF(260, 260));
    const QImage image = render();
    for (const qreal degrees : {0.0, 90.0, 200.0, 300.0}) {
        EXPECT_TRUE(colourNear(at(image, 126, degrees), kPrimary)) << degrees;
    }
    // The 1-pixel inner ring at 25 % stands out from what lies just inside and outside it.
    for (const qreal degrees : {0.0, 90.0, 180.0, 270.0}) {
        // A line one pixel wide can fall on either side of radius 112, so the brighter of the two
        // samples counts as the ring.
        const int ring =
            std::max(at(image, 111.6, degrees).blue(), at(image, 112.4, degrees).blue());
        EXPECT_GT(ring, at(image, 108, degrees).blue() + 12) << degrees;
        EXPECT_GT(ring, at(image, 116, degrees).blue() + 12) << degrees;
    }
}

TEST_F(OrbTest, ErrorLooksVioletRingRedGlowRedBodyAndRedOutlinedShield) {
    // Taken in the disconnected state left by SetUp, as the reference that the error picture is
    // compared with.
    const QImage violet = render();
    setState(State::error);
    const QImage image = render();
    EXPECT_TRUE(colourNear(at(image, 126, 45), kPrimary));
    // Glow outside the ring and body inside it turn from violet to red.
    for (const qreal radius : {140.0, 60.0}) {
        const QColor red = at(image, radius, 45);
        const QColor before = at(violet, radius, 45);
        EXPECT_GT(red.red(), before.red() + 3) << radius;
        EXPECT_LT(red.blue(), before.blue() - 3) << radius;
    }

    // Built only to learn the height of the centre content. The content is centred vertically, so
    // half that height above the centre is where the shield starts.
    const OrbInner inner(State::error, false, false, kDanger);
    const qreal top = centre().y() - inner.size().height() / 2;
    // The shield is a 56 px box on a 24-unit grid, centred on the orb. Its edge lies 3 units in,
    // which is 7 px, so this is 21 px left of the centre. The sample is taken 2.3 px further right
    // to hit the stroke.
    const qreal shieldLeft = centre().x() - 28 + 56 * 3.0 / 24;
    const QColor edge = pixelAt(image, QPointF(shieldLeft + 2.3, top + 56 * 8.0 / 24).toPoint());
    EXPECT_TRUE(colourNear(edge, kDanger, 40)) << edge.name().toStdString();
    // 28 px is half the shield's height, so this is the middle of the box, where a filled shield
    // would show its colour.
    const QColor hollow = pixelAt(image, QPointF(centre().x(), top + 28).toPoint());
    EXPECT_LT(hollow.red(), 120) << "outlined shields are hollow";
    EXPECT_EQ(orb->accessibleName(), "CONNECT, Tap to connect");
}

TEST_F(OrbTest, ConnectedShowsACyanRingAndAFilledShield) {
    setState(State::connected);
    atPhase(0.25);  // scale 1
    const QImage image = render();
    EXPECT_TRUE(colourNear(at(image, 126, 135), kSecondary));
    const OrbInner inner(State::connected, true, false, kSecondary);
    const qreal top = centre().y() - inner.size().height() / 2;
    EXPECT_TRUE(
        colourNear(pixelAt(image, QPointF(centre().x(), top + 28).toPoint()), kSecondary, 20));
}

// Radii scale with the orb: at 0.76 the ring of radius 126 is expected at 95.76, at 0.92 at
// 115.92. The clock stays at one phase for all the cases, so only the state decides the scale.
TEST_F(OrbTest, ScalesAtPhaseThreeQuartersShrinkBusyAndConnectedOrbsOnly) {
    atPhase(0.75);
    const struct {
        State state;
        qreal scale;
        QColor ring;
    } cases[] = {
        {State::connecting, 0.76, kPrimary},  {State::disconnecting, 0.76, kPrimary},
        {State::connected, 0.92, kSecondary}, {State::disconnected, 1.0, kPrimary},
        {State::error, 1.0, kPrimary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.state));
        setState(c.state);
        EXPECT_NEAR(orb->currentScale(), c.scale, 1e-9);
        const QImage image = render();
        EXPECT_TRUE(colourNear(at(image, 126 * c.scale, 0), c.ring));
        EXPECT_TRUE(colourNear(at(image, 126 * c.scale, 180), c.ring));
        if (c.scale < 1) {
            // Guards against a ring that stays at radius 126 while a smaller one is drawn inside
            // it. At scale 1 the ring belongs there, so the check is skipped.
            EXPECT_FALSE(colourNear(at(image, 126, 0), c.ring, 60)) << "no ring at full size";
        }
    }
}

TEST_F(OrbTest, BreathingReusesOneCentrePicturePerHalfPixelStepOfTheRing) {
    setState(State::connected);
    // Frames at phases that never repeat, over a dozen breaths.
    for (int frame = 0; frame < 400; ++frame) {
        atPhase(frame * 0.0317);
        render();
    }
    // The ring of radius 126 swings by 8 %, about 10 px: 21 half-pixel steps, one picture each.
    EXPECT_GT(orb->centreRenders(), 10);
    // 8 % of 126 is 10.08 px, or 20 half-pixel intervals with 21 positions, and the limit leaves
    // one spare. Without reuse the count could climb towards the 400 frames. The lower bound shows
    // that the picture still follows the ring.
    EXPECT_LE(orb->centreRenders(), 22);
}

TEST_F(OrbTest, PressRunsTheStatesActionAndNothingWhileBusy) {
    backdrop->show();
    const struct {
        State state;
        int connects, disconnects;
        Qt::CursorShape cursor;
    } cases[] = {
        {State::disconnected, 1, 0, Qt::PointingHandCursor},
        {State::error, 1, 0, Qt::PointingHandCursor},
        {State::connected, 0, 1, Qt::PointingHandCursor},
        {State::connecting, 0, 0, Qt::WaitCursor},
        {State::disconnecting, 0, 0, Qt::WaitCursor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.state));
        // Reset for each case, so the expected counts are those of this state alone.
        connects = disconnects = 0;
        setState(c.state);
        QTest::mouseMove(orb, orb->squareRect().center().toPoint());
        EXPECT_EQ(orb->cursor().shape(), c.cursor);
        QTest::mouseMove(orb, QPoint(2, 2));  // in the glow's room outside the square
        EXPECT_EQ(orb->cursor().shape(), Qt::ArrowCursor);
        // Anywhere on the square: the middle and near a corner.
        QTest::mouseClick(orb, Qt::LeftButton, {}, centre().toPoint() - orb->pos());
        // This point is about 180 px from the centre, well outside the ring of radius 126, so the
        // press area is the square and not the circle.
        QTest::mouseClick(orb, Qt::LeftButton, {},
                          orb->squareRect().topLeft().toPoint() + QPoint(3, 3));
        // Twice the table's value, because each case clicks in two places.
        EXPECT_EQ(connects, 2 * c.connects);
        EXPECT_EQ(disconnects, 2 * c.disconnects);
    }
}

TEST_F(OrbTest, KeyboardFocusShowsARingAndSpaceOrEnterPresses) {
    backdrop->show();
    backdrop->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(backdrop.get()));
    // Setting focus on a widget that already has it sends no focus event, so focus is dropped
    // first to make the Tab reason arrive.
    orb->clearFocus();
    orb->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([this] { return orb->focusVisible(); }));
    const QImage image = render();
    EXPECT_TRUE(colourNear(at(image, 126 + ConnectionOrb::kFocusRingGap, 90), kSecondary, 30));
    QTest::keyClick(orb, Qt::Key_Space);
    QTest::keyClick(orb, Qt::Key_Return);
    // One request per key, made in the disconnected state from SetUp. The count must then stay at
    // 2 while connecting.
    EXPECT_EQ(connects, 2);
    setState(State::connecting);
    QTest::keyClick(orb, Qt::Key_Space);
    EXPECT_EQ(connects, 2);
    // Tab focus only: clicking the orb with the mouse does not move the keyboard focus to it.
    EXPECT_EQ(orb->focusPolicy(), Qt::TabFocus);
}

// Real time from here: the still orb must not repaint, the moving one must.
class OrbFramesTest : public ::testing::Test {
protected:
    // Neither sets a clock nor starts the animation, so any ticking seen here comes from the orb's
    // own handling of state and visibility.
    void SetUp() override {
        window = std::make_unique<QWidget>();
        orb = new ConnectionOrb(window.get());
        window->resize(orb->sizeHint());
        orb->resize(orb->sizeHint());
    }

    // A state set just before the call has its repaint counted here, since that paint is delivered
    // once the event loop runs.
    int paintsOverASecond() {
        const int before = orb->paintCount();
        runEventLoopFor(1s);
        return orb->paintCount() - before;
    }

    std::unique_ptr<QWidget> window;
    ConnectionOrb* orb = nullptr;
};

TEST_F(OrbFramesTest, StillOrbPaintsOnceBusyOneEveryFrameBreathingOneWhenTheRingMoves) {
    orb->setState(State::disconnected);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The first paint must be over before counting starts, or it would land in the second that
    // expects none.
    ASSERT_TRUE(waitUntil([this] { return orb->paintCount() > 0; }));
    EXPECT_EQ(paintsOverASecond(), 0);
    EXPECT_FALSE(orb->animation().isTicking());

    orb->setState(State::error);
    EXPECT_LE(paintsOverASecond(), 1) << "one repaint for the new look, then still";

    orb->setState(State::connecting);
    const int busyPaints = paintsOverASecond();
    EXPECT_GT(busyPaints, 20);
    // Breathing repaints only once the ring has moved half a pixel: on average about 13 times
    // a second (the ring of radius 126 swings by 8 %, 10 px, every 1.5 s), never every frame.
    orb->setState(State::connected);
    const int breathingPaints = paintsOverASecond();
    EXPECT_GT(breathingPaints, 3);
    EXPECT_LT(breathingPaints, busyPaints);
    EXPECT_FALSE(orb->animation().isTicking()) << "breathing asks for no display frames";
    // The state stays connected, so this shows that hiding alone stops the repaints.
    window->hide();
    EXPECT_FALSE(orb->animation().isTicking());
    EXPECT_EQ(paintsOverASecond(), 0);
}

TEST_F(OrbFramesTest, PhaseRunsOnAcrossStateChangesAndIsNotReset) {
    window->show();
    ASSERT_TRUE(waitUntil([this] { return orb->paintCount() > 0; }));
    runEventLoopFor(300ms);
    const double before = orb->phase();
    // 300 ms of a 3 s period is a phase of 0.1, so 0.05 leaves a margin. A restart would show
    // below as a fall back to nearly 0.
    EXPECT_GT(before, 0.05);
    orb->setState(State::connecting);
    EXPECT_GE(orb->phase(), before) << "a state change does not restart the phase";
}

}  // namespace
