#include "ui/messagebox.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <utility>
#include <vector>

#include "base/errorline.h"

namespace {

TMessageBox::THook& Hook() {
  static TMessageBox::THook hook;
  return hook;
}

bool gUnattended = false;
// The boxes open now, innermost last.
std::vector<QPointer<QMessageBox>> gOpen;

void WriteLine(const std::string& text, const std::string& caption) {
  WriteErrorLine(caption.empty() ? text : caption + ": " + text);
}

}  // namespace

void TMessageBox::SetHook(THook hook) {
  Hook() = std::move(hook);
}

void TMessageBox::SetUnattended(bool unattended) {
  // Set before the boxes close, so that code resuming after one of them cannot open another.
  gUnattended = unattended;
  if (!unattended) return;
  // Innermost first: each box's own loop ends as the stack unwinds.
  for (auto it = gOpen.rbegin(); it != gOpen.rend(); ++it)
    if (QMessageBox* box = it->data()) box->done(QMessageBox::Ok);
}

bool TMessageBox::Unattended() {
  return gUnattended;
}

void TMessageBox::Show(const std::string& text, const std::string& caption, TIcon icon) {
  if (gUnattended) {
    WriteLine(text, caption);
    return;
  }
  if (Hook()) {
    // The copy stays alive even if the hook calls SetHook while it runs.
    const THook hook = Hook();
    hook(text, caption, icon);
    return;
  }
  QMessageBox box(icon == TIcon::Stop ? QMessageBox::Critical : QMessageBox::NoIcon,
                  QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  gOpen.emplace_back(&box);
  box.exec();
  gOpen.pop_back();
}
