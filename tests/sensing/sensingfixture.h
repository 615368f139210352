/*
 * Gives tests a known settings store and a record of what a controller sends. Each settings helper
 * opens its own default QSettings, so useProgramSettings must run first: the names and format it
 * sets decide which store the others reach. RequestRecorder listens to a dispatcher's signal and
 * keeps the emitted arguments in order.
 */
#ifndef SENSINGFIXTURE_H
#define SENSINGFIXTURE_H

#include "link/serialdispatcher.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QMap>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// Settings and request helpers shared by the sensing tests.
namespace SensingFixture {

inline void useProgramSettings()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Talvik Technologies Inc."));
    QCoreApplication::setApplicationName(QStringLiteral("HPD5520-KIT Controller"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

inline void clearSettings()
{
    QSettings settings;
    settings.clear();
    settings.sync();
}

// Writes a "sensing" array as a hand-edited file would hold it.
inline void writeArray(const QList<QVariantMap> &entries)
{
    QSettings settings;
    // An empty list still stores a size of 0. Entries beyond the new size stay from a longer
    // earlier array unless clearSettings ran.
    settings.beginWriteArray(QStringLiteral("sensing"), entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        settings.setArrayIndex(i);
        for (auto it = entries.at(i).cbegin(); it != entries.at(i).cend(); ++it)
            settings.setValue(it.key(), it.value());
    }
    settings.endArray();
    settings.sync();
}

// Returned as text so that a missing array, an empty string, differs from an empty one, "0".
inline QString storedSize()
{
    return QSettings().value(QStringLiteral("sensing/size")).toString();
}

inline QVariant entryValue(int index, const QString &key)
{
    QSettings settings;
    settings.beginReadArray(QStringLiteral("sensing"));
    settings.setArrayIndex(index);
    const QVariant value = settings.value(key);
    settings.endArray();
    return value;
}

inline void setEntryValue(int index, const QString &key, const QVariant &value)
{
    QSettings settings;
    // QSettings numbers stored entries from 1, so index 0 lands in sensing/1. The stored size is
    // left alone.
    settings.setValue(QStringLiteral("sensing/%1/%2").arg(index + 1).arg(key), value);
    settings.sync();
}

// Every key with its value and kind, to see whether anything was written.
inline QMap<QString, QString> snapshot()
{
    QSettings settings;
    QMap<QString, QString> all;
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys) {
        const QVariant value = settings.value(key);
        // The type name keeps equal texts apart: "int:5" against "QString:5".
        all.insert(key,
                   QString::fromLatin1(value.typeName()) + QLatin1Char(':') + value.toString());
    }
    return all;
}

struct Request {
    QByteArray data;
    int count;
    int readDataCount;
    ReadType readType;
};

// Records what a controller emits, without a kit behind it.
class RequestRecorder
{
public:
    // The lambda holds this and is disconnected only with the controller, so the recorder must
    // stay in place while the controller can emit.
    explicit RequestRecorder(SerialDispatcher *controller)
    {
        QObject::connect(controller, &SerialDispatcher::sigSendData,
                         [this](QByteArray data, int count, int readDataCount, ReadType type) {
                             requests.append({ data, count, readDataCount, type });
                         });
    }

    QList<QByteArray> bytes() const
    {
        QList<QByteArray> all;
        for (const Request &request : requests)
            all.append(request.data);
        return all;
    }

    QList<Request> requests;
};

} // namespace SensingFixture

#endif // SENSINGFIXTURE_H
