/*
 * Builds a window from a scrolling client area above any bottom bars and looks after its
 * components, tab order and default button. Create records components in FComponents, which
 * UpdateDefaultLook walks to find the buttons and DestroyComponents empties from the back. An
 * Enter press that the focused control leaves unhandled travels up to keyPressEvent, which clicks
 * the default button.
 */
#include "ui/form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/application.h"
#include "ui/button.h"

TForm::TForm() {
  FLayout = new QVBoxLayout(this);
  FLayout->setContentsMargins(0, 0, 0, 0);
  FLayout->setSpacing(0);
  FScrollArea = new QScrollArea(this);
  FScrollArea->setFrameShape(QFrame::NoFrame);
  FScrollArea->setFocusPolicy(Qt::NoFocus);
  FScrollArea->setWidgetResizable(true);
  FClient = new QWidget;
  FClient->setFocusPolicy(Qt::NoFocus);
  FScrollArea->setWidget(FClient);
  // Stretch 1 gives the scroll area the height left over by the bars, which AlignBottom adds with
  // stretch 0.
  FLayout->addWidget(FScrollArea, 1);
}

TForm::~TForm() {
  DestroyComponents();
}

void TForm::AlignBottom(QWidget* bar) {
  FLayout->addWidget(bar, 0);
}

void TForm::DestroyComponents() {
  // Both may point at components deleted below, so they are cleared first.
  FDefaultButton = nullptr;
  FFirstControl = nullptr;
  while (!FComponents.empty()) {
    // The QPointer is null when the component has already been deleted, for instance by its parent
    // widget; deleting null does nothing.
    QPointer<QObject> last = FComponents.back();
    FComponents.pop_back();
    delete last.data();
  }
}

void TForm::SetTabOrder(std::initializer_list<QWidget*> controls) {
  QWidget* previous = nullptr;
  for (QWidget* control : controls) {
    if (previous) QWidget::setTabOrder(previous, control);
    previous = control;
  }
  FFirstControl = controls.size() ? *controls.begin() : nullptr;
}

void TForm::SetDefaultButton(TButton* button) {
  FDefaultButton = button;
  UpdateDefaultLook();
}

void TForm::UpdateDefaultLook() {
  QWidget* focus = QApplication::focusWidget();
  TButton* focused = qobject_cast<TButton*>(focus);
  if (focused && focused->window() != this) focused = nullptr;
  for (const QPointer<QObject>& component : FComponents) {
    if (auto* button = qobject_cast<TButton*>(component.data()))
      button->setDefault(focused ? button == focused : button == FDefaultButton);
  }
}

void TForm::UpdateScrollRange() {
  const QRect used = FClient->childrenRect();
  // QRect::right() is x + width - 1: a component at x 10 that is 50 wide gives 59, so the minimum
  // width becomes 60.
  FClient->setMinimumSize(std::max(0, used.right() + 1), std::max(0, used.bottom() + 1));
}

void TForm::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (Application) Application->Terminate();
}

void TForm::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // The keypad's Enter carries KeypadModifier, which is dropped so that it counts as a plain
  // Enter.
  const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
  if (enter && held == Qt::NoModifier && FDefaultButton && FDefaultButton->isEnabled() &&
      FDefaultButton->isVisible()) {
    event->accept();
    FDefaultButton->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TForm::showEvent(QShowEvent* event) {
  UpdateScrollRange();
  QWidget::showEvent(event);
}
