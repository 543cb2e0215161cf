#pragma once
// The window's layout: every control with its kind, frame, place, text, font
// and state at start, in one table. Places are in pixels, relative to the
// window's client area or to the control's group frame.

#include <QList>
#include <QString>

namespace quorvex {

enum class ControlKind { Label, GroupFrame, DropDown, EditBox, PushButton, CheckBox };

enum ControlTrait : unsigned {
    kNoTrait = 0,
    kRedText = 1u << 0,
    kDisabled = 1u << 1,
    kThinBorder = 1u << 2,
    kCentred = 1u << 3,
    kDigitFilter = 1u << 4,
    kTicked = 1u << 5,
    kWithBaudItems = 1u << 6,
    kWithParityItems = 1u << 7,
    kWithPortItems = 1u << 8,
};

struct ControlLayout {
    const char *name;
    ControlKind kind;
    const char *frame; // nullptr: placed in the window itself
    int x, y, width, height;
    const char *text;
    int fontPixels;
    unsigned traits;
};

struct ListItem {
    const char *text;
    int value;
};

extern const QList<ControlLayout> kWindowLayout;
extern const QList<ListItem> kBaudItems;
extern const QList<ListItem> kParityItems;
extern const QList<ListItem> kLaidOutPortItems;
extern const int kLaidOutPortSelection;
// The order in which Tab moves the keyboard focus, Shift+Tab the reverse:
// frame by frame from the top; in the parameter frame the parameter record's
// field order, then its two buttons.
extern const QList<const char *> kTabStops;

constexpr const char *kWindowCaption = "Quorvex-V1.00";
constexpr const char *kWindowFontFace = "微软雅黑";
constexpr int kDefaultFontPixels = 16;
constexpr int kOpenListHeightPixels = 160;

} // namespace quorvex
