/*
 * Lays out the branding panel beside the sign-in form and ties the form to the AuthProvider. A
 * press of Enter or of the button runs signIn(), which starts the provider's login task and
 * returns; the outcome comes back through the provider's notifications, which run
 * refreshFromAuth(). That method sets the button's loading state, the error box and the "Stay
 * signed in" part from the provider each time. It uses the form's widgets unchecked, so the form
 * has to be built before the provider is watched. An error that arrives while the screen is not
 * visible is kept as pending and announced by showEvent().
 */
#include "app/screens/login_screen.h"

#include <utility>

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include "app/providers/auth_provider.h"
#include "app/screens/branding_panel.h"
#include "app/theme/app_theme.h"
#include "app/theme/color_opacity.h"
#include "app/ui/announce.h"
#include "app/ui/card_box.h"
#include "app/ui/check_row.h"
#include "app/ui/focus_ring.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/image_box.h"
#include "app/ui/state_scope.h"
#include "app/ui/text_field.h"
#include "app/ui/text_label.h"
#include "app/widgets/common/feature_bullet.h"
#include "app/widgets/common/gradient_button.h"
#include "app/widgets/common/product_logo.h"

namespace {

const AppTheme& theme() {
    return AppTheme::darkTheme();
}

// A row that holds widget at the column's start, inset from the column's edges.
void addInset(QVBoxLayout* column, QWidget* widget, int inset, Qt::Alignment alignment = {}) {
    // Without an alignment the widget fills the width between the insets, as the fields and the
    // error box do; with one it keeps its own width and sits at that side or in the middle.
    auto* row = new QHBoxLayout();
    row->setContentsMargins(inset, 0, inset, 0);
    row->setSpacing(0);
    row->addWidget(widget, 0, alignment);
    column->addLayout(row);
}

}  // namespace

// One shared instance, made at the first call and the same for every screen.
const LoginScreen::Style& LoginScreen::style() {
    static const Style value;
    return value;
}

LoginScreen::LoginScreen(QWidget* parent) : QWidget(parent) {
    // paintEvent() fills the whole area itself.
    setAutoFillBackground(false);
    // The screen itself holds focus when shown, so no field is focused until the user
    // clicks it or moves there with Tab.
    setFocusPolicy(Qt::ClickFocus);
    auto* split = new QHBoxLayout(this);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);
    // Stretches of 4 and 5 split the width in ninths: a window 900 wide gives the branding 400 and
    // the form's side 500, as long as neither side needs more.
    split->addWidget(buildBranding(), style().leftStretch);

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(buildForm(), 0, Qt::AlignCenter);
    split->addWidget(right, style().rightStretch);

    // Comes after buildBranding() and buildForm(), because the callback touches widgets that
    // buildForm() creates. The direct call after it sets the first state without waiting for a
    // notification.
    _auth = StateScope::watch<AuthProvider>(this, [this] { refreshFromAuth(); });
    refreshFromAuth();
    // Each call places its second widget right after its first, so the pairs go from the front of
    // the chain to its end; in another sequence a later call could pull a widget away from its
    // follower.
    setTabOrder(_email, _password);
    setTabOrder(_password, _password->trailingButton());
    setTabOrder(_password->trailingButton(), _button);
}

