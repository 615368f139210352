/*
 * Stores spectrum points in a QVector and exposes them by index and iterator, adding no range
 * checks of its own.
 */
#include "audio/frequencyspectrum.h"

#include <QtGlobal>

FrequencySpectrum::FrequencySpectrum(int numPoints)
    : m_elements(qMax(numPoints, 0))
{ }

void FrequencySpectrum::reset()
{
    // This non-const loop detaches first, so copies that shared the points keep their values.
    for (Element &element : m_elements)
        element = Element();
}

int FrequencySpectrum::count() const
{
    return m_elements.count();
}

FrequencySpectrum::Element &FrequencySpectrum::operator[](int index)
{
    // An index must lie from 0 to count() - 1.
    return m_elements[index];
}

const FrequencySpectrum::Element &FrequencySpectrum::operator[](int index) const
{
    return m_elements[index];
}

FrequencySpectrum::iterator FrequencySpectrum::begin()
{
    return m_elements.begin();
}

FrequencySpectrum::iterator FrequencySpectrum::end()
{
    return m_elements.end();
}

FrequencySpectrum::const_iterator FrequencySpectrum::begin() const
{
    return m_elements.begin();
}

FrequencySpectrum::const_iterator FrequencySpectrum::end() const
{
    return m_elements.end();
}
