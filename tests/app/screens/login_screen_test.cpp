/*
 * Runs the login screen with its real provider, service and repository, mostly against a
 * development backend, and drives it by keys and clicks as a user would. Input goes from the
 * fields through the provider to the backend, and the result comes back as an error box, a loading
 * button or a signed-in provider. Requests finish in the event loop, so results are polled for,
 * while local effects are read at once. Two tests need no backend and point at a closed port
 * instead. Layout checks measure the painted shapes, not the widget edges.
 */
#include "app/screens/login_screen.h"

#include <climits>
#include <memory>

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "app/providers/auth_provider.h"
#include "app/repositories/auth_repository.h"
#include "app/screens/branding_panel.h"
#include "app/services/auth_service.h"
#include "app/ui/card_box.h"
#include "app/ui/check_row.h"
#include "app/ui/focus_ring.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/state_scope.h"
#include "app/ui/text_field.h"
#include "app/ui/text_label.h"
#include "app/widgets/common/feature_bullet.h"
#include "app/widgets/common/gradient_button.h"
#include "tests/app/support/closed_port.h"
#include "tests/app/support/dev_backend_test.h"
#include "tests/app/support/fake_token_vault.h"
#include "tests/app/support/wait_until.h"

namespace {

// The app root's sign-in objects and a window that provides them to a login screen.
struct Stack {
    explicit Stack(const HttpClientOptions& options, std::shared_ptr<TokenVault> vault = nullptr)
        : repository(options), service(repository), provider(service) {
        // Done before the screen is built, since whether there is a vault decides if the box for
        // staying signed in is shown. Null means no store.
        repository.setVault(std::move(vault), false);
        window.resize(1280, 720);
        // The provider has to be attached to the window before the screen is created, so that the
        // screen can find it through its parent.
        StateScope::provide(&window, provider);
        screen = new LoginScreen(&window);
        screen->resize(window.size());
        window.show();
        // Widgets get keyboard focus only in an active window, so the focus checks depend on this
        // and on the wait that follows.
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
    }

    // Each of these three is built from the one before, and members are built in the order
    // declared, so this order has to stay. The window comes after them and is destroyed first,
    // taking the screen with it while the provider still exists.
    AuthRepository repository;
    AuthService service;
    AuthProvider provider;
    QWidget window;
    LoginScreen* screen = nullptr;
};

// Vertical positions in the screen's coordinates.
qreal boxBottom(const TextField* field, const QWidget* screen) {
    // Adds the box's offset inside the widget to the widget's position: a field at y = 200 whose
    // box ends at 56 gives 256.
    return field->mapTo(screen, QPoint(0, 0)).y() + field->boxRect().bottom();
}
qreal buttonTop(const GradientButton* button, const QWidget* screen) {
    return button->mapTo(screen, QPoint(0, 0)).y() + button->buttonRect().top();
}

class LoginScreenTest : public DevBackendTest {
protected:
    void SetUp() override {
        // A fatal failure in the base SetUp() returns only from there. The wrapper stops this one
        // too, before it uses a backend that may not have started.
        ASSERT_NO_FATAL_FAILURE(DevBackendTest::SetUp());
        stack = std::make_unique<Stack>(backend->options());
    }

    LoginScreen& screen() { return *stack->screen; }

    std::unique_ptr<Stack> stack;
};

TEST_F(LoginScreenTest, FreshScreenHasEmptyFieldsNoFocusAndNoErrorBox) {
    EXPECT_TRUE(screen().emailField()->text().isEmpty());
    EXPECT_TRUE(screen().passwordField()->text().isEmpty());
    EXPECT_FALSE(screen().emailField()->isFocused());
    EXPECT_FALSE(screen().passwordField()->isFocused());
    EXPECT_FALSE(screen().errorBox()->isVisible());
    EXPECT_TRUE(screen().passwordHidden());
    // No extra gap: the button sits 32 below the password field.
    EXPECT_EQ(buttonTop(screen().signInButton(), &screen()) -
                  boxBottom(screen().passwordField(), &screen()),
              32);
    EXPECT_EQ(screen().signInButton()->buttonRect().width(), 380);
}

TEST_F(LoginScreenTest, EnterWithEmptyFieldsShowsTheRequiredTextWithoutARequest) {
    screen().emailField()->setFocus();
    // Return in the email field submits the form, even with the password still empty.
    QTest::keyClick(screen().emailField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return screen().errorBox()->isVisible(); }));
    EXPECT_EQ(screen().errorText()->text(), "Email and password are required");
    EXPECT_TRUE(backend->requestsTo("/auth/login").empty());
    // The box sits 8 below the password field and the button 32 below the box.
    const QWidget* box = screen().errorBox();
    const qreal boxTop = box->mapTo(&screen(), QPoint(0, 0)).y();
    EXPECT_EQ(boxTop - boxBottom(screen().passwordField(), &screen()), 8);
    // Showing the box pushes the button down by the box's height plus 8: with a box 40 high, the
    // distance from the field grows from 32 to 8 + 40 + 32 = 80.
    EXPECT_EQ(buttonTop(screen().signInButton(), &screen()) - (boxTop + box->height()), 32);
}

