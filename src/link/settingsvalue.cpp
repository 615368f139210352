#include "link/settingsvalue.h"

#include <QMetaType>
#include <QVariant>

#include <cmath>

namespace {

// Qt rounds a floating value to a 64-bit integer first; below this bound
// that rounding is always defined.
constexpr double WholeNumberLimit = 9.2e18;

bool beyondWholeNumbers(const QVariant &value)
{
    const int type = value.userType();
    if (type != QMetaType::Float && type != QMetaType::Double)
        return false;
    return !(std::fabs(value.toDouble()) < WholeNumberLimit);
}

} // namespace

int SettingsValue::toInt(const QVariant &value)
{
    return beyondWholeNumbers(value) ? 0 : value.toInt();
}

uint SettingsValue::toUInt(const QVariant &value)
{
    return beyondWholeNumbers(value) ? 0 : value.toUInt();
}

qlonglong SettingsValue::toLongLong(const QVariant &value, bool *ok)
{
    if (beyondWholeNumbers(value)) {
        if (ok)
            *ok = true;
        return 0;
    }
    return value.toLongLong(ok);
}
