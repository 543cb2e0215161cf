#include "qt/controls.h"

#include "text/gbk_text.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>

#include <algorithm>
#include <limits>

namespace quorvex::qt {

namespace {
// The application's style, except that a choose-only list opens as a plain
// list below its field that scrolls (Linux's default style opens it over the
// field, as tall as its items). A style sheet rule does the same at the cost
// of a style-sheet engine and its caches in every box.
class PlainListStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QStyle *plainListStyle()
{
    static QPointer<PlainListStyle> style; // one for every box, ended with the application
    if (!style) {
        style = new PlainListStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

bool isFilteredOut(QChar c)
{
    return c.unicode() >= 0x20 && c != QLatin1Char('-') && !(c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}
} // namespace

QString fromGbk(std::string_view gbk) { return QString::fromStdString(utf8FromGbk(gbk)); }

std::string toGbk(const QString &text) { return gbkFromUtf8(text.toStdString()); }

EditBox::EditBox(QWidget *parent) : QLineEdit(parent)
{
    setMaxLength(std::numeric_limits<int>::max());
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (systemWrites_ != 0)
            return;
        const bool outer = operatorChange_;
        operatorChange_ = true;
        emit changed();
        operatorChange_ = outer;
    });
}

void EditBox::writeBytes(const std::string &bytes) { write(fromGbk(bytes), &bytes); }

void EditBox::writeText(const QString &text) { write(text, nullptr); }

void EditBox::write(const QString &shown, const std::string *bytes)
{
    const int caret = cursorPosition();
    ++systemWrites_;
    setText(shown);
    // A rewrite of the operator's own edit leaves the caret where the typing left it (setText puts it at the end).
    if (operatorChange_)
        setCursorPosition(std::min(caret, int(text().size())));
    keepsBytes_ = bytes != nullptr;
    writtenBytes_ = bytes ? *bytes : std::string();
    writtenText_ = text();
    --systemWrites_;
    // Raised after the bytes are kept: the change handler reads them.
    emit changed();
}

std::string EditBox::bytes() const
{
    const QString now = text();
    if (keepsBytes_ && now == writtenText_)
        return writtenBytes_;
    return toGbk(now);
}

void EditBox::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (digitFilter_ && !shortcut && typed.size() == 1 && isFilteredOut(typed.front())) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void EditBox::inputMethodEvent(QInputMethodEvent *event)
{
    // Characters composed by an input method are typed characters too.
    if (digitFilter_ && !event->commitString().isEmpty()) {
        QString kept = event->commitString();
        kept.removeIf(isFilteredOut);
        if (kept != event->commitString()) {
            QInputMethodEvent filtered(event->preeditString(), event->attributes());
            filtered.setCommitString(kept, event->replacementStart(), event->replacementLength());
            QLineEdit::inputMethodEvent(&filtered);
            return;
        }
    }
    QLineEdit::inputMethodEvent(event);
}

DropDownList::DropDownList(QWidget *parent) : QComboBox(parent)
{
    setStyle(plainListStyle());
    // Black text on white, in the field and in the open list.
    QPalette colours = palette();
    for (QPalette::ColorRole role : {QPalette::Button, QPalette::Base}) {
        colours.setColor(QPalette::Active, role, Qt::white);
        colours.setColor(QPalette::Inactive, role, Qt::white);
    }
    for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::Text, QPalette::WindowText}) {
        colours.setColor(QPalette::Active, role, Qt::black);
        colours.setColor(QPalette::Inactive, role, Qt::black);
    }
    setPalette(colours);
    view()->setPalette(colours);
    view()->window()->installEventFilter(this);
    // Posted, as the platform delivers the selection after its own notification.
    connect(this, &QComboBox::activated, this, [this] { emit itemSelected(); }, Qt::QueuedConnection);
}

void DropDownList::clearItems() { clear(); }

void DropDownList::addItem(const QString &text, int value)
{
    const int before = currentIndex();
    QComboBox::addItem(text, value);
    if (before == -1)
        setCurrentIndex(-1);
}

void DropDownList::selectItem(int index)
{
    if (index >= count())
        index = count() - 1;
    setCurrentIndex(index < 0 ? -1 : index);
}

int DropDownList::itemValue(int index) const
{
    if (index < 0 || index >= count())
        return -1;
    return itemData(index).toInt();
}

QString DropDownList::selectedItemText() const { return currentIndex() < 0 ? QString() : currentText(); }

void DropDownList::setOpenListHeight(int pixelsWithField) { openListHeight_ = pixelsWithField; }

void DropDownList::showPopup()
{
    emit willPopUp();
    QComboBox::showPopup();
}

bool DropDownList::eventFilter(QObject *watched, QEvent *event)
{
    // The list's window gets its place on its show event, before it is mapped,
    // so it never appears elsewhere first. A list with fewer items than fill
    // that height keeps the height of its items.
    auto *list = qobject_cast<QWidget *>(watched);
    if (list && list == view()->window() && event->type() == QEvent::Show && openListHeight_ > height()) {
        const QPoint below = mapToGlobal(QPoint(0, height()));
        const int listHeight = std::min(list->height(), openListHeight_ - height());
        list->setGeometry(QRect(QPoint(list->x(), below.y()), QSize(list->width(), listHeight)));
    }
    return QComboBox::eventFilter(watched, event);
}

PushButton::PushButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    setAutoDefault(false);
    setDefault(false);
}

void PushButton::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier
        && !event->isAutoRepeat()) {
        event->accept();
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void GroupFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace quorvex::qt
