// The main window: what the operator sees first, the layout, the fonts, the
// keyboard, and the address list's Add and Delete.
#include "app/main.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOption>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "app/formpersisthost.h"
#include "ui/application.h"

namespace {

// An operator's step on the address list: set the field's text, press Add,
// select a line, press Delete, or have a line restored (as the settings do).
struct TStep {
  enum { Text, Add, Select, Delete, Restore } kind;
  // Read for Text and Restore only.
  std::string text;
  // Read for Select only; the other steps leave it 0.
  int index = 0;
};
using TSteps = std::vector<TStep>;
// These short builders let a data row read as a script of the operator's actions. Each has the
// name of its enumerator, which is why the enumerators are written with TStep:: in front.
TStep Text(std::string text) {
  return {TStep::Text, std::move(text)};
}
TStep Add() {
  return {TStep::Add, {}};
}
TStep Select(int index) {
  return {TStep::Select, {}, index};
}
TStep Delete() {
  return {TStep::Delete, {}};
}
TStep Restore(std::string line) {
  return {TStep::Restore, std::move(line)};
}

// Takes out the access key marks, which are not drawn as characters: "&Start" is measured as
// "Start". Every ampersand goes, so this suits captions that show none.
QString Plain(QString caption) {
  return caption.remove('&');
}

}  // namespace

