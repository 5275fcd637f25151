#include "widgets/spoken.h"

#include <QWidget>

namespace bellboard {

void setSpoken(QWidget *control, const QString &name, const QString &description)
{
    // Unchanged words raise no event, so refreshing all pads does not announce each of them.
    if (control->accessibleName() != name)
        control->setAccessibleName(name);
    if (control->accessibleDescription() != description)
        control->setAccessibleDescription(description);
}

QString withoutAccessKey(const QString &caption)
{
    QString spoken;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&'))
                spoken += caption[++i];
            continue;
        }
        spoken += caption[i];
    }
    return spoken.trimmed();
}

} // namespace bellboard
