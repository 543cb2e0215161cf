#pragma once
// The items of a drop-down list as the operator sees them, for comparisons.

#include "qt/controls.h"

#include <QList>
#include <QStringList>

inline QStringList itemTexts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

inline QList<int> itemValues(const quorvex::qt::DropDownList *box)
{
    QList<int> values;
    for (int i = 0; i < box->count(); ++i)
        values << box->itemValue(i);
    return values;
}
