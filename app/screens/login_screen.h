#pragma once

#include <QWidget>

class AuthProvider;
class CardBox;
class CheckRow;
class GradientButton;
class TextField;
class TextLabel;
class QVBoxLayout;

// The screen of a signed-out user: the branding panel on the left (4 parts) and the sign-in
// form on the right (5 parts). It watches AuthProvider (found by StateScope above it) for
// isLoading and errorMessage; Enter in either field or the button signs in with the trimmed
// e-mail address and the password as typed. Create it with its parent already in the tree.
class LoginScreen : public QWidget {
    Q_OBJECT

public:
    struct Style {
        int leftStretch = 4;
        int rightStretch = 5;
        int formWidth = 380;
        qreal logoSide = 110;
        int gapAfterLogo = 24;
        int gapAfterName = 8;
        int gapBeforeBullets = 48;
        int gapBetweenBullets = 16;
        qreal nameSize = 36;
        int nameWeight = 800;
        qreal nameSpacing = 0.5;
        qreal taglineSpacing = 0.5;
        int titleWeight = 700;
        int gapAfterTitle = 4;
        int gapBeforeEmail = 48;
        int gapBetweenFields = 16;
        int gapBeforeError = 8;
        int errorPadding = 12;
        qreal errorFillOpacity = 0.15;
        qreal errorBorderOpacity = 0.3;
        qreal errorRadius = 8;
        int gapBeforeButton = 32;
        int gapBeforeCredit = 32;
        int gapBeforeStaySignedIn = 16;
        int gapBeforeStayNote = 4;
    };

    explicit LoginScreen(QWidget* parent = nullptr);

    static const Style& style();

    TextField* emailField() const { return _email; }
    TextField* passwordField() const { return _password; }
    GradientButton* signInButton() const { return _button; }
    // The error box; hidden when there is no error text.
    CardBox* errorBox() const { return _errorBox; }
    TextLabel* errorText() const { return _errorText; }
    // "Stay signed in", under the button, shown where a secret store can be asked; the note
    // below it says when the store could not be used.
    CheckRow* staySignedInBox() const { return _staySignedIn; }
    TextLabel* staySignedInNote() const { return _staySignedInNote; }
    bool passwordHidden() const { return _passwordHidden; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildBranding();
    QWidget* buildForm();
    void refreshFromAuth();
    void addStaySignedIn(QVBoxLayout* column, int inset);
    void togglePasswordHidden();
    void signIn();

    AuthProvider* _auth = nullptr;
    TextField* _email = nullptr;
    TextField* _password = nullptr;
    GradientButton* _button = nullptr;
    CardBox* _errorBox = nullptr;
    TextLabel* _errorText = nullptr;
    QWidget* _errorGap = nullptr;
    CheckRow* _staySignedIn = nullptr;
    TextLabel* _staySignedInNote = nullptr;
    QWidget* _stayGap = nullptr;
    QWidget* _stayNoteGap = nullptr;
    QWidget* _stayTail = nullptr;
    bool _passwordHidden = true;
    bool _errorPending = false;  // an error to announce when the screen shows
};