QWidget* LoginScreen::buildBranding() {
    const Style& s = style();
    const TextTheme& text = theme().textTheme();
    const AppColorsExtension& colors = theme().colors();
    auto* panel = new BrandingPanel(this);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // This stretch and the one at the end share the spare height equally, which centres the block
    // between them.
    column->addStretch(1);

    column->addWidget(productLogo(qRound(s.logoSide), panel), 0, Qt::AlignHCenter);
    column->addSpacing(s.gapAfterLogo);
    column->addWidget(new TextLabel(QStringLiteral("Quillmere"),
                                    text.headlineLarge.withWeight(s.nameWeight)
                                        .withSize(s.nameSize)
                                        .withLetterSpacing(s.nameSpacing),
                                    panel),
                      0, Qt::AlignHCenter);
    column->addSpacing(s.gapAfterName);
    column->addWidget(
        new TextLabel(
            QStringLiteral("Secure. Private. Protected."),
            text.bodyMedium.withColor(colors.textMuted).withLetterSpacing(s.taglineSpacing), panel),
        0, Qt::AlignHCenter);
    column->addSpacing(s.gapBeforeBullets);
    // The texts are converted with fromLatin1() below, so they have to stay within Latin-1: a
    // character stored as two UTF-8 bytes would show up as two wrong ones.
    const struct {
        char16_t icon;
        const char* text;
    } bullets[] = {
        {Icons::shield, "Military-grade encryption"},
        {Icons::speed, "Ultra-fast WireGuard protocol"},
        {Icons::publicGlobe, "Global server network"},
    };
    // The bullets share one left edge, and that column is centred as a block.
    auto* list = new QWidget(panel);
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(s.gapBetweenBullets);
    for (const auto& bullet : bullets) {
        listColumn->addWidget(new FeatureBullet(bullet.icon, QString::fromLatin1(bullet.text),
                                                colors, theme().colorScheme(), list),
                              0, Qt::AlignLeft);
    }
    column->addWidget(list, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return panel;
}

QWidget* LoginScreen::buildForm() {
    const Style& s = style();
    const TextTheme& text = theme().textTheme();
    const AppColorsExtension& colors = theme().colors();
    // The button's shadow needs room beside and below it; the column keeps it and insets the
    // rest, so everything lines up on the 380-wide column.
    const QMargins bleed = GradientButton::shadowBleed();
    // addInset() uses this one value on both sides, so the rows come out 380 wide while the left
    // and right bleed are equal. With a bleed of 20 on each side the form would be 420 wide and
    // the rows 420 - 2 * 20 = 380.
    const int inset = bleed.left();
    auto* form = new QWidget(this);
    form->setFixedWidth(s.formWidth + bleed.left() + bleed.right());
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    addInset(column,
             new TextLabel(QStringLiteral("Welcome back"),
                           text.headlineMedium.withWeight(s.titleWeight), form),
             inset, Qt::AlignLeft);
    column->addSpacing(s.gapAfterTitle);
    addInset(column,
             new TextLabel(QStringLiteral("Sign in to your Quillmere account"),
                           text.bodyMedium.withColor(colors.textMuted), form),
             inset, Qt::AlignLeft);

    // The field brings kTopBleed of empty room above its box, which is taken off here so that the
    // visible gap is the styled one: if the room were 8, 40 of spacing and 8 of room would make
    // 48.
    column->addSpacing(s.gapBeforeEmail - TextField::kTopBleed);
    _email = new TextField(form);
    _email->setLabel(QStringLiteral("Email address"));
    _email->setLeadingIcon(Icons::mailOutline);
    // Hints for an input method such as an on-screen keyboard; they do not check what is typed.
    _email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    connect(_email, &TextField::submitted, this, &LoginScreen::signIn);
    addInset(column, _email, inset);

    column->addSpacing(s.gapBetweenFields - TextField::kTopBleed);
    _password = new TextField(form);
    _password->setLabel(QStringLiteral("Password"));
    _password->setLeadingIcon(Icons::lockOutline);
    // The echo mode, the icon and the button's name set here match the initial _passwordHidden of
    // true. togglePasswordHidden() flips from that state, so the four have to agree.
    _password->setEchoMode(QLineEdit::Password);
    // Ask the input method not to store the text or to offer it as a prediction, also while the
    // password is shown in clear.
    _password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                   Qt::ImhNoPredictiveText);
    connect(_password->setTrailingButton(Icons::visibilityOff, QStringLiteral("Show password")),
            &IconButton::clicked, this, &LoginScreen::togglePasswordHidden);
    connect(_password, &TextField::submitted, this, &LoginScreen::signIn);
    addInset(column, _password, inset);

    // A widget and not spacing, so that refreshFromAuth() can hide the gap with the box and an
    // absent error takes no room.
    _errorGap = new QWidget(form);
    _errorGap->setFixedHeight(s.gapBeforeError);
    column->addWidget(_errorGap);
    _errorBox = new CardBox(form);
    _errorBox->setLook(CardBox::Look{.fill = withOpacity(colors.danger, s.errorFillOpacity),
                                     .border = withOpacity(colors.danger, s.errorBorderOpacity),
                                     .borderWidth = 1,
                                     .radius = s.errorRadius});
    _errorBox->setPadding(QMargins(s.errorPadding, s.errorPadding, s.errorPadding, s.errorPadding));
    auto* errorLayout = new QVBoxLayout(_errorBox);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    _errorText = new TextLabel(QString(), text.bodySmall.withColor(colors.danger), _errorBox);
    _errorText->setMode(TextLabel::Mode::wrapped);
    errorLayout->addWidget(_errorText);
    addInset(column, _errorBox, inset);

    column->addSpacing(s.gapBeforeButton - bleed.top());
    _button = new GradientButton(QStringLiteral("Sign In"), false, Icons::login, form);
    connect(_button, &GradientButton::clicked, this, &LoginScreen::signIn);
    // Added without an inset: the button's own shadow room takes its place at the sides.
    column->addWidget(_button);
    addStaySignedIn(column, inset);

    // The room taken off here is supplied by the button's shadow or, with the box offered, by
    // _stayTail, which has the same height. The credit so stays 32 below whichever comes last.
    column->addSpacing(s.gapBeforeCredit - bleed.bottom());
    addInset(column,
             new TextLabel(QStringLiteral("Protected by WireGuard\u00AE technology"),
                           text.labelSmall.withColor(colors.textMuted), form),
             inset, Qt::AlignHCenter);
    return form;
}

