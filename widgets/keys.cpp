#include "widgets/keys.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QWidget>

namespace bellboard {

bool pressFocusedButton(QWidget *window, QKeyEvent *event)
{
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Once per press, as Space: a held key's repeats would reach the control that the
        // first press moved the focus to, such as Stop after a pad has played.
        if (event->isAutoRepeat())
            break;
        if (auto *button = qobject_cast<QAbstractButton *>(window->focusWidget());
            button && button->isEnabled())
            button->click();
        break;
    case Qt::Key_Escape: break;
    default: return false;
    }
    event->accept();
    return true;
}

} // namespace bellboard
