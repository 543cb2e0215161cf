#pragma once
// How long a load test runs, from the environment: the positive int in
// variable `name`, or `fallback` when it is unset, no number, or not above 0.

#include <QtGlobal>

inline int positiveFromEnvironment(const char *name, int fallback)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue(name, &ok);
    return ok && n > 0 ? n : fallback;
}