// The column must already be installed on the form: parentWidget() is null for a layout that
// belongs to no widget. The gaps are widgets because refreshFromAuth() shows and hides them with
// the box and its note.
void LoginScreen::addStaySignedIn(QVBoxLayout* column, int inset) {
    const Style& s = style();
    QWidget* form = column->parentWidget();
    _stayGap = new QWidget(form);
    // The shadow room under the button already makes up part of the 16, so the bottom bleed may
    // not exceed that value.
    _stayGap->setFixedHeight(s.gapBeforeStaySignedIn - GradientButton::shadowBleed().bottom());
    column->addWidget(_stayGap);
    // The box's focus ring room sits left of it, so the box lines up with the fields.
    _staySignedIn = new CheckRow(QStringLiteral("Stay signed in"), form);
    // Toggled, not clicked: a screen reader's toggle action emits only this. The box also
    // follows the provider, which is no new choice.
    connect(_staySignedIn, &CheckRow::toggled, this, [this](bool on) {
        // Differs when the user changed the box. When refreshFromAuth() sets the box from the
        // provider, both values are equal and nothing is written back.
        if (_auth != nullptr && on != _auth->staySignedIn()) {
            [[maybe_unused]] QCoro::Task<> running = _auth->setStaySignedIn(on);
        }
    });
    addInset(column, _staySignedIn, inset - FocusRing::kRoom, Qt::AlignLeft);
    _stayNoteGap = new QWidget(form);
    _stayNoteGap->setFixedHeight(s.gapBeforeStayNote);
    column->addWidget(_stayNoteGap);
    _staySignedInNote = new TextLabel(
        QString(), theme().textTheme().bodySmall.withColor(theme().colors().warning), form);
    _staySignedInNote->setMode(TextLabel::Mode::wrapped);
    addInset(column, _staySignedInNote, inset);
    // The credit's gap below counts from the button's shadow; below the box it needs that too.
    _stayTail = new QWidget(form);
    _stayTail->setFixedHeight(GradientButton::shadowBleed().bottom());
    column->addWidget(_stayTail);
}

