#pragma once

#include "app/padcount.h"

#include <QString>

#include <array>

namespace bellboard {

// The state every window shares for the whole run. One value is made before the main
// window and handed to each window, which reads and writes it directly.
struct Module1
{
    std::array<QString, kPadCount> padPaths; // empty: the pad is unassigned
    QString presetName;
    QString lastWavFolder;
    QString marqueeText;
    qint16 marqueePos = 0;
    qint16 marqueeStage = 0;
};

// The label a pad shows for `path`: the text after the last "\" or "/", without its last
// four characters (normally ".wav"); empty when that text is shorter than four characters.
QString padLabel(const QString &path);

} // namespace bellboard
