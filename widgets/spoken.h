#pragma once

#include <QString>

class QWidget;

namespace bellboard {

// The name and description a screen reader speaks for `control`.
void setSpoken(QWidget *control, const QString &name, const QString &description = QString());

// A caption as it is read out: the "&" that marks the access key is not spoken ("&&" is one
// "&"), nor are the blanks around it.
QString withoutAccessKey(const QString &caption);

} // namespace bellboard
