#pragma once
// A text header that brings the toolkit into the core: the include check must refuse it.
#include <QByteArray>