TEST_F(LoginScreenTest, EyeButtonFlipsTheHiddenPasswordAndKeepsTheText) {
    TextField* password = screen().passwordField();
    password->setFocus();
    QTest::keyClicks(password->lineEdit(), "s3cret words");
    IconButton* eye = password->trailingButton();
    EXPECT_EQ(password->lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(eye->icon(), Icons::visibilityOff);
    // The password starts hidden, so the clicks show it, hide it and show it again, covering both
    // directions.
    for (const bool hidden : {false, true, false}) {
        QTest::mouseClick(eye, Qt::LeftButton, {}, QPoint(24, 24));
        EXPECT_EQ(screen().passwordHidden(), hidden);
        EXPECT_EQ(password->lineEdit()->echoMode(),
                  hidden ? QLineEdit::Password : QLineEdit::Normal);
        // The icon stands for the present state, not for what the next click will do.
        EXPECT_EQ(eye->icon(), hidden ? Icons::visibilityOff : Icons::visibility);
        EXPECT_EQ(password->text(), "s3cret words");
    }
}

TEST_F(LoginScreenTest, SignInSendsTheTrimmedEmailAndThePasswordAsTyped) {
    QTest::keyClicks(screen().emailField()->lineEdit(), QString("  ") + DevBackend::kEmail + "  ");
    QTest::keyClicks(screen().passwordField()->lineEdit(), DevBackend::kPassword);
    GradientButton* button = screen().signInButton();
    // Aims at the centre of the painted button, which need not be the centre of its widget.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->buttonRect().center().toPoint());
    ASSERT_TRUE(waitUntil([this] { return stack->provider.isAuthenticated(); }));
    const auto logins = backend->requestsTo("/auth/login");
    ASSERT_EQ(logins.size(), 1u);
    // Typed with two spaces on each side, yet equal to the bare address. The password is not
    // compared here; the sign-in succeeding is what shows it arrived unchanged.
    EXPECT_EQ(logins[0]["body"]["email"], DevBackend::kEmail);
    EXPECT_FALSE(screen().errorBox()->isVisible());
}

TEST_F(LoginScreenTest, WrongPasswordShowsTheBackendsText) {
    QTest::keyClicks(screen().emailField()->lineEdit(), DevBackend::kEmail);
    QTest::keyClicks(screen().passwordField()->lineEdit(), "wrong");
    // Key_Enter is the keypad key, while the other tests send Key_Return; both have to submit.
    QTest::keyClick(screen().passwordField()->lineEdit(), Qt::Key_Enter);
    ASSERT_TRUE(waitUntil([this] { return screen().errorBox()->isVisible(); }));
    EXPECT_EQ(screen().errorText()->text(), "Invalid email or password");
    EXPECT_FALSE(stack->provider.isAuthenticated());
}

TEST_F(LoginScreenTest, ButtonShowsItsSpinnerWhileTheProviderIsLoading) {
    // Holds the login answer back for 800 ms, so the loading state lasts long enough to be
    // checked.
    backend->queue({{"path", "/auth/login"}, {"action", "delay"}, {"delay_ms", 800}});
    QTest::keyClicks(screen().emailField()->lineEdit(), DevBackend::kEmail);
    QTest::keyClicks(screen().passwordField()->lineEdit(), DevBackend::kPassword);
    QTest::keyClick(screen().emailField()->lineEdit(), Qt::Key_Return);
    // Read without a wait: the key press itself has to put the button into its loading state, or a
    // second tap could send another request.
    EXPECT_TRUE(screen().signInButton()->isLoading());
    EXPECT_FALSE(screen().signInButton()->isEnabled()) << "no taps while loading";
    ASSERT_TRUE(waitUntil([this] { return !stack->provider.isLoading(); }));
    EXPECT_FALSE(screen().signInButton()->isLoading());
}

TEST_F(LoginScreenTest, TabMovesThroughTheFormInReadingOrder) {
    // Sent to the screen itself because nothing has focus yet; the later ones go to whichever
    // widget the previous Tab reached.
    QTest::keyClick(&screen(), Qt::Key_Tab);
    EXPECT_TRUE(screen().emailField()->isFocused());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(screen().passwordField()->isFocused());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The eye button is a stop of its own between the password and the sign-in button.
    EXPECT_EQ(QApplication::focusWidget(), screen().passwordField()->trailingButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), screen().signInButton());
}

