#pragma once
// The system's only window on Windows (wide functions): a fixed frame with the
// system menu and a minimize button, and the standard STATIC, EDIT, BUTTON and
// COMBOBOX controls built from the layout table (commands/window_layout.h);
// the group frames are windows of their own class that draw a black line and
// pass their controls' notifications on. Each control carries its row's name
// as the window property "quorvex.name" and the id kFirstControlId + its row.
//
// The table's pixels are at 96 dots per inch and follow the monitor's DPI;
// the window opens centred in its monitor's work area, scaled down (never
// below 100 %) where it would not fit.
//
// Closing the window ends it for the procedures at once: exists() turns false,
// the will-be-destroyed handler runs, every pumpWait returns and an open
// message box closes. The owner deletes the object afterwards.

#include "win32/controls.h"
#include "win32/windows_headers.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quorvex::win32 {

constexpr int kFirstControlId = 1000;
// The name property of every control.
constexpr const wchar_t *kNameProperty = L"quorvex.name";
// The icon resource of the program.
constexpr int kIconResource = 1;

class MainWindow {
public:
    // The events of the window that the application routes to their handlers.
    struct Handlers {
        std::function<void()> willBeDestroyed;
        std::function<void()> connectClicked, readClicked, setClicked, sendClicked;
        std::function<void()> portListWillPopUp; // CBN_DROPDOWN, before the list opens
        std::function<void()> portSelected;      // CBN_SELENDOK, run from a posted message
    };

    explicit MainWindow(HINSTANCE instance);
    ~MainWindow();
    MainWindow(const MainWindow &) = delete;
    MainWindow &operator=(const MainWindow &) = delete;

    bool exists() const { return exists_; }
    HWND handle() const { return window_; }
    void setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }
    // Shows the window and gives the port box the keyboard focus.
    void show(int showCommand);
    // Asks the window to close, as its close button does.
    void close();

    // One message of this thread's queue: the keyboard navigation between the
    // controls (Tab, Shift+Tab, Return), then the usual translation and dispatch.
    void dispatch(MSG &message);

    HWND control(const char *name) const; // nullptr when the table has no such control
    EditBox *editBox(const char *name);    // nullptr when no edit box has that name
    DropDownList *dropDown(const char *name);
    EditBox &sendBox() { return edits_.at("发送数据文本框"); }
    EditBox &receiveBox() { return edits_.at("接收数据文本框"); }
    EditBox &versionBox() { return edits_.at("版本号编辑框"); }
    EditBox &timeoutBox() { return edits_.at("超时时间编辑框"); }
    EditBox &intervalBox() { return edits_.at("轮询间隔编辑框"); }
    DropDownList &portBox() { return lists_.at("串口号组合框"); }
    DropDownList &baudBox(int comPort) { return lists_.at("COM" + std::to_string(comPort) + "波特率组合框"); }
    DropDownList &parityBox(int comPort) { return lists_.at("COM" + std::to_string(comPort) + "校验位组合框"); }
    HWND connectButton() const { return connectButton_; }
    HWND readButton() const { return readButton_; }
    HWND setButton() const { return setButton_; }
    HWND sendButton() const { return sendButton_; }

    // A disabled control loses the keyboard focus. An action button that had it
    // before the buttons were disabled gets it back once they are enabled again,
    // unless the operator has moved the focus elsewhere meanwhile.
    void noteFocusBeforeLock();
    void returnFocusAfterUnlock();
    // A control's tip (UTF-8); empty: no tip. The port box has one.
    void setTip(HWND control, const std::string &tip);

    int dpi() const { return dpi_; }
    // The dots per inch the layout is drawn at: dpi(), or less where that does not fit.
    int layoutDpi() const { return layoutDpi_; }

private:
    struct Control {
        std::string name; // UTF-8, as in the table
        HWND handle = nullptr;
    };

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void buildControls();
    void orderTabStops();
    void applyLayout();
    void placeIn(const RECT &work, const POINT *topLeft);
    void fitDropDownField(HWND box, int fieldHeight, int openHeight);
    HFONT font(int pixels);
    int scaled(int pixels) const;
    void command(int id, int code, HWND from);
    LRESULT controlColours(HDC dc, HWND control);
    void ending();

    HINSTANCE instance_;
    HWND window_ = nullptr;
    bool exists_ = true;
    bool ended_ = false;
    int dpi_ = 96;
    int layoutDpi_ = 96;
    Handlers handlers_;
    std::vector<Control> controls_; // in table order
    std::map<std::string, EditBox> edits_;
    std::map<std::string, DropDownList> lists_;
    std::map<int, HFONT> fonts_; // by pixel height at the current DPI
    std::map<std::pair<HFONT, int>, LRESULT> fieldItemHeights_; // a drop-down list's item height, by font and field height
    std::vector<ATOM> nameAtoms_;
    HWND connectButton_ = nullptr, readButton_ = nullptr, setButton_ = nullptr, sendButton_ = nullptr;
    HWND hintLabel_ = nullptr;
    HWND tip_ = nullptr;
    std::wstring tipText_;
    HWND focusedBeforeLock_ = nullptr;
    HWND focusBeforeDeactivation_ = nullptr;
    HBRUSH white_ = nullptr;
};

} // namespace quorvex::win32
