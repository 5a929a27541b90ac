// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowKit.h"

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>

namespace {
// A flat tool button that draws its picture and caption side by side as one
// group centred in the button, as a push button does (a tool button puts
// them at its left edge when it is wider than they are).
class CaptionButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    // Draws in two passes: the style paints the bare panel, then the picture and caption are
    // placed by hand as one group. For a 120-pixel-wide button with a 24-pixel picture and a
    // 60-pixel caption, the group is 24 + 4 + 60 = 88 pixels wide and starts at (120 - 88) / 2 =
    // 16, plus the press shift.
    void paintEvent(QPaintEvent*) override {
        QStylePainter p(this);
        QStyleOptionToolButton opt;
        initStyleOption(&opt);
        // The frame and background only: the style's own label would sit left.
        QStyleOptionToolButton panel = opt;
        // With the text and icon cleared, the style draws only the frame and background, and not
        // its own left-aligned label beneath the centred one.
        panel.text.clear();
        panel.icon = QIcon();
        p.drawComplexControl(QStyle::CC_ToolButton, panel);

        // A pressed or checked button shifts its content by the style's shift metrics, as a push
        // button does; otherwise both offsets are 0.
        const bool sunken = opt.state & (QStyle::State_Sunken | QStyle::State_On);
        const int dx = sunken ? style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &opt, this) : 0;
        const int dy = sunken ? style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &opt, this) : 0;
        const QSize pic = opt.icon.isNull() ? QSize() : opt.iconSize;
        constexpr int Gap = 4;
        const int textWidth = opt.fontMetrics.horizontalAdvance(opt.text);
        // The gap counts only when there is both a picture and a caption, so either one alone is
        // centred exactly.
        const int groupWidth = pic.width() + (pic.isEmpty() || opt.text.isEmpty() ? 0 : Gap) + textWidth;
        int x = (width() - groupWidth) / 2 + dx;
        const int midY = height() / 2 + dy;
        if (!pic.isEmpty()) {
            const QIcon::Mode mode = !isEnabled()                         ? QIcon::Disabled
                                     : (opt.state & QStyle::State_MouseOver) ? QIcon::Active
                                                                            : QIcon::Normal;
            const QPixmap pm = opt.icon.pixmap(pic, devicePixelRatio(), mode);
            p.drawPixmap(x, midY - pic.height() / 2, pm);
            x += pic.width() + Gap;
        }
        // The caption box spans the button's full height, moved by dy, so AlignVCenter puts the
        // text on the same middle line as the picture; TextShowMnemonic underlines an &-marked
        // letter.
        if (!opt.text.isEmpty())
            style()->drawItemText(&p, QRect(x, 0, textWidth + 1, height()).translated(0, dy),
                                  Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, opt.palette, isEnabled(),
                                  opt.text, QPalette::ButtonText);
    }
};
}  // namespace

namespace WindowKit {

// setPixelSize fixes the height in pixels rather than points.
QFont ProgramFont(int pixels) {
    QFont f(QStringLiteral("Times New Roman"));
    f.setPixelSize(pixels);
    f.setBold(true);
    return f;
}

// The button is created with parent as its Qt parent, which deletes it. NoFocus keeps the button
// from taking the keyboard focus when it is clicked.
QToolButton* MakeCaptionButton(QWidget* parent, const char* name, const QString& caption, const QString& picture) {
    auto* b = new CaptionButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setIcon(QIcon(picture));
    b->setIconSize(QSize(24, 24));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Uses the parent's screen when there is a parent, otherwise the window's own screen, otherwise
// the primary one; if no screen is found, the window stays where it is. frameGeometry includes the
// title bar and borders, and availableGeometry leaves out desktop panels such as a taskbar.
void CenterOnScreen(QWidget* window) {
    QScreen* on = window->parentWidget() ? window->parentWidget()->screen() : window->screen();
    if (!on)
        on = QGuiApplication::primaryScreen();
    if (!on)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(on->availableGeometry().center());
    window->move(frame.topLeft());
}

}  // namespace WindowKit
