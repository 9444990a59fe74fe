#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class QScrollArea;
class QVBoxLayout;
class TButton;

// A top-level window. Its size is the client area; the window manager adds
// the frame. Components are placed on Client(), which scrolls when the window
// is smaller than what it holds; bars given to AlignBottom stay along the
// bottom edge over the full width.
//
// The window owns what it creates with Create and destroys it last created
// first, in DestroyComponents or else in its destructor. Closing the window
// only asks the application to terminate; the window stays visible.
class TForm : public QWidget {
  Q_OBJECT

 public:
  TForm();
  ~TForm() override;

  std::string Caption() const { return windowTitle().toStdString(); }
  void SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }
  void SetClientSize(int width, int height) { resize(width, height); }

  QWidget* Client() const { return FClient; }
  void AlignBottom(QWidget* bar);

  // Creates a component owned by the window.
  template <class T, class... Args>
  T* Create(Args&&... args) {
    T* component = new T(std::forward<Args>(args)...);
    FComponents.emplace_back(component);
    return component;
  }
  void DestroyComponents();

  // The Tab sequence; its first control gets the focus when the window is
  // first shown. Everything else in the window must take no focus.
  void SetTabOrder(std::initializer_list<QWidget*> controls);
  QWidget* FirstControl() const { return FFirstControl; }

  // Enter with no Shift, Ctrl or Alt clicks the default button while the
  // focus is on a control that is not a push button; a focused push button
  // takes Enter itself and is drawn as the default one meanwhile.
  void SetDefaultButton(TButton* button);
  TButton* DefaultButton() const { return FDefaultButton; }
  void UpdateDefaultLook();

  // The client area's scroll range: what the components cover.
  void UpdateScrollRange();
  QScrollArea* ScrollArea() const { return FScrollArea; }

  // Run at the orderly end, after the window is hidden and before its
  // components are destroyed, each through the application's Invoke.
  std::vector<std::function<void()>> OnDestroy;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QVBoxLayout* FLayout = nullptr;
  QScrollArea* FScrollArea = nullptr;
  QWidget* FClient = nullptr;
  QWidget* FFirstControl = nullptr;
  TButton* FDefaultButton = nullptr;
  std::vector<QPointer<QObject>> FComponents;
};
