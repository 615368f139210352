/*
 * Looks up sensing parameters by key or wire code and opens, counts and rewrites the stored array.
 * Both lookups are linear scans of the constant tables, and reading and writing share the same
 * bounded entry count.
 */
#include "sensing/sensingsettings.h"

#include "link/settingsarray.h"
#include "link/settingsstore.h"

#include <QSettings>

namespace SensingSettings {

ValueKind kindOf(const QString &key)
{
    for (const ParameterKey &parameter : PARAMETER_KEYS) {
        if (key == QLatin1String(parameter.name))
            return parameter.kind;
    }
    // A key outside the table counts as Integer, so callers get no sign that it is unknown.
    return ValueKind::Integer;
}

const SensingParameterCode *findCode(char code)
{
    for (const SensingParameterCode &entry : SENSING_PARAMETER_CODES) {
        if (entry.code == code)
            return &entry;
    }
    return nullptr;
}

int beginRead(QSettings &settings)
{
    return SettingsArray::beginRead(settings, arrayName(), MaxEntries);
}

int entryCount(QSettings &settings)
{
    const int size = beginRead(settings);
    settings.endArray();
    return size;
}

void writeEntry(int index, const EntryWriter &write)
{
    QSettings settings;
    // Counting opens and closes the array itself, so it must finish before the write group begins.
    const int size = entryCount(settings);
    settings.beginWriteArray(arrayName());
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        if (i == index)
            write(settings);
    }
    settings.endArray();
    SettingsStore::sync(settings);
}

} // namespace SensingSettings
