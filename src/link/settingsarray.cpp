#include "link/settingsarray.h"

#include <QSettings>
#include <QStringList>

int SettingsArray::beginRead(QSettings &settings, const QString &prefix, int maxEntries)
{
    const int stated = qMin(settings.beginReadArray(prefix), maxEntries);
    if (stated <= 0)
        return 0;
    // Entry i lives in the group named i + 1, in the form setArrayIndex
    // selects it: "07" or "+7" is no entry.
    int held = 0;
    const QStringList groups = settings.childGroups();
    for (const QString &group : groups) {
        bool isNumber = false;
        const int number = group.toInt(&isNumber);
        if (isNumber && number > held && QString::number(number) == group)
            held = number;
    }
    return qMin(stated, held);
}
