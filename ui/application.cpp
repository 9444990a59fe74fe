#include "ui/application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFont>
#include <QScreen>
#include <QWidget>
#include <cstdlib>
#include <utility>

#include "base/errorline.h"
#include "base/exception.h"
#include "base/programpath.h"
#include "ui/closerequest.h"
#include "ui/displaywatch.h"
#include "ui/form.h"
#include "ui/messagebox.h"

TApplication* Application = nullptr;

namespace {

const QEvent::Type kQuitEvent = static_cast<QEvent::Type>(QEvent::User + 1);
const QEvent::Type kBoxEvent = static_cast<QEvent::Type>(QEvent::User + 2);
const QEvent::Type kCallEvent = static_cast<QEvent::Type>(QEvent::User + 3);

class TCallEvent : public QEvent {
 public:
  explicit TCallEvent(std::function<void()> call) : QEvent(kCallEvent), Call(std::move(call)) {}
  std::function<void()> Call;
};

QString ProgramPath() {
  const std::string& path = ProgramFilePath();
  if (path.empty()) return QCoreApplication::applicationFilePath();
  return QString::fromStdString(path);
}

}  // namespace

// Takes the application's own posted requests; lives and dies with it.
class TApplication::TReceiver : public QObject {
  Q_OBJECT

 public:
  explicit TReceiver(TApplication& owner) : FOwner(owner) {}

  bool event(QEvent* e) override {
    if (e->type() == kQuitEvent) {
      FOwner.QuitReceived();
      return true;
    }
    if (e->type() == kBoxEvent) {
      FOwner.Invoke([this] { FOwner.ShowNextBox(); });
      return true;
    }
    if (e->type() == kCallEvent) {
      FOwner.Invoke(static_cast<TCallEvent*>(e)->Call);
      return true;
    }
    return QObject::event(e);
  }

 private:
  TApplication& FOwner;
};

TApplication::TApplication() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw Exception("The application object needs a QApplication");
  if (Application) throw Exception("There is an application object already");
  FTitle = TitleFromPath(ProgramPath());
  FReceiver = std::make_unique<TReceiver>(*this);
  if (QGuiApplication::platformName() == "xcb") {
    FCloseFilter = std::make_unique<TCloseRequestFilter>();
    QCoreApplication::instance()->installNativeEventFilter(FCloseFilter.get());
    FDisplayWatch =
        std::make_unique<TDisplayWatch>([this](const std::string& reason) { DisplayLost(reason); });
  }
  // Only Terminate ends the program; hiding the last window must not.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  // The window's fonts are Windows ones; fonts-liberation2 brings the
  // stand-ins (Liberation Mono is Courier New's metric twin).
  QFont::insertSubstitution("MS Sans Serif", "Liberation Sans");
  QFont::insertSubstitution("Courier New", "Liberation Mono");
  Application = this;
}

TApplication::~TApplication() {
  if (FCloseFilter) QCoreApplication::instance()->removeNativeEventFilter(FCloseFilter.get());
  if (Application == this) Application = nullptr;
}

QString TApplication::TitleFromPath(const QString& programPath) {
  QString name = programPath.mid(programPath.lastIndexOf('/') + 1);
  const qsizetype dot = name.indexOf('.');
  if (dot >= 0) name.truncate(dot);
  if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
  return name;
}

void TApplication::Terminate() {
  QCoreApplication::postEvent(FReceiver.get(), new QEvent(kQuitEvent));
}

void TApplication::ProcessMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::Post(std::function<void()> call) {
  QCoreApplication::postEvent(FReceiver.get(), new TCallEvent(std::move(call)));
}

void TApplication::PostRestore(std::function<void()> restore) {
  FRestorePosted = true;
  Post([this, restore = std::move(restore)] {
    // A restore that failed applied what it could: a save keeps that too.
    struct TMarkDue {
      TSaveState& state;
      ~TMarkDue() {
        if (state == TSaveState::BeforeRestore) state = TSaveState::Due;
      }
    } markDue{FSaveState};
    if (restore) restore();
  });
}

void TApplication::QuitReceived() {
  FTerminated = true;
  EndLoopIfDue();
}

void TApplication::EndLoopIfDue() {
  if (FTerminated && FDepth == 0 && FLoop && !FEnding) {
    FEnding = true;
    FLoop->exit(0);
  }
}

void TApplication::Invoke(const std::function<void()>& handler) {
  // Qt may dispatch more of the same batch before the loop sees its end;
  // once the end is decided, no further handler runs before the orderly end.
  if (FEnding) return;
  ++FDepth;
  try {
    try {
      if (handler) handler();
    } catch (const std::exception& e) {
      HandleException(e);
    } catch (...) {
      HandleException(Exception("Unknown exception"));
    }
  } catch (...) {
    // Only a lack of memory while queuing the report gets here; nothing may
    // leave towards the Qt event loop.
  }
  --FDepth;
  EndLoopIfDue();
}