// QTest keeps the data columns as QVariant values, so a type of our own must be declared to the
// meta-type system before addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(TSteps)
Q_DECLARE_METATYPE(std::vector<std::string>)

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test function and again for each of its data rows, so every row begins with
  // an empty list, the default field text and no selection. The application object is made before
  // the form and outlives it.
  void init() {
    FApplication = std::make_unique<TApplication>();
    FForm = std::make_unique<TForm1>();
  }
  void cleanup() {
    // The form goes first, while the application object it was made under still exists.
    FForm.reset();
    FApplication.reset();
  }

  // Checks the state before any input. The ampersands in "&Start" and "&Add" mark the keys that
  // accessKeys presses; Stop and Delete have none. Stop is the only one of the four buttons that
  // starts disabled.
  void firstLook() {
    QVERIFY(ShowForm());
    TForm1& f = *FForm;
    QCOMPARE(f.Caption(), std::string("Vellimo Transmit - Ethernet"));
    QCOMPARE(f.size(), QSize(333, 302));
    QCOMPARE(f.GroupBox1->Caption(), std::string("Communication Setup:"));
    QCOMPARE(f.GroupBox2->Caption(), std::string("Control:"));
    QCOMPARE(f.Label1->Caption(), std::string("IP Address:"));
    QCOMPARE(f.Label2->Caption(), std::string("00:00"));
    QCOMPARE(f.Button1->Caption(), std::string("&Start"));
    QCOMPARE(f.Button2->Caption(), std::string("Stop"));
    QCOMPARE(f.Button3->Caption(), std::string("&Add"));
    QCOMPARE(f.Button4->Caption(), std::string("Delete"));
    QCOMPARE(f.CheckBox1->Caption(), std::string("AutoStart when First Run"));
    QCOMPARE(f.Edit1->Text(), std::string("0.0.0.0"));
    QCOMPARE(f.Edit1->maxLength(), 16);
    QVERIFY(f.Button1->Enabled());
    QVERIFY(!f.Button2->Enabled());
    QVERIFY(f.Button3->Enabled());
    QVERIFY(f.Button4->Enabled());
    QVERIFY(!f.CheckBox1->Checked());
    QCOMPARE(f.ListBox1->Items().Count(), 0);
    // -1 stands for no selected line, here and in addDelete.
    QCOMPARE(f.ListBox1->ItemIndex(), -1);
    QCOMPARE(f.StatusBar1->PanelCount(), 2);
    QCOMPARE(f.StatusBar1->Panels(0).Text(), std::string());
    QCOMPARE(f.StatusBar1->Panels(1).Text(), std::string());
    // Add has the focus from the start, which is also where tabSequence begins its round.
    QCOMPARE(QApplication::focusWidget(), f.Button3);
    QVERIFY(f.Button3->isDefault());
    QCOMPARE(f.Timer1->Interval(), 1000u);
    // Both timers must already be running when the window appears, without a click on Start.
    QVERIFY(f.Timer1->Enabled() && f.Timer1->Running());
    QCOMPARE(f.Timer2->Interval(), 3000u);
    QVERIFY(f.Timer2->Enabled() && f.Timer2->Running());
    QCOMPARE(f.objectName(), QString("Form1"));
  }

  void geometry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("bounds");
    // Bounds are relative to the parent: Button3 at y 24 in GroupBox1, itself at y 88, lies 112
    // pixels down the client area. An empty parent name stands for the form's client widget.
    QTest::newRow("GroupBox1") << "GroupBox1"
                               << "" << QRect(0, 88, 329, 193);
    QTest::newRow("Label1") << "Label1"
                            << "GroupBox1" << QRect(8, 24, 54, 13);
    QTest::newRow("Button3") << "Button3"
                             << "GroupBox1" << QRect(224, 24, 75, 25);
    QTest::newRow("ListBox1") << "ListBox1"
                              << "GroupBox1" << QRect(80, 56, 121, 129);
    QTest::newRow("Button4") << "Button4"
                             << "GroupBox1" << QRect(224, 104, 75, 25);
    QTest::newRow("Edit1") << "Edit1"
                           << "GroupBox1" << QRect(80, 24, 121, 21);
    QTest::newRow("GroupBox2") << "GroupBox2"
                               << "" << QRect(0, 0, 329, 81);
    QTest::newRow("Label2") << "Label2"
                            << "GroupBox2" << QRect(112, 24, 105, 25);
    QTest::newRow("Button1") << "Button1"
                             << "GroupBox2" << QRect(16, 24, 75, 25);
    QTest::newRow("Button2") << "Button2"
                             << "GroupBox2" << QRect(232, 24, 75, 25);
    QTest::newRow("CheckBox1") << "CheckBox1"
                               << "GroupBox2" << QRect(16, 56, 169, 17);
    // The status bar is a child of the form itself and not of the scrolled client widget, so it
    // can stay at the bottom edge. Here 283 + 19 gives the design height of 302.
    QTest::newRow("StatusBar1") << "StatusBar1"
                                << "Form1" << QRect(0, 283, 333, 19);
  }
  void geometry() {
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, bounds);
    QVERIFY(ShowForm());
    auto* widget = FForm->findChild<QWidget*>(name);
    QVERIFY(widget);
    if (parent.isEmpty())
      QCOMPARE(widget->parentWidget(), FForm->Client());
    else
      QCOMPARE(widget->parentWidget()->objectName(), parent);
    // Only the size in the data row is replaced; the position (8, 24) is still compared.
    if (name == "Label1") {
      // Sized to its text in the font actually used.
      const QFontMetrics metrics(widget->font());
      bounds.setSize(QSize(metrics.horizontalAdvance("IP Address:"), metrics.height()));
    }
    QCOMPARE(widget->geometry(), bounds);
  }

  // The client area at its design size shows no scroll bars; a smaller window
  // does, and nothing moves but the status bar, which follows the bottom
  // edge and the width.
  void resizing_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("scrollBars");
    QTest::newRow("design size") << QSize(333, 302) << false;
    QTest::newRow("larger") << QSize(600, 500) << false;
    // Both directions are too small here: 200 is less than the 329 pixels the group boxes span,
    // and 150 is less than the 281 where GroupBox1 ends. So both scroll bars are expected.
    QTest::newRow("smaller") << QSize(200, 150) << true;
  }
  void resizing() {
    QFETCH(QSize, size);
    QFETCH(bool, scrollBars);
    QVERIFY(ShowForm());
    FForm->resize(size);
    // The layout may follow the resize only after some events have been handled, so this
    // comparison is retried. For 600 by 500 it waits for the bar at y 481, 600 wide.
    QTRY_COMPARE(FForm->StatusBar1->geometry(), QRect(0, size.height() - 19, size.width(), 19));
    // QRect::right() is left + width - 1, so a window 600 wide expects 599. Below 200 the panel's
    // right edge would be expected to stay at 199; the narrowest row is exactly 200.
    QCOMPARE(FForm->StatusBar1->Panels(1).geometry().right(), std::max(size.width(), 200) - 1);
    QScrollArea* area = FForm->ScrollArea();
    QTRY_COMPARE(area->horizontalScrollBar()->isVisible(), scrollBars);
    QTRY_COMPARE(area->verticalScrollBar()->isVisible(), scrollBars);
    // The client widget is at its origin, so the smaller window has not been scrolled, and the
    // group box and button keep their design places inside it.
    QCOMPARE(FForm->Client()->pos(), QPoint(0, 0));
    QCOMPARE(FForm->GroupBox1->geometry(), QRect(0, 88, 329, 193));
    QCOMPARE(FForm->Button3->geometry(), QRect(224, 24, 75, 25));
  }

  // QFontInfo tells which font was really matched, not which was asked for. The test therefore
  // fails where the Liberation fonts are not installed, and the pixel measures in the other tests
  // depend on them as well.
  void fonts() {
    const QFontInfo window(FForm->Button3->font());
    QCOMPARE(window.family(), QString("Liberation Sans"));
    QCOMPARE(window.pixelSize(), 11);
    QVERIFY(!window.bold());
    const QFontInfo clock(FForm->Label2->font());
    QCOMPARE(clock.family(), QString("Liberation Mono"));
    QCOMPARE(clock.pixelSize(), 24);
    QVERIFY(clock.bold());
    QVERIFY(clock.fixedPitch());
    const QPalette colors = FForm->Label2->palette();
    QCOMPARE(colors.color(QPalette::Window), QColor(Qt::black));
    QCOMPARE(colors.color(QPalette::WindowText), QColor(Qt::red));
    // Without this flag the label would not paint its own background, and the black set in the
    // palette would not show.
    QVERIFY(FForm->Label2->autoFillBackground());
    QCOMPARE(FForm->Label2->alignment(), Qt::AlignHCenter | Qt::AlignTop);
  }

  // Every caption fits its control in the fonts installed.
  void captionsFit_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // An empty text means that the control's own caption is measured. The rows after the loop give
    // texts that appear only while the program runs, as the window first shows "00:00" and empty
    // panels.
    for (const char* name : {"Button1", "Button2", "Button3", "Button4", "CheckBox1", "Label1",
                             "GroupBox1", "GroupBox2"})
      QTest::newRow(name) << name << QString();
    QTest::newRow("clock") << "Label2"
                           << "23:59";
    QTest::newRow("countdown") << "panel0"
                               << "Next time update in 59 seconds.";
    QTest::newRow("longest dotted address") << "panel0"
                                            << "Connecting to 255.255.255.255";
  }
  void captionsFit() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QVERIFY(ShowForm());
    // "panel0" is a name of this test only; it picks the first status panel directly instead of
    // searching for an object so named.
    QWidget* widget =
        name == "panel0" ? &FForm->StatusBar1->Panels(0) : FForm->findChild<QWidget*>(name);
    QVERIFY(widget);
    QStyle* style = widget->style();
    // Begins with the whole width; each branch below takes off what that kind of control needs for
    // its frame, indicator or margins. A widget that matches no branch keeps its full width and
    // the row's text.
    int room = widget->width();
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      text = Plain(button->text());
      room -= 2 * (style->pixelMetric(QStyle::PM_ButtonMargin) / 2 +
                   style->pixelMetric(QStyle::PM_DefaultFrameWidth));
    } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
      text = box->text();
      room -= style->pixelMetric(QStyle::PM_IndicatorWidth) +
              style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
      text = group->title();
      room -= 8 + 8;
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
      if (text.isEmpty()) text = label->text();
      // indent() is -1 while no indent has been set; the 1 added cancels that, so only the frame
      // is taken off on both sides. A set indent of 4 with no frame would take off 10 pixels.
      room -= 2 * (label->frameWidth() + label->indent() + 1);
    }
    const QFontMetrics metrics(widget->font());
    QVERIFY2(metrics.horizontalAdvance(text) <= room,
             qPrintable(QString("%1 needs %2, has %3")
                            .arg(text)
                            .arg(metrics.horizontalAdvance(text))
                            .arg(room)));
    // The clock shows digits and a colon, which do not reach below the base line, so only the
    // ascent has to fit its height. The texts checked next have letters with descenders and need
    // the full height.
    if (name == "Label2") QVERIFY(metrics.ascent() <= widget->height());
    if (name == "Label1" || name == "panel0") QVERIFY(metrics.height() <= widget->height());
  }

  // Tab visits Add, the list, Delete, the field, Start, Stop, the check box
  // and Add again; a disabled Stop is skipped.
  void tabSequence_data() {
    QTest::addColumn<bool>("stopEnabled");
    QTest::addColumn<QStringList>("sequence");
    QTest::newRow("Stop disabled")
        << false << QStringList{"ListBox1", "Button4", "Edit1", "Button1", "CheckBox1", "Button3"};
    QTest::newRow("Stop enabled") << true
                                  << QStringList{"ListBox1", "Button4",   "Edit1",  "Button1",
                                                 "Button2",  "CheckBox1", "Button3"};
  }
  void tabSequence() {
    QFETCH(bool, stopEnabled);
    QFETCH(QStringList, sequence);
    FForm->Button2->SetEnabled(stopEnabled);
    QVERIFY(ShowForm());
    QStringList visited;
    // One Tab for each expected name, sent to whichever control has the focus at that moment. The
    // last one must come back to Add, which proves that the round is closed.
    for (int i = 0; i < sequence.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, sequence);
  }

  // Enter with no Shift, Ctrl or Alt clicks Add wherever the focus is on a
  // control that is not a push button, and on Add itself.
  void enterClicksAdd_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("lines");
    QTest::newRow("field") << "Edit1" << int(Qt::NoModifier) << int(Qt::Key_Return) << 1;
    // The Enter key of the keypad arrives with KeypadModifier set, so a plain test for no
    // modifiers at all would miss it; this row keeps that case working.
    QTest::newRow("field, keypad Enter")
        << "Edit1" << int(Qt::KeypadModifier) << int(Qt::Key_Enter) << 1;
    QTest::newRow("list") << "ListBox1" << int(Qt::NoModifier) << int(Qt::Key_Return) << 1;
    QTest::newRow("check box") << "CheckBox1" << int(Qt::NoModifier) << int(Qt::Key_Return) << 1;
    QTest::newRow("Add") << "Button3" << int(Qt::NoModifier) << int(Qt::Key_Return) << 1;
    QTest::newRow("Shift") << "Edit1" << int(Qt::ShiftModifier) << int(Qt::Key_Return) << 0;
    QTest::newRow("Ctrl") << "Edit1" << int(Qt::ControlModifier) << int(Qt::Key_Return) << 0;
    QTest::newRow("Alt") << "Edit1" << int(Qt::AltModifier) << int(Qt::Key_Return) << 0;
  }
  void enterClicksAdd() {
    QFETCH(QString, focus);
    QFETCH(int, modifiers);
    QFETCH(int, key);
    QFETCH(int, lines);
    QVERIFY(ShowForm());
    auto* target = FForm->findChild<QWidget*>(focus);
    target->setFocus(Qt::TabFocusReason);
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(FForm->ListBox1->Items().Count(), lines);
    // The line added is the untouched default of the field. The checks after it make sure that
    // Enter neither changed the field nor toggled the focused check box.
    if (lines) QCOMPARE(FForm->ListBox1->Items().Line(0), std::string("0.0.0.0"));
    QCOMPARE(FForm->Edit1->Text(), std::string("0.0.0.0"));
    QVERIFY(!FForm->CheckBox1->Checked());
  }

  // Enter on a focused push button clicks that one, which is drawn as the
  // default button meanwhile.
  void enterOnFocusedButton() {
    QVERIFY(ShowForm());
    TForm1& f = *FForm;
    f.ListBox1->Items().Append("a");
    f.ListBox1->Items().Append("b");
    f.ListBox1->setCurrentRow(0);
    f.Button4->setFocus(Qt::TabFocusReason);
    QVERIFY(f.Button4->isDefault());
    QVERIFY(!f.Button3->isDefault());
    // Delete removes the selected "a". If Enter had clicked Add as well, the list would hold two
    // lines again, so the count of 1 rules that out.
    QTest::keyClick(f.Button4, Qt::Key_Return);
    QCOMPARE(f.ListBox1->Items().Count(), 1);
    QCOMPARE(f.ListBox1->Items().Line(0), std::string("b"));
    QSignalSpy start(f.Button1, &QPushButton::clicked);
    f.Button1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.Button1, Qt::Key_Return);
    QCOMPARE(start.count(), 1);
    QCOMPARE(f.ListBox1->Items().Count(), 1);
    // Once the focus is on a control that is not a push button, Add becomes the default again and
    // neither of the other two keeps the mark.
    f.Edit1->setFocus(Qt::TabFocusReason);
    QVERIFY(f.Button3->isDefault());
    QVERIFY(!f.Button1->isDefault() && !f.Button4->isDefault());
  }

  void enterTwiceInField() {
    QVERIFY(ShowForm());
    FForm->Edit1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(FForm->Edit1, Qt::Key_Return);
    QTest::keyClick(FForm->Edit1, Qt::Key_Return);
    QCOMPARE(FForm->ListBox1->Items().Count(), 2);
    QCOMPARE(FForm->ListBox1->Items().Line(1), std::string("0.0.0.0"));
    QCOMPARE(FForm->Edit1->Text(), std::string("0.0.0.0"));
  }

  // Alt+A clicks Add and Alt+S Start, from anywhere in the window, leaving
  // the focus alone; a disabled Start ignores its key.
  void accessKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("startEnabled");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("startClicks");
    QTest::newRow("Alt+A") << int(Qt::Key_A) << true << 1 << 0;
    QTest::newRow("Alt+S") << int(Qt::Key_S) << true << 0 << 1;
    QTest::newRow("Alt+S, Start disabled") << int(Qt::Key_S) << false << 0 << 0;
  }
  void accessKeys() {
    QFETCH(int, key);
    QFETCH(bool, startEnabled);
    QFETCH(int, lines);
    QFETCH(int, startClicks);
    // Set before the window is shown, so the key meets the button already in the state the row
    // asks for.
    FForm->Button1->SetEnabled(startEnabled);
    QVERIFY(ShowForm());
    QSignalSpy start(FForm->Button1, &QPushButton::clicked);
    FForm->Edit1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(FForm->Edit1, Qt::Key(key), Qt::AltModifier);
    QCOMPARE(FForm->ListBox1->Items().Count(), lines);
    QCOMPARE(start.count(), startClicks);
    QCOMPARE(QApplication::focusWidget(), FForm->Edit1);
    // An unchanged text shows that the letter pressed with Alt was not typed into the field.
    QCOMPARE(FForm->Edit1->Text(), std::string("0.0.0.0"));
  }

  void field() {
    QVERIFY(ShowForm());
    TEdit* edit = FForm->Edit1;
    // Reached by Tab, the whole text is selected, so typing replaces it.
    FForm->Button4->setFocus(Qt::TabFocusReason);
    QTest::keyClick(FForm->Button4, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), edit);
    QCOMPARE(edit->selectedText(), QString("0.0.0.0"));
    // 17 characters are typed into a field that holds 16: ten digits, a blank and "bcdef" fit, and
    // the "g" is dropped. The "h" after it is refused too.
    QTest::keyClicks(edit, "1234567890 bcdefg");
    QCOMPARE(edit->Text(), std::string("1234567890 bcdef"));
    QTest::keyClicks(edit, "h");
    QCOMPARE(edit->Text().size(), size_t(16));
  }

  void addDelete_data() {
    QTest::addColumn<TSteps>("steps");
    QTest::addColumn<std::vector<std::string>>("lines");
    QTest::addColumn<int>("selected");
    using L = std::vector<std::string>;
    // Add takes the text as it stands, including blanks, an empty text and repeats, and selects
    // nothing, hence the -1.
    QTest::newRow("field unchanged") << TSteps{Add()} << L{"0.0.0.0"} << -1;
    QTest::newRow("empty field") << TSteps{Text(""), Add()} << L{""} << -1;
    QTest::newRow("blanks kept") << TSteps{Text(" 192.0.2.1 "), Add()} << L{" 192.0.2.1 "} << -1;
    QTest::newRow("name") << TSteps{Text("display-7.local"), Add()} << L{"display-7.local"} << -1;
    QTest::newRow("twice") << TSteps{Add(), Add()} << L{"0.0.0.0", "0.0.0.0"} << -1;
    QTest::newRow("empty line deleted")
        << TSteps{Text(""), Add(), Select(0), Delete()} << L{} << -1;
    QTest::newRow("delete, none selected") << TSteps{Add(), Delete()} << L{"0.0.0.0"} << -1;
    QTest::newRow("delete the only line") << TSteps{Add(), Select(0), Delete()} << L{} << -1;
    QTest::newRow("delete the bottom line")
        << TSteps{Text("a"), Add(), Text("b"), Add(), Text("c"), Add(), Select(2), Delete()}
        << L{"a", "b"} << -1;
    QTest::newRow("delete a middle line")
        << TSteps{Text("a"), Add(), Text("b"), Add(), Text("c"), Add(), Select(1), Delete()}
        << L{"a", "c"} << -1;
    QTest::newRow("one of two repeats")
        << TSteps{Add(), Add(), Select(1), Delete()} << L{"0.0.0.0"} << -1;
    // Deleting a line selects no neighbour, so the second Delete finds nothing selected and "b"
    // stays.
    QTest::newRow("delete twice") << TSteps{Text("a"), Add(),    Text("b"), Add(),
                                            Select(0), Delete(), Delete()}
                                  << L{"b"} << -1;
    QTest::newRow("add after delete goes to the end")
        << TSteps{Text("a"), Add(),     Text("b"), Add(),     Text("c"),
                  Add(),     Select(0), Delete(),  Text("d"), Add()}
        << L{"b", "c", "d"} << -1;
    // The new line goes below the selected one, so index 0 still means "a".
    QTest::newRow("add keeps the selection")
        << TSteps{Text("a"), Add(), Text("b"), Add(), Select(0), Text("c"), Add()}
        << L{"a", "b", "c"} << 0;
    // 40 characters are more than the field accepts, but a restored line goes straight into the
    // list and must still be deletable.
    QTest::newRow("restored long line")
        << TSteps{Restore(std::string(40, '9')), Select(0), Delete()} << L{} << -1;
  }
  void addDelete() {
    QFETCH(TSteps, steps);
    QFETCH(std::vector<std::string>, lines);
    QFETCH(int, selected);
    TForm1& f = *FForm;
    // Follows the last text put into the field, so that the final comparison shows that neither
    // Add nor Delete altered it.
    std::string field = f.Edit1->Text();
    for (const TStep& step : steps) {
      switch (step.kind) {
        case TStep::Text:
          f.Edit1->SetText(step.text), field = step.text;
          break;
        case TStep::Add:
          f.Button3->click();
          break;
        case TStep::Select:
          f.ListBox1->setCurrentRow(step.index);
          break;
        case TStep::Delete:
          f.Button4->click();
          break;
        case TStep::Restore:
          f.ListBox1->Items().Append(step.text);
          break;
      }
    }
    std::vector<std::string> shown;
    for (int i = 0; i < f.ListBox1->Items().Count(); ++i)
      shown.push_back(f.ListBox1->Items().Line(i));
    QCOMPARE(shown, lines);
    QCOMPARE(f.ListBox1->ItemIndex(), selected);
    QCOMPARE(f.Edit1->Text(), field);
  }

  // A line wider than the list is cut at its edge: no horizontal bar, and
  // the vertical one only once the lines fill the list.
  void listScrollBars_data() {
    QTest::addColumn<std::vector<std::string>>("lines");
    QTest::addColumn<bool>("vertical");
    QTest::newRow("16 W") << std::vector<std::string>{std::string(16, 'W')} << false;
    QTest::newRow("40 W") << std::vector<std::string>{std::string(40, 'W')} << false;
    // Twenty lines are too many for a list 129 pixels high, while the single lines above leave
    // room, whatever their width.
    QTest::newRow("20 wide lines") << std::vector<std::string>(20, std::string(16, 'W')) << true;
  }
  void listScrollBars() {
    QFETCH(std::vector<std::string>, lines);
    QFETCH(bool, vertical);
    for (const std::string& line : lines) FForm->ListBox1->Items().Append(line);
    QVERIFY(ShowForm());
    // Makes sure that the line really is wider than the view; otherwise a missing horizontal bar
    // would prove nothing.
    QVERIFY(
        QFontMetrics(FForm->ListBox1->font()).horizontalAdvance(QString::fromStdString(lines[0])) >
        FForm->ListBox1->viewport()->width());
    QCOMPARE(FForm->ListBox1->horizontalScrollBar()->isVisible(), false);
    QCOMPARE(FForm->ListBox1->verticalScrollBar()->isVisible(), vertical);
    // Cut, not elided: the strokes of the W run up to the edge in the upper
    // half of the first line, where an ellipsis would leave only its dots
    // near the base line.
    QWidget* view = FForm->ListBox1->viewport();
    const QImage image = view->grab().toImage();
    const QRect row = FForm->ListBox1->visualItemRect(FForm->ListBox1->item(0));
    bool inked = false;
    // Looks at five pixel columns just inside the right edge, from two pixels below the top of the
    // line to above its middle. One pixel darker than mid-grey is enough.
    for (int x = view->width() - 6; x < view->width() - 1; ++x)
      for (int y = row.top() + 2; y < row.center().y(); ++y)
        inked = inked || qGray(image.pixel(x, y)) < 128;
    QVERIFY2(inked, "the wide line does not reach the list's edge");
  }

  // The settings find their two components by name and by class: a foreign
  // widget of the same name is not taken.
  void foreignNamesakes() {
    TForm other;
    other.setObjectName("Form1");
    // A plain Qt check box, and below it a plain Qt list, carry the right names but not the
    // classes the lookup asks for.
    auto* box = new QCheckBox(other.Client());
    box->setObjectName("CheckBox1");
    auto* list = new QListWidget(other.Client());
    list->setObjectName("ListBox1");
    TFormPersistHost foreign(other);
    QVERIFY(foreign.FindBool("CheckBox1", "Checked") == nullptr);
    QVERIFY(foreign.FindStrings("ListBox1", "Items") == nullptr);
    // In the main window the same lookups find its own two.
    TFormPersistHost own(*FForm);
    QVERIFY(own.FindBool("CheckBox1", "Checked") != nullptr);
    QVERIFY(own.FindStrings("ListBox1", "Items") != nullptr);
  }

  // The components go last created first.
  void destructionOrder() {
    QStringList destroyed;
    // Listed in the order of creation. The expected order is this list backwards: Timer2 goes
    // first, and GroupBox1 goes last, after the controls inside it.
    const QStringList created = {"GroupBox1", "Label1",     "Button3", "ListBox1", "Button4",
                                 "Edit1",     "GroupBox2",  "Label2",  "Button1",  "Button2",
                                 "CheckBox1", "StatusBar1", "Timer1",  "Timer2"};
    for (const QString& name : created) {
      // The timers are no widgets of the window.
      QObject* component = name == "Timer1"   ? FForm->Timer1
                           : name == "Timer2" ? FForm->Timer2
                                              : FForm->findChild<QObject*>(name);
      QVERIFY(component);
      // The name is captured by value, since the component is already being torn down when the
      // signal comes and the loop variable is gone by then.
      QObject::connect(component, &QObject::destroyed, [&destroyed, name] { destroyed << name; });
    }
    // Called here and not left to cleanup, so that the signals arrive while the local list they
    // write to still exists.
    FForm->DestroyComponents();
    QStringList reversed(created.rbegin(), created.rend());
    QCOMPARE(destroyed, reversed);
  }

 private:
  // Returns false if the window does not become active in time. Tests that depend on the focus
  // need this wait, because QApplication::focusWidget() is null until one of the program's windows
  // is active.
  bool ShowForm() {
    Application->ShowMainForm(*FForm, 10);
    return QTest::qWaitForWindowActive(FForm.get());
  }

  std::unique_ptr<TApplication> FApplication;
  // Declared after FApplication, so that it is also destroyed first if cleanup has not run.
  std::unique_ptr<TForm1> FForm;
};

// Makes one QApplication that lasts for the whole run, while init and cleanup replace the
// application object and the form around each test.
QTEST_MAIN(MainWindowTest)
#include "main_test.moc"
