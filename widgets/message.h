#pragma once

#include <QString>

namespace bellboard {

// The program's message box: the text, one OK button, no icon, caption "bellboard".
// Opens over the window in front, as its modal child. Waits until OK is pressed.
void showMessage(const QString &text);

// Lets the window system run what is pending once: painting and timer ticks, but no user
// input, so no click can re-enter the operation that yields.
void processPendingEvents();

} // namespace bellboard
