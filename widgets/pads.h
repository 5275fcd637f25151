#pragma once

#include "app/module1.h"
#include "widgets/mainwindow.h"

#include <QString>

class QAbstractButton;
class QLabel;

namespace bellboard {

// The pad display rule in one step: pad `pad` (0..53) takes `path`, and the board shows its
// label and caption. An empty path leaves the pad unassigned.
void assignPad(Module1 &module, MainWindow &main, int pad, const QString &path);

// Empties pad `pad`: no path, no label, the caption "...".
void clearPad(Module1 &module, MainWindow &main, int pad);

// What a board's showPad() draws: the label, the button caption, and the name and
// description a screen reader speaks for both.
void drawPad(QAbstractButton *button, QLabel *label, int pad, const QString &path);

} // namespace bellboard