TEST(LoginScreenErrorTest, LongErrorWrapsInsideABoxAsWideAsTheColumn) {
    HttpClientOptions options;
    // Nothing listens on this port, so the request fails at once with the long text for an
    // unreachable server, and no backend is needed.
    options.baseUrl = "https://127.0.0.1:" + std::to_string(closedLoopbackPort());
    Stack stack(options);
    QTest::keyClicks(stack.screen->emailField()->lineEdit(), "someone@example.test");
    QTest::keyClicks(stack.screen->passwordField()->lineEdit(), "pw");
    QTest::keyClick(stack.screen->emailField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return stack.screen->errorBox()->isVisible(); }));
    const TextLabel* text = stack.screen->errorText();
    EXPECT_TRUE(text->text().startsWith("Cannot reach server.")) << text->text().toStdString();
    EXPECT_EQ(stack.screen->errorBox()->width(), 380);
    EXPECT_GE(text->height(), 3 * 16) << "three lines or more";
    // The label is exactly as tall as its text needs at this width, so no line is cut off and no
    // space is left over.
    EXPECT_EQ(text->heightForWidth(text->width()), text->height());
}

TEST(LoginScreenLayoutTest, FeatureBulletsShareOneLeftEdgeAndAreCentredAsABlock) {
    HttpClientOptions options;
    options.baseUrl = "https://127.0.0.1:" + std::to_string(closedLoopbackPort());
    Stack stack(options);
    for (const QSize size : {QSize(1280, 720), QSize(1024, 640)}) {
        stack.window.resize(size);
        stack.screen->resize(size);
        // Lets the pending resize and layout events run, so that the positions below belong to the
        // new size.
        QCoreApplication::processEvents();
        auto* panel = stack.screen->findChild<BrandingPanel*>();
        ASSERT_NE(panel, nullptr);
        const auto bullets = panel->findChildren<FeatureBullet*>();
        ASSERT_EQ(bullets.size(), 3);
        // Starting from the opposite extremes lets the first bullet set both edges.
        int left = INT_MAX;
        int right = INT_MIN;
        for (const FeatureBullet* bullet : bullets) {
            const QRect rect(bullet->mapTo(panel, QPoint(0, 0)), bullet->size());
            left = std::min(left, rect.left());
            right = std::max(right, rect.right());
            EXPECT_EQ(rect.left(), bullets.front()->mapTo(panel, QPoint(0, 0)).x());
        }
        // The widest bullet decides the block; the block's centre is the panel's.
        EXPECT_LE(std::abs((left + right + 1) - panel->width()), 1)
            << "block " << left << ".." << right << " in " << panel->width();
    }
}

TEST_F(LoginScreenTest, StaySignedInShowsOnlyWithASecretStoreAndSaysWhenItCannot) {
    EXPECT_TRUE(screen().staySignedInBox()->isHidden()) << "no store, no box";

    auto vault = std::make_shared<FakeTokenVault>();
    // A second window with its own provider, on the same backend as the fixture's, which has no
    // vault.
    Stack withStore(backend->options(), vault);
    LoginScreen& login = *withStore.screen;
    CheckRow* box = login.staySignedInBox();
    ASSERT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isChecked()) << "off by default";
    EXPECT_EQ(box->accessibleName(), "Stay signed in");
    // Under the button, on the fields' left edge.
    EXPECT_GT(box->mapTo(&login, QPoint(0, 0)).y(), buttonTop(login.signInButton(), &login));
    // The row's widget begins kRoom to the left of the fields, so adding that back gives the edge
    // that has to line up with them, within a pixel.
    EXPECT_NEAR(box->mapTo(&login, QPoint(0, 0)).x() + FocusRing::kRoom,
                login.emailField()->mapTo(&login, QPoint(0, 0)).x(), 1);

    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return withStore.provider.staySignedIn(); }));
    EXPECT_TRUE(login.staySignedInNote()->isHidden());

    // Set only after staying signed in was switched on, so that switching it off and on again both
    // meet a failing store.
    vault->unavailable = true;
    QTest::mouseClick(box, Qt::LeftButton);  // off: the store is asked to delete
    // Switching on made the first call and switching off makes the second, the erase.
    ASSERT_TRUE(waitUntil([&] { return vault->calls.size() == 2; }));
    EXPECT_EQ(vault->calls.back(), "erase");
    // The box turns off even though the store is unavailable.
    EXPECT_FALSE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton);  // on again: the store fails
    ASSERT_TRUE(waitUntil([&] { return login.staySignedInNote()->isVisible(); }));
    EXPECT_EQ(login.staySignedInNote()->text(), AuthProvider::kCannotStaySignedIn);
    // The click ticked the box, and the failed save has to untick it again, so it does not promise
    // something that will not happen.
    EXPECT_FALSE(box->isChecked()) << "it works as before: no staying signed in";
}

}  // namespace