std::string TApplication::BoxText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

void TApplication::HandleException(const std::exception& e) {
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  if (dynamic_cast<const EAbort*>(&e)) return;
  // Shown from the queue, not here: a QTimer never fires while its own slot
  // runs, so a box opened inside a tick would stop that timer.
  FPendingBoxes.push_back(BoxText(e.what()));
  QCoreApplication::postEvent(FReceiver.get(), new QEvent(kBoxEvent));
}

void TApplication::ShowNextBox() {
  if (FPendingBoxes.empty()) return;
  const std::string text = std::move(FPendingBoxes.front());
  FPendingBoxes.pop_front();
  TMessageBox::Show(text, FTitle.toStdString(), TMessageBox::TIcon::Stop);
}

void TApplication::ShowMainForm(TForm& form, int showState) {
  form.UpdateScrollRange();
  if (QScreen* screen = form.screen()) {
    const QRect area = screen->availableGeometry();
    const QSize size = form.frameGeometry().size();
    form.move(area.x() + (area.width() - size.width()) / 2,
              area.y() + (area.height() - size.height()) / 2);
  }
  if (QWidget* first = form.FirstControl()) first->setFocus(Qt::OtherFocusReason);
  if (showState == 3) {
    form.showMaximized();
  } else if (showState == 7) {
    form.setAttribute(Qt::WA_ShowWithoutActivating, true);
    form.showMinimized();
    form.setAttribute(Qt::WA_ShowWithoutActivating, false);
    return;
  } else {
    form.showNormal();
  }
  form.activateWindow();
}

int TApplication::Run(TForm& mainForm, int showState) {
  ShowMainForm(mainForm, showState);
  // Terminated already, the loop still takes one turn, so that what was
  // posted first (the settings restore) runs before the orderly end.
  if (FTerminated) Post([] {});
  FMainForm = &mainForm;
  if (!FRestorePosted)
    Post([this] {
      if (FSaveState == TSaveState::BeforeRestore) FSaveState = TSaveState::Due;
    });
  QEventLoop loop;
  FLoop = &loop;
  loop.exec();
  FLoop = nullptr;
  FEnding = false;
  // A failure of the last handler is still reported while the window shows.
  while (!FPendingBoxes.empty()) Invoke([this] { ShowNextBox(); });
  // The orderly end. A box queued by a hook is shown before the next hook
  // runs, with the window already hidden; the timers tick on inside it.
  mainForm.hide();
  FSaveState = TSaveState::Saving;
  for (size_t i = 0; i < mainForm.OnDestroy.size(); ++i) {
    const std::function<void()> hook = mainForm.OnDestroy[i];
    Invoke(hook);
    if (!FPendingBoxes.empty() && FSaveState == TSaveState::Saving) {
      FSaveFailure = FPendingBoxes.front();
      FSaveState = TSaveState::Failed;
    }
    while (!FPendingBoxes.empty()) Invoke([this] { ShowNextBox(); });
  }
  if (FSaveState == TSaveState::Saving) FSaveState = TSaveState::Saved;
  mainForm.DestroyComponents();
  FMainForm = nullptr;
  return 0;
}

std::optional<std::string> TApplication::SaveForLostDisplay(const std::string& reason) {
  // Whatever Qt reports while this runs belongs to the same loss.
  if (!FMainForm || FDisplayLost) return std::nullopt;
  FDisplayLost = true;
  // No box can be shown any more, and no widget is drawn: the hooks read
  // the components, which all still exist.
  TMessageBox::SetUnattended(true);
  if (FSaveState == TSaveState::Due) {
    FSaveState = TSaveState::Saving;
    for (const std::function<void()>& hook : FMainForm->OnDestroy) {
      try {
        if (hook) hook();
      } catch (const std::exception& e) {
        if (FSaveFailure.empty()) FSaveFailure = BoxText(e.what());
      } catch (...) {
        if (FSaveFailure.empty()) FSaveFailure = "Unknown exception.";
      }
    }
    FSaveState = FSaveFailure.empty() ? TSaveState::Saved : TSaveState::Failed;
  }
  std::string line = FTitle.toStdString() + ": the display is gone (" + reason + "); ";
  switch (FSaveState) {
    case TSaveState::BeforeRestore:
      return line + "nothing to save yet";
    case TSaveState::Saved:
      return line + "the settings are saved";
    case TSaveState::Failed:
      return line + "the settings are not saved: " + FSaveFailure;
    case TSaveState::Due:
    case TSaveState::Saving:
      break;
  }
  // Only a hook of the orderly end that lets the loop run gets here.
  return line + "the settings are not saved: the save was under way";
}

bool TApplication::DisplayLost(const std::string& reason) {
  const std::optional<std::string> line = SaveForLostDisplay(reason);
  if (!line) return FDisplayLost;
  WriteErrorLine(*line);
  std::_Exit(0);
}

#include "application.moc"
