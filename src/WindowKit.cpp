#include "WindowKit.h"

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QToolButton>

namespace WindowKit {

QFont ProgramFont(int pixels) {
    QFont f(QStringLiteral("Times New Roman"));
    f.setPixelSize(pixels);
    f.setBold(true);
    return f;
}

QToolButton* MakeCaptionButton(QWidget* parent, const char* name, const QString& caption, const QString& picture) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setIcon(QIcon(picture));
    b->setIconSize(QSize(24, 24));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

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
