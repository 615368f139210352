#ifndef WINDOWFUNCTION_H
#define WINDOWFUNCTION_H

#include <QMetaType>
#include <QVector>

// The weighting applied to a block of samples before a spectrum is taken.
enum WindowFunction { NoWindow, HannWindow };

Q_DECLARE_METATYPE(WindowFunction)

// The weights of a window of count samples: 1.0 each for NoWindow, the Hann
// curve for HannWindow, 0.0 each for any other value.
QVector<double> windowWeights(WindowFunction type, int count);

#endif // WINDOWFUNCTION_H
