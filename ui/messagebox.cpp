#include "ui/messagebox.h"

#include <QMessageBox>
#include <utility>

namespace {
TMessageBox::THook& Hook() {
  static TMessageBox::THook hook;
  return hook;
}
}  // namespace

void TMessageBox::SetHook(THook hook) {
  Hook() = std::move(hook);
}

void TMessageBox::Show(const std::string& text, const std::string& caption, TIcon icon) {
  if (Hook()) {
    const THook hook = Hook();
    hook(text, caption, icon);
    return;
  }
  QMessageBox box(icon == TIcon::Stop ? QMessageBox::Critical : QMessageBox::NoIcon,
                  QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}
