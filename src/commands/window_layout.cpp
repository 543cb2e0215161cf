/*
 * Holds the window's controls, tab order and list items as constant tables, and finds a control's
 * row by its name or its name by parameter field. Control names tie the tables together: the tab
 * order, the frame column and the field table repeat the exact bytes of a name in the control
 * table. A renamed row therefore has to be renamed in those places and in the header's
 * control_name constants too. The tables are constant, so the pointers and spans handed out stay
 * valid for the whole run.
 */
#include "commands/window_layout.h"

#include <cstring>
#include <iterator>

namespace quorvex {

using K = ControlKind;

namespace {

// A framed control's place counts from its frame's corner: 串口号组合框 at 80, 18 inside 外形框2 at 32, 40
// starts at 112, 58 in the client area.
const ControlLayout kRows[] = {
    {"连接提示", K::Label, nullptr, 32, 16, 264, 24, "上电前5秒，指示灯全亮期间，才能连接成功！", 13, kRedText},
    {"外形框2", K::GroupFrame, nullptr, 32, 40, 264, 64, "", 16, kNoTrait},
    {"串口号标签", K::Label, "外形框2", 16, 20, 56, 24, "串口号：", 16, kNoTrait},
    {"串口号组合框", K::DropDown, "外形框2", 80, 18, 88, 32, "", 16, kWithPortItems},
    {"连接按钮", K::PushButton, "外形框2", 176, 16, 64, 32, "连接", 16, kNoTrait},
    {"版本号标签", K::Label, nullptr, 400, 56, 64, 32, "版本号：", 16, kNoTrait},
    {"版本号编辑框", K::EditBox, nullptr, 464, 56, 88, 32, "", 16, kDisabled | kThinBorder | kCentred | kDigitFilter},
    {"外形框1", K::GroupFrame, nullptr, 32, 120, 520, 304, "", 16, kNoTrait},
    {"COM1波特率标签", K::Label, "外形框1", 40, 16, 104, 32, "COM1波特率：", 16, kNoTrait},
    {"COM1波特率组合框", K::DropDown, "外形框1", 152, 16, 88, 32, "", 16, kWithBaudItems},
    {"COM1校验位标签", K::Label, "外形框1", 40, 64, 104, 32, "COM1校验位：", 16, kNoTrait},
    {"COM1校验位组合框", K::DropDown, "外形框1", 152, 64, 88, 32, "", 16, kWithParityItems},
    {"超时时间标签", K::Label, "外形框1", 64, 112, 88, 32, "超时时间：", 16, kNoTrait},
    {"超时时间编辑框", K::EditBox, "外形框1", 152, 112, 88, 32, "", 16, kCentred | kDigitFilter},
    {"轮询间隔标签", K::Label, "外形框1", 64, 160, 88, 32, "轮询间隔：", 16, kNoTrait},
    {"轮询间隔编辑框", K::EditBox, "外形框1", 152, 160, 88, 32, "", 16, kCentred | kDigitFilter},
    {"读取按钮", K::PushButton, "外形框1", 96, 208, 64, 32, "读取", 16, kNoTrait},
    {"设置按钮", K::PushButton, "外形框1", 176, 208, 64, 32, "设置", 16, kNoTrait},
    {"COM2波特率标签", K::Label, "外形框1", 272, 16, 104, 32, "COM2波特率：", 16, kNoTrait},
    {"COM2波特率组合框", K::DropDown, "外形框1", 384, 16, 88, 32, "", 16, kWithBaudItems},
    {"COM2校验位标签", K::Label, "外形框1", 272, 64, 104, 32, "COM2校验位：", 16, kNoTrait},
    {"COM2校验位组合框", K::DropDown, "外形框1", 384, 64, 88, 32, "", 16, kWithParityItems},
    {"COM3波特率标签", K::Label, "外形框1", 272, 112, 104, 32, "COM3波特率：", 16, kNoTrait},
    {"COM3波特率组合框", K::DropDown, "外形框1", 384, 112, 88, 32, "", 16, kWithBaudItems},
    {"COM3校验位标签", K::Label, "外形框1", 272, 160, 104, 32, "COM3校验位：", 16, kNoTrait},
    {"COM3校验位组合框", K::DropDown, "外形框1", 384, 160, 88, 32, "", 16, kWithParityItems},
    {"COM4波特率标签", K::Label, "外形框1", 272, 208, 104, 32, "COM4波特率：", 16, kNoTrait},
    {"COM4波特率组合框", K::DropDown, "外形框1", 384, 208, 88, 32, "", 16, kWithBaudItems},
    {"COM4校验位标签", K::Label, "外形框1", 272, 256, 104, 32, "COM4校验位：", 16, kNoTrait},
    {"COM4校验位组合框", K::DropDown, "外形框1", 384, 256, 88, 32, "", 16, kWithParityItems},
    {"外形框7", K::GroupFrame, nullptr, 40, 440, 520, 96, "", 16, kNoTrait},
    {"发送数据标签", K::Label, "外形框7", 16, 16, 72, 30, "发送数据：", 16, kNoTrait},
    {"发送数据文本框", K::EditBox, "外形框7", 96, 16, 248, 30, "", 16, kThinBorder},
    {"回车换行选择框", K::CheckBox, "外形框7", 352, 20, 96, 24, "加回车换行", 13, kTicked | kDisabled},
    {"发送按钮", K::PushButton, "外形框7", 448, 40, 64, 32, "发送", 15, kNoTrait},
    {"接收数据标签", K::Label, "外形框7", 16, 50, 72, 30, "接收数据：", 16, kNoTrait},
    {"接收数据文本框", K::EditBox, "外形框7", 96, 50, 336, 30, "", 16, kThinBorder},
};

// Differs from the row order above: the timeout and interval boxes follow the COM4 lists here,
// while their rows stand before those of COM2. Labels and group frames have no entry.
const char *const kTabStopRows[] = {
    "串口号组合框", "连接按钮",
    "版本号编辑框", // disabled for good: passed over
    "COM1波特率组合框", "COM1校验位组合框", "COM2波特率组合框", "COM2校验位组合框",
    "COM3波特率组合框", "COM3校验位组合框", "COM4波特率组合框", "COM4校验位组合框",
    "超时时间编辑框", "轮询间隔编辑框", "读取按钮", "设置按钮",
    "发送数据文本框", "回车换行选择框", // disabled for good: passed over
    "发送按钮", "接收数据文本框",
};

// No logic reads these item values; each list item carries its own.
const ListItem kBaudRows[] = {
    {"1200", 120},   {"2400", 240},   {"4800", 480},    {"9600", 960},   {"19200", 1920},
    {"38400", 3840}, {"57600", 5760}, {"115200", 11520}, {"230400", 0},
};

const ListItem kParityRows[] = {{"none", 0}, {"odd", 1}, {"even", 2}};

// Replaced by the present ports before the operator ever sees them.
const ListItem kLaidOutPortRows[] = {
    {"COM1", 1}, {"COM2", 2}, {"COM3", 3}, {"COM4", 4}, {"COM5", 5},
    {"COM6", 6}, {"COM7", 7}, {"COM8", 8}, {"COM9", 9},
};

} // namespace

// The spans own nothing and take their length from the arrays, so an added row needs no count
// changed. The extern declarations in the header give these const objects external linkage;
// without them each would be private to this file.
const std::span<const ControlLayout> kWindowLayout = kRows;
const std::span<const char *const> kTabStops = kTabStopRows;
// The form selects by position, not by value: 9600 is index 3, and a row inserted above it would
// shift that index.
const std::span<const ListItem> kBaudItems = kBaudRows;
const std::span<const ListItem> kParityItems = kParityRows;
const std::span<const ListItem> kLaidOutPortItems = kLaidOutPortRows;
// Counted from zero, as list indexes are, 2 is the COM3 row.
const int kLaidOutPortSelection = 2;

const char *control_name::ofParameterField(int field)
{
    // The position is the field number: 0 is COM1's baud list, 7 is COM4's parity list, 8 the
    // timeout box and 9 the interval box. Reordering the entries would send a field's value to
    // another control.
    static const char *const kFieldControls[] = {
        "COM1波特率组合框", "COM1校验位组合框", "COM2波特率组合框", "COM2校验位组合框",
        "COM3波特率组合框", "COM3校验位组合框", "COM4波特率组合框", "COM4校验位组合框",
        timeoutBox,         intervalBox,
    };
    // With ten entries, 9 is the last field that gets a name; -1 and 10 give nullptr, which
    // callers have to test for.
    return field >= 0 && field < int(std::size(kFieldControls)) ? kFieldControls[field] : nullptr;
}

// Walks the table from the top and returns a pointer into it, which the caller must not free. The
// name must not be null, since strcmp reads it.
const ControlLayout *findControlLayout(const char *name)
{
    for (const ControlLayout &c : kWindowLayout) {
        // Compares the bytes, not the pointers, because equal names may lie at different
        // addresses.
        if (std::strcmp(c.name, name) == 0)
            return &c;
    }
    return nullptr;
}

} // namespace quorvex
