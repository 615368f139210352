#ifndef SENSINGPRESET_H
#define SENSINGPRESET_H

#include <QString>
#include <QtGlobal>

// One built-in sensing configuration, tuned for one actuator product. Each
// parameter field is named after the "sensing" settings key it fills.
struct SensingPreset {
    bool editable;
    QString name;
    float low_amp_multiplicator;
    float high_amp_press;
    float high_amp_release;
    quint32 low_freq_feedback;
    quint32 high_freq_feedback;
    quint32 low_sens_press_thresh;
    quint32 high_sens_press_thresh;
    quint32 low_sens_release_thresh;
    quint32 high_sens_release_thresh;
    quint32 nb_prd_click;
    quint32 nb_prd_long;
    float off_amplitude;
    float off_offset;
    float off_vmax;
    float off_vmin;
    float on_amplitude;
    float on_offset;
    float on_vmax;
    float on_vmin;
};

#endif // SENSINGPRESET_H
