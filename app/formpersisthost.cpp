/*
 * Lets the settings component reach a form's controls by name: a lookup finds the child by object
 * name and class, wraps it in a property adapter and lends out a raw pointer that the host still
 * owns.
 */
#include "app/formpersisthost.h"

#include "app/checkedproperty.h"
#include "app/listitemsproperty.h"
#include "ui/application.h"
#include "ui/checkbox.h"
#include "ui/form.h"
#include "ui/listbox.h"
#include "ui/messagebox.h"

TFormPersistHost::TFormPersistHost(TForm& form) : FForm(form) {}

TFormPersistHost::~TFormPersistHost() = default;

std::string TFormPersistHost::Name() const {
  return FForm.objectName().toStdString();
}

TListStrings* TFormPersistHost::FindStrings(const std::string& component,
                                            const std::string& property) {
  auto* list = FForm.findChild<TListBox*>(QString::fromStdString(component));
  if (list == nullptr || property != "Items") return nullptr;
  // Replacing the adapter destroys the previous one, so a pointer from an earlier successful
  // FindStrings call dangles from here on; a failed lookup returns before this and leaves it
  // alive.
  FStrings = std::make_unique<TListItemsProperty>(list->Items());
  return FStrings.get();
}

TBoolProperty* TFormPersistHost::FindBool(const std::string& component,
                                          const std::string& property) {
  auto* box = FForm.findChild<TCheckBox*>(QString::fromStdString(component));
  if (box == nullptr || property != "Checked") return nullptr;
  FBool = std::make_unique<TCheckedProperty>(*box);
  return FBool.get();
}

void TFormPersistHost::ShowMessage(const std::string& text) {
  // Without an application object the box gets an empty caption.
  const std::string caption = Application ? Application->Title().toStdString() : std::string();
  TMessageBox::Show(text, caption, TMessageBox::TIcon::None);
}
