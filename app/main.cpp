#include "app/main.h"

#include <QColor>
#include <QEvent>
#include <QFont>
#include <QLocale>
#include <QPointer>

#include "app/formpersisthost.h"
#include "clock/clocklabel.h"
#include "clock/msclock.h"
#include "clock/ticktime.h"
#include "clock/timemessage.h"
#include "ui/application.h"

namespace {

constexpr int32_t kCountdownStart = 60;
constexpr int kConnectTimeoutMs = 2000;

QString SystemShortTimeFormat() {
  return QLocale::system().timeFormat(QLocale::ShortFormat);
}

void HandlePendingMessages() {
  if (Application) Application->ProcessMessages();
}

QFont PixelFont(const char* family, int pixels, bool bold) {
  QFont font(family);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

}  // namespace

TForm1::TForm1(std::optional<std::string> programPath) : FTimeFormatSource(SystemShortTimeFormat) {
  ReadTimeSeparator();
  setObjectName("Form1");
  SetCaption("Vellimo Transmit - Ethernet");
  SetClientSize(333, 302);
  setFont(PixelFont("MS Sans Serif", 11, false));

  // Created in the order of the window's description; destroyed in reverse.
  GroupBox1 = Create<TGroupBox>(Client());
  GroupBox1->setObjectName("GroupBox1");
  GroupBox1->setGeometry(0, 88, 329, 193);
  GroupBox1->SetCaption("Communication Setup:");

  Label1 = Create<TLabel>(GroupBox1);
  Label1->setObjectName("Label1");
  Label1->setGeometry(8, 24, 54, 13);
  Label1->SetCaption("IP Address:");
  Label1->SetAutoSize(true);

  Button3 = Create<TButton>(GroupBox1);
  Button3->setObjectName("Button3");
  Button3->setGeometry(224, 24, 75, 25);
  Button3->SetCaption("&Add");
  Button3->OnClick = [this] { Button3Click(); };

  ListBox1 = Create<TListBox>(GroupBox1);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setGeometry(80, 56, 121, 129);

  Button4 = Create<TButton>(GroupBox1);
  Button4->setObjectName("Button4");
  Button4->setGeometry(224, 104, 75, 25);
  Button4->SetCaption("Delete");
  Button4->OnClick = [this] { Button4Click(); };

  Edit1 = Create<TEdit>(GroupBox1);
  Edit1->setObjectName("Edit1");
  Edit1->setGeometry(80, 24, 121, 21);
  Edit1->setMaxLength(16);
  Edit1->SetText("0.0.0.0");

  GroupBox2 = Create<TGroupBox>(Client());
  GroupBox2->setObjectName("GroupBox2");
  GroupBox2->setGeometry(0, 0, 329, 81);
  GroupBox2->SetCaption("Control:");

  Label2 = Create<TLabel>(GroupBox2);
  Label2->setObjectName("Label2");
  Label2->setGeometry(112, 24, 105, 25);
  Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label2->SetColors(Qt::black, Qt::red);
  Label2->setFont(PixelFont("Courier New", 24, true));
  Label2->SetCaption("00:00");

  Button1 = Create<TButton>(GroupBox2);
  Button1->setObjectName("Button1");
  Button1->setGeometry(16, 24, 75, 25);
  Button1->SetCaption("&Start");
  Button1->OnClick = [this] { Button1Click(); };

  Button2 = Create<TButton>(GroupBox2);
  Button2->setObjectName("Button2");
  Button2->setGeometry(232, 24, 75, 25);
  Button2->SetCaption("Stop");
  Button2->SetEnabled(false);
  Button2->OnClick = [this] { Button2Click(); };

  CheckBox1 = Create<TCheckBox>(GroupBox2);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setGeometry(16, 56, 169, 17);
  CheckBox1->SetCaption("AutoStart when First Run");

  StatusBar1 = Create<TStatusBar>(this, std::vector<int>{200, 50});
  StatusBar1->setObjectName("StatusBar1");

  FPersistHost = std::make_unique<TFormPersistHost>(*this);
  Persist1 = std::make_unique<TPersist>(*FPersistHost, std::move(programPath));

  Timer1 = Create<TTimer>();
  Timer1->setObjectName("Timer1");
  Timer1->SetInterval(1000);
  Timer1->SetOnTimer([this] { Timer1Timer(); });

  TEL = std::make_unique<TTelnetClient>();
  TEL->SetPort(23);
  TEL->SetTerminal("dumb");

  Timer2 = Create<TTimer>();
  Timer2->setObjectName("Timer2");
  Timer2->SetInterval(3000);
  Timer2->SetOnTimer([this] { Timer2Timer(); });

  SetTabOrder({Button3, ListBox1, Button4, Edit1, Button1, Button2, CheckBox1});
  SetDefaultButton(Button3);

  // Once the window is complete: the save hooks the orderly end, and the
  // restore is posted so that it runs before the first input and tick.
  OnDestroy.push_back([this] { Persist1->Save(); });
  if (Persist1->Enabled() && Application != nullptr)
    Application->PostRestore([self = QPointer<TForm1>(this)] {
      if (self) self->Persist1->Load();
    });
}

TForm1::~TForm1() = default;

void TForm1::Button3Click() {
  ListBox1->Items().Append(Edit1->Text());
}

void TForm1::Button4Click() {
  const int index = ListBox1->ItemIndex();
  if (index < 0) return;
  ListBox1->Items().Delete(index);
}

void TForm1::Button1Click() {
  FSecondsLeft = kCountdownStart;
  FRunning = true;
  UpdateButtons();
}

void TForm1::Button2Click() {
  FRunning = false;
  UpdateButtons();
}

void TForm1::Timer1Timer() {
  const TLocalTime now = LocalTimeNow();
  Label2->SetCaption(ClockLabelText(now.Hour, now.Minute, FTimeSeparator));
  if (!FRunning) {
    SetStatus(0, "Idle.");
    return;
  }
  --FSecondsLeft;
  SetStatus(0, "Next time update in " + std::to_string(FSecondsLeft) + " seconds.");
  if (FSecondsLeft > 0) return;

  // The send cycle. The window handles its messages inside SendTime, so the
  // list may change under it: each line is read when its turn comes, and the
  // cycle ends where the list now ends. Timer1 stays off meanwhile, so no
  // tick and no second cycle can start inside this one.
  FSecondsLeft = kCountdownStart;
  Timer1->SetEnabled(false);
  try {
    const int32_t count = ListBox1->Items().Count();
    for (int32_t position = 0; position < count && position < ListBox1->Items().Count(); ++position)
      SendTime(ListBox1->Items().Line(position));
  } catch (...) {
    Timer1->SetEnabled(true);
    throw;
  }
  Timer1->SetEnabled(true);
}

void TForm1::Timer2Timer() {
  Timer2->SetEnabled(false);
  if (!CheckBox1->Checked() || FRunning) return;
  FSecondsLeft = kCountdownStart;
  FRunning = true;
  UpdateButtons();
}

void TForm1::SendTime(std::string address) {
  SetStatus(0, "Connecting to " + address + "...");
  HandlePendingMessages();
  try {
    TEL->SetHost(address);
    TEL->Connect(kConnectTimeoutMs);
    // The time at which the display is reached, not when the attempt began.
    const std::string message = TimeMessage(LocalTimeNow());
    SetStatus(0, "Sending data...");
    TEL->Write(message);
    // The hold: the window stays responsive while the display takes the
    // time. The passes follow each other with no wait.
    TMsClock& clock = TMsClock::System();
    TTickTimer hold;
    StartTimer(hold, SecsToTicks(1), clock);
    while (!TimerExpired(hold, clock)) HandlePendingMessages();
    TEL->Disconnect();
  } catch (...) {
    // Whatever failed, the operator sees only the address, and the next
    // display starts from a closed link.
    TEL->Disconnect();
    SetStatus(1, "Err " + address);
    HandlePendingMessages();
  }
}

void TForm1::SetTimeFormatSource(std::function<QString()> source) {
  FTimeFormatSource = std::move(source);
  ReadTimeSeparator();
}

void TForm1::ReadTimeSeparator() {
  std::optional<std::string> separator;
  if (FTimeFormatSource) separator = TimeSeparatorFromFormat(FTimeFormatSource().toStdString());
  FTimeSeparator = EffectiveSeparator(separator);
}

void TForm1::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) ReadTimeSeparator();
  TForm::changeEvent(event);
}

void TForm1::SetStatus(int panel, const std::string& text) {
  StatusBar1->Panels(panel).SetText(text);
  if (OnStatusText) OnStatusText(panel, text);
}

void TForm1::UpdateButtons() {
  if (FRunning) {
    Button1->SetEnabled(false);
    Button2->SetEnabled(true);
  } else {
    Button1->SetEnabled(true);
    Button2->SetEnabled(false);
  }
}
