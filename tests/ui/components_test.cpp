// The components: list lines, status bar panels, labels, field focus, access
// keys and the default button.
#include <QApplication>
#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "base/exception.h"
#include "ui/application.h"
#include "ui/button.h"
#include "ui/checkbox.h"
#include "ui/edit.h"
#include "ui/form.h"
#include "ui/label.h"
#include "ui/listbox.h"
#include "ui/statusbar.h"

// Drives the widgets through real Qt events and reads back their state. Each test runs between
// init and cleanup, which give it a TApplication of its own; a _data function supplies the rows
// that the test of the same name fetches. Tests of stored state use components without a parent on
// the stack. Tests of layout, focus and keys build a TForm, show it and wait until the window is
// exposed or active before they check anything.
class ComponentsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { FApplication = std::make_unique<TApplication>(); }
  // The TApplication constructor throws while another one exists, so this must run before the next
  // init.
  void cleanup() { FApplication.reset(); }

  void linesKeptExactly() {
    TListBox list(nullptr);
    // An empty line, outer spaces, a duplicate, a very long line and a two-byte UTF-8 letter: each
    // would show a list that trims, drops, merges, cuts or recodes its lines.
    const std::vector<std::string> lines = {"",          "  192.0.2.1 ",        "192.0.2.1",
                                            "192.0.2.1", std::string(300, 'x'), "Z\xC3\xBCrich"};
    for (const std::string& line : lines) list.Items().Append(line);
    QCOMPARE(list.Items().Count(), int(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) QCOMPARE(list.Items().Line(int(i)), lines[i]);
    QCOMPARE(list.ItemIndex(), -1);
  }

  void lineOutOfBounds_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::newRow("negative") << 2 << -1;
    QTest::newRow("count") << 2 << 2;
    QTest::newRow("empty list") << 0 << 0;
  }
  void lineOutOfBounds() {
    QFETCH(int, count);
    QFETCH(int, index);
    TListBox list(nullptr);
    for (int i = 0; i < count; ++i) list.Items().Append("a");
    const QString expected = QString("List index out of bounds (%1)").arg(index);
    // Pass 0 reads and pass 1 deletes; both must fail with the same text, such as "List index out
    // of bounds (2)" for index 2 of two lines.
    for (int pass = 0; pass < 2; ++pass) {
      try {
        pass == 0 ? (void)list.Items().Line(index) : list.Items().Delete(index);
        QFAIL("no exception");
      } catch (const EStringListError& e) {
        QCOMPARE(QString(e.what()), expected);
      }
    }
    // The refused Delete must not have removed anything.
    QCOMPARE(list.Items().Count(), count);
  }

  // Append leaves the selection alone; deleting the selected line leaves
  // none selected, deleting another keeps it.
  void selection() {
    TListBox list(nullptr);
    for (const char* line : {"a", "b", "c", "d"}) list.Items().Append(line);
    list.setCurrentRow(1);
    QCOMPARE(list.ItemIndex(), 1);
    list.Items().Append("e");
    QCOMPARE(list.ItemIndex(), 1);
    // With "b" selected at index 1, deleting "d" behind it changes nothing. Deleting "a" in front
    // moves "b" and the selection to index 0. The next Delete(0) takes "b" itself, so the index
    // becomes -1 and "c" and "e" remain.
    list.Items().Delete(3);
    QCOMPARE(list.ItemIndex(), 1);
    list.Items().Delete(0);
    QCOMPARE(list.ItemIndex(), 0);
    QCOMPARE(list.Items().Line(0), std::string("b"));
    list.Items().Delete(0);
    QCOMPARE(list.ItemIndex(), -1);
    QCOMPARE(list.selectedItems().size(), 0);
    QCOMPARE(list.Items().Count(), 2);
    QCOMPARE(list.Items().Line(0), std::string("c"));
    QCOMPARE(list.Items().Line(1), std::string("e"));
    // Selects "e" again, so that Clear has a selection to drop.
    list.setCurrentRow(1);
    list.Items().Clear();
    QCOMPARE(list.Items().Count(), 0);
    QCOMPARE(list.ItemIndex(), -1);
  }

  void updatesNest() {
    TListBox list(nullptr);
    list.Items().BeginUpdate();
    list.Items().BeginUpdate();
    QVERIFY(!list.updatesEnabled());
    list.Items().EndUpdate();
    QVERIFY(!list.updatesEnabled());
    list.Items().EndUpdate();
    QVERIFY(list.updatesEnabled());
    // One EndUpdate too many: the count must stay at 0, because a negative one would swallow the
    // next BeginUpdate.
    list.Items().EndUpdate();
    QVERIFY(list.updatesEnabled());
    QCOMPARE(list.Items().UpdateCount(), 0);
  }

  // Panel 0 reaches to 200 pixels; the last one to the right end of the bar.
  void statusPanels_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("design width") << 333;
    QTest::newRow("wider") << 700;
    QTest::newRow("narrower than the first panel") << 150;
  }
  void statusPanels() {
    QFETCH(int, width);
    TForm form;
    // The 50 of the last panel does not limit it: in a bar 333 wide it covers pixels 200 to 332.
    auto* bar = form.Create<TStatusBar>(&form, std::vector<int>{200, 50});
    form.resize(width, 300);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(bar->geometry(), QRect(0, 300 - TStatusBar::Height, width, TStatusBar::Height));
    QCOMPARE(bar->PanelCount(), 2);
    const QRect first = bar->Panels(0).geometry();
    const QRect last = bar->Panels(1).geometry();
    QCOMPARE(first.left(), 0);
    QVERIFY(first.right() < 200);
    QCOMPARE(last.left(), 200);
    // QRect::right() is left + width - 1, hence width - 1. At width 150 the last panel would start
    // beyond the bar, so its width must be 0 and not -50.
    if (width >= 200)
      QCOMPARE(last.right(), width - 1);
    else
      QCOMPARE(last.width(), 0);
    QCOMPARE(bar->Panels(0).Text(), std::string());
    QCOMPARE(bar->Panels(1).Text(), std::string());
    QCOMPARE(bar->Panels(0).frameShadow(), QFrame::Sunken);
    bar->Panels(1).SetText("Err 192.0.2.1");
    QCOMPARE(bar->Panels(1).Text(), std::string("Err 192.0.2.1"));
    QVERIFY_THROWS_EXCEPTION(EStringListError, bar->Panels(2));
  }

  void plainTexts() {
    TLabel label(nullptr);
    // Qt's default text format would detect the tags and draw 12:00 in bold.
    label.SetCaption("<b>12:00</b>");
    QCOMPARE(label.textFormat(), Qt::PlainText);
    QCOMPARE(label.Caption(), std::string("<b>12:00</b>"));
  }

  // The field selects its whole text when the keyboard or the program gives
  // it the focus, not on a mouse click.
  void fieldSelectsOnKeyboardFocus() {
    TForm form;
    auto* button = form.Create<TButton>(form.Client());
    auto* edit = form.Create<TEdit>(form.Client());
    edit->move(0, 40);
    edit->SetText("0.0.0.0");
    form.SetTabOrder({button, edit});
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), edit);
    QCOMPARE(edit->selectedText(), QString("0.0.0.0"));
    // Moves the focus away and clears the selection left by the Tab key, which could otherwise
    // pass for one made by the click.
    button->setFocus();
    edit->deselect();
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(QApplication::focusWidget(), edit);
    QCOMPARE(edit->selectedText(), QString());
    button->setFocus();
    // The same focus reason that ShowMainForm uses for the first control.
    edit->setFocus(Qt::OtherFocusReason);
    QCOMPARE(edit->selectedText(), QString("0.0.0.0"));
  }

  // The access key clicks at once and leaves the focus where it was; a
  // disabled button ignores it.
  void accessKey_data() {
    QTest::addColumn<bool>("enabled");
    QTest::newRow("enabled") << true;
    QTest::newRow("disabled") << false;
  }
  void accessKey() {
    QFETCH(bool, enabled);
    TForm form;
    auto* edit = form.Create<TEdit>(form.Client());
    auto* button = form.Create<TButton>(form.Client());
    button->move(0, 40);
    // The ampersand makes G the access key, pressed below as Alt+G.
    button->SetCaption("&Go");
    button->SetEnabled(enabled);
    int clicks = 0;
    button->OnClick = [&] { ++clicks; };
    form.SetTabOrder({edit, button});
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    edit->setFocus();
    // The key goes to the edit, which has the focus, and still has to reach the button. No wait
    // follows, so the click must have happened by the time keyClick returns.
    QTest::keyClick(edit, Qt::Key_G, Qt::AltModifier);
    QCOMPARE(clicks, enabled ? 1 : 0);
    QCOMPARE(QApplication::focusWidget(), edit);
    // The letter must not end up in the field either, even when the button is disabled.
    QCOMPARE(edit->text(), QString());
  }

 private:
  std::unique_ptr<TApplication> FApplication;
};

// Creates the QApplication that the TApplication constructor demands.
QTEST_MAIN(ComponentsTest)
#include "components_test.moc"
