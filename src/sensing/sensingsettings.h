#ifndef SENSINGSETTINGS_H
#define SENSINGSETTINGS_H

#include <QString>

#include <array>
#include <functional>

class QSettings;

// The "sensing" settings array: every sensing configuration the program
// knows, one named entry of nineteen parameters each. Entries 0 and 1 also
// receive what the kit reports for channels A and B.
namespace SensingSettings {

enum class ValueKind {
    Decimal, // hundredths in a signed 16-bit word on the wire
    Integer, // an unsigned 16-bit word on the wire
};

struct ParameterKey {
    const char *name;
    ValueKind kind;
};

constexpr int ParameterCount = 19;

// The storage order: how a new entry is written and how a form loads one.
inline constexpr std::array<ParameterKey, ParameterCount> PARAMETER_KEYS = { {
    { "low_amp_multiplicator", ValueKind::Decimal },
    { "high_amp_press", ValueKind::Decimal },
    { "high_amp_release", ValueKind::Decimal },
    { "low_freq_feedback", ValueKind::Integer },
    { "high_freq_feedback", ValueKind::Integer },
    { "low_sens_press_thresh", ValueKind::Integer },
    { "high_sens_press_thresh", ValueKind::Integer },
    { "low_sens_release_thresh", ValueKind::Integer },
    { "high_sens_release_thresh", ValueKind::Integer },
    { "nb_prd_click", ValueKind::Integer },
    { "nb_prd_long", ValueKind::Integer },
    { "off_amplitude", ValueKind::Decimal },
    { "off_offset", ValueKind::Decimal },
    { "off_vmax", ValueKind::Decimal },
    { "off_vmin", ValueKind::Decimal },
    { "on_amplitude", ValueKind::Decimal },
    { "on_offset", ValueKind::Decimal },
    { "on_vmax", ValueKind::Decimal },
    { "on_vmin", ValueKind::Decimal },
} };

} // namespace SensingSettings

// One parameter's code in the kit's set-parameter command and reply record.
struct SensingParameterCode {
    char code;
    const char *key;
};

// In the order the parameters are sent, which is also the order of the
// parameters of every send signal and slot after the channel: the storage
// order with each threshold pair swapped to high before low. Every value
// still travels with the code of its own key.
inline constexpr std::array<SensingParameterCode, SensingSettings::ParameterCount>
    SENSING_PARAMETER_CODES = { {
        { '0', "low_amp_multiplicator" },
        { '1', "high_amp_press" },
        { '2', "high_amp_release" },
        { '3', "low_freq_feedback" },
        { '4', "high_freq_feedback" },
        { '5', "high_sens_press_thresh" },
        { '6', "low_sens_press_thresh" },
        { 'A', "high_sens_release_thresh" },
        { 'B', "low_sens_release_thresh" },
        { '7', "nb_prd_click" },
        { '9', "nb_prd_long" },
        { ':', "off_amplitude" },
        { ';', "off_offset" },
        { '<', "off_vmax" },
        { '>', "off_vmin" },
        { '?', "on_amplitude" },
        { '!', "on_offset" },
        { '#', "on_vmax" },
        { '@', "on_vmin" },
    } };

namespace SensingSettings {

inline QString arrayName()
{
    return QStringLiteral("sensing");
}

// The most entries the array is read with. The program writes four and never
// adds any, and a user's session may bring a few thousand; a damaged file
// stating a billion must still give a Config choice and a rewrite of every
// edit that stay quick.
constexpr int MaxEntries = 10000;

// SettingsArray::beginRead of the array, within MaxEntries; close it with
// endArray().
int beginRead(QSettings &settings);

ValueKind kindOf(const QString &key);

// The code table entry for a wire code, or null when the byte is no
// parameter code.
const SensingParameterCode *findCode(char code);

// The number of entries: the array's stored size, bounded by the entries
// the file holds and by MaxEntries; 0 when it is missing or not a number.
int entryCount(QSettings &settings);

using EntryWriter = std::function<void(QSettings &settings)>;

// Changes one entry of the array in a fresh settings object and syncs.
// Qt stores an array's size as the highest index visited plus one, so every
// index is visited and write runs only at `index`: the size stays what it
// was, and an index outside the array writes nothing.
void writeEntry(int index, const EntryWriter &write);

} // namespace SensingSettings

#endif // SENSINGSETTINGS_H