// Can run any number of times, as it derives everything from the provider. With no provider the
// "Stay signed in" part and the error are hidden and the button is not loading.
void LoginScreen::refreshFromAuth() {
    const bool offered = _auth != nullptr && _auth->staySignedInOffered();
    _stayGap->setVisible(offered);
    _staySignedIn->setVisible(offered);
    _stayTail->setVisible(offered);
    if (offered) {
        _staySignedIn->setChecked(_auth->staySignedIn());
    }
    // True just when there is a provider and it has a problem text, which is what makes the
    // dereference in the next statement valid.
    const bool noted = offered && _auth->staySignedInProblem().has_value();
    _staySignedInNote->setText(noted ? QString::fromStdString(*_auth->staySignedInProblem())
                                     : QString());
    _stayNoteGap->setVisible(noted);
    _staySignedInNote->setVisible(noted);
    _staySignedInNote->setAccessibleName(_staySignedInNote->text());
    const bool loading = _auth != nullptr && _auth->isLoading();
    const std::optional<std::string> error =
        _auth != nullptr ? _auth->errorMessage() : std::nullopt;
    _button->setLoading(loading);
    const bool hasError = error.has_value();
    const QString message = hasError ? QString::fromStdString(*error) : QString();
    // Worked out before the text and the visibility are overwritten below. A notification that
    // repeats the shown error is not new; the same text after a refresh without an error is,
    // because the box was hidden in between. isHidden() asks about the box's own flag, so it also
    // works while the whole screen is not shown.
    const bool newError = hasError && (_errorBox->isHidden() || message != _errorText->text());
    _errorText->setText(message);
    _errorGap->setVisible(hasError);
    _errorBox->setVisible(hasError);
    _errorBox->setAccessibleName(message);
    // A screen built with the error announces it once it shows.
    if (!hasError) {
        // The error went away before the screen showed, so there is nothing left to announce.
        _errorPending = false;
    } else if (newError && isVisible()) {
        Announce::alert(_errorBox);
    } else if (newError) {
        // A repeated error takes none of the three branches, which leaves an announcement that is
        // still pending in place.
        _errorPending = true;
    }
}

void LoginScreen::togglePasswordHidden() {
    _passwordHidden = !_passwordHidden;
    _password->setEchoMode(_passwordHidden ? QLineEdit::Password : QLineEdit::Normal);
    // The icon shows the present state, while the accessible name below says what a press will do:
    // with the password hidden, the crossed-out icon goes with "Show password".
    _password->trailingButton()->setIcon(_passwordHidden ? Icons::visibilityOff
                                                         : Icons::visibility);
    _password->trailingButton()->setAccessibleName(
        _passwordHidden ? QStringLiteral("Show password") : QStringLiteral("Hide password"));
}

void LoginScreen::signIn() {
    AuthProvider* auth = StateScope::read<AuthProvider>(this);
    if (auth == nullptr) {
        return;
    }
    // Spaces around a pasted address are dropped; in the password a space can be a real character,
    // so it stays.
    const std::string email = _email->text().trimmed().toStdString();
    const std::string password = _password->text().toStdString();
    // Not awaited: the gate and this screen follow the provider's notifications. The task runs
    // on after its handle is dropped.
    [[maybe_unused]] QCoro::Task<bool> running = auth->login(email, password);
}

void LoginScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Leaves the focus alone when a child such as a field has it, since the event can come again,
    // for example when a minimised window is restored.
    QWidget* focused = QApplication::focusWidget();
    if (focused == nullptr || !isAncestorOf(focused)) {
        setFocus(Qt::OtherFocusReason);
    }
    // The exchange clears the flag as it reads it, so a later show does not announce the same
    // error again.
    if (std::exchange(_errorPending, false)) {
        Announce::alert(_errorBox);
    }
}

// Seen behind the form; on the left the branding panel paints its gradient over it.
void LoginScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), theme().scaffoldBackground());
}
