#ifndef TESTTIMEOUT_H
#define TESTTIMEOUT_H

#include <QtGlobal>

// Shared build machines are slow and busy; waits grow there so a slow run
// is not mistaken for a fault.
inline int testTimeout(int ms)
{
    return qEnvironmentVariableIsSet("CI") ? ms * 5 : ms;
}

#endif // TESTTIMEOUT_H
