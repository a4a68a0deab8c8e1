#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QLineEdit>
#include <QVariantAnimation>
#include <QWidget>

class IconButton;

// The outlined text field of the theme's input decoration: a QLineEdit inside a painted
// rounded outline (1 px cardBorder, 2 px primary when focused) on the cardBackground fill,
// with a floating label, a hint, a leading icon and an optional trailing icon button.
//
// Layout note: the widget is kTopBleed taller than the outline box, room for the floating
// label that sits on the outline's top edge; place it kTopBleed higher than the box should be.
class TextField : public QWidget {
    Q_OBJECT

public:
    static constexpr int kBoxHeight = 52;  // 24 line + 14 padding above and below
    static constexpr int kTopBleed = 8;    // half the floating label's line height
    static constexpr int kIconBox = 48;
    static constexpr qreal kIconSize = 24;
    static constexpr qreal kIconTextGap = 4;  // after the 48-pixel icon box
    static constexpr qreal kFloatScale = 0.75;
    static constexpr qreal kGapPadding = 4;  // around the label in the outline
    static constexpr int kLabelMoveMs = 167;

    explicit TextField(QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setHint(const QString& hint);
    // The leading icon, in on-surface-variant unless a colour is given.
    void setLeadingIcon(std::optional<char16_t> icon, std::optional<QColor> color = std::nullopt);
    // A trailing icon button; pressing it runs onPressed. Returns the button (for its icon).
    IconButton* setTrailingButton(char16_t icon, const QString& accessibleName,
                                  std::function<void()> onPressed);
    void setEchoMode(QLineEdit::EchoMode mode);
    void setInputMethodHints(Qt::InputMethodHints hints);

    QString text() const { return _edit->text(); }
    void setText(const QString& text) { _edit->setText(text); }
    QLineEdit* lineEdit() const { return _edit; }
    IconButton* trailingButton() const { return _trailing; }
    // The rounded outline's rectangle in widget coordinates.
    QRectF boxRect() const;
    bool isFocused() const;

    QSize sizeHint() const override { return QSize(280, kTopBleed + kBoxHeight); }
    QSize minimumSizeHint() const override { return QSize(120, kTopBleed + kBoxHeight); }

signals:
    void textChanged(const QString& text);
    // Enter pressed in the field.
    void submitted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qreal textLeft() const;
    qreal textRight() const;
    bool labelShouldFloat() const;
    void refreshLabelPosition();
    void placeChildren();

    QLineEdit* _edit;
    IconButton* _trailing = nullptr;
    QString _label;
    QString _hint;
    std::optional<char16_t> _leadingIcon;
    std::optional<QColor> _leadingIconColor;
    QVariantAnimation _float;
    qreal _floatValue = 0;  // 0 resting in the box, 1 floating on the outline
    bool _floating = false;
};
