#ifndef FREQUENCYSPECTRUM_H
#define FREQUENCYSPECTRUM_H

#include <QMetaType>
#include <QVector>

// A row of spectrum points in index order, implicitly shared.
class FrequencySpectrum
{
public:
    struct Element {
        double frequency = 0.0;
        double amplitude = 0.0;
        bool clipped = false;
    };

    typedef QVector<Element>::iterator iterator;
    typedef QVector<Element>::const_iterator const_iterator;

    // A count below 1 gives an empty spectrum.
    explicit FrequencySpectrum(int numPoints = 0);

    // Every point back to zero and not clipped; the count stays.
    void reset();

    int count() const;
    Element &operator[](int index);
    const Element &operator[](int index) const;
    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;

private:
    QVector<Element> m_elements;
};

Q_DECLARE_METATYPE(FrequencySpectrum)

#endif // FREQUENCYSPECTRUM_H
