/*
 * Computes a block's weights by index, symmetric for the Hann curve: five samples give 0, 0.5, 1,
 * 0.5, 0.
 */
#include "audio/windowfunction.h"

#include <QtGlobal>

#include <cmath>

namespace {
const double TwoPi = 6.283185307179586;
}

QVector<double> windowWeights(WindowFunction type, int count)
{
    // A negative count gives an empty vector, since QVector must not be built with a negative
    // size.
    QVector<double> weights(qMax(count, 0), 0.0);
    for (int i = 0; i < weights.size(); ++i) {
        switch (type) {
        case NoWindow:
            weights[i] = 1.0;
            break;
        case HannWindow:
            // A one-sample window has no curve; its only weight stays 0.
            if (count > 1)
                weights[i] = 0.5 * (1.0 - std::cos((TwoPi * i) / (count - 1)));
            break;
        }
    }
    return weights;
}
