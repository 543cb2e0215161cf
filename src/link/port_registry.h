#pragma once
// Outside Windows a serial port has a device path, not a COM number. The
// registry gives each device path a COM number that stays the same for the life
// of the process (the lowest free number from 1, in the order first seen), so
// the rest of the system can speak of ports by number as on Windows. Port
// discovery fills it; the serial port service maps a number back to a path.
// Safe to call from any thread: every session of the process shares it.

#include <QString>

namespace quorvex {

class PortRegistry {
public:
    // The number of `devicePath`, assigning the lowest free one on first sight.
    static int numberFor(const QString &devicePath);
    // The device path of `number`, or the empty text when none is known.
    static QString devicePathFor(int number);
    // Where an operator reads which device a number stands for (shown as the port box's tooltip).
    static void setDescription(int number, const QString &description);
    static QString descriptionFor(int number);
};

} // namespace quorvex
