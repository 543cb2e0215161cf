#pragma once
// The window's layout: every control with its kind, frame, place, text, font
// and state at start, in one table that both windows build from (the Qt window
// on Linux, the Win32 window on Windows). Places are in pixels at 96 dots per
// inch, relative to the window's client area or to the control's group frame.
// Names and texts are UTF-8; a window converts them where it shows them.
// No toolkit here: plain data.

#include <span>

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

// Frames come before the controls they hold.
extern const std::span<const ControlLayout> kWindowLayout;
extern const std::span<const ListItem> kBaudItems;
extern const std::span<const ListItem> kParityItems;
extern const std::span<const ListItem> kLaidOutPortItems;
extern const int kLaidOutPortSelection;
// The order in which Tab moves the keyboard focus, Shift+Tab the reverse:
// frame by frame from the top; in the parameter frame the parameter record's
// field order, then its two buttons.
extern const std::span<const char *const> kTabStops;

// The names of the controls the procedures use (rows of kWindowLayout).
namespace control_name {
inline constexpr const char *portBox = "串口号组合框";
inline constexpr const char *connectButton = "连接按钮";
inline constexpr const char *readButton = "读取按钮";
inline constexpr const char *setButton = "设置按钮";
inline constexpr const char *sendButton = "发送按钮";
inline constexpr const char *versionBox = "版本号编辑框";
inline constexpr const char *timeoutBox = "超时时间编辑框";
inline constexpr const char *intervalBox = "轮询间隔编辑框";
inline constexpr const char *sendBox = "发送数据文本框";
inline constexpr const char *receiveBox = "接收数据文本框";
// The control of parameter field 0..9 (parameter_rules.h): the baud and parity
// lists of COM1..COM4, then the timeout and interval boxes.
const char *ofParameterField(int field);
} // namespace control_name

// The row of `name` in kWindowLayout; nullptr when there is none.
const ControlLayout *findControlLayout(const char *name);

constexpr const char *kWindowCaption = "Quorvex-V1.00";
constexpr const char *kWindowFontFace = "微软雅黑";
constexpr int kDefaultFontPixels = 16;
constexpr int kOpenListHeightPixels = 160;
// The outer size, frame and title bar included; the window starts centred on the screen.
constexpr int kWindowOuterWidth = 590;
constexpr int kWindowOuterHeight = 588;

} // namespace quorvex
